#include "execute/executor.h"

#include "base/console.h"
#include "base/names.h"
#include "directory/move_lines.h"
#include "directory/walk.h"
#include "execute/record.h"

namespace tolvane {

namespace {

// A name as a message shows it on one line: each line end escaped as C
// writes it.
std::string escaped(const std::string& name) {
    std::string s;
    for (char c : name) {
        switch (c) {
            case '\n': s += "\\n"; break;
            case '\r': s += "\\r"; break;
            default: s += c;
        }
    }
    return s;
}

// The STOP for a move done whose history line may be missing.
void sayUnrecorded(Platform& p, const std::string& from, const std::string& to, const std::string& why) {
    tell(p, Step::RenameUnrecorded, from, to, kHistoryFile, why);
}

}  // namespace

// The table of carriers, a row for each Carry in its order.
std::span<const Executor::Carrier> Executor::carriers() {
    static constexpr Carrier kCarriers[] = {
        {Carry::Rename, true, &Executor::planRenames, &Executor::renamesReady, &Executor::carryRenames, nullptr,
         &kRenamesInterrupted},
        {Carry::Copy, true, &Executor::planCopies, &Executor::copiesReady, &Executor::carryCopies,
         &Executor::finishCopies, &kCopiesInterrupted},
        {Carry::RemoveFolder, false, &Executor::planFolderRemovals, nullptr, &Executor::removeFolders, nullptr,
         &kRenamesInterrupted},
        {Carry::RemoveCopy, false, &Executor::planCopyRemovals, nullptr, &Executor::removeCopies, nullptr,
         &kCopiesInterrupted},
    };
    static_assert(std::size(kCarriers) == static_cast<std::size_t>(Carry::RemoveCopy) + 1);
    static_assert([] {
        for (std::size_t i = 0; i < std::size(kCarriers); ++i)
            if (static_cast<std::size_t>(kCarriers[i].carry) != i) return false;
        return true;
    }());
    return kCarriers;
}

const Executor::Carrier& Executor::carrierOf(Carry carry) { return carriers()[static_cast<std::size_t>(carry)]; }

// A group is of one kind: its first move's.
const Executor::Carrier& Executor::carrierOf(const MoveGroup& group) {
    return carrierOf(group.moves.empty() ? Carry::Rename : group.moves.front().carry);
}

const Executor::Carrier& Executor::runCarrier() const { return carrierOf(copier_ ? Carry::Copy : Carry::Rename); }

bool Executor::finish() {
    bool whole = true;
    for (const Carrier& c : carriers())
        if (c.finish) whole = (this->*c.finish)() && whole;
    return whole;
}

// A move whose record would not be one history line: its group is passed
// over, and said so where `sayWhy` (once a run, in its first pass).
bool Executor::cannotBeRecorded(const MoveGroup& group, bool sayWhy) {
    for (const Move& m : group.moves) {
        if (recordable(m.from) && recordable(m.to)) continue;
        if (!sayWhy) return true;
        if (!recordable(m.from))
            tell(p_, Step::PassedOverName, escaped(m.from), kHistoryFile);
        else
            tell(p_, Step::PassedOverNewName, escaped(m.from), escaped(m.to), kHistoryFile);
        return true;
    }
    return false;
}

Outcome Executor::plan(const MoveGroup& group, const NamesInUse& inUse) {
    const Carrier& carrier = carrierOf(group);
    if (carrier.checked)
        if (Outcome checked = checkPlanned(group, inUse); checked.end != Executed::Done) return checked;
    return (this->*carrier.plan)(group);
}

Outcome Executor::checkPlanned(const MoveGroup& group, const NamesInUse& inUse) {
    if (cannotBeRecorded(group, true)) return {Executed::Gone};
    Outcome there = sourcesThere(group);
    if (there.end != Executed::Done) return there;
    for (const Move& m : group.moves)
        if (!batchHolds(m)) return {Executed::Stopped};
    // The folders first: a name below a file in a folder's place is no name.
    if (Outcome folders = planFolders(group); folders.end != Executed::Done) return folders;
    std::size_t at = 0;
    if (firstInUse(group, intoLibrary(group) ? &inUse : nullptr, at)) return {Executed::Taken, at};
    return {};
}

Outcome Executor::planRenames(const MoveGroup& group) {
    for (const Move& m : group.moves) {
        if (showlist_) tell(p_, Step::AboutToRename, m.from, m.to);
        if (Error e = file_.recordMove(recorded(m.from, m.fromRoot), recorded(m.to, m.toRoot))) return unwritten(m, e);
    }
    return {};
}

Outcome Executor::planCopies(const MoveGroup& group) {
    for (const Move& m : group.moves) {
        if (showlist_) tell(p_, Step::AboutToCopy, m.from, m.to);
        countCopy(m);
        if (Error e = planCopy(m)) return unwritten(m, e);
    }
    return {};
}

void Executor::countCopy(const Move& m) {
    if (!copyTotals_) return;
    FileStatus s;
    ++copyTotals_->pictures;
    bool known = !p_.statusBelow(roots_.target.handle, m.from, s);
    if (known && m.copyTo != CopyTo::Backup) copyTotals_->bytes += s.size;
    if (known && !roots_.backup.whole.empty() && m.copyTo != CopyTo::Library) copyTotals_->backupBytes += s.size;
}

// The batch lines of a copy: into the library, and its second one.
Error Executor::planCopy(const Move& m) {
    std::string from = recorded(m.from, m.fromRoot), to = recorded(m.to, m.toRoot);
    Error e = m.copyTo != CopyTo::Backup ? file_.recordCopy(from, to) : Error{};
    if (!e && m.copyTo != CopyTo::Library) e = planBackup(from, m.to);
    return e;
}

Outcome Executor::unwritten(const Move& m, Error why) {
    tell(p_, Step::RenameUnwritten, m.from, m.to, kBatchFile, because(p_, why, reasons_));
    return {Executed::Stopped};
}

Outcome Executor::carryOut(const MoveGroup& group, const Plan* confirmed) {
    const Carrier& carrier = carrierOf(group);
    if (carrier.checked)
        if (Outcome checked = checkCarried(group, confirmed, carrier); checked.end != Executed::Done) return checked;
    return (this->*carrier.carryOut)(group);  // 3, 4 and 5
}

Outcome Executor::checkCarried(const MoveGroup& group, const Plan* confirmed, const Carrier& carrier) {
    // Under a confirmed plan the planning pass has said so already.
    if (cannotBeRecorded(group, !confirmed)) return {Executed::Gone};
    Outcome checked = sourcesAsPlanned(group, confirmed);  // 1
    if (checked.end != Executed::Done) return checked;
    return needs(group, carrier);  // 2
}

Outcome Executor::carryRenames(const MoveGroup& group) {
    Outcome moved = moveAll(group);
    if (moved.end != Executed::Done) return moved;
    // A block ends between two groups, never inside one.
    if (p_.currentTime() == syncedAt_) return moved;
    return syncRecords() ? moved : Outcome{Executed::Stopped};
}

// Into the copier's block (execute/copy.h); without a copier, as a rename.
Outcome Executor::carryCopies(const MoveGroup& group) {
    if (!copier_) return carryRenames(group);
    return copier_->add(group) ? Outcome{} : Outcome{Executed::Stopped};
}

bool Executor::finishCopies() { return !copier_ || copier_->finish(); }

bool Executor::syncRecords(bool sayFailure) {
    syncedAt_ = p_.currentTime();
    // Each is tried, whatever came before; the first failure is said.
    struct Synced {
        const char* what;
        Error error;
    } synced[] = {
        {kHistoryFile, file_.sync()},
        {kCounterFile, counter_ ? syncCounterFile(p_, *counter_) : Error{}},
        {"the renames in the target directory", p_.syncDirectory("")},
        {"the moves below the target directory", syncFoldersBelow(roots_.target.handle)},
        {"the moves below the destination", syncFoldersBelow(roots_.destination.handle)},
    };
    for (const Synced& s : synced) {
        if (!s.error) continue;
        if (sayFailure) tell(p_, Step::NotSynced, s.what, p_.errorText(s.error));
        return false;
    }
    return true;
}

// A run over folders moves between many of them: the file system that holds
// them all is synced at once, where the system can (elsewhere, as on
// Windows, the entries are kept by the system itself).
Error Executor::syncFoldersBelow(int root) {
    if (root < 0) return {};
    Error e = p_.syncFileSystem(root);
    return e.kind == SystemError::Unsupported ? Error{} : e;
}

// 1. Each source asked again where its move says so, and each move as it
// was confirmed.
Outcome Executor::sourcesAsPlanned(const MoveGroup& group, const Plan* confirmed) {
    Outcome there = sourcesThere(group);
    if (there.end != Executed::Done || !confirmed) return there;
    for (const Move& m : group.moves) {
        if (m.entry == kNoEntry || confirmed->planned(m.entry, m.to)) continue;
        // The confirmed name may differ because one was taken then and the
        // collision fall-back built it again; any other difference (an entry
        // gone or back since the plan, a fact of it changed) stops the run.
        std::size_t at = 0;
        if (firstInUse(group, &existsNow_, at)) return {Executed::Taken, at};
        sayDiffers(m);
        return {Executed::Stopped};
    }
    return {};
}

Outcome Executor::sourcesThere(const MoveGroup& group) {
    for (const Move& m : group.moves) {
        if (!m.recheck.status) continue;
        Outcome seen = stillAFile(m);
        if (seen.end != Executed::Done) return seen;
    }
    return {};
}

// Whether the source is there as a file: "No access" for one that cannot
// be read, nothing for a directory; one modified since the plan stops the run.
Outcome Executor::stillAFile(const Move& m) {
    trace_.entryName(m.from);
    FileStatus status;
    if (p_.queryStatus(where(m.from, m.fromRoot), status)) {
        sayNoAccess(p_, m.from);
        return {Executed::Gone};
    }
    if (status.isDirectory) return {Executed::Gone};
    trace_.entryTime(status.mtime, m.from);
    if (!m.recheck.mtime || *m.recheck.mtime == status.mtime) return {};
    sayDiffers(m);
    return {Executed::Stopped};
}

void Executor::sayDiffers(const Move& m) { tell(p_, Step::RenameDiffers, m.from, m.to); }

// 2. Each folder made, each destination traced (and found free where its
// carrier needs it), and the counter file past the number the moves use.
Outcome Executor::needs(const MoveGroup& group, const Carrier& carrier) {
    if (Outcome folders = makeFolders(group); folders.end != Executed::Done) return folders;
    if (Outcome free = (this->*carrier.ready)(group); free.end != Executed::Done) return free;
    if (group.counterAhead && counter_ && !keepCounterAhead(p_, *counter_, *group.counterAhead))
        return {Executed::Stopped};
    return {};
}

// Under testFirst every destination is found free before the first move.
Outcome Executor::renamesReady(const MoveGroup& group) {
    std::size_t at = 0;
    if (firstInUse(group, intoLibrary(group) && group.testFirst ? &existsNow_ : nullptr, at))
        return {Executed::Taken, at};
    return {};
}

// A copy is given its name only when its block ends: a name taken now is
// found here, as a rename finds it, for the number to move on, and so is a
// name that a copy of the block still to be named will take.  (A copy into
// the backup only takes the name the library holds it by.)
Outcome Executor::copiesReady(const MoveGroup& group) {
    if (!copier_ || !intoLibrary(group)) return renamesReady(group);
    std::size_t at = 0;
    if (firstInUse(group, &existsNow_, at)) return {Executed::Taken, at};
    for (at = 0; at < group.moves.size(); ++at)
        if (copier_->holds(group.moves[at].to)) return {Executed::Taken, at};
    return {};
}

// Traces each destination's existence test; with `inUse`, stops at the
// first destination in use.
bool Executor::firstInUse(const MoveGroup& group, const NamesInUse* inUse, std::size_t& at) {
    for (at = 0; at < group.moves.size(); ++at) {
        const Move& m = group.moves[at];
        trace_.existence(m.to);
        if (inUse && inUse->inUse(where(m.to, m.toRoot))) return true;
    }
    return false;
}

Outcome Executor::moveAll(const MoveGroup& group) {
    for (std::size_t at = 0; at < group.moves.size(); ++at) {
        const Move& m = group.moves[at];
        // 3. The rename itself is the last existence test: it never
        // replaces, so nothing can slip in between a test and the rename.
        if (Error refused = rename(m.from, m.fromRoot, m.to, m.toRoot)) return afterRefusal(group, at, refused);
        // 4 and 5. The record, before anything is said of the move.
        if (Error e = recordThenReport(p_,
                                       file_.recordMove(recordedInto(recordedFrom_, m.from, m.fromRoot),
                                                        recordedInto(recordedTo_, m.to, m.toRoot)),
                                       showlist_, Step::Renamed, m.from, m.to))
            return afterUnrecorded(group, at, e);
    }
    return {};
}

// The rename of moves[at] was refused, for `why`: the moves before it go back.
Outcome Executor::afterRefusal(const MoveGroup& group, std::size_t at, Error why) {
    const Move& m = group.moves[at];
    switch (renameResultOf(why)) {
        case RenameResult::Exists:
            if (moveBack(group, at)) return {Executed::Taken, at};
            sayInUse(p_, m.to);
            return {Executed::Stopped};
        case RenameResult::Missing:
            // Gone since the listing or the status query: as a status query
            // would have said a moment earlier.
            if (at > 0) break;
            sayNoAccess(p_, m.from);
            return {Executed::Gone};
        case RenameResult::Renamed:
        case RenameResult::Failed: break;
    }
    moveBack(group, at);
    reportFailure(m, why);
    return {Executed::Stopped};
}

// A move done must be in the history: go no further than it accounts for.
// A group goes back whole; the failed move's own line may or may not have
// reached the history, so its move back is not recorded, and a line that
// did reach it names a file that is gone.
Outcome Executor::afterUnrecorded(const MoveGroup& group, std::size_t at, Error why) {
    const Move& m = group.moves[at];
    if (showlist_) tell(p_, Step::Renamed, m.from, m.to);
    if (group.moves.size() > 1 && !rename(m.to, m.toRoot, m.from, m.fromRoot)) {
        tell(p_, Step::RenamedBack, m.to, m.from);
        moveBack(group, at);
        tell(p_, Step::RenameUnrecordedUndone, m.from, m.to, kHistoryFile, because(p_, why, reasons_));
    } else {
        sayUnrecorded(p_, m.from, m.to, because(p_, why, reasons_));
    }
    return {Executed::Stopped};
}

// Moves the first `count` moves back, last first, each recorded and
// reported: what a failure left is shown under -q too.
// @returns false when one of them could not be moved back.
bool Executor::moveBack(const MoveGroup& group, std::size_t count) {
    bool whole = true;
    for (std::size_t i = count; i-- > 0;) {
        const Move& m = group.moves[i];
        if (Error e = rename(m.to, m.toRoot, m.from, m.fromRoot)) {
            tell(p_, Step::NotRenamedBack, m.to, m.from, because(p_, e, reasons_));
            whole = false;
            continue;
        }
        // What a failure left is said whatever the list shows, recorded or not.
        Error unwritten = file_.recordMove(recorded(m.to, m.toRoot), recorded(m.from, m.fromRoot));
        if (!recordThenReport(p_, unwritten, true, Step::RenamedBack, m.to, m.from)) continue;
        tell(p_, Step::RenamedBack, m.to, m.from);
        sayUnrecorded(p_, m.to, m.from, because(p_, unwritten, reasons_));
    }
    return whole;
}

// Where a failed move is told, with the system's reason where the run gives reasons.
void Executor::reportFailure(const Move& m, Error why) {
    tell(p_, Step::RenameFailed, m.from, m.to, because(p_, why, reasons_));
}

std::string Executor::where(const std::string& path, Root root) const {
    if (root != Root::Destination || roots_.destination.path.empty() || wholePath(path)) return path;
    return pathBelow(roots_.destination.path, path);
}

// Into a destination, the history is kept there and says where each picture
// came from in full.
// Whether a group's moves make files in the library: all but the copies
// made into the backup only, whose names the library holds already.
bool Executor::intoLibrary(const MoveGroup& group) {
    return group.moves.empty() || group.moves.front().copyTo != CopyTo::Backup;
}

std::string Executor::backupOf(const std::string& to) const { return pathBelow(roots_.backup.whole, to); }

// The batch lines of a copy's second one: the backup's folders it lacks,
// then the copy.
Error Executor::planBackup(const std::string& from, const std::string& to) {
    if (roots_.backup.whole.empty()) return {};
    for (std::string_view part : foldersOf(to)) {
        std::string folder = backupOf(std::string(part));
        FileStatus s;
        if (!backupFolders_.insert(folder).second || !p_.queryStatus(folder, s)) continue;
        if (Error e = file_.recordFolder(folder)) return e;
    }
    return file_.recordCopy(from, backupOf(to));
}

std::string Executor::recorded(const std::string& path, Root root) const {
    std::string out;
    return recordedInto(out, path, root);
}

// The same in a string kept for every move, so that a move's record costs
// no memory once the first has been made.
const std::string& Executor::recordedInto(std::string& out, const std::string& path, Root root) const {
    if (root != Root::Target || roots_.destination.path.empty() || wholePath(path)) return out.assign(path);
    return assignPathBelow(out, roots_.target.whole, path);
}

bool Executor::batchHolds(const Move& m) {
    if (!file_.overFolders()) return batchCanHold(p_, m.from, m.to);
    std::string from = recorded(m.from, m.fromRoot), to = recorded(m.to, m.toRoot);
    std::string backup = m.carry == Carry::Copy && !roots_.backup.whole.empty() ? backupOf(m.to) : to;
    if (batchPathSafe(from) && batchPathSafe(to) && batchPathSafe(backup) && p_.commandsCanHold(from) &&
        p_.commandsCanHold(to) && p_.commandsCanHold(backup))
        return true;
    tell(p_, Step::RenameUnsafe, m.from, m.to, kBatchFile);
    return false;
}

namespace {

const char* standingText(Standing s) {
    switch (s) {
        case Standing::Link: return "a symbolic link has its name";
        case Standing::Other: return "a file has its name";
        case Standing::Unknown: return "its name cannot be looked up";
        case Standing::Missing:
        case Standing::Folder: break;
    }
    return "";
}

}  // namespace

// 2. The planning pass: each folder a move into the destination needs is
// there or can be made; the batch file makes those that are not, once.
Outcome Executor::planFolders(const MoveGroup& group) {
    if (!plannedFolders_) plannedFolders_.emplace([this](const std::string& below) { return standing(below); });
    for (const Move& m : group.moves) {
        if (m.toRoot != Root::Destination) continue;
        PlannedFolders::Blocked blocked;
        if (!plannedFolders_->reachable(m.to, blocked)) {
            tell(p_, Step::FolderBlocked, blocked.folder, standingText(blocked.standing));
            return {Executed::Stopped};
        }
        std::size_t before = plannedFolders_->folders().size();
        plannedFolders_->take(m.to);
        const std::vector<std::string>& folders = plannedFolders_->folders();
        for (std::size_t i = before; i < folders.size(); ++i)
            if (Error e = file_.recordFolder(folders[i])) {
                tell(p_, Step::FolderUnwritten, folders[i], kBatchFile, p_.errorText(e));
                return {Executed::Stopped};
            }
    }
    return {};
}

// 2. The executing pass: each folder a move into the destination needs,
// made where it is missing, never through a link, and recorded.
Outcome Executor::makeFolders(const MoveGroup& group) {
    for (const Move& m : group.moves) {
        if (m.toRoot != Root::Destination) continue;
        // Each folder of the path, outermost first, without a list of them.
        std::string_view to = m.to;
        for (std::size_t at = to.find('/'); at != std::string_view::npos; at = to.find('/', at + 1)) {
            std::string_view folder = to.substr(0, at);
            if (!madeFolders_.contains(std::string(folder)) && !makeFolder(folder)) return {Executed::Stopped};
        }
    }
    return {};
}

bool Executor::makeFolder(std::string_view folder) {
    std::string below(folder);
    Standing now = standing(below);
    if (now == Standing::Missing) {
        if (Error e = p_.makeDirectory(roots_.destination.handle, below)) {
            tell(p_, Step::FolderBlocked, below, p_.errorText(e));
            return false;
        }
        if (Error e = file_.recordFolder(below)) {
            tell(p_, Step::FolderUnrecorded, below, kHistoryFile, p_.errorText(e));
            return false;
        }
    } else if (now != Standing::Folder) {
        tell(p_, Step::FolderBlocked, below, standingText(now));
        return false;
    }
    madeFolders_.insert(below);
    return true;
}

// The undo of a copy: execute/copy.h.
Outcome Executor::planCopyRemovals(const MoveGroup& group) {
    for (const Move& m : group.moves)
        if (undoCopy(p_, file_, roots_.destination.handle, m, false, showlist_) == CopyUndo::Stopped)
            return {Executed::Stopped};
    return {};
}

Outcome Executor::removeCopies(const MoveGroup& group) {
    for (const Move& m : group.moves) {
        CopyUndo undone = undoCopy(p_, file_, roots_.destination.handle, m, true, showlist_);
        if (undone == CopyUndo::Stopped) return {Executed::Stopped};
        if (undone == CopyUndo::Kept) ++keptCopies_;
    }
    return {};
}

// An undo's last step for a folder its run made: removed when it is left
// empty, kept with a word otherwise.
Outcome Executor::planFolderRemovals(const MoveGroup& group) {
    for (const Move& m : group.moves) {
        if (showlist_) tell(p_, Step::AboutToRemoveFolder, m.from);
        if (Error e = file_.recordRemoval(m.from)) {
            tell(p_, Step::FolderUnwritten, m.from, kBatchFile, p_.errorText(e));
            return {Executed::Stopped};
        }
    }
    return {};
}

Outcome Executor::removeFolders(const MoveGroup& group) {
    for (const Move& m : group.moves) {
        if (standing(m.from) != Standing::Folder) continue;
        // A folder held open cannot be removed everywhere (Windows).
        closeFolderRoots();
        if (Error e = p_.removeDirectory(roots_.destination.handle, m.from))
            tell(p_, Step::KeptFolder, m.from, p_.errorText(e));
        else if (showlist_)
            tell(p_, Step::RemovedFolder, m.from);
    }
    return {};
}

// A move into or out of the destination goes between the two roots, never
// through a link; any other by its paths from the working directory.
// A move back out of the destination to a whole path goes into that path's
// folder as a root, so that its name is never read as a path (on Windows
// a name cannot take a drive or a backslash).
Error Executor::rename(const std::string& from, Root fromRoot, const std::string& to, Root toRoot) {
    bool between = fromRoot == Root::Destination || toRoot == Root::Destination;
    if (!between) return p_.renameNoReplace(where(from, fromRoot), where(to, toRoot));
    int a, b;
    // The names in the two folders, in strings kept for every move.
    std::string &x = fromName_, &y = toName_;
    // Few folders stay open; room is made before the two are opened, so that
    // opening the second never closes the first.
    keepFewRoots();
    // A folder that cannot be opened: never "missing", whatever the reason.
    if (!below(from, fromRoot, a, x) || !below(to, toRoot, b, y)) {
        Error e = p_.lastError();
        return e && e.kind != SystemError::NotFound && e.kind != SystemError::Exists ? e : Error{SystemError::Other, e.code};
    }
    return p_.renameBetween(a, x, b, y);
}

// A path as a root and a name in it, so that a move costs the rename alone.
// The folder of a whole path is opened as it is named; a folder below the
// target or the destination is kept only when it is the very folder that
// the root reaches without a link, else the platform walks the path.
bool Executor::below(const std::string& path, Root root, int& handle, std::string& rest) {
    bool whole = wholePath(path);
    std::size_t cut = whole ? path.find_last_of(kPathSeparators) : path.rfind('/');
    int base = root == Root::Destination ? roots_.destination.handle : roots_.target.handle;
    handle = base;
    if (cut == std::string::npos) {
        rest = path;
        return handle >= 0;
    }
    // A folder at the top of its file system keeps its separator ("/", "C:\\").
    std::size_t length = whole && (cut == 0 || path[cut - 1] == ':') ? cut + 1 : cut;
    // The key is made in place: a move costs no allocation for it.
    folderKey_.assign(1, whole ? '=' : root == Root::Destination ? 'd' : 't').append(path, 0, length);
    auto known = folderRoots_.find(folderKey_);
    if (known == folderRoots_.end()) {
        std::string folder = path.substr(0, length);
        int opened = whole ? openWholeFolder(folder) : openFolderBelow(base, folder, root);
        if (opened < 0) {
            rest = path;
            return !whole && base >= 0;
        }
        known = folderRoots_.emplace(folderKey_, opened).first;
    }
    handle = known->second;
    rest.assign(path, cut + 1);
    return true;
}

int Executor::openWholeFolder(const std::string& folder) {
    int opened = -1;
    return p_.openRoot(folder, opened) ? -1 : opened;
}

int Executor::openFolderBelow(int base, const std::string& folder, Root root) {
    FileStatus real, reached;
    if (base < 0 || p_.statusBelow(base, folder, real) || real.isLink || !real.isDirectory || !real.identified)
        return -1;
    int opened = -1;
    std::string path = root == Root::Destination ? pathBelow(roots_.destination.path, folder) : folder;
    if (p_.openRoot(path, opened)) return -1;
    if (!p_.statusBelow(opened, "", reached) && reached.identified && reached.volume == real.volume &&
        reached.file == real.file)
        return opened;
    p_.closeRoot(opened);
    return -1;
}

// Folders stay open while the moves go on in them, a few at a time: all are
// closed once as many are open, before a move opens its two.
void Executor::keepFewRoots() {
    if (folderRoots_.size() < kKeptFolderRoots) return;
    closeFolderRoots();
}

void Executor::closeFolderRoots() {
    for (const auto& [key, root] : folderRoots_) p_.closeRoot(root);
    folderRoots_.clear();
}

Executor::~Executor() { closeFolderRoots(); }

// What a folder below the destination is, links not followed.
Standing Executor::standing(const std::string& folder) {
    FileStatus status;
    if (Error e = p_.statusBelow(roots_.destination.handle, folder, status))
        return e.kind == SystemError::NotFound ? Standing::Missing : Standing::Unknown;
    if (status.isLink) return Standing::Link;
    return status.isDirectory ? Standing::Folder : Standing::Other;
}

}  // namespace tolvane
