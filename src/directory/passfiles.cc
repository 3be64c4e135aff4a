#include "directory/passfiles.h"

#include "base/console.h"
#include "base/names.h"
#include "directory/move_lines.h"
#include "directory/walk.h"

namespace tolvane {

StartTime readStartTime(Platform& platform) {
    StartTime start;
    start.seconds = platform.currentTime();
    // A time that cannot be broken down shows as zeros rather than stale fields.
    if (!platform.localTime(start.seconds, start.local)) start.local = LocalTime{};
    const LocalTime& t = start.local;
    start.historyHeader = format("=== %02d/%02d/%04d at %02d:%02d ===", t.month, t.day, t.year, t.hour, t.minute);
    return start;
}

namespace {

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

void PassFile::useFolders(std::string folder) {
    folders_ = true;
    folder_ = std::move(folder);
}

std::string PassFile::pathOf(const char* file) const { return pathBelow(folder_, file); }

Error PassFile::open(const char* name, FileMode mode) {
    batch_ = mode == FileMode::WriteCommands;
    return platform_.openFile(pathOf(name), mode, handle_);
}

Error PassFile::openBatch() {
    if (Error e = open(kBatchFile, FileMode::WriteCommands)) return e;
    Error e = folders_ ? platform_.writeFile(handle_, batchPreamble()) : Error{};
    if (e) close();
    return e;
}

namespace {

// A history edited by hand may end in part of a line, which the next header
// must not join.
bool endsInPartOfALine(Platform& platform, const std::string& path) {
    int file = -1;
    if (platform.openBytes(path, file)) return false;
    std::uint64_t size = 0;
    std::uint8_t last = '\n';
    std::size_t read = 0;
    bool part = !platform.byteSize(file, size) && size > 0 && !platform.readBytes(file, size - 1, &last, 1, read) &&
                read == 1 && last != '\n';
    platform.closeBytes(file);
    return part;
}

}  // namespace

Error PassFile::openHistory(const std::string& header) {
    bool endLine = endsInPartOfALine(platform_, pathOf(kHistoryFile));
    if (Error e = open(kHistoryFile, FileMode::Append)) return e;
    // A history that cannot take its header would not take the renames either.
    Error e = platform_.writeFile(handle_, (endLine ? "\n" : "") + header + "\n");
    if (!e) e = platform_.flushFile(handle_);
    if (e) close();
    return e;
}

namespace {

// Where `path` ends its folder: its last '/', or npos.
std::string_view folderOf(std::string_view path) {
    std::size_t cut = path.rfind('/');
    return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
}

}  // namespace

Error PassFile::recordMove(const std::string& oldName, const std::string& newName) {
    if (folders_) {
        // Within one folder cmd's rename, which never replaces, takes the new bare name.
        std::string_view folder = folderOf(newName);
        if (!batch_) {
            // In the line's own room: recording a rename done takes no memory.
            line_.clear();
            appendHistoryMoveLine(line_, oldName, newName);
        } else if (folderOf(oldName) == folder) {
            line_ = batchRenameLine(oldName, folder.empty() ? newName : newName.substr(folder.size() + 1));
        } else {
            line_ = batchMoveLine(oldName, newName);
        }
        return writeLine();
    }
    line_.assign("rename ");
    if (batch_) {
        appendQuoted(line_, oldName);
        line_ += ' ';
        appendQuoted(line_, newName);
    } else {
        line_.append(oldName).append(1, ' ').append(newName);
    }
    line_ += '\n';
    return writeLine();
}

Error PassFile::recordCopy(const std::string& from, const std::string& to) {
    line_ = batchCopyLine(from, to);
    return writeLine();
}

Error PassFile::recordRemovedCopy(const std::string& copy) {
    line_ = batchRemovedCopyLine(copy);
    return writeLine();
}

Error PassFile::recordFolder(const std::string& folder) {
    line_ = batch_ ? batchFolderLine(folder) : historyFolderLine(folder);
    return writeLine();
}

Error PassFile::recordRemoval(const std::string& folder) {
    line_ = batchRemovalLine(folder);
    return writeLine();
}

Error PassFile::writeLine() {
    Error written = platform_.writeFile(handle_, line_);
    // A killed run must still leave a history of every rename it made.
    if (batch_) return written;
    Error flushed = platform_.flushFile(handle_);
    return written ? written : flushed;
}

Error PassFile::recordLine(std::string_view line) {
    Error written = platform_.writeFile(handle_, line);
    Error flushed = platform_.flushFile(handle_);
    return written ? written : flushed;
}

void PassFile::flush() {
    if (handle_ >= 0) platform_.flushFile(handle_);
}

Error PassFile::sync() {
    if (!isHistory()) {
        flush();
        return {};
    }
    return platform_.syncFile(handle_);
}

Error PassFile::close() {
    if (handle_ < 0) return {};
    Error closed = platform_.closeFile(handle_);
    handle_ = -1;
    return closed;
}

bool batchSafe(std::string_view name) {
    // No early exit: the loop runs over whole blocks of bytes at once.
    bool unsafe = false;
    for (char c : name) unsafe |= c == '"' || static_cast<unsigned char>(c) < 0x20;
    return !unsafe;
}

bool batchCanHold(Platform& platform, std::string_view from, std::string_view to) {
    if (isRelativePath(from) && isRelativePath(to) && batchSafe(from) && batchSafe(to) && platform.commandsCanHold(from) && platform.commandsCanHold(to)) return true;
    say(platform, Stream::Err, "STOP, rename %s %s cannot be written safely into %s\n", std::string(from).c_str(),
        std::string(to).c_str(), kBatchFile);
    return false;
}

}  // namespace tolvane
