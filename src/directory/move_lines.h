// The lines a run over folders writes: history lines that no name can make
// ambiguous, and batch lines that the command interpreter runs without ever
// replacing a file.
//
// History (paths with '/' between their parts):
//   folder "2025/20250614"
//   move "/media/card/DCIM/100MSDCF/DSC00001.JPG" "2025/20250614/20250614_190211.jpg"
// Each path is quoted, a quotation mark in it written twice, every other
// byte as it is; a `folder` line says the run made that folder, before the
// first move into it.  A folder lies below the history's directory; a move's
// paths too, or they are whole paths.
//
// Batch file (parts joined by '\', each percent sign written twice):
//   @setlocal EnableExtensions DisableDelayedExpansion
//   @pushd "%~dp0"
//   mkdir "2025\20250614"
//   if not exist "2025\20250614\x.jpg" move /-Y "\media\card\DCIM\100MSDCF\DSC00001.JPG" "2025\20250614\x.jpg"
//   rename "DCIM\100MSDCF\DSC00001.JPG" "cm0041.jpg"
//   rmdir "2025\20250614"
// The first line turns off the expansion of '!', so only '%' is special
// inside the quotation marks; `&`, `^`, `|`, `<`, `>` and parentheses are
// plain text there.  The second makes the batch file's own folder the
// working directory, as the paths expect.  `move` replaces a file without
// asking inside a batch file, so it runs only when nothing has the name, and
// /-Y makes it ask rather than replace one made since.  `rename` never
// replaces, and takes a bare name as its second path.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

struct MoveRecord {
    enum class Kind { Move, Folder };
    Kind kind = Kind::Move;
    std::string from;  // Move: where the picture was
    std::string to;    // Move: where it went; Folder: the folder made
};

// Whether `path` can stand in a history line: no line feed, and no carriage
// return, which a reader would take as part of the line end.
bool recordable(std::string_view path);

// A path as every line of the family quotes it, and read back from the start
// of `rest` (removed from there).  @returns false for no whole quoted path.
void appendRecorded(std::string& line, std::string_view path);
bool takeRecorded(std::string_view& rest, std::string& out);

std::string historyMoveLine(std::string_view from, std::string_view to);  // with its "\n"
// The same line put after what `line` holds, in its room.
void appendHistoryMoveLine(std::string& line, std::string_view from, std::string_view to);
std::string historyFolderLine(std::string_view folder);                   // with its "\n"

// Reads a line that `historyMoveLine` or `historyFolderLine` wrote (its line
// end removed).  @returns false for any other line, and for paths that leave
// the history's directory: a folder that is not below it, a move's path that
// is neither below it nor a whole path.
bool readMoveRecord(std::string_view line, MoveRecord& out);

// A path below a root: parts joined by '/' (or '\' on Windows), none of them
// empty, "." or "..", and no root or drive of its own.
bool pathBelowRoot(std::string_view path);
// A whole path: from the root of a file system (or a drive, or a server's
// share on Windows), its parts as in `pathBelowRoot`.
bool wholePath(std::string_view path);

// Whether `path` can stand inside the batch file's quotation marks as one
// path to the command interpreter: no control byte, and no byte that a name
// cannot hold there ('"', '*', '?', '<', '>', '|', ':' past a drive, '\' in a
// name of a system where it is no separator).
bool batchPathSafe(std::string_view path);

// The batch file's first lines, with their line ends.
std::string batchPreamble();
std::string batchFolderLine(std::string_view folder);
// An undo's removal of a folder its run made; rmdir removes only an empty one.
std::string batchRemovalLine(std::string_view folder);
// An undo's removal of a copy, which only tolvane can make, since only it
// checks the copy against its record: a remark, its path quoted as the
// commands' are, so that no percent sign in it can break the batch file.
std::string batchRemovedCopyLine(std::string_view copy);
std::string batchMoveLine(std::string_view from, std::string_view to);
// A copy (-copy), made only onto a free name: the card is left as it was.
std::string batchCopyLine(std::string_view from, std::string_view to);
// A rename within a folder: the file's path, then its new name.
std::string batchRenameLine(std::string_view from, std::string_view newName);

}  // namespace tolvane
