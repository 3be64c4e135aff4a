/*
 * Expands printf-style arguments into a string of whatever length they need, which is either
 * returned or written to a console stream.
 */
#include "run/console.h"

#include <cstdarg>
#include <cstdio>

namespace tolvane {

namespace {

std::string vformat(const char* fmt, va_list args) {
    char small[512];
    va_list again;
    // The first vsnprintf uses up `args`; a second pass needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, fmt, args);
    std::string out;
    if (n < 0) {
        va_end(again);
        return out;
    }
    // `n` leaves out the terminating NUL: 511 characters still fit, 512 take the second pass.
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        // Room for the NUL, which the later resize drops.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

}  // namespace

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

void say(Platform& platform, Stream stream, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    platform.writeConsole(stream, vformat(fmt, args));
    va_end(args);
}

}  // namespace tolvane
