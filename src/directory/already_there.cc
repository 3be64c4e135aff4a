#include "directory/already_there.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/checksum.h"
#include "base/console.h"
#include "directory/passfiles.h"

namespace tolvane {

namespace {

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Enough for a picture's header and the start of its data.
constexpr std::size_t kHead = std::size_t{64} << 10;

}  // namespace

Error AlreadyThere::find(const std::string& from, std::uint64_t size, const std::string& folder,
                         std::string& found) {
    found.clear();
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
        if (Error e = p_.sameBytes(fromRoot_, from, toRoot_, it->path, same)) {
            if (e.kind == SystemError::NotFound) continue;  // gone since the listing
            return e;
        }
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
