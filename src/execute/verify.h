// The check of a library against its record: every file the record holds
// read once, from the device where the system allows, and compared with the
// size and checksum recorded.  One line a finding, on standard output:
//   Changed 2025/20250614/x.jpg: recorded 5242880 bytes xxh128:..., found 5242880 bytes xxh128:...
//   Missing 2025/20250614/y.jpg: recorded 5242880 bytes xxh128:..., found nothing
//   Unreadable 2025/20250614/z.jpg: recorded 5242880 bytes xxh128:..., found Input/output error
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "directory/held_files.h"
#include "execute/progress.h"
#include "platform/platform.h"

namespace tolvane {

struct CheckCounts {
    std::uint64_t checked = 0, changed = 0, missing = 0, unreadable = 0;
    bool interrupted = false;  // a request to stop ended the check early
    bool intact() const { return changed == 0 && missing == 0 && unreadable == 0 && !interrupted; }
};

// Checks each of `held` below `root` in turn; `progress` (when started)
// advances by each file's recorded size.
CheckCounts checkHeldFiles(Platform& platform, int root, const std::vector<HeldFile>& held, Progress& progress);

// "Checked 500 files: 1 changed, 2 missing", and the unreadable where there
// are any; no line end.
std::string checkSummary(const CheckCounts& counts);

}  // namespace tolvane
