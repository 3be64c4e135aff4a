#include "directory/passfiles.h"

#include "base/console.h"

namespace tolvane {

void readStartTime(RunState& run) {
    Platform& platform = run.platform;
    run.startTime = platform.currentTime();
    // A time that cannot be broken down shows as zeros rather than stale fields.
    if (!platform.localTime(run.startTime, run.startLocal)) run.startLocal = LocalTime{};
    const LocalTime& t = run.startLocal;
    run.historyHeader = format("=== %02d/%02d/%04d at %02d:%02d ===", t.month, t.day, t.year, t.hour, t.minute);
}

namespace {

bool openPassFile(RunState& run, const char* name, FileMode mode) {
    run.passFile = run.platform.openFile(name, mode);
    run.passFileIsBatch = mode == FileMode::Write;
    return run.passFile >= 0;
}

// Inside the batch file's quotation marks a percent sign is written twice.
void appendQuoted(std::string& line, const std::string& name) {
    line += '"';
    std::string_view rest = name;
    for (std::size_t at; (at = rest.find('%')) != std::string_view::npos; rest.remove_prefix(at + 1))
        line.append(rest.substr(0, at + 1)).append(1, '%');
    line.append(rest);
    line += '"';
}

}  // namespace

bool openBatchFile(RunState& run) { return openPassFile(run, kBatchFile, FileMode::Write); }

bool openHistoryFile(RunState& run) {
    if (!openPassFile(run, kHistoryFile, FileMode::Append)) return false;
    // A history that cannot take its header would not take the renames either.
    Platform& platform = run.platform;
    if (platform.writeFile(run.passFile, run.historyHeader + "\n") && platform.flushFile(run.passFile)) return true;
    closePassFile(run);
    return false;
}

bool writeRenameLine(RunState& run, const std::string& oldName, const std::string& newName) {
    // One buffer for every line of the run, so that a line costs no allocation.
    std::string& line = run.renameLine;
    line.assign("rename ");
    if (run.passFileIsBatch) {
        appendQuoted(line, oldName);
        line += ' ';
        appendQuoted(line, newName);
    } else {
        line.append(oldName).append(1, ' ').append(newName);
    }
    line += '\n';
    bool written = run.platform.writeFile(run.passFile, line);
    // A killed run must still leave a history of every rename it made.
    if (!run.passFileIsBatch) written = run.platform.flushFile(run.passFile) && written;
    return written;
}

bool closePassFile(RunState& run) {
    bool closed = run.platform.closeFile(run.passFile);
    run.passFile = -1;
    return closed;
}

bool batchSafe(std::string_view name) {
    // No early exit: the loop runs over whole blocks of bytes at once.
    bool unsafe = false;
    for (char c : name) unsafe |= c == '"' || static_cast<unsigned char>(c) < 0x20;
    return !unsafe;
}

}  // namespace tolvane
