// Walking a card: the files of a directory and of all its subdirectories,
// in the order of the listing applied to the path, part by part.  Links are
// never followed and dot folders never entered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/collation.h"
#include "directory/listing.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

// One folder of the walk: its path below the root ("" for the root itself,
// parts joined by '/'), its whole listing, sorted, and which of its names are
// files: positions in `names.sorted`, in order.  Links and other entries are
// no files of the walk.
struct CardFolder {
    std::string path;
    NameBlock names;
    std::vector<std::uint32_t> files;

    const char* file(std::uint32_t i) const { return names.sorted[files[i]]; }
};

// Files of one folder that follow one another in the walk: positions
// [first, end) of its `files`.  A subfolder that sorts among a folder's files
// parts them into two stretches, its own files between.
struct CardStretch {
    std::uint32_t folder = 0;
    std::uint32_t first = 0, end = 0;
    std::size_t before = 0;  // files of the stretches before this one
};

// The file of the walk at some position: its folder and its name.
struct CardFile {
    const CardFolder* folder = nullptr;
    const char* name = nullptr;
};

struct CardWalk {
    Listed result = Listed::Ok;
    std::string failedFolder;            // the folder below the root that could not be listed or held
    std::vector<CardFolder> folders;     // in the order the walk entered them
    std::vector<CardStretch> stretches;  // in walk order; empty stretches are left out
    std::size_t files = 0;

    // The file at `index` in walk order, from 0 (below `files`).
    CardFile file(std::size_t index) const;

    // Calls visit(folder, name) for every file, in walk order.
    template <typename Visit>
    void forEachFile(Visit&& visit) const {
        for (const CardStretch& s : stretches) {
            const CardFolder& folder = folders[s.folder];
            for (std::uint32_t i = s.first; i < s.end; ++i) visit(folder, folder.file(i));
        }
    }
};

// What an entry is when the listing does not say: its status, links not
// followed.  Given the entry's path below the walk's root.
using EntryTypeOf = std::function<EntryType(const std::string& path)>;

// The path of `below` (a path below `root` with '/' between its parts) as
// the platform opens it: `root` with `below` after one separator.
std::string pathBelow(const std::string& root, const std::string& below);
// The same into `out`, in the room it has.
const std::string& assignPathBelow(std::string& out, const std::string& root, const std::string& below);

// Walks `root` (empty: the working directory).  Each folder's listing is read
// whole (`listDirectory` with `whole`), sorted, and closed before the next
// one is opened, so the walk holds one listing open at a time at most.
CardWalk walkCard(Platform& platform, const Trace& trace, const CollationTable& table, const std::string& root,
                  const EntryTypeOf& typeOf);

}  // namespace tolvane
