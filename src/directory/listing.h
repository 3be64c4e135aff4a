// Reading the target directory into the `NameBlock` and sorting it.
#pragma once

#include <optional>

#include "base/collation.h"
#include "base/state.h"

namespace tolvane {

// Signed 1-based position of the first byte whose weights differ: positive
// when `a` sorts after `b`, negative before, 0 when equal under the weights.
int compareNames(const CollationTable& table, const char* a, const char* b);

enum class Listed { Ok, Unopened, OutOfMemory };

// Lists DIRPATH into `run.names` and leaves the enumeration open in
// `run.listing`; says what went wrong when it cannot be listed or held.
Listed listDirectory(RunState& run);

// Orders `run.names.sorted` under `compareNames`; names equal under the
// weights are ordered by their bytes, so the order never depends on the sort.
void sortNames(RunState& run, const CollationTable& table);

}  // namespace tolvane
