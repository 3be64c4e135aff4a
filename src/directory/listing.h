// Reading the target directory into the `NameBlock` and sorting it.
#pragma once

#include <optional>

#include "run/state.h"

namespace tolvane {

// One weight per byte value; A to Z weigh as a to z, every other byte its own value.
struct CollationTable {
    int weight[256];
};

CollationTable buildCollationTable();

// Signed 1-based position of the first byte whose weights differ: positive
// when `a` sorts after `b`, negative before, 0 when equal under the weights.
int compareNames(const CollationTable& table, const char* a, const char* b);

// Lists DIRPATH into `run.names` and leaves the enumeration open in
// `run.listing`.  @returns an ending when it cannot be listed or held.
std::optional<Ending> listDirectory(RunState& run);

// Orders `run.names.sorted` under `compareNames`; names equal under the
// weights are ordered by their bytes, so the order never depends on the sort.
void sortNames(RunState& run, const CollationTable& table);

}  // namespace tolvane
