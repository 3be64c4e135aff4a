// Whether a destination folder already holds a picture: asked by the planner
// of a copy before it gives the picture a name, so that an import run again
// over the same card copies only what is new.  Sizes first; bytes are read
// only for a file of the same size.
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
    void list(const std::string& folder);

    Platform& p_;
    int fromRoot_, toRoot_;
    std::string destination_;
    std::string listed_;  // the folder `files_` is of
    bool anyListed_ = false;
    std::vector<std::pair<std::uint64_t, std::string>> files_;  // size, path below the destination; by size
};

// "Passed over DCIM/100MSDCF/DSC00001.JPG: already in 2025/06/14/x.jpg"
void sayAlreadyThere(Platform& platform, const std::string& from, const std::string& found);

}  // namespace tolvane
