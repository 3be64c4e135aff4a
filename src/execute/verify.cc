#include "execute/verify.h"

#include <algorithm>
#include <numeric>

#include "base/console.h"
#include "execute/copy.h"
#include "plan/reports.h"

namespace tolvane {

namespace {

enum class Finding { Intact, Changed, Missing, Unreadable };

struct Checked {
    Finding finding = Finding::Intact;
    std::string found;  // what was found, where it is not what was recorded
};

std::string bytesText(std::uint64_t size) { return std::to_string(size) + (size == 1 ? " byte" : " bytes"); }

std::string recordedText(const LibraryFile& file) {
    return file.known ? bytesText(file.size) + " " + digestText(file.checksum) : "by a move";
}

// The file read whole through its checksum; only a file of the recorded
// size is read, and one moved in only found.
Checked readAndCompare(Platform& p, int root, const LibraryFile& file, const std::string& path) {
    FileStatus s;
    if (Error e = p.statusBelow(root, path, s))
        return e.kind == SystemError::NotFound ? Checked{Finding::Missing, "nothing"}
                                               : Checked{Finding::Unreadable, p.errorText(e)};
    if (s.isDirectory) return {Finding::Changed, "a directory"};
    if (s.isLink) return {Finding::Changed, "a link"};
    if (!file.known) return {};
    if (s.size != file.size) return {Finding::Changed, bytesText(s.size)};
    ChecksumSink read(file.checksum.kind);
    std::uint64_t bytes = 0;
    if (Error e = p.readBelow(root, path, read, bytes)) {
        if (e.kind == SystemError::NotFound) return {Finding::Missing, "nothing"};
        if (e.kind == SystemError::NotRegular) return {Finding::Changed, "no regular file"};
        return {Finding::Unreadable, p.errorText(e)};
    }
    Digest found = read.sum.value();
    if (bytes == file.size && found == file.checksum) return {};
    return {Finding::Changed, bytesText(bytes) + " " + digestText(found)};
}

// Files whose pages are dropped and asked of the device ahead of the one
// read, so that the device works on the next while this one is summed:
// a few, and a bounded number of bytes.
constexpr std::size_t kFetchAhead = 8;
constexpr std::uint64_t kFetchAheadBytes = std::uint64_t{64} << 20;

class FetchAhead {
public:
    FetchAhead(Platform& p, int root, const LibraryRecord& record, const std::vector<std::uint32_t>& order)
        : p_(p), root_(root), record_(record), order_(order) {}

    // The file at `at` and those after it, as far as the bounds allow, are asked for.
    void before(std::size_t at) {
        while (next_ < order_.size()) {
            LibraryFile f = record_.file(order_[next_]);
            if (next_ > at && (next_ > at + kFetchAhead || ahead_ + f.size > kFetchAheadBytes)) return;
            if (f.known) p_.fetchFromDevice(root_, f.path());  // where it fails, the read says why
            ahead_ += f.size;
            ++next_;
        }
    }
    void done(const LibraryFile& file) { ahead_ -= file.size; }

private:
    Platform& p_;
    int root_;
    const LibraryRecord& record_;
    const std::vector<std::uint32_t>& order_;
    std::size_t next_ = 0;
    std::uint64_t ahead_ = 0;  // the bytes asked for and not yet read
};

const char* findingWord(Finding f) {
    switch (f) {
        case Finding::Intact: break;
        case Finding::Changed: return "Changed";
        case Finding::Missing: return "Missing";
        case Finding::Unreadable: return "Unreadable";
    }
    return "";
}

}  // namespace

std::vector<std::uint32_t> filesByPath(const LibraryRecord& record) {
    std::vector<std::uint32_t> order(record.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&record](std::uint32_t a, std::uint32_t b) {
        LibraryFile x = record.file(a), y = record.file(b);
        return x.folder != y.folder ? x.folder < y.folder : x.name < y.name;
    });
    return order;
}

CheckCounts checkLibraryFiles(Platform& p, int root, const LibraryRecord& record,
                              const std::vector<std::uint32_t>& order, Progress& progress) {
    CheckCounts counts;
    FetchAhead fetch(p, root, record, order);
    for (std::size_t at = 0; at < order.size(); ++at) {
        if (const char* why = p.interruption()) {
            tell(p, Step::CheckInterrupted, why);
            counts.interrupted = true;
            break;
        }
        LibraryFile file = record.file(order[at]);
        std::string path = file.path();
        fetch.before(at);
        Checked c = readAndCompare(p, root, file, path);
        fetch.done(file);
        ++counts.checked;
        progress.advance(file.size);
        if (c.finding == Finding::Intact) continue;
        ++(c.finding == Finding::Changed ? counts.changed : c.finding == Finding::Missing ? counts.missing
                                                                                          : counts.unreadable);
        tell(p, Step::CheckFinding, findingWord(c.finding), path, recordedText(file), c.found);
    }
    return counts;
}

std::string checkSummary(const CheckCounts& c) {
    auto n = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    std::string text = format("Checked %llu %s: %llu changed, %llu missing", n(c.checked),
                              c.checked == 1 ? "file" : "files", n(c.changed), n(c.missing));
    if (c.unreadable > 0) text += format(", %llu unreadable", n(c.unreadable));
    return text;
}

}  // namespace tolvane
