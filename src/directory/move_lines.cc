#include "directory/move_lines.h"

namespace tolvane {

namespace {

#if defined(_WIN32)
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

bool isSeparator(char c) { return c == '/' || (kBackslashSeparates && c == '\\'); }

constexpr std::string_view kMoveWord = "move ", kFolderWord = "folder ";

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// How many bytes of `path` name its root, or 0 when it has none of the forms
// `wholePath` takes.
std::size_t rootLength(std::string_view path) {
    // A root alone does not count: "/a" gives 1, "/" and "//a" give 0.
    if (!kBackslashSeparates) return path.size() > 1 && path[0] == '/' && path[1] != '/' ? 1 : 0;
    if (path.starts_with("\\\\?\\")) {
        // The prefix counts towards the root of what follows it: `\\?\C:\a` gives 4 + 3 = 7.
        std::size_t inner = rootLength(path.substr(4));
        return inner == 0 ? 0 : 4 + inner;
    }
    if (path.size() > 3 && isLetter(path[0]) && path[1] == ':' && isSeparator(path[2])) return 3;
    // \\server\share\ : two parts after the two separators.
    if (path.size() < 3 || !isSeparator(path[0]) || !isSeparator(path[1])) return 0;
    std::size_t at = 2;
    for (int part = 0; part < 2; ++part) {
        std::size_t start = at;
        while (at < path.size() && !isSeparator(path[at])) ++at;
        // An empty part, or a share with no separator after it, is no root; `\\srv\share\a` gives
        // 12.
        if (at == start || at == path.size()) return 0;
        ++at;
    }
    return at;
}

// Inside the batch file's quotation marks: separators as '\', each percent
// sign written twice.
void appendBatchPath(std::string& line, std::string_view path) {
    line += '"';
    for (char c : path) {
        line += c == '/' ? '\\' : c;
        // A single percent sign would start a variable in a batch file; "50%/a" becomes "50%%\a"
        // in quotes.
        if (c == '%') line += '%';
    }
    line += '"';
}

// A move's path: below the history's directory, or whole.
bool placed(std::string_view path) { return pathBelowRoot(path) || wholePath(path); }

}  // namespace

void appendRecorded(std::string& line, std::string_view path) {
    line += '"';
    // Each quotation mark doubled: the path goes in a run at a time.
    for (std::size_t quote; (quote = path.find('"')) != std::string_view::npos; path.remove_prefix(quote + 1))
        line.append(path.substr(0, quote + 1)).append(1, '"');
    line.append(path).append(1, '"');
}

// On success `rest` is left just behind the closing quote, so that the caller can go on from
// there. On failure `rest` is unchanged, but `out` may hold part of a path.
bool takeRecorded(std::string_view& rest, std::string& out) {
    out.clear();
    if (rest.empty() || rest[0] != '"') return false;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        // A doubled quote is one quote of the path, a single one ends it: `"a""b"` gives `a"b`.
        if (rest[i] != '"') {
            out += rest[i];
        } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
            out += '"';
            ++i;
        } else {
            rest.remove_prefix(i + 1);
            return true;
        }
    }
    return false;
}

// A plain loop: find_first_of would search the set once for every byte.
bool recordable(std::string_view path) {
    bool lineEnd = false;
    for (char c : path) lineEnd |= c == '\n' || c == '\r';
    return !lineEnd;
}

void appendHistoryMoveLine(std::string& line, std::string_view from, std::string_view to) {
    line.append(kMoveWord);
    appendRecorded(line, from);
    line += ' ';
    appendRecorded(line, to);
    line += '\n';
}

std::string historyMoveLine(std::string_view from, std::string_view to) {
    std::string line;
    appendHistoryMoveLine(line, from, to);
    return line;
}

std::string historyFolderLine(std::string_view folder) {
    std::string line(kFolderWord);
    appendRecorded(line, folder);
    return line += '\n';
}

// `out` may be half filled when this returns false. A folder's path goes into `to` with `from`
// empty, so that turning the record round makes it the name to take away.
bool readMoveRecord(std::string_view line, MoveRecord& out) {
    if (line.starts_with(kFolderWord)) {
        line.remove_prefix(kFolderWord.size());
        out.kind = MoveRecord::Kind::Folder;
        out.from.clear();
        return takeRecorded(line, out.to) && line.empty() && pathBelowRoot(out.to);
    }
    if (!line.starts_with(kMoveWord)) return false;
    line.remove_prefix(kMoveWord.size());
    out.kind = MoveRecord::Kind::Move;
    if (!takeRecorded(line, out.from) || !line.starts_with(' ')) return false;
    line.remove_prefix(1);
    return takeRecorded(line, out.to) && line.empty() && placed(out.from) && placed(out.to);
}

bool pathBelowRoot(std::string_view path) {
    if (path.empty() || (kBackslashSeparates && path.find(':') != std::string_view::npos)) return false;
    for (std::size_t start = 0;;) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        std::string_view part = path.substr(start, end - start);
        // Refuses "/a", "a//b" and "a/" by their empty part, and ".." because it could climb out
        // of the root.
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return false;
        if (end == path.size()) return true;
        start = end + 1;
    }
}

bool wholePath(std::string_view path) {
    std::size_t root = rootLength(path);
    return root > 0 && pathBelowRoot(path.substr(root));
}

bool batchPathSafe(std::string_view path) {
    // "C:\...": the one colon a path may hold.
    std::size_t driveColon = kBackslashSeparates && rootLength(path) == 3 ? 1 : std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        // Without the cast, bytes from 0x80 up would count as control characters where char is
        // signed.
        bool control = static_cast<unsigned char>(c) < 0x20;
        bool wild = std::string_view("\"*?<>|").find(c) != std::string_view::npos;
        // Off Windows a backslash belongs to the name, but the batch file would take it for a
        // separator.
        if (control || wild || (c == ':' && i != driveColon) || (c == '\\' && !kBackslashSeparates)) return false;
    }
    return true;
}

// Must come before the commands: with delayed expansion off a "!" in a name stays as it is, and
// relative paths start at the batch file's own directory.
std::string batchPreamble() { return "@setlocal EnableExtensions DisableDelayedExpansion\n@pushd \"%~dp0\"\n"; }

std::string batchFolderLine(std::string_view folder) {
    std::string line = "mkdir ";
    appendBatchPath(line, folder);
    return line += '\n';
}

std::string batchRemovalLine(std::string_view folder) {
    // Without /s, rmdir removes a folder only when it is empty.
    std::string line = "rmdir ";
    appendBatchPath(line, folder);
    return line += '\n';
}

std::string batchRemovedCopyLine(std::string_view copy) {
    std::string line = "rem the copy ";
    appendBatchPath(line, copy);
    return line += " is removed if it is unchanged\n";
}

namespace {

// `if not exist TO VERB /-Y FROM TO`: the guard and /-Y keep the command from
// replacing a file.
std::string guardedBatchLine(std::string_view verb, std::string_view from, std::string_view to) {
    std::string line = "if not exist ";
    appendBatchPath(line, to);
    line += ' ';
    line += verb;
    line += " /-Y ";
    appendBatchPath(line, from);
    line += ' ';
    appendBatchPath(line, to);
    return line += '\n';
}

}  // namespace

std::string batchMoveLine(std::string_view from, std::string_view to) { return guardedBatchLine("move", from, to); }

std::string batchCopyLine(std::string_view from, std::string_view to) { return guardedBatchLine("copy", from, to); }

// The second argument of the rename command must be a bare name, without a folder.
std::string batchRenameLine(std::string_view from, std::string_view newName) {
    std::string line = "rename ";
    appendBatchPath(line, from);
    line += ' ';
    appendBatchPath(line, newName);
    return line += '\n';
}

}  // namespace tolvane
