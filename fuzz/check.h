// A failed property aborts, which libFuzzer reports as a finding with the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define check(ok) ((ok) ? void() : (std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #ok), std::abort()))
