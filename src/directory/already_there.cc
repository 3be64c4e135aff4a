#include "directory/already_there.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/checksum.h"
#include "base/console.h"
#include "base/names.h"
#include "directory/passfiles.h"

namespace tolvane {

namespace {

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Enough for a picture's header and the start of its data.
constexpr std::size_t kHead = std::size_t{64} << 10;

std::uint64_t pathHash(std::string_view path) {
    std::uint64_t h = 14695981039346656037u;
    for (char c : path) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return h;
}

std::string_view nameOf(std::string_view path) {
    std::size_t at = path.find_last_of(kPathSeparators);
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

class DigestSink final : public ByteSink {
public:
    explicit DigestSink(Digest::Kind kind) : sum(kind) {}
    void take(const std::uint8_t* bytes, std::size_t size) override { sum.add(bytes, size); }
    DigestMaker sum;
};

}  // namespace

AlreadyThere::AlreadyThere(Platform& platform, int fromRoot, int toRoot, std::string destination,
                           const LibraryRecord* record)
    : p_(platform), fromRoot_(fromRoot), toRoot_(toRoot), destination_(std::move(destination)), record_(record) {
    for (std::size_t i = 0; record_ && i < record_->size(); ++i)
        if (LibraryFile f = record_->file(i); f.known) recordedPaths_.push_back(pathHash(f.path()));
    std::sort(recordedPaths_.begin(), recordedPaths_.end());
}

Error AlreadyThere::find(const std::string& from, std::uint64_t size, const std::string& folder,
                         std::string& found) {
    found.clear();
    if (Error e = findRecorded(from, size, found); e || !found.empty()) return e;
    return findInFolder(from, size, folder, found);
}

// A file still of its recorded size, and the same bytes as the picture.
Error AlreadyThere::sameAs(const std::string& from, const std::string& path, bool& same) {
    same = false;
    Error e = p_.sameBytes(fromRoot_, from, toRoot_, path, same);
    return e.kind == SystemError::NotFound ? Error{} : e;  // gone since it was recorded or listed
}

Error AlreadyThere::findRecorded(const std::string& from, std::uint64_t size, std::string& found) {
    if (!record_) return {};
    auto [first, last] = record_->bySource(lowered(nameOf(from)), size);
    if (first == last) return {};
    // Among several copies of one name and size (two cards of one camera),
    // the checksum tells which to compare: one read of the picture.
    std::optional<Digest> sum[2];
    for (std::size_t i = first; i < last; ++i) {
        LibraryFile f = record_->file(i);
        if (last - first > 1) {
            auto& mine = sum[f.checksum.kind == Digest::Kind::Xxh128];
            if (!mine) {
                DigestSink read(f.checksum.kind);
                std::uint64_t bytes = 0;
                if (Error e = p_.readBelow(fromRoot_, from, read, bytes)) return e;
                mine = read.sum.value();
            }
            if (*mine != f.checksum) continue;
        }
        bool same = false;
        std::string path = f.path();
        if (Error e = sameAs(from, path, same)) return e;
        if (!same) continue;
        found = std::move(path);
        return {};
    }
    return {};
}

bool AlreadyThere::recorded(const std::string& path) const {
    return std::binary_search(recordedPaths_.begin(), recordedPaths_.end(), pathHash(path));
}

Error AlreadyThere::findInFolder(const std::string& from, std::uint64_t size, const std::string& folder,
                                 std::string& found) {
    if (!anyListed_ || listed_ != folder) list(folder);
    auto first = std::lower_bound(files_.begin(), files_.end(), size,
                                  [](const File& f, std::uint64_t wanted) { return f.size < wanted; });
    bool headTaken = false, headKnown = false;
    std::uint64_t head = 0;
    for (auto it = first; it != files_.end() && it->size == size; ++it) {
        // A head that cannot be read leaves the whole comparison to say why.
        if (!headTaken) {
            headTaken = true;
            headKnown = headOf(from, size, head);
        }
        if (headKnown && !it->headTaken) {
            it->headTaken = true;
            it->headKnown = headOf(inFolder(destination_, it->path), size, it->head);
        }
        if (headKnown && it->headKnown && it->head != head) continue;
        bool same = false;
        if (Error e = sameAs(from, it->path, same)) return e;
        if (!same) continue;
        found = it->path;
        return {};
    }
    return {};
}

// The checksum of the first bytes of `path`, from the working directory, a
// file of `size` bytes.  @returns false when they cannot be read whole.
bool AlreadyThere::headOf(const std::string& path, std::uint64_t size, std::uint64_t& head) {
    int file = -1;
    if (p_.openBytes(path, file)) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHead)));
    std::size_t read = 0;
    bool whole = !p_.readBytes(file, 0, bytes.data(), bytes.size(), read) && read == bytes.size();
    p_.closeBytes(file);
    if (!whole) return false;
    Checksum sum;
    sum.add(bytes.data(), bytes.size());
    head = sum.value();
    return true;
}

// The regular files of `folder` by size; a folder that cannot be listed
// holds none (the copy into it will say why).
void AlreadyThere::list(const std::string& folder) {
    anyListed_ = true;
    listed_ = folder;
    files_.clear();
    std::string path = destination_.empty() ? (folder.empty() ? std::string() : folder) : inFolder(destination_, folder);
    int dir = -1;
    if (p_.openDirectory(path, dir)) return;
    const char* name = nullptr;
    EntryType type = EntryType::Unknown;
    while (!p_.readDirectory(dir, name, type) && name) {
        if (name[0] == '.' || type == EntryType::Directory || type == EntryType::Link) continue;
        // The run's own files are no pictures: the batch file is still
        // empty while the plan is made, as a picture of no bytes is.
        if (folder.empty() && (std::strcmp(name, kBatchFile) == 0 || std::strcmp(name, kHistoryFile) == 0)) continue;
        std::string below = inFolder(folder, name);
        // A copy the record holds is another picture's: the record has said
        // whether it is this one's.
        if (recorded(below)) continue;
        FileStatus s;
        if (!p_.statusBelow(toRoot_, below, s) && !s.isDirectory && !s.isLink)
            files_.push_back(File{s.size, below, false, false, 0});
    }
    p_.closeDirectory(dir);
    std::sort(files_.begin(), files_.end());
}

void sayAlreadyThere(Platform& platform, const std::string& from, const std::string& found) {
    say(platform, Stream::Out, "Passed over %s: already in %s\n", from.c_str(), found.c_str());
}

}  // namespace tolvane
