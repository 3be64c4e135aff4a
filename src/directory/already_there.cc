#include "directory/already_there.h"

#include <algorithm>

#include "base/console.h"

namespace tolvane {

namespace {

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

Error AlreadyThere::find(const std::string& from, std::uint64_t size, const std::string& folder,
                         std::string& found) {
    found.clear();
    if (!anyListed_ || listed_ != folder) list(folder);
    auto first = std::lower_bound(files_.begin(), files_.end(), std::make_pair(size, std::string()));
    for (auto it = first; it != files_.end() && it->first == size; ++it) {
        bool same = false;
        if (Error e = p_.sameBytes(fromRoot_, from, toRoot_, it->second, same)) {
            if (e.kind == SystemError::NotFound) continue;  // gone since the listing
            return e;
        }
        if (!same) continue;
        found = it->second;
        return {};
    }
    return {};
}

// The regular files of `folder` by size; a folder that cannot be listed
// holds none (the copy into it will say why).
void AlreadyThere::list(const std::string& folder) {
    anyListed_ = true;
    listed_ = folder;
    files_.clear();
    std::string path = destination_.empty() ? (folder.empty() ? std::string() : folder) : inFolder(destination_, folder);
    int dir = p_.openDirectory(path);
    if (dir < 0) return;
    const char* name = nullptr;
    EntryType type = EntryType::Unknown;
    while (p_.readDirectory(dir, name, type) && name) {
        if (name[0] == '.' || type == EntryType::Directory || type == EntryType::Link) continue;
        std::string below = inFolder(folder, name);
        FileStatus s;
        if (!p_.statusBelow(toRoot_, below, s) && !s.isDirectory && !s.isLink) files_.emplace_back(s.size, below);
    }
    p_.closeDirectory(dir);
    std::sort(files_.begin(), files_.end());
}

void sayAlreadyThere(Platform& platform, const std::string& from, const std::string& found) {
    say(platform, Stream::Out, "Passed over %s: already in %s\n", from.c_str(), found.c_str());
}

}  // namespace tolvane
