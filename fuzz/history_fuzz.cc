// The history reader over any file content.  The first byte chooses how many
// blocks are undone, the second the size of the pieces the file is fed in
// and which names the directory holds; the rest is the file.  Fed whole or
// in pieces it must read the same, and every rename back must be one of the
// file's lines read backwards, or the fault must name the line it stopped at.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/names.h"
#include "check.h"
#include "directory/copy_lines.h"
#include "directory/history.h"
#include "directory/move_lines.h"

using namespace tolvane;

namespace {

// The file's line `number`, from 1, as the reader sees it: without its line
// end, cut after kLongestHistoryLine + 1 bytes.
std::string lineOf(std::string_view text, std::size_t number) {
    std::size_t at = 0;
    for (std::size_t n = 1; n < number; ++n) at = text.find('\n', at) + 1;
    std::string_view line = text.substr(at, text.find('\n', at) - at);
    if (line.size() > kLongestHistoryLine + 1) return std::string(line.substr(0, kLongestHistoryLine + 1));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t wanted = data[0] % 4 + 1;
    std::size_t piece = data[1] % 64 + 1;
    unsigned seed = data[1] >> 6;
    std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    ExistsNow exists = [seed](const std::string& name) { return (name.size() + seed) % 3 == 0; };

    RenamesBack whole;
    HistoryProblem problem = readHistory(text, wanted, exists, whole);

    HistoryReader reader(wanted);
    for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(text.substr(at, piece));
    RenamesBack pieces;
    HistoryProblem again = reader.finish(exists, pieces);
    check(again.fault == problem.fault && again.line == problem.line && again.text == problem.text &&
          again.blocks == problem.blocks && pieces.size() == whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        RenameBack a = pieces[i], b = whole[i];
        check(a.from == b.from && a.to == b.to && a.line == b.line && a.kind == b.kind && a.copy.size == b.copy.size &&
              a.copy.checksum == b.copy.checksum && a.copy.mtime == b.copy.mtime);
        check(whole.from(i) == b.from && whole.to(i) == b.to && whole.kind(i) == b.kind);
    }

    if (problem.fault != HistoryFault::None) {
        check(whole.empty());
        if (problem.line > 0) check(problem.text == lineOf(text, problem.line));
        return 0;
    }
    std::size_t previous = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        RenameBack r = whole[i];
        if (r.kind == RenameBack::Kind::Rename) {
            // Each name holds what a name may hold here.
            check(isBareName(r.from) && isBareName(r.to));
            check(lineOf(text, r.line) == "rename " + r.to + " " + r.from);
        } else if (r.kind == RenameBack::Kind::Copy) {
            // A copy to be removed: the copy is `from`, where it came from `to`.
            CopyRecord c;
            check(readCopyRecord(lineOf(text, r.line), c) && r.from == c.to && r.to == c.from && r.copy.from == c.from &&
                  r.copy.to == c.to && r.copy.size == c.size && r.copy.mtime == c.mtime &&
                  r.copy.checksum == c.checksum);
        } else if (r.kind == RenameBack::Kind::Uncopy) {
            // A copy removed, to be made again: from its source `from` to `to`.
            CopyRecord c;
            check(readUncopyRecord(lineOf(text, r.line), c) && r.from == c.from && r.to == c.to && r.copy.from == c.from &&
                  r.copy.to == c.to && r.copy.size == c.size && r.copy.mtime == c.mtime &&
                  r.copy.checksum == c.checksum);
        } else {
            // A run over folders: the line is the move or folder turned round.
            MoveRecord m;
            check(readMoveRecord(lineOf(text, r.line), m));
            bool folder = r.kind == RenameBack::Kind::Folder;
            check(folder == (m.kind == MoveRecord::Kind::Folder) && r.from == m.to && (folder || r.to == m.from));
        }
        // Newest first: lines go up within a block and jump down to an older one.
        check(r.line != previous);
        previous = r.line;
    }
    return 0;
}
