// Reading the target directory into a `NameBlock` and sorting it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/collation.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

// All names of the target directory but those beginning with ".", in one
// allocation of equal-width slots; `sorted` gives their order.
struct NameBlock {
    std::unique_ptr<char[]> storage;
    std::size_t width = 0;     // slot width: longest name seen + 1
    std::size_t capacity = 0;  // slots allocated
    int count = 0;             // names copied
    std::vector<const char*> sorted;

    const char* slot(int i) const { return storage.get() + static_cast<std::size_t>(i) * width; }
};

enum class Listed { Ok, Unopened, OutOfMemory };

struct Listing {
    Listed result = Listed::Ok;
    int handle = -1;  // the directory's enumeration, left open
    NameBlock names;
};

// Lists `dirpath` (empty: the working directory); says what went wrong when
// it cannot be listed or held.  With `whole`, a second reading that ends
// before the first did is read again: a read error or a name removed
// meanwhile could otherwise leave out one file of a group (-g), which would
// then be parted from the others.
Listing listDirectory(Platform& platform, const Trace& trace, const std::string& dirpath, bool whole = false);

// Signed 1-based position of the first byte whose weights differ: positive
// when `a` sorts after `b`, negative before, 0 when equal under the weights.
int compareNames(const CollationTable& table, const char* a, const char* b);

// Orders `names.sorted` under `compareNames`; names equal under the weights
// are ordered by their bytes, so the order never depends on the sort.
void sortNames(NameBlock& names, const CollationTable& table, const Trace& trace);

}  // namespace tolvane
