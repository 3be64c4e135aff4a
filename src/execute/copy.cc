#include "execute/copy.h"

#include <algorithm>

#include "base/console.h"
#include "base/names.h"
#include "directory/destination.h"
#include "directory/move_lines.h"
#include "execute/record.h"

namespace tolvane {

namespace {

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

bool isPlainFile(const FileStatus& s) { return !s.isDirectory && !s.isLink; }

// A backup's copy of a library copy proven this run: its bytes read back
// must have the size and the 128-bit checksum recorded for the library's,
// which were read back from its device and compared with the card.
Error sameAsRecorded(Platform& p, int root, const std::string& copy, const CopyRecord& recorded, ChecksumSink& seen,
                     bool& same) {
    std::uint64_t bytes = 0;
    Error e = p.readBelow(root, copy, seen, bytes);
    same = !e && bytes == recorded.size && seen.sum.value() == recorded.checksum;
    return e;
}

}  // namespace

std::string hiddenCopyName(std::size_t slot) { return ".tolvane-copy-" + std::to_string(slot) + ".tmp"; }

Copier::Copier(Platform& platform, PassFile& history, CopyPlaces places, bool showlist, Progress* progress,
               CopyLimits limits)
    : p_(platform),
      history_(history),
      places_(std::move(places)),
      showlist_(showlist),
      progress_(progress),
      limits_(limits) {}

Copier::~Copier() {
    for (const auto& [folder, root] : sourceFolders_) p_.closeRoot(root);
}

int Copier::sourceRoot(const std::string& from, std::string& below) {
    below = from;
    std::string folder, name;
    if (!wholePath(from) || !splitWholePath(from, folder, name)) return places_.fromRoot;
    auto known = sourceFolders_.find(folder);
    if (known == sourceFolders_.end()) {
        int root = -1;
        if (p_.openRoot(folder, root)) return places_.fromRoot;  // the copy says why
        known = sourceFolders_.emplace(folder, root).first;
    }
    below = name;
    return known->second;
}

bool Copier::announced() {
    if (!announce_) return true;
    std::function<bool()> first = std::move(announce_);
    announce_ = nullptr;
    return first();
}

// A backup's copier reads the library's copy, the other the card.
int Copier::sourceOf(const Move& m, std::string& below) {
    if (!places_.fromCopies) return sourceRoot(m.from, below);
    below = m.to;
    return places_.fromRoot;
}

bool splitWholePath(const std::string& path, std::string& folder, std::string& name) {
    std::size_t cut = path.find_last_of(kPathSeparators);
    if (cut == std::string::npos) return false;
    folder = path.substr(0, cut);
    if (folder.empty() || folder.back() == ':') folder = path.substr(0, cut + 1);
    name = path.substr(cut + 1);
    return true;
}

bool Copier::add(const MoveGroup& group) {
    std::uint64_t bytes = 0;
    bool standing = !places_.fromCopies && group.moves.front().copyTo == CopyTo::Backup;
    for (const Move& m : group.moves) {
        FileStatus s;
        std::string from;
        int root = sourceOf(m, from);
        if (places_.fromCopies && m.copy) bytes += m.copy->size;
        else if (!standing && !p_.statusBelow(root, from, s)) bytes += s.size;
    }
    bool fits = block_.size() + group.moves.size() <= limits_.pictures && blockBytes_ + bytes <= limits_.bytes;
    if (!block_.empty() && !fits && !carryOutBlock()) return false;
    for (const Move& m : group.moves) names_.insert(m.to);
    State state = standing ? State::Standing : State::Waiting;
    for (const Move& m : group.moves)
        block_.push_back(Pending{.move = m, .group = groups_, .hidden = {}, .state = state, .record = {}});
    ++groups_;
    blockBytes_ += bytes;
    return true;
}

bool Copier::finish() { return block_.empty() || carryOutBlock(); }

bool Copier::holds(const std::string& to) const { return names_.count(to) != 0; }

// The steps of the block, each over every copy still standing; the block is
// empty afterwards, whatever the outcome.
bool Copier::carryOutBlock() {
    bool goOn = makeCopies();  // 1
    syncCopies();              // 2
    goOn = proveCopies() && goOn;  // 3
    nameCopies();              // 4
    syncFolders();             // 5
    bool recorded = recordCopies();  // 6
    bool backedUp = !recorded || backUpBlock();
    block_.clear();
    names_.clear();
    groups_ = 0;
    blockBytes_ = 0;
    return goOn && recorded && backedUp;
}

// The groups of the block recorded whole, into the backup: a group that
// failed here has no copy there either.
bool Copier::backUpBlock() {
    if (!backup_) return true;
    for (std::size_t first = 0; first < block_.size();) {
        std::size_t end = first;
        MoveGroup group;
        bool whole = true;
        for (; end < block_.size() && block_[end].group == block_[first].group; ++end) {
            const Pending& c = block_[end];
            whole = whole && (c.state == State::Named || c.state == State::Standing);
            group.moves.push_back(c.move);
            if (c.state == State::Named) group.moves.back().copy = c.record;  // what the backup's must match
        }
        if (whole && group.moves.front().copyTo != CopyTo::Library && !backup_->add(group)) return false;
        first = end;
    }
    return backup_->finish();
}

// 1.  @returns false when the run is to stop (the destination full or gone,
// or an interruption): the copies not yet made are not made then.
bool Copier::makeCopies() {
    for (std::size_t i = 0; i < block_.size(); ++i) {
        Pending& c = block_[i];
        if (c.state != State::Waiting) continue;
        bool interrupted = p_.interruption() != nullptr;
        if (!interrupted) {
            c.hidden = inFolder(folderOf(c.move.to), hiddenCopyName(i));
            if (makeCopy(c)) continue;
        }
        if (interrupted) failGroup(c.group, c, {});
        for (Pending& rest : block_)
            if (rest.state == State::Waiting) rest.state = State::Failed;
        return false;
    }
    return true;
}

// @returns false when the run is to stop; a copy that failed otherwise
// fails its group.
bool Copier::makeCopy(Pending& c) {
    Error e = makeFolders(c.move.to);
    if (!e) sweep(folderOf(c.move.to));
    std::uint64_t bytes = 0;
    std::string from;
    int root = sourceOf(c.move, from);
    if (!e) e = p_.copyFile(root, from, places_.toRoot, c.hidden, !kSyncByName, bytes);
    FileStatus s;
    if (!e) {
        c.state = State::Made;  // removed again should its status fail
        e = p_.statusBelow(places_.toRoot, c.hidden, s);
    }
    if (!e) {
        c.record = CopyRecord{.from = whole(c.move.from), .to = c.move.to, .size = s.size, .mtime = s.mtime, .checksum = {}};
        bool second = places_.fromCopies && c.move.copyTo == CopyTo::Both;
        if (progress_) progress_->advance(bytes, second ? 0 : 1);
        return true;
    }
    bool stop = stopsTheRun(e);
    if (stop) failGroup(c.group, c, p_.errorText(e), Step::CopyStopped);
    else failGroup(c.group, c, p_.errorText(e));
    return !stop;
}

// A backup's folders of the file `to`, made where missing and each recorded
// (the library's are made before its block, by the executor).
Error Copier::makeFolders(const std::string& to) {
    if (!places_.fromCopies) return {};
    for (std::string_view part : foldersOf(to)) {
        std::string below(part);
        if (std::find(folders_.begin(), folders_.end(), below) != folders_.end()) continue;
        FileStatus s;
        Error e = p_.statusBelow(places_.toRoot, below, s);
        if (e.kind == SystemError::NotFound) {
            if ((e = p_.makeDirectory(places_.toRoot, below))) return e;
            if (!announced()) return Error{SystemError::Other, 0};
            if ((e = history_.recordFolder(below))) return e;
        } else if (e) {
            return e;
        } else if (!s.isDirectory || s.isLink) {
            return Error{SystemError::NotRegular, 0};
        }
        folders_.push_back(below);
    }
    return {};
}

// A full destination, or one gone, takes every copy after this one with
// it; so does a card gone (pulled, or the daemon of its file system ended).
bool Copier::stopsTheRun(Error e) {
    FileStatus s;
    if (e.kind == SystemError::Full || p_.statusBelow(places_.toRoot, "", s)) return true;
    if (e.kind == SystemError::Gone) return deviceGone_ = true;
    deviceGone_ = static_cast<bool>(p_.statusBelow(places_.fromRoot, "", s));
    return deviceGone_;
}

// 2. Together, so that small pictures do not each wait for the disk: the
// destination's file system at once where the system can, else each copy.
void Copier::syncCopies() {
    if (!kSyncByName) return;
    bool any = std::any_of(block_.begin(), block_.end(), [](const Pending& c) { return c.state == State::Made; });
    if (!any || !p_.syncFileSystem(places_.toRoot)) return;
    for (Pending& c : block_) {
        if (c.state != State::Made) continue;
        if (Error e = p_.syncFileBelow(places_.toRoot, c.hidden)) failGroup(c.group, c, p_.errorText(e));
    }
}

// 3. Read back from the device, and checksummed as read.  The device is
// asked for every copy of the block first, so that its reads overlap.
// @returns false when the run is to stop: a copy that cannot be read back
// for a reason that takes the rest with it is said once, as a STOP, and the
// rest are removed unsaid.
bool Copier::proveCopies() {
    bool goOn = true;
    for (Pending& c : block_) {
        if (c.state != State::Made) continue;
        if (Error e = p_.fetchFromDevice(places_.toRoot, c.hidden)) failGroup(c.group, c, p_.errorText(e));
    }
    for (Pending& c : block_) {
        if (c.state != State::Made) continue;
        ChecksumSink seen;
        bool same = false;
        std::string from;
        int root = sourceOf(c.move, from);
        bool byRecord = places_.fromCopies && c.move.copy;
        if (Error e = byRecord ? sameAsRecorded(p_, places_.toRoot, c.hidden, *c.move.copy, seen, same)
                               : p_.sameBytes(root, from, places_.toRoot, c.hidden, same, &seen)) {
            if (!goOn || deviceGone_) {
                failGroup(c.group, c, {});  // its reason said already
            } else if (stopsTheRun(e)) {
                failGroup(c.group, c, p_.errorText(e), Step::CopyStopped);
                goOn = false;
            } else {
                failGroup(c.group, c, p_.errorText(e));
            }
        } else if (!same) {
            failGroup(c.group, c, "the copy read back differs from the source");
        } else {
            c.state = State::Proven;
            c.record.checksum = seen.sum.value();
        }
    }
    return goOn;
}

// 4. A group named whole: a name taken since the plan fails its group.
void Copier::nameCopies() {
    for (Pending& c : block_) {
        if (c.state != State::Proven) continue;
        Error e = p_.renameBetween(places_.toRoot, c.hidden, places_.toRoot, c.move.to);
        if (!e) {
            c.state = State::Named;
            continue;
        }
        failGroup(c.group, c, e.kind == SystemError::Exists ? "the name is taken" : p_.errorText(e));
    }
}

// 5. Each folder of the block once.
void Copier::syncFolders() {
    std::vector<std::string> folders;
    for (const Pending& c : block_)
        if (c.state == State::Named) folders.push_back(folderOf(c.move.to));
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) {
        Error e = p_.syncDirectory(places_.destination.empty() ? folder : inFolder(places_.destination, folder));
        if (!e) continue;
        for (Pending& c : block_)
            if (c.state == State::Named && folderOf(c.move.to) == folder) failGroup(c.group, c, p_.errorText(e));
    }
}

// 6. Group by group, each reported once its group is recorded whole.
// @returns false when a line could not be written: the run stops, and the
// group's copies go, those recorded before it too (their lines then name
// copies gone, as those of a group of moves rolled back do), and every
// copy after it.
bool Copier::recordCopies() {
    for (std::size_t first = 0; first < block_.size();) {
        std::size_t end = first;
        while (end < block_.size() && block_[end].group == block_[first].group) ++end;
        for (std::size_t i = first; i < end; ++i) {
            Pending& c = block_[i];
            if (c.state != State::Named) continue;
            bool ready = announced();
            Error e = ready ? history_.recordLine(historyCopyLine(c.record)) : Error{};
            if (ready && !e) continue;
            tell(p_, Step::CopyUnrecorded, whole(c.move.from), wholeCopy(c.move.to), wholeCopy(kHistoryFile),
                 e ? ": " + p_.errorText(e) : std::string());
            for (std::size_t j = first; j < block_.size(); ++j) failGroup(block_[j].group, block_[j], {});
            return false;
        }
        for (std::size_t i = first; i < end; ++i) {
            count(block_[i]);
            if (block_[i].state != State::Named) continue;
            ++copied_.pictures;
            copied_.bytes += block_[i].record.size;
            if (showlist_) tell(p_, Step::Copied, block_[i].move.from, shown(block_[i].move.to));
        }
        first = end;
    }
    return true;
}

void Copier::count(const Pending& c) {
    ++held_.given;
    if (c.state == State::Named) ++held_.recorded;
    if (c.state == State::Standing) ++held_.already;
    if (c.move.copyTo == CopyTo::Library) ++held_.inBackup;
}

// The hidden names a killed run may have left in `folder`: regular files only.
void Copier::sweep(const std::string& folder) {
    if (std::find(swept_.begin(), swept_.end(), folder) != swept_.end()) return;
    swept_.push_back(folder);
    for (std::size_t slot = 0; slot < limits_.pictures; ++slot) {
        std::string hidden = inFolder(folder, hiddenCopyName(slot));
        FileStatus s;
        if (!p_.statusBelow(places_.toRoot, hidden, s) && isPlainFile(s)) p_.removeFile(places_.toRoot, hidden);
    }
}

// Removes every file the group's copies made, and says why at `at` (nothing
// for an interruption, which the pass says).
void Copier::failGroup(std::size_t group, const Pending& at, const std::string& why, StepWith<3> said) {
    for (Pending& c : block_) {
        if (c.group != group) continue;
        if (c.state == State::Named) p_.removeFile(places_.toRoot, c.move.to);
        else if (c.state == State::Made || c.state == State::Proven) p_.removeFile(places_.toRoot, c.hidden);
        c.state = State::Failed;
    }
    if (why.empty()) return;
    ++failed_;
    tell(p_, said, whole(at.move.from), wholeCopy(at.move.to), why);
}

std::string Copier::shown(const std::string& to) const { return places_.fromCopies ? wholeCopy(to) : to; }

std::string Copier::whole(const std::string& from) const {
    return places_.source.empty() ? from : inFolder(places_.source, from);
}

std::string Copier::wholeCopy(const std::string& to) const {
    return places_.destination.empty() ? to : inFolder(places_.destination, to);
}

SourceKept recordedSource(Platform& p, const CopyRecord& record, Error& why) {
    why = {};
    // The source's folder as a root, so that its name is never read as a path.
    std::string folder, name;
    if (!splitWholePath(record.from, folder, name)) return SourceKept::Gone;
    int root = -1;
    if ((why = p.openRoot(folder, root)))
        return why.kind == SystemError::NotFound ? SourceKept::Gone : SourceKept::Unreadable;
    SourceKept kept = SourceKept::There;
    FileStatus s;
    ChecksumSink read(record.checksum.kind);
    std::uint64_t bytes = 0;
    if ((why = p.statusBelow(root, name, s)))
        kept = why.kind == SystemError::NotFound ? SourceKept::Gone : SourceKept::Unreadable;
    else if (!isPlainFile(s))
        kept = SourceKept::Gone;
    else if (s.size != record.size)
        kept = SourceKept::Changed;
    else if ((why = p.readBelow(root, name, read, bytes)))
        kept = SourceKept::Unreadable;
    else if (bytes != record.size || read.sum.value() != record.checksum)
        kept = SourceKept::Changed;
    p.closeRoot(root);
    if (kept == SourceKept::Gone) why = {};
    return kept;
}

namespace {

// Says why a copy is kept for its source.  @returns false for a source as recorded.
bool sourceLeftAsRecorded(Platform& p, const Move& m) {
    Error why;
    const std::string& copy = m.from;
    const std::string& source = m.copy->from;
    switch (recordedSource(p, *m.copy, why)) {
        case SourceKept::There: return true;
        case SourceKept::Gone: tell(p, Step::KeptCopySourceGone, copy, source); break;
        case SourceKept::Changed: tell(p, Step::KeptCopySourceChanged, copy, source); break;
        case SourceKept::Unreadable: tell(p, Step::KeptCopySourceUnreadable, copy, source, p.errorText(why)); break;
    }
    return false;
}

}  // namespace

CopyUndo undoCopy(Platform& p, PassFile& file, int root, const Move& m, bool executing, bool showlist) {
    if (!executing) {
        if (showlist) tell(p, Step::AboutToRemoveCopy, m.from);
        Error e = file.recordRemovedCopy(m.from);
        if (!e) return CopyUndo::Done;
        tell(p, Step::RemovalUnwritten, m.from, kBatchFile, p.errorText(e));
        return CopyUndo::Stopped;
    }
    if (!sourceLeftAsRecorded(p, m)) return CopyUndo::Kept;
    Error why;
    switch (removeRecordedCopy(p, root, *m.copy, why)) {
        case CopyUndone::Removed:
            p.syncDirectory(folderOf(m.from));  // the undo runs in the destination
            if (Error e = recordThenReport(p, file.recordLine(historyUncopyLine(*m.copy)), showlist, Step::RemovedCopy,
                                           m.from)) {
                tell(p, Step::RemovalUnrecorded, m.from, kHistoryFile, p.errorText(e));
                return CopyUndo::Stopped;
            }
            return CopyUndo::Done;
        case CopyUndone::Changed:
            tell(p, Step::KeptChangedCopy, m.from);
            return CopyUndo::Done;
        case CopyUndone::Gone: return CopyUndo::Done;
        case CopyUndone::Failed: break;
    }
    tell(p, Step::CopyNotRemoved, m.from, p.errorText(why));
    return CopyUndo::Stopped;
}

CopyUndone removeRecordedCopy(Platform& p, int root, const CopyRecord& record, Error& why) {
    why = {};
    FileStatus s;
    if (Error e = p.statusBelow(root, record.to, s)) {
        if (e.kind == SystemError::NotFound) return CopyUndone::Gone;
        why = e;
        return CopyUndone::Failed;
    }
    if (!isPlainFile(s) || s.size != record.size || s.mtime != record.mtime) return CopyUndone::Changed;
    ChecksumSink read(record.checksum.kind);
    std::uint64_t bytes = 0;
    if ((why = p.readBelow(root, record.to, read, bytes))) return CopyUndone::Failed;
    if (bytes != record.size || read.sum.value() != record.checksum) return CopyUndone::Changed;
    if ((why = p.removeFile(root, record.to))) return CopyUndone::Failed;
    return CopyUndone::Removed;
}

}  // namespace tolvane
