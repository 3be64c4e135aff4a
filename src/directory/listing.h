// Reading the target directory into a `NameBlock` and sorting it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/collation.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

// Every name of the target directory as one reading of it gave them, kept in
// chunks that are added as the listing goes on: each name after one byte of
// its entry type, and ended by its terminator.  `sorted` holds the names that
// do not begin with "." (in listing order until `sortNames`), `dotNames` the
// others.
struct NameBlock {
    std::vector<std::unique_ptr<char[]>> chunks;
    std::size_t used = 0, room = 0;  // bytes taken and bytes in the last chunk
    std::size_t width = 0;           // slot width: longest name listed + 1
    int count = 0;                   // names in `sorted`
    std::vector<const char*> sorted;
    std::vector<const char*> dotNames;

    /// Keeps a listed name.  @returns false when there is no memory for it.
    bool keep(const char* name, std::size_t length, EntryType type);
    /// What the listing said the entry of a kept name is.
    static EntryType typeOf(const char* name) { return static_cast<EntryType>(name[-1]); }
};

enum class Listed { Ok, Unopened, OutOfMemory };

struct Listing {
    Listed result = Listed::Ok;
    int handle = -1;  // the directory's enumeration, left open
    // With `watched`: the watch of its entries from before they were read
    // (Platform::watchEntries), or -1 where the system cannot watch them.
    int watch = -1;
    NameBlock names;
};

// Lists `dirpath` (empty: the working directory); says what went wrong when
// it cannot be listed or held.  With `whole`, a second reading that ends
// before the first did is read again: a read error or a name removed
// meanwhile could otherwise leave out one file of a group (-g), which would
// then be parted from the others.
// With `reasons` the message of a directory that cannot be listed ends with
// the system's reason.
Listing listDirectory(Platform& platform, const Trace& trace, const std::string& dirpath, bool whole = false,
                      bool reasons = false, bool watched = false);

// Signed 1-based position of the first byte whose weights differ: positive
// when `a` sorts after `b`, negative before, 0 when equal under the weights.
int compareNames(const CollationTable& table, const char* a, const char* b);

// Orders `names.sorted` under `compareNames`; names equal under the weights
// are ordered by their bytes, so the order never depends on the sort.  The
// dot names are put in the same order, untraced.
void sortNames(NameBlock& names, const CollationTable& table, const Trace& trace);

// @returns true when the sorted block holds an entry named `name`, byte for byte.
bool holdsName(const NameBlock& names, const CollationTable& table, const std::string& name);
// ... or under the weights: A to Z as a to z, as a file system that folds them finds it.
bool holdsFoldedName(const NameBlock& names, const CollationTable& table, const std::string& name);

// Hands `visit` each name of the sorted block (dot names included) that
// starts with the bytes of `prefix`.  They lie among the names whose first
// weights are the prefix's, which the sort keeps together: found by binary
// search, without a copy of the names.
void namesStartingWith(const NameBlock& names, const CollationTable& table, std::string_view prefix,
                       const std::function<void(std::string_view)>& visit);

}  // namespace tolvane
