// The start time, the batch file "rtolvane.bat" and the history file "tolvane.his".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tolvane {

inline constexpr const char* kBatchFile = "rtolvane.bat";
inline constexpr const char* kHistoryFile = "tolvane.his";

// The time the run started, taken once: the current date parts of every
// name and the header of the history block come from it.
struct StartTime {
    std::int64_t seconds = 0;
    LocalTime local;            // zeros when it cannot be broken down
    std::string historyHeader;  // "=== MM/DD/YYYY at HH:MM ==="
};

StartTime readStartTime(Platform& platform);

// The batch or history file of the pass in progress.
class PassFile {
public:
    // The line buffer is as long as any line from the start, so that
    // recording a rename done needs no memory.
    explicit PassFile(Platform& platform) : platform_(platform) { line_.reserve(4 * 512); }
    ~PassFile() {
        if (handle_ >= 0) close();
    }
    PassFile(const PassFile&) = delete;
    PassFile& operator=(const PassFile&) = delete;

    // A run over folders (-tree, -to, or the undo of one): the files are kept
    // in `folder` ("" for the working directory) and their lines take the
    // forms of directory/move_lines.h.
    void useFolders(std::string folder);
    bool overFolders() const { return folders_; }
    // The file's path as it is opened.
    std::string pathOf(const char* file) const;

    // Each makes the opened file the pass file.  Fails when it cannot be
    // opened, or for the history when it cannot take its header line.
    Error openBatch();
    Error openHistory(const std::string& header);

    // Each record fails when the line may not have reached the file; a
    // history line is handed to the system at once, so its failure shows here.
    Error recordMove(const std::string& oldName, const std::string& newName);
    // A folder made for the moves after it (a run over folders only).
    Error recordFolder(const std::string& folder);
    // The batch line of an undo that removes a folder left empty.
    Error recordRemoval(const std::string& folder);
    // A whole history line of another kind (a copy's), with its line end,
    // handed to the system at once as a move's is.
    Error recordLine(std::string_view line);
    // The batch line of a copy to be made (a run with -copy).
    Error recordCopy(const std::string& from, const std::string& to);
    // The batch line of an undo that removes a copy: a remark, since only
    // the undo itself can tell a copy changed since.
    Error recordRemovedCopy(const std::string& copy);
    // Hands what was written to the system, when a file is open.
    void flush();
    // Whether the pass file is the history.
    bool isHistory() const { return handle_ >= 0 && !batch_; }
    // Hands the history's lines to the disk, so that they survive a power
    // cut (the batch file only to the system).
    Error sync();
    // Fails when anything written may not have reached the file.
    Error close();

private:
    Error open(const char* name, FileMode mode);
    Error writeLine();

    Platform& platform_;
    int handle_ = -1;
    bool batch_ = false;
    bool folders_ = false;
    std::string folder_;
    std::string line_;  // the buffer of every line, so that a line costs no allocation
};

// True when `name` can stand inside the batch file's quotation marks: no
// double quotation mark and no control byte, so no name can end the quoted
// text or the command line and make the command interpreter run the rest.
bool batchSafe(std::string_view name);

// True when the rename `from` `to` can be written as a batch line: both are
// paths below the target directory (a bare name is one), batch-safe and the command interpreter's code page can hold them.
// Otherwise it says the STOP that ends the planning pass.
bool batchCanHold(Platform& platform, std::string_view from, std::string_view to);

}  // namespace tolvane
