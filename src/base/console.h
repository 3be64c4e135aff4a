// printf-style output to the console through the platform.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tolvane {

[[gnu::format(printf, 1, 2)]] std::string format(const char* fmt, ...);
[[gnu::format(printf, 3, 4)]] void say(Platform& platform, Stream stream, const char* fmt, ...);

}  // namespace tolvane
