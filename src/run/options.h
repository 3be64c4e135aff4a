// The command line: the options, the component list, the counter it loads,
// and the usage exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/values.h"
#include "naming/counter.h"
#include "platform/platform.h"

namespace tolvane {

// What the arguments say.
struct CommandLine {
    Options options;
    ComponentList components;
    CounterKind counter = CounterKind::None;
    std::int64_t counterValue = 0;  // loaded at the counter option, as the counter counts
    HeldCounter counterFile;        // held from the counter option on
    std::optional<Ending> end;      // set when the arguments end the run
};

// The last component of argument zero, A to Z lowered, extension kept.
std::string programNameOf(const std::string& argument0);

// Prints the usage text after whatever the caller printed; normal pause, status 1.
Ending usageExit(Platform& platform, const std::string& programName);

// Reads args[1] onwards, loading the counter file at a counter option.
CommandLine readCommandLine(const std::vector<std::string>& args, Platform& platform, const std::string& programName);

// The default components, "-u w0 -c 5 8 -u .jpg".
ComponentList defaultComponents();

}  // namespace tolvane
