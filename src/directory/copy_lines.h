// The history line of a verified copy, one more kind of the quoted lines of
// a run over folders ("move", "folder"):
//   copy "/media/card/DCIM/100MSDCF/DSC00001.JPG" "2025/20250614/20250614_190211.jpg" 5242880 1749927731 xxh128:5e2b...
// the source in full, the copy below the history's directory, the copy's
// size in bytes, the modification time it was given (calendar seconds) and
// the checksum of its bytes as read back (base/checksum.h: 32 hex digits
// after "xxh128:", or 16 bare ones in lines of older runs).  Each path is
// quoted, a quotation mark in it written twice, every other byte as it is.
//
// An undo that removes a copy records it with the same fields after the
// word "uncopy", so that an undo of that undo can copy the picture again:
//   uncopy "/media/card/DCIM/100MSDCF/DSC00001.JPG" "2025/20250614/20250614_190211.jpg" 5242880 1749927731 xxh128:5e2b...
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/checksum.h"

namespace tolvane {

struct CopyRecord {
    std::string from;  // where the picture is, in full (the card is left as it was)
    std::string to;    // the copy, below the history's directory
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    Digest checksum{};
};

std::string historyCopyLine(const CopyRecord& record);     // with its "\n"
std::string historyUncopyLine(const CopyRecord& record);   // with its "\n"

// Reads a line that `historyCopyLine` wrote (its line end removed).
// @returns false for any other line, and for a copy that is not below the
// history's directory.
bool readCopyRecord(std::string_view line, CopyRecord& out);
// ... and one that `historyUncopyLine` wrote.
bool readUncopyRecord(std::string_view line, CopyRecord& out);

// The line of a library's history that says where the run's backup
// (-backup) was, in full: `backup "/media/backup"`, so that the undo of the
// run reaches it.  It stands in a block only once the backup holds a line
// of the run.
std::string historyBackupLine(std::string_view backup);  // with its "\n"
bool readBackupLine(std::string_view line, std::string& backup);

}  // namespace tolvane
