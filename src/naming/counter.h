// The counter file "number.nxt" in the working directory.
#pragma once

#include <cstdint>

#include "base/values.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

inline constexpr const char* kCounterFile = "number.nxt";
inline constexpr std::int64_t kLargestCounter = 2147483647;  // the largest value the file holds

enum class CounterFile { Read, Unopened, Empty, Invalid };

// Reads the file's value into `value`; says what went wrong when the file
// cannot be opened or holds no valid value.
CounterFile readCounterFile(Platform& platform, std::int64_t& value);

// Writes `value` back as the file's one line, into `base` when given,
// saying so when it cannot.
void writeCounterFile(Platform& platform, const Trace& trace, std::int64_t value, const WorkDir* base);

// The file holds running letters one up: 1 is "a", which the counter counts as 0.
inline std::int64_t countedFrom(std::int64_t fileValue, CounterKind kind) {
    return kind == CounterKind::Letters ? fileValue - 1 : fileValue;
}
inline std::int64_t fileValueOf(std::int64_t counted, CounterKind kind) {
    return kind == CounterKind::Letters ? counted + 1 : counted;
}

}  // namespace tolvane
