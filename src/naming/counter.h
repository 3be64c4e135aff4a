// The counter file "number.nxt" in the working directory.
#pragma once

#include <optional>

#include "base/state.h"

namespace tolvane {

inline constexpr const char* kCounterFile = "number.nxt";
inline constexpr std::int64_t kLargestCounter = 2147483647;  // the largest value the file holds

enum class CounterFile { Read, Unopened, Empty, Invalid };

// Reads the counter into `nnumb` (less one for running letters); says what
// went wrong when the file cannot be opened or holds no valid value.
CounterFile loadCounter(RunState& run, bool letters);

// Writes the counter back, from `nn`, when a counter option was given.
void saveCounter(RunState& run);

}  // namespace tolvane
