// Whether a destination folder already holds a picture: asked by the planner
// of a copy before it gives the picture a name, so that an import run again
// over the same card copies only what is new.  Sizes first, then a checksum
// of the first bytes, each file's taken once; the bytes are compared whole
// only with a file whose first bytes are the same.  Many pictures of one
// size (raw files without compression) would cost a read of each pair
// otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tolvane {

class AlreadyThere {
public:
    // `fromRoot` and `toRoot` as Platform::openRoot gave them; `destination`
    // is the path of `toRoot` from the working directory, to list its folders.
    AlreadyThere(Platform& platform, int fromRoot, int toRoot, std::string destination)
        : p_(platform), fromRoot_(fromRoot), toRoot_(toRoot), destination_(std::move(destination)) {}

    // A file in `folder` (below the destination, "" for the destination
    // itself) that holds the same bytes as `from` below the source root, of
    // `size` bytes: its path below the destination into `found`, or "" when
    // the folder holds none.  A folder is listed once while it is asked of.
    Error find(const std::string& from, std::uint64_t size, const std::string& folder, std::string& found);

private:
    struct File {
        std::uint64_t size = 0;
        std::string path;  // below the destination
        bool headTaken = false, headKnown = false;
        std::uint64_t head = 0;
        bool operator<(const File& o) const { return size != o.size ? size < o.size : path < o.path; }
    };

    void list(const std::string& folder);
    bool headOf(const std::string& path, std::uint64_t size, std::uint64_t& head);

    Platform& p_;
    int fromRoot_, toRoot_;
    std::string destination_;
    std::string listed_;  // the folder `files_` is of
    bool anyListed_ = false;
    std::vector<File> files_;  // by size, then path
};

// "Passed over DCIM/100MSDCF/DSC00001.JPG: already in 2025/06/14/x.jpg"
void sayAlreadyThere(Platform& platform, const std::string& from, const std::string& found);

}  // namespace tolvane
