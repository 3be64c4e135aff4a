#include "run/run.h"

#include <algorithm>
#include <new>

#include "base/console.h"
#include "base/names.h"
#include "directory/drive_gaps.h"
#include "directory/library_record.h"
#include "directory/listing.h"
#include "directory/move_lines.h"
#include "directory/passfiles.h"
#include "directory/walk.h"
#include "execute/executor.h"
#include "execute/passes.h"
#include "naming/counter.h"
#include "naming/restart.h"
#include "plan/name_planner.h"
#include "plan/undo_planner.h"
#include "run/library.h"
#include "run/options.h"
#include "run/question.h"
#include "run/verify_run.h"
#include "run/watch.h"
#include "trace/trace.h"

namespace tolvane {

namespace {

bool isDriveRoot(const std::string& path) { return path.size() == 3 && path[1] == ':' && path[2] == '/'; }
bool isBareDrive(const std::string& path) { return path.size() == 2 && path[1] == ':'; }

// The target directory as the run's working directory, and the way back
// to the one it started in, taken when the run ends however it ends.
class EnteredDirectory {
public:
    explicit EnteredDirectory(Platform& platform) : platform_(platform) {}
    ~EnteredDirectory() {
        leave();
        platform_.releaseWorkingDirectory(orgdir_);
    }
    EnteredDirectory(const EnteredDirectory&) = delete;
    EnteredDirectory& operator=(const EnteredDirectory&) = delete;

    const WorkDir& saved() const { return orgdir_; }
    Error save() {
        saved_ = true;
        return platform_.saveWorkingDirectory(orgdir_);
    }
    void leave() {
        if (!saved_) return;
        saved_ = false;
        if (isBareDrive(orgdir_.path))
            platform_.changeDirectory("\\");
        else
            platform_.restoreWorkingDirectory(orgdir_);
    }

private:
    Platform& platform_;
    WorkDir orgdir_;
    bool saved_ = false;
};

// The roots a run over folders moves between (Platform::openRoot) and the
// locks that keep other runs out of them, let go of when the run ends.
class HeldRoots {
public:
    explicit HeldRoots(Platform& platform) : platform_(platform) {}
    ~HeldRoots() {
        for (int lock : locks)
            if (lock >= 0) platform_.unlockDirectory(lock);
        for (int root : {target, destination, backup})
            if (root >= 0) platform_.closeRoot(root);
    }
    HeldRoots(const HeldRoots&) = delete;
    HeldRoots& operator=(const HeldRoots&) = delete;

    int target = -1;
    int destination = -1;
    int backup = -1;
    std::vector<int> locks;

private:
    Platform& platform_;
};

// What lives for the whole run, in the order the stages make it; the
// resources among it let go of themselves when the run ends.
struct Run {
    explicit Run(Platform& p)
        : platform(p), counterLock(p), roots(p), orgdir(p), passFile(p), backupFile(p), progress(p) {}

    Platform& platform;
    std::string programName;
    CommandLine command;         // the options and the components
    CounterLock counterLock;     // the counter file, held from the counter stage on
    std::int64_t counted = 0;    // its value, as the counter counts
    std::optional<Trace> trace;  // once the options say which switches are on
    Counter counter;
    StartTime start;
    CollationTable collation;
    Listing listing;          // the sorted names, and the enumeration kept open
    CardWalk walk;            // under -tree: the files of every folder, in their order
    HeldRoots roots;          // DIRPATH and DESTDIR opened as roots, in a run over folders
    Places places;            // under -to: where the destination is, and where the files come from
    EnteredDirectory orgdir;  // the working directory to go back to
    PassFile passFile;        // the batch or history file of the pass in progress
    PassFile backupFile;      // under -backup, the backup's own history of the copies made into it
    Progress progress;        // the status line of copies, on a terminal
    int unattendedPause = kUnattendedPause;
    bool executedWhole = false;  // the executing pass went to its end, its records synced
    std::vector<std::string> undoneBackups;  // an undo: the backups its runs copied into that are there
    std::optional<std::pair<Copier::Held, Copier::Held>> held;  // under -backup: what became of the copies, by drive
    std::string startDir;     // the working directory's path, once a message or the library needs it
    bool copiesRan = false;   // the copies started: the run ends with its summary
    CopySummary summary;

    // -r2 counts each day by the names in the folder, not by the counter file.
    bool counting() const { return command.counter != CounterKind::None && !command.options.r2; }
    bool overFolders() const { return command.options.tree || !command.options.destination.empty(); }
    HeldCounter* heldCounter() { return counting() ? &counterLock.held : nullptr; }
    // Copies are long work: on a terminal they show how far they are.
    bool showsProgress() { return command.options.copy && platform.isTerminal(Stream::Err); }
    // What the run's texts call what it does.
    const char* nothingDone() const { return command.options.copy ? "nothing copied" : "nothing renamed"; }
    // `path` in full, as the messages of a run over folders give it.
    std::string whole(const std::string& path) {
        if (startDir.empty() && orgdir.saved().path.empty()) {
            WorkDir here;
            platform.saveWorkingDirectory(here);
            platform.releaseWorkingDirectory(here);
            startDir = here.path;
        } else if (startDir.empty()) {
            startDir = orgdir.saved().path;
        }
        return wholeFrom(path, startDir);
    }
    // The path of a file of the run in folder `dir`, as its messages give it.
    std::string shownFile(const std::string& dir, const char* file) {
        return overFolders() ? pathBelow(whole(dir), file) : std::string(file);
    }
    // The folder the pass files are in.
    const std::string& passFolder() const {
        return command.options.destination.empty() ? command.options.dirpath : command.options.destination;
    }
};

// Saves the working directory and changes into DIRPATH.
std::optional<Ending> enterTargetDirectory(Run& run) {
    Platform& p = run.platform;
    Error unsaved = run.orgdir.save();
    const WorkDir& saved = run.orgdir.saved();
    run.counterLock.held.folder = saved.handle >= 0 ? &saved : nullptr;
    // Without a way back the counter would be written into DIRPATH and the
    // next run would count from the old value again.
    if (run.counting() && saved.path.empty() && saved.handle < 0) {
        say(p, Stream::Err, "Cannot save the working directory to write %s back%s\n", kCounterFile,
            because(p, unsaved, run.command.options.reasons).c_str());
        return Ending{1, kNormalPause};
    }
    const std::string& dir = run.command.options.dirpath;
    // Into the directory listed, through its listing (an undo lists none and
    // goes by the path); an empty DIRPATH names no directory to change into.
    bool entered = !dir.empty() && !(run.listing.handle >= 0 ? p.enterDirectory(run.listing.handle)
                                                            : p.changeDirectory(dir));
    run.trace->changeDirectory(saved.path, dir, entered ? 0 : -1);
    if (entered) return std::nullopt;
    std::string shown = isDriveRoot(dir) ? dir.substr(0, 2) : dir;
    say(p, Stream::Out, "Directory does NOT exist:  %s\n", shown.c_str());
    return usageExit(p, run.programName);
}

// The backup's history, opened with the library's for the executing pass.
// An undo that reaches backups says where they are in the library's block,
// so that an undo of it reaches them too.
bool openBackupHistory(Run& run) {
    Platform& p = run.platform;
    for (const std::string& backup : run.undoneBackups)
        if (Error e = run.passFile.recordLine(historyBackupLine(backup))) {
            say(p, Stream::Err, "STOP, the backup %s could not be recorded in %s: %s\n", backup.c_str(), kHistoryFile,
                p.errorText(e).c_str());
            return false;
        }
    if (run.places.backup.empty()) return true;
    Error e = run.backupFile.openHistory(run.start.historyHeader);
    if (!e) return true;
    say(p, Stream::Err, "Cannot open %s: %s\n", run.backupFile.pathOf(kHistoryFile).c_str(), p.errorText(e).c_str());
    return false;
}

// The pass file that cannot be opened for `why`, said: in a run over folders
// by its whole path, and with the system's reason where the run gives reasons.
Ending cannotOpen(Run& run, const char* file, Error why) {
    Platform& p = run.platform;
    if (!run.overFolders()) {
        say(p, Stream::Err, "Cannot open %s%s\n", file, because(p, why, run.command.options.reasons).c_str());
    } else {
        say(p, Stream::Err, "Cannot open %s: %s\n", run.shownFile(run.passFolder(), file).c_str(),
            p.errorText(why).c_str());
    }
    return Ending{1, kNormalPause};
}

std::optional<Ending> openFirstPassFile(Run& run) {
    bool noq = run.command.options.noq;
    Error e = noq ? run.passFile.openHistory(run.start.historyHeader) : run.passFile.openBatch();
    if (e) return cannotOpen(run, noq ? kHistoryFile : kBatchFile, e);
    if (!noq || openBackupHistory(run)) return std::nullopt;
    return Ending{1, kNormalPause};
}

// The common ending of a run that reached the passes: the pass file closed,
// back to the working directory, the counter written back.  `passesEnded`
// when the passes went to their end (the listing is closed then).
Ending finish(Run& run, int status, bool passesEnded) {
    Platform& p = run.platform;
    if (passesEnded && run.listing.handle >= 0) p.closeDirectory(run.listing.handle);
    p.endWatch(run.listing.watch);
    run.passFile.close();
    run.backupFile.close();
    run.orgdir.leave();
    if (run.counting())
        writeCounterFile(p, *run.trace, run.counterLock.held, fileValueOf(run.counter.next, run.command.counter));
    return Ending{status, run.command.options.noq ? run.unattendedPause : kNormalPause};
}

Ending stopped(Run& run) {
    if (run.command.options.noq) run.unattendedPause = kStopUnattendedPause;
    return finish(run, 1, false);
}

// Under -backup, the closing lines: what each drive holds of the pictures
// of DIRPATH the run took, passed over (both drives held them) or copied.
void sayWhatEachDriveHolds(Run& run) {
    const Options& options = run.command.options;
    const auto& [lib, bak] = *run.held;
    std::uint64_t before = run.summary.alreadyThere - lib.already;  // passed over: on both drives
    auto all = static_cast<unsigned long long>(before + lib.given);
    for (auto [drive, held] : {std::pair{&options.destination, lib.recorded + lib.already},
                               std::pair{&options.backup, bak.recorded + lib.inBackup}})
        say(run.platform, Stream::Out, "%s holds %llu of the %llu pictures of %s\n", run.whole(*drive).c_str(),
            static_cast<unsigned long long>(before + held), all, run.whole(options.dirpath).c_str());
}

// The end of a run that renamed, or could have: its records synced to the
// disk before the finish and its pause.  A sync that fails is a STOP, said
// unless the pass has said one already.  Copies that failed were each said
// and the run went on past them, as were copies an undo kept for their
// sources, but it did not do what it was asked: it ends as a STOP does, with
// its status and its pause.
Ending afterExecuting(Run& run, Executor& executor, const Copier& copier, bool passDone) {
    run.progress.end();
    if (run.copiesRan) {
        run.summary.copied = copier.copied();
        run.summary.failed = copier.failed();
        run.summary.seconds = run.platform.currentTime() - run.summary.seconds;
    }
    bool synced = !run.passFile.isHistory() || executor.syncRecords(passDone);
    if (synced && run.backupFile.isHistory())
        if (Error e = run.backupFile.sync()) {
            say(run.platform, Stream::Err, "STOP, %s cannot be handed to the disk: %s\n",
                run.backupFile.pathOf(kHistoryFile).c_str(), run.platform.errorText(e).c_str());
            synced = false;
        }
    if (!passDone || !synced) return stopped(run);
    run.executedWhole = true;
    if (copier.backup()) {
        // A picture copied into the backup only was in the library already.
        run.held = {copier.held(), copier.backup()->held()};
        run.summary.alreadyThere += run.held->first.already;
    }
    if (copier.failed() == 0 && executor.keptCopies() == 0) return finish(run, 0, true);
    if (run.command.options.noq) run.unattendedPause = kStopUnattendedPause;
    return finish(run, 1, true);
}

void startCopies(Run& run) {
    run.copiesRan = true;
    run.summary.seconds = run.platform.currentTime();
}

// Before the question of a run of copies: the library has room for every
// byte the plan copies, or the run ends here, nothing copied.  Where the
// system cannot tell, the run goes on (a full library stops it then).
// Under -backup the backup has room for what the plan copies into it.
std::optional<Ending> roomStage(Run& run, const CopyTotals& copies) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    for (auto [root, drive, bytes] : {std::tuple{run.places.destinationRoot, &options.destination, copies.bytes},
                                      std::tuple{run.roots.backup, &options.backup, copies.backupBytes}}) {
        std::uint64_t free = 0;
        if (root < 0 || p.freeSpace(root, free) || bytes <= free) continue;
        say(p, Stream::Err, "Not enough room in %s: the copies need %s, %s is free; nothing copied\n",
            run.whole(*drive).c_str(), sizeText(static_cast<double>(bytes)).c_str(),
            sizeText(static_cast<double>(free)).c_str());
        return Ending{1, kNormalPause};
    }
    return std::nullopt;
}

// A -shift MODEL= that applied to no picture of the pass, as a mistyped model
// would: said before the question, or at the end of a -noq run.
void sayUnmatchedShifts(Platform& p, const ShiftList& shifts) {
    for (const std::string& text : shifts.unmatched())
        say(p, Stream::Err, "-shift %s applied to no picture of this run\n", text.c_str());
}

// Plan, show and ask, execute: the planning pass (under -noq the only one,
// which renames at once), the question, and the executing pass.
Ending planAndExecute(Run& run, Planner& planner) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    Executor executor(p, *run.trace, run.passFile, options.showlist, run.heldCounter(), run.places);
    executor.giveReasons(options.reasons);
    const Places& at = run.places;
    Copier copier(p, run.passFile, CopyPlaces{at.targetRoot, at.destinationRoot, at.destination, at.target, false},
                  options.showlist, &run.progress);
    // An undo of an undo copies again what that undo removed.
    if (options.copy || options.undo > 0) executor.copyWith(&copier);
    // Under -backup each copy the library records is copied on from there.
    Copier backup(p, run.backupFile, CopyPlaces{at.destinationRoot, run.roots.backup, at.backup, at.target, true},
                  options.showlist, &run.progress);
    if (!at.backup.empty() && options.copy) copier.backUpWith(&backup);
    backup.announceWith([&run] { return !run.passFile.recordLine(historyBackupLine(run.places.backup)); });
    // The plan says what the copies come to (under -noq nameStages counts
    // what they may come to).
    CopyTotals copies;
    if (options.copy && !options.noq) executor.countCopies(&copies);
    if (options.copy && options.noq) startCopies(run);
    bool planned = runPass(planner, executor, p, run.passFile, 0, options.noq);
    if (planned) sayUnmatchedShifts(p, run.command.shifts);
    if (!planned || options.noq) return afterExecuting(run, executor, copier, planned);
    // Nothing to copy (all of it in the library already): nothing to ask.
    if (options.copy && copies.pictures == 0) {
        startCopies(run);
        return afterExecuting(run, executor, copier, true);
    }
    if (options.copy)
        if (std::optional<Ending> end = roomStage(run, copies)) return *end;
    switch (ask(p, *run.trace, options.copy)) {
        case Answer::Yes: break;
        case Answer::No: return Ending{0, kNormalPause};
        // No one answered a run that would have copied: it did not do what it was asked.
        case Answer::None: return Ending{1, kNormalPause};
        case Answer::Interrupted: return stopped(run);
    }
    if (Error e = run.passFile.openHistory(run.start.historyHeader)) return cannotOpen(run, kHistoryFile, e);
    if (!openBackupHistory(run)) return Ending{1, kNormalPause};
    // The progress counts the bytes written to both drives.
    if (run.showsProgress()) run.progress.start({copies.pictures, copies.bytes + copies.backupBytes});
    if (options.copy) startCopies(run);
    return afterExecuting(run, executor, copier, runPass(planner, executor, p, run.passFile, 1, true));
}

void sayHistoryProblem(Platform& p, const HistoryProblem& h, std::int64_t runs, Error unreadable) {
    const char* file = kHistoryFile;
    const char* text = h.text.c_str();
    auto line = static_cast<unsigned long long>(h.line);
    switch (h.fault) {
        case HistoryFault::None:
            say(p, Stream::Err, "Cannot undo: %s cannot be read%s\n", file, because(p, unreadable, true).c_str());
            break;
        case HistoryFault::NoBlock: say(p, Stream::Err, "Cannot undo: %s holds no run\n", file); break;
        case HistoryFault::TooFewBlocks:
            say(p, Stream::Err, "Cannot undo %lld runs: %s holds %llu\n", static_cast<long long>(runs), file,
                static_cast<unsigned long long>(h.blocks));
            break;
        case HistoryFault::Unparsed:
            say(p, Stream::Err, "Cannot undo: line %llu of %s is not a rename: %s\n", line, file, text);
            break;
        case HistoryFault::NoFit:
            say(p, Stream::Err, "Cannot undo: line %llu of %s fits no names in the directory: %s\n", line, file, text);
            break;
        case HistoryFault::ManyFits:
            say(p, Stream::Err, "Cannot undo: line %llu of %s fits the directory in more than one way: %s\n", line,
                file, text);
            break;
    }
}

// The history of DIRPATH read for an undo; a history that cannot be undone
// ends the run before anything is written.
std::optional<Ending> readHistoryStage(Run& run, RenamesBack& renames) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    Error unreadable;
    HistoryProblem problem = readUndoHistory(p, options.undo, renames, unreadable);
    if (!unreadable && problem.fault == HistoryFault::None) return std::nullopt;
    if (unreadable && !p.exists(kHistoryFile))
        say(p, Stream::Err, "Cannot undo: there is no %s in %s\n", kHistoryFile, options.dirpath.c_str());
    else
        sayHistoryProblem(p, problem, options.undo, unreadable);
    run.orgdir.leave();
    return Ending{1, kNormalPause};
}

// The undo of a run over folders: its lines take their forms, and its
// moves go between roots, the history's folder (the working directory) one
// of them.
std::optional<Ending> undoPlaces(Run& run, const RenamesBack& renames) {
    Platform& p = run.platform;
    bool overFolders = false;
    for (std::size_t k = 0; k < renames.size() && !overFolders; ++k)
        overFolders = renames.kind(k) != RenameBack::Kind::Rename;
    if (!overFolders) return std::nullopt;
    run.passFile.useFolders("");
    if (Error e = p.openRoot("", run.roots.destination)) {
        say(p, Stream::Err, "Cannot undo in %s: %s\n", run.command.options.dirpath.c_str(), p.errorText(e).c_str());
        return Ending{1, kNormalPause};
    }
    run.places = Places{"", "", run.roots.destination, run.roots.destination, {}};
    return std::nullopt;
}

// The backups the runs to undo copied into, each with the number of those
// runs (the planner passes their lines over).
std::vector<std::pair<std::string, std::int64_t>> takeBackups(const RenamesBack& renames) {
    std::vector<std::pair<std::string, std::int64_t>> backups;
    for (std::size_t k = 0; k < renames.size(); ++k) {
        if (renames.kind(k) != RenameBack::Kind::Backup) continue;
        std::string backup(renames.from(k));
        auto known = std::find_if(backups.begin(), backups.end(), [&](const auto& b) { return b.first == backup; });
        if (known == backups.end()) backups.emplace_back(backup, 1);
        else ++known->second;
    }
    return backups;
}

Ending runStages(Run& run, const std::vector<std::string>& args);

// Once the library's undo went to its end, the same runs undone in each
// backup they copied into, as "-noq -undo N BACKUP" would (the question
// asked for the library was asked for the undo of those runs); a backup that
// is not there is said, and its copies stay.
Ending undoBackups(Run& run, const std::vector<std::pair<std::string, std::int64_t>>& backups, Ending end) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    for (const auto& [backup, runs] : backups) {
        if (!run.executedWhole) break;
        FileStatus s;
        Ending inner{1, 0};
        if (p.queryStatus(backup, s) || !s.isDirectory) {
            say(p, Stream::Err, "The backup %s is not there: its copies stay\n", backup.c_str());
        } else {
            std::vector<std::string> args = {run.programName, "-noq", "-undo", std::to_string(runs), backup};
            if (!options.showlist) args.push_back("-q");
            else say(p, Stream::Out, "In the backup %s:\n", backup.c_str());
            Run backupRun(p);
            inner = runStages(backupRun, args);
        }
        end.status = std::max(end.status, inner.status);
    }
    return end;
}

// An undo: the renames back from the history of DIRPATH, through the
// passes, then those of the backups its runs copied into.  The counter file
// is neither read nor written.
Ending undoStages(Run& run) {
    run.start = readStartTime(run.platform);
    if (std::optional<Ending> end = enterTargetDirectory(run)) return *end;
    RenamesBack renames;
    if (std::optional<Ending> end = readHistoryStage(run, renames)) return *end;
    std::vector<std::pair<std::string, std::int64_t>> backups = takeBackups(renames);
    for (const auto& [backup, runs] : backups) {
        FileStatus s;
        if (!run.platform.queryStatus(backup, s) && s.isDirectory) run.undoneBackups.push_back(backup);
    }
    if (std::optional<Ending> end = undoPlaces(run, renames)) return *end;
    if (std::optional<Ending> end = openFirstPassFile(run)) return *end;
    UndoPlanner planner(run.platform, *run.trace, renames);
    return undoBackups(run, backups, planAndExecute(run, planner));
}

// The target directory listed and sorted, and entered.
std::optional<Ending> listStage(Run& run) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    const CollationTable& table = run.collation = buildCollationTable();
    run.trace->collation(table);
    // A run that asks first is told whether anything changed at the question.
    run.listing = listDirectory(p, *run.trace, options.dirpath, options.groups, options.reasons, !options.noq);
    switch (run.listing.result) {
        case Listed::Ok: break;
        case Listed::Unopened: return usageExit(p, run.programName);
        case Listed::OutOfMemory: return Ending{1, kNormalPause};
    }
    sortNames(run.listing.names, table, *run.trace);
    return enterTargetDirectory(run);
}

// DESTDIR that cannot be moved or copied into, by its whole path, and why.
Ending cannotGoInto(Run& run, const std::string& why) {
    const Options& options = run.command.options;
    say(run.platform, Stream::Err, "Cannot %s into %s: %s\n", options.copy ? "copy" : "move",
        run.whole(options.destination).c_str(), why.c_str());
    return Ending{1, kNormalPause};
}

// -to DESTDIR, before anything is listed: a directory on the file system of
// DIRPATH, since the pictures are moved, not copied.
std::optional<Ending> destinationStage(Run& run) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    const std::string& dest = options.destination;
    if (Error e = p.openRoot(dest, run.roots.destination)) return cannotGoInto(run, p.errorText(e));
    // DIRPATH that cannot be opened is said as when it cannot be listed.
    if (run.roots.target < 0) return std::nullopt;
    bool same = true;
    Error e = p.sameFileSystem(run.roots.target, run.roots.destination, same);
    if (!e && same) return std::nullopt;
    if (!e && options.copy) return std::nullopt;
    std::string why = e ? p.errorText(e)
                        : "it is on another file system than " + run.whole(options.dirpath) +
                              " (-copy copies the files there)";
    return cannotGoInto(run, why);
}

// How long a run waits for another run to let go of a folder.
constexpr int kFolderLockWait = 5;

// Locks directory `folder` for the rest of the run (DIRPATH before it is
// listed, DESTDIR), so that no other run of tolvane plans, renames or
// records in it meanwhile.  Where the file system keeps no locks the run
// goes on without one, as it does where the folder cannot be opened (the
// listing, or the destination's stage, says so).
std::optional<Ending> lockFolder(Run& run, const std::string& folder) {
    Platform& p = run.platform;
    int lock = -1;
    Error e = p.lockDirectory(folder, kFolderLockWait, lock);
    if (!e) run.roots.locks.push_back(lock);
    if (e.kind != SystemError::Busy) return std::nullopt;
    std::string shown = run.overFolders() ? run.whole(folder) : folder;
    say(p, Stream::Err, "%s is in use by another run of tolvane; %s\n", shown.c_str(), run.nothingDone());
    return Ending{1, kNormalPause};
}

// Whether `a` and `b` name one directory, as the system identifies them.
bool sameFolder(Platform& p, const std::string& a, const std::string& b) {
    FileStatus x, y;
    return !p.queryStatus(a, x) && !p.queryStatus(b, y) && x.identified && y.identified &&
           x.volume == y.volume && x.file == y.file;
}

// DESTDIR locked as DIRPATH is, unless it is DIRPATH (one lock for both).
std::optional<Ending> lockDestination(Run& run) {
    const Options& options = run.command.options;
    bool one = sameFolder(run.platform, options.dirpath, options.destination);
    return one ? std::nullopt : lockFolder(run, options.destination);
}

std::string plainPath(const std::string& path);

// Whether `a` and `b` lead to one folder by their paths from the working
// directory, for a system that gives no identity (Windows).
bool samePath(Platform& p, const std::string& a, const std::string& b) {
    WorkDir here;
    p.saveWorkingDirectory(here);
    p.releaseWorkingDirectory(here);
    auto whole = [&here](const std::string& s) { return wholePath(s) ? s : pathBelow(here.path, s); };
    return !here.path.empty() && plainPath(whole(a)) == plainPath(whole(b));
}

// -backup BACKUPDIR, before anything is listed: a folder of its own (neither
// DIRPATH nor DESTDIR), opened and locked as DESTDIR is.
std::optional<Ending> backupStage(Run& run) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    const std::string& backup = options.backup;
    if (Error e = p.openRoot(backup, run.roots.backup)) {
        say(p, Stream::Err, "Cannot copy into %s: %s\n", backup.c_str(), p.errorText(e).c_str());
        return Ending{1, kNormalPause};
    }
    for (const std::string* other : {&options.destination, &options.dirpath}) {
        if (!sameFolder(p, backup, other->empty() ? std::string(".") : *other) && !samePath(p, backup, *other))
            continue;
        say(p, Stream::Err, "Cannot copy into %s: it is %s\n", backup.c_str(),
            other == &options.destination ? "DESTDIR" : "DIRPATH");
        return Ending{1, kNormalPause};
    }
    return lockFolder(run, backup);
}

// A whole path with its "." and ".." parts taken out and '/' between its
// parts (on Windows A to Z lowered, as the file system compares them).
std::string plainPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        char c = i < path.size() ? path[i] : '/';
        if (kPathSeparators.find(c) == std::string_view::npos) {
            part += kNamesAreCharacters && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            continue;
        }
        if (part == ".." && !parts.empty()) parts.pop_back();
        else if (!part.empty() && part != "." && part != "..") parts.push_back(part);
        part.clear();
    }
    std::string plain;
    for (const std::string& p : parts) plain += "/" + p;
    return plain;
}

// Whether DESTDIR is a folder of the walk: by identity where the system gives
// one, else (Windows) by its path.
bool destinationWalked(Run& run, const std::string& dest, const std::string& target) {
    Platform& p = run.platform;
    FileStatus there;
    bool identified = !p.queryStatus(dest, there) && there.identified;
    std::string plainDest = plainPath(dest), plainTarget = plainPath(target);
    for (const CardFolder& folder : run.walk.folders) {
        if (!identified) {
            if (plainPath(pathBelow(plainTarget, folder.path)) == plainDest) return true;
            continue;
        }
        FileStatus status;
        if (!p.queryStatus(folder.path.empty() ? std::string(".") : folder.path, status) && status.identified &&
            status.volume == there.volume && status.file == there.file)
            return true;
    }
    return false;
}

// The folders of DIRPATH walked, and DIRPATH entered.
std::optional<Ending> walkStage(Run& run) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    const CollationTable& table = run.collation = buildCollationTable();
    run.trace->collation(table);
    int root = run.roots.target;
    run.walk = walkCard(p, *run.trace, table, options.dirpath, [&p, root](const std::string& below) {
        FileStatus status;
        if (root < 0 || p.statusBelow(root, below, status)) return EntryType::Other;
        return status.isLink ? EntryType::Link : status.isDirectory ? EntryType::Directory : EntryType::File;
    });
    switch (run.walk.result) {
        case Listed::Ok: break;
        case Listed::Unopened:
            if (run.walk.folders.empty()) return usageExit(p, run.programName);
            return Ending{1, kNormalPause};
        case Listed::OutOfMemory: return Ending{1, kNormalPause};
    }
    return enterTargetDirectory(run);
}

// BACKUPDIR in full, once DIRPATH is the working directory; under -tree no
// folder of DIRPATH.
std::optional<Ending> backupPlace(Run& run, const std::string& orgdir, const std::string& here) {
    const Options& options = run.command.options;
    if (options.backup.empty()) return std::nullopt;
    std::string backup = wholePath(options.backup) ? options.backup : pathBelow(orgdir, options.backup);
    if (options.tree && destinationWalked(run, backup, here)) {
        say(run.platform, Stream::Err, "Cannot copy into %s: it is a folder of %s\n", options.backup.c_str(),
            options.dirpath.c_str());
        return Ending{1, kNormalPause};
    }
    run.places.backup = backup;
    run.backupFile.useFolders(backup);
    return std::nullopt;
}

// Where the moves' roots are, once DIRPATH is the working directory: DESTDIR
// as reached from here, and DIRPATH in full for the records.
std::optional<Ending> placesStage(Run& run) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    if (options.destination.empty()) {
        run.passFile.useFolders("");
        return std::nullopt;
    }
    const std::string& orgdir = run.orgdir.saved().path;
    std::string dest = options.destination;
    WorkDir here;
    p.saveWorkingDirectory(here);
    p.releaseWorkingDirectory(here);
    if (here.path.empty() || (!wholePath(dest) && orgdir.empty())) {
        say(p, Stream::Err, "Cannot %s into %s: the path of the working directory is too long\n",
            options.copy ? "copy" : "move", dest.c_str());
        return Ending{1, kNormalPause};
    }
    if (!wholePath(dest)) dest = pathBelow(orgdir, dest);
    // Under -tree the pictures moved into DESTDIR would be among those listed.
    if (options.tree && destinationWalked(run, dest, here.path))
        return cannotGoInto(run, "it is a folder of " + run.whole(options.dirpath));
    run.places = Places{dest, here.path, run.roots.target, run.roots.destination, {}};
    run.passFile.useFolders(dest);
    return backupPlace(run, orgdir, here.path);
}

// The closing words of a run of copies; when it went to its end and every
// picture it takes from the card is in the library, it says so.
// `taken`: the files the run takes from the card, counted before it.
void saySummary(Run& run, const Ending& end, std::uint64_t taken) {
    Platform& p = run.platform;
    say(p, Stream::Out, "%s\n", summaryText(run.summary).c_str());
    if (end.status != 0) return;
    if (run.summary.copied.pictures + run.summary.alreadyThere != taken) return;
    say(p, Stream::Out, "Every picture on the card is in the library.\n");
}

// What the library holds by its history, read before anything is written
// into it: a history that cannot be read ends the run.
std::optional<Ending> recordStage(Run& run, LibraryRecord& record) {
    Platform& p = run.platform;
    Error e = readLibraryRecord(p, run.places.destinationRoot, record);
    if (!e) return std::nullopt;
    say(p, Stream::Err, "Cannot copy into %s: %s cannot be read: %s\n",
        run.whole(run.command.options.destination).c_str(), kHistoryFile, p.errorText(e).c_str());
    return Ending{1, kNormalPause};
}

// A run that builds names: the counter started, the directory listed, the
// names planned and carried out.
Ending nameStages(Run& run) {
    Platform& p = run.platform;
    const CommandLine& c = run.command;
    run.counter = startCounter(run.counted, c.counter, c.options.r1, *run.trace);
    run.start = readStartTime(p);
    // Moves between folders go between roots; one that cannot be opened here
    // is said by the listing.
    if (run.overFolders() && p.openRoot(c.options.dirpath, run.roots.target)) run.roots.target = -1;
    if (!c.options.destination.empty())
        if (std::optional<Ending> end = destinationStage(run)) return *end;
    if (run.roots.target >= 0 && !c.options.destination.empty())
        if (std::optional<Ending> end = lockDestination(run)) return *end;
    if (!c.options.backup.empty())
        if (std::optional<Ending> end = backupStage(run)) return *end;
    if (std::optional<Ending> end = c.options.tree ? walkStage(run) : listStage(run)) return *end;
    if (run.overFolders())
        if (std::optional<Ending> end = placesStage(run)) return *end;
    // A counter file that could not be written back would hand the numbers
    // of this run to the next one.
    if (run.counting() && !counterWritable(p, run.counterLock.held)) return Ending{1, kNormalPause};
    LibraryRecord record;
    if (c.options.copy)
        if (std::optional<Ending> end = recordStage(run, record)) return *end;
    if (std::optional<Ending> end = openFirstPassFile(run)) return *end;
    NameSetup setup{p,
                    *run.trace,
                    c.options,
                    c.components,
                    c.counter,
                    run.counting(),
                    run.start,
                    run.listing.names,
                    run.collation,
                    c.options.tree ? &run.walk : nullptr,
                    c.shifts,
                    c.zone};
    const Places& at = run.places;
    AlreadyThere there(p, at.targetRoot, at.destinationRoot, at.destination, &record);
    if (c.options.copy) setup.alreadyThere = &there;
    // The backup stands alone: what it holds comes from its own history.
    LibraryRecord backupRecord;
    if (!at.backup.empty())
        if (Error e = readLibraryRecord(p, run.roots.backup, backupRecord)) {
            say(p, Stream::Err, "Cannot copy into %s: %s cannot be read: %s\n", c.options.backup.c_str(),
                kHistoryFile, p.errorText(e).c_str());
            return Ending{1, kNormalPause};
        }
    if (!at.backup.empty()) {
        Drive library{record, at.destinationRoot, "library"}, backup{backupRecord, run.roots.backup, "backup"};
        sayMissingFromTheOther(p, library, backup, at.target);
        sayMissingFromTheOther(p, backup, library, at.target);
    }
    AlreadyThere backupThere(p, at.targetRoot, run.roots.backup, at.backup, &backupRecord);
    if (!at.backup.empty()) setup.backupThere = &backupThere;
    setup.destinationPath = at.destination;
    setup.listingWatch = run.listing.watch;
    // A picture in the library already counts for the summary, and as done
    // for the progress (on both drives under -backup).
    std::uint64_t drives = c.options.backup.empty() ? 1 : 2;
    if (c.options.copy)
        setup.passedOver = [&run, drives](std::uint64_t bytes) {
            ++run.summary.alreadyThere;
            run.progress.advance(drives * bytes);
        };
    NamePlanner planner(setup, run.counter);
    // The files a run of copies takes: without a plan what the copies may
    // come to, those already there counting as done when they are passed
    // over; and what the summary finds in the library at the end.
    auto [taken, bytes] = c.options.copy ? planner.prefixedFiles() : std::pair<std::uint64_t, std::uint64_t>{};
    if (run.showsProgress() && c.options.noq) run.progress.start({taken, drives * bytes});
    Ending end = planAndExecute(run, planner);
    if (run.copiesRan) saySummary(run, end, taken);
    if (run.held) sayWhatEachDriveHolds(run);
    return end;
}

// The Pictures folder of the home, made where it is missing (a new
// user's first import); any other library must be there.
void makeHomeLibrary(Platform& p, const std::string& path) {
    if (p.exists(path)) return;
    std::size_t slash = path.find_last_of(kPathSeparators);
    if (slash == std::string::npos) return;
    int root = -1;
    if (p.openRoot(path.substr(0, slash), root)) return;
    p.makeDirectory(root, path.substr(slash + 1));
    p.closeRoot(root);
}

// -import: the card there, and the library found; the plan's first line
// says where the pictures go and why there.
std::optional<Ending> importStage(Run& run) {
    Platform& p = run.platform;
    Options& options = run.command.options;
    if (options.dirpath.empty()) {
        say(p, Stream::Err, "No card given: %s -import CARD\n", run.programName.c_str());
        return Ending{1, 0};
    }
    FileStatus card;
    Error problem = p.queryStatus(options.dirpath, card);
    if (problem || !card.isDirectory) {
        std::string why = problem ? p.errorText(problem) : "it is not a folder";
        say(p, Stream::Err, "No card at %s: %s\n", run.whole(options.dirpath).c_str(), why.c_str());
        return Ending{1, 0};
    }
    Library library = findLibrary(p, options.destination, run.whole(""));
    if (library.path.empty()) {
        say(p, Stream::Err, "No library: give -to LIBRARY, or set TOLVANE_LIBRARY or HOME\n");
        return Ending{1, 0};
    }
    if (library.home) makeHomeLibrary(p, library.path);
    options.destination = library.path;
    say(p, Stream::Out, "Importing %s into %s (%s)\n", run.whole(options.dirpath).c_str(), library.path.c_str(),
        library.why.c_str());
    return std::nullopt;
}

// -watch: each card's import is a run of its own, with the same arguments
// but -watch, at once and without a pause, on the card.
Ending watchStage(Run& run, const std::vector<std::string>& args) {
    Platform& p = run.platform;
    return watchCards(p, [&p, &args](const MountedCard& card) {
        std::vector<std::string> import;
        for (const std::string& arg : args)
            if (arg != "-watch") import.push_back(arg);
        import.insert(import.end(), {"-noq", "-nopause", card.path});
        return runCommand(import, p);
    });
}

// The stages in order: the command line, the counter, then an undo or a
// run that builds names.  @returns how the run ends; prints, but does not pause.
Ending runStages(Run& run, const std::vector<std::string>& args) {
    Platform& p = run.platform;
    run.programName = programNameOf(args.empty() ? std::string() : args[0]);
    if (args.size() < 2) return usageExit(p, run.programName);
    run.command = readCommandLine(args);
    // Each card's run takes the counter file for itself.
    if (run.command.options.watch && !run.command.refusal) return watchStage(run, args);
    // The counter option came before anything that ends the run: the counter
    // file is read first, as the arguments are read in order.
    run.counterLock.held.copies = run.command.options.copy;
    if (run.counting())
        if (std::optional<Ending> end = lockCounter(p, run.programName, run.command, run.counterLock.held,
                                                    run.counted))
            return *end;
    if (run.command.refusal) return sayRefusal(p, run.programName, *run.command.refusal);
    run.trace.emplace(p, run.command.options.trace);
    if (!run.command.options.verify.empty()) return verifyLibrary(p, run.command.options.verify);
    if (run.command.options.import)
        if (std::optional<Ending> end = importStage(run)) return *end;
    const std::string& dir = run.command.options.dirpath;
    if (!dir.empty())
        if (std::optional<Ending> end = lockFolder(run, dir)) return *end;
    return run.command.options.undo > 0 ? undoStages(run) : nameStages(run);
}

}  // namespace

int runCommand(const std::vector<std::string>& args, Platform& platform) {
    Ending end;
    {
        Run run(platform);
        try {
            end = runStages(run, args);
        } catch (const std::bad_alloc&) {
            // Every rename done is in the history and the counter file is past
            // every number used: the run can end here.
            say(platform, Stream::Err, "%s", kNoMemoryText);
            run.passFile.sync();
            end = Ending{1, kNormalPause};
        }
        if (run.command.options.nopause) end.pause = 0;
        // However the run ended, another run may have the counter file now.
    }
    platform.flushConsole();
    if (end.pause > 0) platform.sleepSeconds(end.pause);
    return end.status;
}

}  // namespace tolvane
