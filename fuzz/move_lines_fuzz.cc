// The reader of the history lines of runs over folders, over any line.  A
// line it reads must be written again byte for byte from what it read, and
// every path it gives must stay where its kind says; any two paths written
// must read back as themselves.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "directory/move_lines.h"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    MoveRecord r;
    if (readMoveRecord(line, r)) {
        bool folder = r.kind == MoveRecord::Kind::Folder;
        std::string again = folder ? historyFolderLine(r.to) : historyMoveLine(r.from, r.to);
        check(again.substr(0, again.size() - 1) == line);
        check(folder ? pathBelowRoot(r.to) : pathBelowRoot(r.to) || wholePath(r.to));
        check(folder ? r.from.empty() : pathBelowRoot(r.from) || wholePath(r.from));
    }
    // The same bytes as two paths, parted at the first NUL.
    std::size_t cut = line.find('\0');
    std::string_view from = line.substr(0, cut), to = cut == std::string_view::npos ? "" : line.substr(cut + 1);
    std::string written = historyMoveLine(from, to);
    MoveRecord back;
    bool read = readMoveRecord(std::string_view(written).substr(0, written.size() - 1), back);
    if (read) check(back.from == from && back.to == to);
    if (recordable(from) && recordable(to) && pathBelowRoot(from) && pathBelowRoot(to)) check(read);
    return 0;
}
