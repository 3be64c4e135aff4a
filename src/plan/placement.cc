#include "plan/placement.h"

#include "base/console.h"

namespace tolvane {

Placement::Placement(Platform& platform, const Options& options, const NameBlock& names, const CardWalk* walk,
                     const std::string& destinationPath, const CopyDrives& drives)
    : platform_(platform),
      options_(options),
      names_(names),
      walk_(walk),
      destinationPath_(destinationPath),
      drives_(drives) {}

const char* Placement::slotOf(std::size_t index) const {
    return walk_ ? walk_->file(index).name : names_.sorted[index];
}

std::string Placement::pathOf(std::size_t index, const char* slot) const {
    return walk_ ? pathBelow(walk_->file(index).folder->path, slot) : std::string(slot);
}

std::string Placement::destinationOf(std::size_t index, std::string built) const {
    if (!walk_ || !options_.destination.empty()) return built;
    return pathBelow(walk_->file(index).folder->path, built);
}

Move Placement::moveOf(std::size_t index, std::string to, const Recheck& recheck, CopyTo copyTo) const {
    return moveOf(index, pathOf(index), std::move(to), recheck, copyTo);
}

Move Placement::moveOf(std::size_t index, std::string from, std::string to, const Recheck& recheck,
                       CopyTo copyTo) const {
    return Move{.from = std::move(from),
                .to = std::move(to),
                .fromRoot = Root::Target,
                .toRoot = options_.destination.empty() ? Root::Target : Root::Destination,
                .entry = index,
                .recheck = recheck,
                .carry = options_.copy ? Carry::Copy : Carry::Rename,
                .copy = {},
                .copyTo = copyTo};
}

// Under -copy: the file in the folder of `to` on the drive `there` that
// holds the bytes of `from` already (its path below the drive, `size` its
// size), or "".
std::string Placement::copiedAs(AlreadyThere& there, const std::string& from, const std::string& to,
                                std::uint64_t& size) {
    FileStatus status;
    if (platform_.queryStatus(from, status)) return {};
    size = status.size;
    std::size_t slash = to.rfind('/');
    std::string found;
    Error e = there.find(from, status.size, slash == std::string::npos ? "" : to.substr(0, slash), found);
    return e ? std::string() : found;
}

// A picture there already, said in the first pass (the only one under -noq).
void Placement::passOver(const std::string& from, const std::string& found, std::uint64_t size) {
    if (!says_) return;
    if (options_.showlist) sayAlreadyThere(platform_, from, found);
    if (drives_.passedOver) drives_.passedOver(size);
}

// Under -copy, which copies an entry or a group still needs: none when the
// library (and the backup) holds each member already, else all of them, or
// under -backup those into the one drive that lacks the members the other
// holds, each at the path the other holds it at (unless a path is taken
// there: copied into both then, under the names built now).  A group is
// copied whole or not at all on each drive.
std::optional<CopyTo> Placement::copiesWanted(std::vector<Wanted>& wanted, const NamesInUse& inUse) {
    if (!drives_.library) return CopyTo::Both;
    bool inLibrary = true, inBackup = drives_.backup != nullptr;
    for (Wanted& w : wanted) {
        if (inLibrary) w.inLibrary = copiedAs(*drives_.library, w.from, w.to, w.size);
        inLibrary = inLibrary && !w.inLibrary.empty();
        if (inBackup) w.inBackup = copiedAs(*drives_.backup, w.from, w.to, w.size);
        inBackup = inBackup && !w.inBackup.empty();
        if (!inLibrary && !inBackup) return CopyTo::Both;
    }
    if (inLibrary && (inBackup || !drives_.backup)) {
        for (const Wanted& w : wanted) passOver(w.from, w.inLibrary, w.size);
        return std::nullopt;
    }
    for (const Wanted& w : wanted) {
        std::string there = pathBelow(destinationPath_, w.inBackup);
        if (!inLibrary && (platform_.exists(there) || inUse.inUse(there))) return CopyTo::Both;
    }
    for (Wanted& w : wanted) {
        w.to = inLibrary ? w.inLibrary : w.inBackup;
        if (!says_ || !options_.showlist) continue;
        say(platform_, Stream::Out, "%s is in the %s as %s already: copied into the %s only\n", w.from.c_str(),
            inLibrary ? "library" : "backup", w.to.c_str(), inLibrary ? "backup" : "library");
    }
    return inLibrary ? CopyTo::Backup : CopyTo::Library;
}

}  // namespace tolvane
