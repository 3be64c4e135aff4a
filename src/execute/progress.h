// The progress of copies on a terminal: one line, pictures and bytes done of
// the total, the rate and the time left, shown at most once a second and
// cleared before any other line (base/console.h: showStatus).
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tolvane {

struct ProgressFigures {
    std::uint64_t pictures = 0, totalPictures = 0;
    std::uint64_t bytes = 0, totalBytes = 0;
    std::int64_t seconds = 0;  // since the copies started
    const char* doing = "Copying";  // what the work is, and what it counts
    const char* things = "pictures";
};

// "Copying 12 of 500 pictures, 1.2 GiB of 2.0 GiB, 85.3 MiB/s, 0:10 left";
// rate and time left only once a second has gone by and bytes are done.
std::string progressText(const ProgressFigures& figures);

// What the copies of a run come to.
struct CopyTotals {
    std::uint64_t pictures = 0, bytes = 0;
    std::uint64_t backupBytes = 0;  // under -backup, the bytes copied into the backup
};

// In binary units with one decimal: "512 B", "3.4 MiB".
std::string sizeText(double bytes);

// What a run of copies did, for its closing summary.
struct CopySummary {
    CopyTotals copied;
    std::uint64_t alreadyThere = 0;  // pictures passed over as in the library already
    std::uint64_t failed = 0;
    std::int64_t seconds = 0;        // the copying took
};

// "Copied 181 pictures (343.4 MiB) in 42 s; 57 already in the library; 0 failed."
std::string summaryText(const CopySummary& summary);

class Progress {
public:
    explicit Progress(Platform& platform) : p_(platform) {}
    // The copies start now, of `totals` in all; nothing is shown before.
    // Other long work names itself and what it counts ("Checking", "files").
    void start(CopyTotals totals, const char* doing = "Copying", const char* things = "pictures");
    // A picture done (or passed over): its bytes count.  Its second copy,
    // into a backup, counts its bytes only (`pictures` 0).
    void advance(std::uint64_t bytes, std::uint64_t pictures = 1);
    // The line taken off the terminal, and shown no more.
    void end();

private:
    Platform& p_;
    ProgressFigures figures_;
    bool started_ = false;
    std::int64_t start_ = 0, shown_ = -1;
};

}  // namespace tolvane
