#include "directory/walk.h"

#include <algorithm>
#include <utility>

#include "base/bytes.h"
#include "directory/passfiles.h"
#include "naming/counter.h"

namespace tolvane {

namespace {

bool endsInSeparator(const std::string& path) {
#if defined(_WIN32)
    if (path.back() == '\\') return true;
#endif
    return path.back() == '/';
}

std::string joinBelow(const std::string& folder, const char* name) {
    return folder.empty() ? std::string(name) : folder + '/' + name;
}

// A folder whose files the walk is going through: the next of its files to
// visit and the subfolders still to enter, each with the position of the
// first file that sorts after it.
struct Frame {
    std::uint32_t folder = 0;
    std::uint32_t at = 0;
    std::vector<std::pair<std::uint32_t, const char*>> subfolders;
    std::size_t nextSubfolder = 0;
};

// The files a run keeps beside the pictures, in any case of A to Z: never
// renamed, moved or copied, whatever the prefix.
bool isRunsOwnFile(std::string_view name) {
    for (std::string_view own : {kHistoryFile, kBatchFile, kCounterFile})
        if (name.size() == own.size() && lowered(name) == own) return true;
    return false;
}

// What the listing says of `name`, asked of the system where it does not say.
EntryType entryType(const std::string& folder, const char* name, const EntryTypeOf& typeOf) {
    EntryType type = NameBlock::typeOf(name);
    return type == EntryType::Unknown ? typeOf(joinBelow(folder, name)) : type;
}

// Lists, sorts and keeps the folder `path`, and notes its files and
// subfolders in `frame`.  @returns false, with the walk's result set, when it
// cannot be listed or held.
bool enter(Platform& platform, const Trace& trace, const CollationTable& table, const std::string& root,
           const std::string& path, const EntryTypeOf& typeOf, CardWalk& walk, Frame& frame) {
    Listing listing = listDirectory(platform, trace, pathBelow(root, path), true, true);
    if (listing.handle >= 0) platform.closeDirectory(listing.handle);
    if (listing.result != Listed::Ok) {
        walk.result = listing.result;
        walk.failedFolder = path;
        return false;
    }
    sortNames(listing.names, table, trace);
    CardFolder folder{path, std::move(listing.names), {}};
    const std::vector<const char*>& sorted = folder.names.sorted;
    for (std::uint32_t i = 0; i < sorted.size(); ++i) {
        EntryType type = entryType(path, sorted[i], typeOf);
        if (type == EntryType::File && !isRunsOwnFile(sorted[i])) folder.files.push_back(i);
        if (type == EntryType::Directory)
            frame.subfolders.emplace_back(static_cast<std::uint32_t>(folder.files.size()), sorted[i]);
    }
    folder.files.shrink_to_fit();
    walk.files += folder.files.size();
    frame.folder = static_cast<std::uint32_t>(walk.folders.size());
    walk.folders.push_back(std::move(folder));
    return true;
}

}  // namespace

CardFile CardWalk::file(std::size_t index) const {
    auto after = std::upper_bound(stretches.begin(), stretches.end(), index,
                                  [](std::size_t i, const CardStretch& s) { return i < s.before; });
    const CardStretch& s = *(after - 1);
    const CardFolder& folder = folders[s.folder];
    return CardFile{&folder, folder.file(s.first + static_cast<std::uint32_t>(index - s.before))};
}

std::string pathBelow(const std::string& root, const std::string& below) {
    std::string path;
    return assignPathBelow(path, root, below);
}

const std::string& assignPathBelow(std::string& out, const std::string& root, const std::string& below) {
    if (below.empty()) return out.assign(root);
    if (root.empty()) return out.assign(below);
    out.assign(root);
    if (!endsInSeparator(root)) out += '/';
    return out.append(below);
}

CardWalk walkCard(Platform& platform, const Trace& trace, const CollationTable& table, const std::string& root,
                  const EntryTypeOf& typeOf) {
    CardWalk walk;
    std::vector<Frame> frames(1);
    if (!enter(platform, trace, table, root, "", typeOf, walk, frames.back())) return walk;
    // Depth first: a folder's files up to its next subfolder, then that
    // subfolder whole, then on.  A name in a folder holds no '/', so this is
    // the order of the paths compared part by part.
    while (!frames.empty()) {
        Frame& top = frames.back();
        bool more = top.nextSubfolder < top.subfolders.size();
        std::uint32_t end = more ? top.subfolders[top.nextSubfolder].first
                                 : static_cast<std::uint32_t>(walk.folders[top.folder].files.size());
        if (end > top.at) {
            std::size_t before = walk.stretches.empty() ? 0
                                                        : walk.stretches.back().before +
                                                              (walk.stretches.back().end - walk.stretches.back().first);
            walk.stretches.push_back(CardStretch{top.folder, top.at, end, before});
        }
        top.at = end;
        if (!more) {
            frames.pop_back();
            continue;
        }
        std::string path = joinBelow(walk.folders[top.folder].path, top.subfolders[top.nextSubfolder++].second);
        Frame child;
        if (!enter(platform, trace, table, root, path, typeOf, walk, child)) return walk;
        frames.push_back(std::move(child));
    }
    return walk;
}

}  // namespace tolvane
