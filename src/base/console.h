// printf-style output to the console through the platform.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tolvane {

[[gnu::format(printf, 1, 2)]] std::string format(const char* fmt, ...);
// On a terminal the control bytes of each text argument are shown escaped
// (a name's line feed as \n, its escape byte as \033); elsewhere the
// line goes out byte for byte.
[[gnu::format(printf, 3, 4)]] void say(Platform& platform, Stream stream, const char* fmt, ...);
// Text of the command's own, whose arguments hold line ends: never escaped.
[[gnu::format(printf, 3, 4)]] void sayText(Platform& platform, Stream stream, const char* fmt, ...);

// What a message of a failure ends with: ": " and the system's reason
// ("Read-only file system") where `reasons` is on and there is a failure,
// nothing otherwise, so that the messages of the first options stay as they
// always were.
std::string because(Platform& platform, Error error, bool reasons);

// A status line (the progress of copies) on standard error when that is a
// terminal, and nowhere else: written in place of the one before it, cut
// to 79 columns so that it never wraps, and cleared before any other line
// is said.  `text` holds no control bytes.
void showStatus(Platform& platform, std::string_view text);
void clearStatus(Platform& platform);

}  // namespace tolvane
