#include "execute/verify.h"

#include "base/console.h"
#include "execute/copy.h"

namespace tolvane {

namespace {

enum class Finding { Intact, Changed, Missing, Unreadable };

struct Checked {
    Finding finding = Finding::Intact;
    std::string found;  // what was found, where it is not what was recorded
};

std::string bytesText(std::uint64_t size) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// The file read whole through its checksum; only a file of the recorded
// size is read.
Checked readAndCompare(Platform& p, int root, const HeldFile& file) {
    FileStatus s;
    if (Error e = p.statusBelow(root, file.path, s))
        return e.kind == SystemError::NotFound ? Checked{Finding::Missing, "nothing"}
                                               : Checked{Finding::Unreadable, p.errorText(e)};
    if (s.isDirectory) return {Finding::Changed, "a directory"};
    if (s.isLink) return {Finding::Changed, "a link"};
    if (s.size != file.size) return {Finding::Changed, bytesText(s.size)};
    ChecksumSink read(file.checksum.kind);
    std::uint64_t bytes = 0;
    if (Error e = p.readBelow(root, file.path, read, bytes)) {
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
    FetchAhead(Platform& p, int root, const std::vector<HeldFile>& held) : p_(p), root_(root), held_(held) {}

    // File `index` and those after it, as far as the bounds allow, are asked for.
    void before(std::size_t index) {
        while (next_ < held_.size() && (next_ == index || (next_ <= index + kFetchAhead &&
                                                           ahead_ + held_[next_].size <= kFetchAheadBytes))) {
            p_.fetchFromDevice(root_, held_[next_].path);  // where it fails, the read says why
            ahead_ += held_[next_++].size;
        }
    }
    void done(std::size_t index) { ahead_ -= held_[index].size; }

private:
    Platform& p_;
    int root_;
    const std::vector<HeldFile>& held_;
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

CheckCounts checkHeldFiles(Platform& p, int root, const std::vector<HeldFile>& held, Progress& progress) {
    CheckCounts counts;
    FetchAhead fetch(p, root, held);
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (const char* why = p.interruption()) {
            say(p, Stream::Err, "STOP, interrupted by %s: the check ends here\n", why);
            counts.interrupted = true;
            break;
        }
        const HeldFile& file = held[i];
        fetch.before(i);
        Checked c = readAndCompare(p, root, file);
        fetch.done(i);
        ++counts.checked;
        progress.advance(file.size);
        if (c.finding == Finding::Intact) continue;
        ++(c.finding == Finding::Changed ? counts.changed : c.finding == Finding::Missing ? counts.missing
                                                                                          : counts.unreadable);
        say(p, Stream::Out, "%s %s: recorded %s %s, found %s\n", findingWord(c.finding), file.path.c_str(),
            bytesText(file.size).c_str(), digestText(file.checksum).c_str(), c.found.c_str());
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
