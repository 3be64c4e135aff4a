// The check of a library against its record: every file the record holds
// read once, from the device where the system allows, and compared with the
// size and checksum recorded.  One line a finding, on standard output:
//   Changed 2025/20250614/x.jpg: recorded 5242880 bytes xxh128:..., found 5242880 bytes xxh128:...
//   Missing 2025/20250614/y.jpg: recorded 5242880 bytes xxh128:..., found nothing
//   Unreadable 2025/20250614/z.jpg: recorded 5242880 bytes xxh128:..., found Input/output error
//   Missing 2024/a.jpg: recorded by a move, found nothing
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "directory/library_record.h"
#include "execute/progress.h"
#include "platform/platform.h"

namespace tolvane {

struct CheckCounts {
    std::uint64_t checked = 0, changed = 0, missing = 0, unreadable = 0;
    bool interrupted = false;  // a request to stop ended the check early
    bool intact() const { return changed == 0 && missing == 0 && unreadable == 0 && !interrupted; }
};

// The files of `record` in the order of their paths, as they are checked.
std::vector<std::uint32_t> filesByPath(const LibraryRecord& record);

// Checks each file of `record` below `root` in the order of `order`;
// `progress` (when started) advances by each file's recorded size.  A file
// moved in, with no size or checksum recorded, can only be found.
CheckCounts checkLibraryFiles(Platform& platform, int root, const LibraryRecord& record,
                              const std::vector<std::uint32_t>& order, Progress& progress);

// "Checked 500 files: 1 changed, 2 missing", and the unreadable where there
// are any; no line end.
std::string checkSummary(const CheckCounts& counts);

}  // namespace tolvane
