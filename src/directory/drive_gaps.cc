#include "directory/drive_gaps.h"

#include "base/bytes.h"
#include "base/console.h"

namespace tolvane {

namespace {

// Whether `drive` records a copy of the same source with the same bytes that
// it still holds.
bool holdsSame(Platform& p, const Drive& drive, const LibraryFile& file) {
    auto [first, end] = drive.record.bySource(lowered(file.sourceName), file.size);
    for (std::size_t i = first; i < end; ++i) {
        LibraryFile f = drive.record.file(i);
        FileStatus s;
        if (f.sourceFolder == file.sourceFolder && f.checksum == file.checksum && !p.statusBelow(drive.root, f.path(), s))
            return true;
    }
    return false;
}

}  // namespace

std::size_t sayMissingFromTheOther(Platform& p, const Drive& holder, const Drive& other, const std::string& card) {
    std::string prefix = card.empty() || card.back() == '/' ? card : card + "/";
    std::size_t said = 0;
    for (std::size_t i = 0; i < holder.record.size(); ++i) {
        LibraryFile f = holder.record.file(i);
        std::string source = f.source();
        if (!f.known || !source.starts_with(prefix) || source.size() == prefix.size()) continue;
        std::string onCard = source.substr(prefix.size());
        FileStatus s;
        if (!p.queryStatus(onCard, s) || p.statusBelow(holder.root, f.path(), s) || holdsSame(p, other, f))
            continue;
        say(p, Stream::Out, "%s is no longer in %s: it is in the %s as %s, not in the %s\n", onCard.c_str(),
            card.c_str(), holder.word, f.path().c_str(), other.word);
        ++said;
    }
    return said;
}

}  // namespace tolvane
