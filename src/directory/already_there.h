// Whether the library already holds a picture: asked by the planner of a
// copy before it gives the picture a name, so that an import run again over
// the same card (with a corrected clock, another name pattern, or the other
// card of a dual-slot camera) copies only what is new.
//
// The library's record first: a copy of a source of the same name (A to Z
// folded) and size, in any folder and under any name; among several, those
// whose recorded checksum is the picture's.  Then the files the record does
// not know (put there by other means) in the folder the new name goes to:
// sizes first, then a checksum of the first bytes, each file's taken once.
// Either way the bytes are compared whole before a picture is passed over.
// Many pictures of one size (raw files without compression) would cost a
// read of each pair otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "directory/library_record.h"
#include "platform/platform.h"

namespace tolvane {

class AlreadyThere {
public:
    // `fromRoot` and `toRoot` as Platform::openRoot gave them; `destination`
    // is the path of `toRoot` from the working directory, to list its folders.
    // `record`, when given, is the destination's and outlives this.
    AlreadyThere(Platform& platform, int fromRoot, int toRoot, std::string destination,
                 const LibraryRecord* record = nullptr);

    // A file of the library that holds the same bytes as `from` below the
    // source root, of `size` bytes: one the record holds of a source named as
    // `from`, else one the record does not know in `folder` (below the
    // destination, "" for the destination itself).  Its path below the
    // destination into `found`, or "" for none.  A folder is listed once
    // while it is asked of.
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
    Error findRecorded(const std::string& from, std::uint64_t size, std::string& found);
    Error findInFolder(const std::string& from, std::uint64_t size, const std::string& folder, std::string& found);
    Error sameAs(const std::string& from, const std::string& path, bool& same);
    bool recorded(const std::string& path) const;

    Platform& p_;
    int fromRoot_, toRoot_;
    std::string destination_;
    std::string listed_;  // the folder `files_` is of
    bool anyListed_ = false;
    std::vector<File> files_;  // by size, then path
    const LibraryRecord* record_;
    std::vector<std::uint64_t> recordedPaths_;  // hashes of the paths of the record's copies, sorted
};

// "Passed over DCIM/100MSDCF/DSC00001.JPG: already in 2025/06/14/x.jpg"
void sayAlreadyThere(Platform& platform, const std::string& from, const std::string& found);

}  // namespace tolvane
