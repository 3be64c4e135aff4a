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
    // The way back, where number.nxt is once the run has left it; null
    // where the working directory could not be held open.
    const WorkDir* wayBack() const { return orgdir_.handle >= 0 ? &orgdir_ : nullptr; }
    // The whole path of the directory the run started in, as saved, or
    // asked once where it is not saved yet.
    const std::string& startPath() {
        if (startPath_.empty() && orgdir_.path.empty()) {
            WorkDir here;
            platform_.saveWorkingDirectory(here);
            platform_.releaseWorkingDirectory(here);
            startPath_ = here.path;
        } else if (startPath_.empty()) {
            startPath_ = orgdir_.path;
        }
        return startPath_;
    }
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
    std::string startPath_;
};

// The locks that keep other runs out of the folders of a run, let go of
// when the run ends, after its files are closed.
class HeldLocks {
public:
    explicit HeldLocks(Platform& platform) : platform_(platform) {}
    ~HeldLocks() {
        for (int lock : locks_) platform_.unlockDirectory(lock);
    }
    HeldLocks(const HeldLocks&) = delete;
    HeldLocks& operator=(const HeldLocks&) = delete;

    void hold(int lock) { locks_.push_back(lock); }

private:
    Platform& platform_;
    std::vector<int> locks_;
};

// The command of a run, as read by its first stage (the library of an
// import settled), and what lives for the whole run and lets go of itself
// when it ends.  What the other stages make they return.
struct Run {
    explicit Run(Platform& p)
        : platform(p), counterLock(p), locks(p), orgdir(p), passFile(p), backupFile(p), progress(p) {}

    Platform& platform;
    std::string programName;
    CommandLine command;         // the options and the components
    std::optional<Trace> trace;  // once the options say which switches are on
    CounterLock counterLock;     // the counter file, held from the counter stage on
    HeldLocks locks;             // DIRPATH, DESTDIR and BACKUPDIR kept from other runs
    EnteredDirectory orgdir;     // the working directory to go back to
    PassFile passFile;           // the batch or history file of the pass in progress
    PassFile backupFile;         // under -backup, the backup's own history of the copies made into it
    Progress progress;           // the status line of copies, on a terminal

    // -r2 counts each day by the names in the folder, not by the counter file.
    bool counting() const { return command.counter != CounterKind::None && !command.options.r2; }
    bool overFolders() const { return command.options.tree || !command.options.destination.empty(); }
    HeldCounter* heldCounter() { return counting() ? &counterLock.held : nullptr; }
    // Copies are long work: on a terminal they show how far they are.
    bool showsProgress() { return command.options.copy && platform.isTerminal(Stream::Err); }
    // What the run's texts call what it does.
    const char* nothingDone() const { return command.options.copy ? "nothing copied" : "nothing renamed"; }
    // `path` in full, as the messages of a run over folders give it.
    std::string whole(const std::string& path) { return wholeFrom(path, orgdir.startPath()); }
    // The path of a file of the run in folder `dir`, as its messages give it.
    std::string shownFile(const std::string& dir, const char* file) {
        return overFolders() ? pathBelow(whole(dir), file) : std::string(file);
    }
    // The folder the pass files are in.
    const std::string& passFolder() const {
        return command.options.destination.empty() ? command.options.dirpath : command.options.destination;
    }
};

// What a stage made, or how the run ends where it could not make it.
template <typename T>
struct Made {
    std::optional<Ending> end;
    T value{};
};

// What a run over DIRPATH lists: its sorted names, with the enumeration
// kept open, or under -tree the files of every folder, in their order.
struct Contents {
    Listing listing;
    CardWalk walk;
};

// What the copies of a run came to, for its summary.
struct CopyTally {
    bool ran = false;  // the copies started: the run ends with its summary
    CopySummary summary;
};

// What the passes are handed by the stages before them.
struct PassSetup {
    const StartTime& start;
    const Roots& roots;
    Listing* listing = nullptr;                   // closed when the passes end
    const Counter* counter = nullptr;             // written back at the end, in a run that counts
    std::vector<std::string> undoneBackups = {};  // an undo: the backups its runs copied into that are there
    CopyTally copies = {};
};

// How the passes ended, for the stages after them.
struct PassesEnd {
    Ending end;
    bool executedWhole = false;  // the executing pass went to its end, its records synced
    // Under -backup: what became of the copies, by drive.
    std::optional<std::pair<Copier::Held, Copier::Held>> held = {};
};

// Saves the working directory and changes into DIRPATH, through its
// enumeration `listed` where it has been listed.
std::optional<Ending> enterTargetDirectory(Run& run, int listed = -1) {
    Platform& p = run.platform;
    Error unsaved = run.orgdir.save();
    const WorkDir& saved = run.orgdir.saved();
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
    bool entered = !dir.empty() && !(listed >= 0 ? p.enterDirectory(listed) : p.changeDirectory(dir));
    run.trace->changeDirectory(saved.path, dir, entered ? 0 : -1);
    if (entered) return std::nullopt;
    std::string shown = isDriveRoot(dir) ? dir.substr(0, 2) : dir;
    say(p, Stream::Out, "Directory does NOT exist:  %s\n", shown.c_str());
    return usageExit(p, run.programName);
}

// The backup's history, opened with the library's for the executing pass.
// An undo that reaches backups says where they are in the library's block,
// so that an undo of it reaches them too.
bool openBackupHistory(Run& run, const PassSetup& setup) {
    Platform& p = run.platform;
    for (const std::string& backup : setup.undoneBackups)
        if (Error e = run.passFile.recordLine(historyBackupLine(backup))) {
            say(p, Stream::Err, "STOP, the backup %s could not be recorded in %s: %s\n", backup.c_str(), kHistoryFile,
                p.errorText(e).c_str());
            return false;
        }
    if (setup.roots.backup.whole.empty()) return true;
    Error e = run.backupFile.openHistory(setup.start.historyHeader);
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

std::optional<Ending> openFirstPassFile(Run& run, const PassSetup& setup) {
    bool noq = run.command.options.noq;
    Error e = noq ? run.passFile.openHistory(setup.start.historyHeader) : run.passFile.openBatch();
    if (e) return cannotOpen(run, noq ? kHistoryFile : kBatchFile, e);
    if (!noq || openBackupHistory(run, setup)) return std::nullopt;
    return Ending{1, kNormalPause};
}

// The common ending of a run that reached the passes: the pass file closed,
// back to the working directory, the counter written back.  `passesEnded`
// when the passes went to their end (the listing is closed then).  Under
// -noq the run pauses for `unattended` seconds.
Ending finish(Run& run, const PassSetup& setup, int status, bool passesEnded, int unattended = kUnattendedPause) {
    Platform& p = run.platform;
    if (passesEnded && setup.listing && setup.listing->handle >= 0) p.closeDirectory(setup.listing->handle);
    p.endWatch(setup.listing ? setup.listing->watch : -1);
    run.passFile.close();
    run.backupFile.close();
    run.orgdir.leave();
    if (run.counting() && setup.counter)
        writeCounterFile(p, *run.trace, run.counterLock.held, fileValueOf(setup.counter->next, run.command.counter));
    return Ending{status, run.command.options.noq ? unattended : kNormalPause};
}

Ending stopped(Run& run, const PassSetup& setup) { return finish(run, setup, 1, false, kStopUnattendedPause); }

// Under -backup, the closing lines: what each drive holds of the pictures
// of DIRPATH the run took, passed over (both drives held them) or copied.
void sayWhatEachDriveHolds(Run& run, const CopySummary& summary, const std::pair<Copier::Held, Copier::Held>& held) {
    const Options& options = run.command.options;
    const auto& [lib, bak] = held;
    std::uint64_t before = summary.alreadyThere - lib.already;  // passed over: on both drives
    auto all = static_cast<unsigned long long>(before + lib.given);
    for (auto [drive, holds] : {std::pair{&options.destination, lib.recorded + lib.already},
                                std::pair{&options.backup, bak.recorded + lib.inBackup}})
        say(run.platform, Stream::Out, "%s holds %llu of the %llu pictures of %s\n", run.whole(*drive).c_str(),
            static_cast<unsigned long long>(before + holds), all, run.whole(options.dirpath).c_str());
}

// The end of a run that renamed, or could have: its records synced to the
// disk before the finish and its pause.  A sync that fails is a STOP, said
// unless the pass has said one already.  Copies that failed were each said
// and the run went on past them, as were copies an undo kept for their
// sources, but it did not do what it was asked: it ends as a STOP does, with
// its status and its pause.
PassesEnd afterExecuting(Run& run, PassSetup& setup, Executor& executor, const Copier& copier, bool passDone) {
    run.progress.end();
    CopySummary& summary = setup.copies.summary;
    if (setup.copies.ran) {
        summary.copied = copier.copied();
        summary.failed = copier.failed();
        summary.seconds = run.platform.currentTime() - summary.seconds;
    }
    bool synced = !run.passFile.isHistory() || executor.syncRecords(passDone);
    if (synced && run.backupFile.isHistory())
        if (Error e = run.backupFile.sync()) {
            say(run.platform, Stream::Err, "STOP, %s cannot be handed to the disk: %s\n",
                run.backupFile.pathOf(kHistoryFile).c_str(), run.platform.errorText(e).c_str());
            synced = false;
        }
    if (!passDone || !synced) return {stopped(run, setup)};
    PassesEnd ended{Ending{}, true};
    if (copier.backup()) {
        // A picture copied into the backup only was in the library already.
        ended.held = {copier.held(), copier.backup()->held()};
        summary.alreadyThere += ended.held->first.already;
    }
    bool whole = copier.failed() == 0 && executor.keptCopies() == 0;
    ended.end = whole ? finish(run, setup, 0, true) : finish(run, setup, 1, true, kStopUnattendedPause);
    return ended;
}

void startCopies(Platform& p, CopyTally& copies) {
    copies.ran = true;
    copies.summary.seconds = p.currentTime();
}

// Before the question of a run of copies: the library has room for every
// byte the plan copies, or the run ends here, nothing copied.  Where the
// system cannot tell, the run goes on (a full library stops it then).
// Under -backup the backup has room for what the plan copies into it.
std::optional<Ending> roomStage(Run& run, const Roots& roots, const CopyTotals& copies) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    for (auto [root, drive, bytes] : {std::tuple{roots.destination.handle, &options.destination, copies.bytes},
                                      std::tuple{roots.backup.handle, &options.backup, copies.backupBytes}}) {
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

// Between the passes of a two-pass run: the room for the copies, the
// question, and the histories opened.  @returns how the run ends, or
// nothing to go on.
std::optional<Ending> askStage(Run& run, const PassSetup& setup, const CopyTotals& copies) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    if (options.copy)
        if (std::optional<Ending> end = roomStage(run, setup.roots, copies)) return end;
    switch (ask(p, *run.trace, options.copy)) {
        case Answer::Yes: break;
        case Answer::No: return Ending{0, kNormalPause};
        // No one answered a run that would have copied: it did not do what it was asked.
        case Answer::None: return Ending{1, kNormalPause};
        case Answer::Interrupted: return stopped(run, setup);
    }
    if (Error e = run.passFile.openHistory(setup.start.historyHeader)) return cannotOpen(run, kHistoryFile, e);
    if (!openBackupHistory(run, setup)) return Ending{1, kNormalPause};
    return std::nullopt;
}

// The planning pass (under -noq the only one, which renames at once), the
// question, and the executing pass.
PassesEnd runPasses(Run& run, PassSetup& setup, Planner& planner, Executor& executor, const Copier& copier) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    // The plan says what the copies come to (under -noq nameStages counts
    // what they may come to).
    CopyTotals copies;
    if (options.copy && !options.noq) executor.countCopies(&copies);
    if (options.copy && options.noq) startCopies(p, setup.copies);
    bool planned = runPass(planner, executor, p, run.passFile, 0, options.noq);
    if (planned) sayUnmatchedShifts(p, run.command.shifts);
    if (!planned || options.noq) return afterExecuting(run, setup, executor, copier, planned);
    // Nothing to copy (all of it in the library already): nothing to ask.
    if (options.copy && copies.pictures == 0) {
        startCopies(p, setup.copies);
        return afterExecuting(run, setup, executor, copier, true);
    }
    if (std::optional<Ending> end = askStage(run, setup, copies)) return {*end};
    // The progress counts the bytes written to both drives.
    if (run.showsProgress()) run.progress.start({copies.pictures, copies.bytes + copies.backupBytes});
    if (options.copy) startCopies(p, setup.copies);
    return afterExecuting(run, setup, executor, copier, runPass(planner, executor, p, run.passFile, 1, true));
}

// Plan, show and ask, execute: the executor and the copiers of the run's
// roots, then the passes.
PassesEnd planAndExecute(Run& run, PassSetup& setup, Planner& planner) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    const Roots& roots = setup.roots;
    Executor executor(p, *run.trace, run.passFile, options.showlist, run.heldCounter(), roots);
    executor.giveReasons(options.reasons);
    Copier copier(p, run.passFile, roots, Root::Target, Root::Destination, options.showlist, &run.progress);
    // An undo of an undo copies again what that undo removed.
    if (options.copy || options.undo > 0) executor.copyWith(&copier);
    // Under -backup each copy the library records is copied on from there.
    Copier backup(p, run.backupFile, roots, Root::Destination, Root::Backup, options.showlist, &run.progress);
    if (!roots.backup.whole.empty() && options.copy) copier.backUpWith(&backup);
    backup.announceWith([&run, &roots] { return !run.passFile.recordLine(historyBackupLine(roots.backup.whole)); });
    return runPasses(run, setup, planner, executor, copier);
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
Made<RenamesBack> readHistoryStage(Run& run) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    Error unreadable;
    Made<RenamesBack> read;
    HistoryProblem problem = readUndoHistory(p, options.undo, read.value, unreadable);
    if (!unreadable && problem.fault == HistoryFault::None) return read;
    if (unreadable && !p.exists(kHistoryFile))
        say(p, Stream::Err, "Cannot undo: there is no %s in %s\n", kHistoryFile, options.dirpath.c_str());
    else
        sayHistoryProblem(p, problem, options.undo, unreadable);
    run.orgdir.leave();
    return {Ending{1, kNormalPause}};
}

// The undo of a run over folders: its lines take their forms, and its
// moves go between roots, the history's folder (the working directory) one
// of them.
Made<Roots> undoRoots(Run& run, const RenamesBack& renames) {
    Platform& p = run.platform;
    bool overFolders = false;
    for (std::size_t k = 0; k < renames.size() && !overFolders; ++k)
        overFolders = renames.kind(k) != RenameBack::Kind::Rename;
    Made<Roots> made{std::nullopt, Roots(p)};
    if (!overFolders) return made;
    run.passFile.useFolders("");
    Roots& roots = made.value;
    if (Error e = p.openRoot("", roots.destination.handle)) {
        say(p, Stream::Err, "Cannot undo in %s: %s\n", run.command.options.dirpath.c_str(), p.errorText(e).c_str());
        return {Ending{1, kNormalPause}};
    }
    roots.target.handle = roots.destination.handle;
    return made;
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

// Those of `backups` that are there.
std::vector<std::string> backupsThere(Platform& p, const std::vector<std::pair<std::string, std::int64_t>>& backups) {
    std::vector<std::string> there;
    for (const auto& [backup, runs] : backups) {
        FileStatus s;
        if (!p.queryStatus(backup, s) && s.isDirectory) there.push_back(backup);
    }
    return there;
}

Ending runStages(Run& run, const std::vector<std::string>& args);

// Once the library's undo went to its end, the same runs undone in each
// backup they copied into, as "-noq -undo N BACKUP" would (the question
// asked for the library was asked for the undo of those runs); a backup that
// is not there is said, and its copies stay.
Ending undoBackups(Run& run, const std::vector<std::pair<std::string, std::int64_t>>& backups,
                   const PassesEnd& undone) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    Ending end = undone.end;
    for (const auto& [backup, runs] : backups) {
        if (!undone.executedWhole) break;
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
    StartTime start = readStartTime(run.platform);
    if (std::optional<Ending> end = enterTargetDirectory(run)) return *end;
    Made<RenamesBack> renames = readHistoryStage(run);
    if (renames.end) return *renames.end;
    std::vector<std::pair<std::string, std::int64_t>> backups = takeBackups(renames.value);
    std::vector<std::string> there = backupsThere(run.platform, backups);
    Made<Roots> roots = undoRoots(run, renames.value);
    if (roots.end) return *roots.end;
    PassSetup setup{start, roots.value, nullptr, nullptr, std::move(there)};
    if (std::optional<Ending> end = openFirstPassFile(run, setup)) return *end;
    UndoPlanner planner(run.platform, *run.trace, renames.value);
    return undoBackups(run, backups, planAndExecute(run, setup, planner));
}

// The order of names, traced.
CollationTable collationStage(const Trace& trace) {
    CollationTable table = buildCollationTable();
    trace.collation(table);
    return table;
}

// The target directory listed and sorted, and entered.
Made<Contents> listStage(Run& run, const CollationTable& table) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    Made<Contents> made;
    Listing& listing = made.value.listing;
    // A run that asks first is told whether anything changed at the question.
    listing = listDirectory(p, *run.trace, options.dirpath, options.groups, options.reasons, !options.noq);
    switch (listing.result) {
        case Listed::Ok: break;
        case Listed::Unopened: return {usageExit(p, run.programName)};
        case Listed::OutOfMemory: return {Ending{1, kNormalPause}};
    }
    sortNames(listing.names, table, *run.trace);
    made.end = enterTargetDirectory(run, listing.handle);
    return made;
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
std::optional<Ending> destinationStage(Run& run, Roots& roots) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    const std::string& dest = options.destination;
    if (Error e = p.openRoot(dest, roots.destination.handle)) return cannotGoInto(run, p.errorText(e));
    // DIRPATH that cannot be opened is said as when it cannot be listed.
    if (roots.target.handle < 0) return std::nullopt;
    bool same = true;
    Error e = p.sameFileSystem(roots.target.handle, roots.destination.handle, same);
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
    if (!e) run.locks.hold(lock);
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
std::optional<Ending> backupStage(Run& run, Roots& roots) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    const std::string& backup = options.backup;
    if (Error e = p.openRoot(backup, roots.backup.handle)) {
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
bool destinationWalked(Run& run, const CardWalk& walk, const std::string& dest, const std::string& target) {
    Platform& p = run.platform;
    FileStatus there;
    bool identified = !p.queryStatus(dest, there) && there.identified;
    std::string plainDest = plainPath(dest), plainTarget = plainPath(target);
    for (const CardFolder& folder : walk.folders) {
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

// The folders of DIRPATH walked below its root, and DIRPATH entered.
Made<Contents> walkStage(Run& run, const Roots& roots, const CollationTable& table) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    int root = roots.target.handle;
    Made<Contents> made;
    CardWalk& walk = made.value.walk;
    walk = walkCard(p, *run.trace, table, options.dirpath, [&p, root](const std::string& below) {
        FileStatus status;
        if (root < 0 || p.statusBelow(root, below, status)) return EntryType::Other;
        return status.isLink ? EntryType::Link : status.isDirectory ? EntryType::Directory : EntryType::File;
    });
    switch (walk.result) {
        case Listed::Ok: break;
        case Listed::Unopened:
            if (walk.folders.empty()) return {usageExit(p, run.programName)};
            return {Ending{1, kNormalPause}};
        case Listed::OutOfMemory: return {Ending{1, kNormalPause}};
    }
    made.end = enterTargetDirectory(run);
    return made;
}

// BACKUPDIR in full, once DIRPATH is the working directory; under -tree no
// folder of DIRPATH.
std::optional<Ending> backupPlace(Run& run, const CardWalk& walk, Roots& roots, const std::string& orgdir) {
    const Options& options = run.command.options;
    if (options.backup.empty()) return std::nullopt;
    std::string backup = wholePath(options.backup) ? options.backup : pathBelow(orgdir, options.backup);
    if (options.tree && destinationWalked(run, walk, backup, roots.target.whole)) {
        say(run.platform, Stream::Err, "Cannot copy into %s: it is a folder of %s\n", options.backup.c_str(),
            options.dirpath.c_str());
        return Ending{1, kNormalPause};
    }
    roots.backup.path = roots.backup.whole = backup;
    run.backupFile.useFolders(backup);
    return std::nullopt;
}

// Where the opened roots are, once DIRPATH is the working directory:
// DESTDIR and BACKUPDIR as reached from here, and DIRPATH in full for the
// records.
Made<Roots> placesStage(Run& run, Roots roots, const CardWalk& walk) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    if (options.destination.empty()) {
        // Moves in place go by their paths from here; the walk's root stays,
        // so that the records sync the folders below it.
        run.passFile.useFolders("");
        return {std::nullopt, std::move(roots)};
    }
    const std::string& orgdir = run.orgdir.saved().path;
    std::string dest = options.destination;
    WorkDir here;
    p.saveWorkingDirectory(here);
    p.releaseWorkingDirectory(here);
    if (here.path.empty() || (!wholePath(dest) && orgdir.empty())) {
        say(p, Stream::Err, "Cannot %s into %s: the path of the working directory is too long\n",
            options.copy ? "copy" : "move", dest.c_str());
        return {Ending{1, kNormalPause}};
    }
    if (!wholePath(dest)) dest = pathBelow(orgdir, dest);
    // Under -tree the pictures moved into DESTDIR would be among those listed.
    if (options.tree && destinationWalked(run, walk, dest, here.path))
        return {cannotGoInto(run, "it is a folder of " + run.whole(options.dirpath))};
    roots.target.whole = here.path;
    roots.destination.path = roots.destination.whole = dest;
    run.passFile.useFolders(dest);
    std::optional<Ending> end = backupPlace(run, walk, roots, orgdir);
    return {end, std::move(roots)};
}

// The closing words of a run of copies; when it went to its end and every
// picture it takes from the card is in the library, it says so.
// `taken`: the files the run takes from the card, counted before it.
void saySummary(Run& run, const CopySummary& summary, const Ending& end, std::uint64_t taken) {
    Platform& p = run.platform;
    say(p, Stream::Out, "%s\n", summaryText(summary).c_str());
    if (end.status != 0) return;
    if (summary.copied.pictures + summary.alreadyThere != taken) return;
    say(p, Stream::Out, "Every picture on the card is in the library.\n");
}

// What the library holds by its history, read before anything is written
// into it: a history that cannot be read ends the run.
Made<LibraryRecord> recordStage(Run& run, const Roots& roots) {
    Platform& p = run.platform;
    Made<LibraryRecord> made;
    Error e = readLibraryRecord(p, roots.destination.handle, made.value);
    if (!e) return made;
    say(p, Stream::Err, "Cannot copy into %s: %s cannot be read: %s\n",
        run.whole(run.command.options.destination).c_str(), kHistoryFile, p.errorText(e).c_str());
    return {Ending{1, kNormalPause}};
}

// Under -backup, what the backup holds: it stands alone, what it holds comes
// from its own history.  Each drive's pictures the other lacks are said.
Made<LibraryRecord> backupRecordStage(Run& run, const Roots& roots, const LibraryRecord& record) {
    Platform& p = run.platform;
    Made<LibraryRecord> made;
    if (roots.backup.whole.empty()) return made;
    if (Error e = readLibraryRecord(p, roots.backup.handle, made.value)) {
        say(p, Stream::Err, "Cannot copy into %s: %s cannot be read: %s\n", run.command.options.backup.c_str(),
            kHistoryFile, p.errorText(e).c_str());
        return {Ending{1, kNormalPause}};
    }
    Drive library{record, roots.destination.handle, "library"}, backup{made.value, roots.backup.handle, "backup"};
    sayMissingFromTheOther(p, library, backup, roots.target.whole);
    sayMissingFromTheOther(p, backup, library, roots.target.whole);
    return made;
}

// DIRPATH, DESTDIR and BACKUPDIR opened as the roots of a run over folders,
// and locked, before anything is listed.  Moves between folders go between
// roots; DIRPATH that cannot be opened here is said by the listing.
Made<Roots> rootsStage(Run& run) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    Made<Roots> made{std::nullopt, Roots(p)};
    Roots& roots = made.value;
    if (run.overFolders() && p.openRoot(options.dirpath, roots.target.handle)) roots.target.handle = -1;
    if (!options.destination.empty()) made.end = destinationStage(run, roots);
    if (!made.end && roots.target.handle >= 0 && !options.destination.empty()) made.end = lockDestination(run);
    if (!made.end && !options.backup.empty()) made.end = backupStage(run, roots);
    return made;
}

// The passes of a run that builds names, on `drives` drives, and the
// summary of its copies.  The files a run of copies takes: without a plan
// what the copies may come to, those already there counting as done when
// they are passed over; and what the summary finds in the library at the end.
Ending passesOfNames(Run& run, PassSetup& passes, NamePlanner& planner, std::uint64_t drives) {
    const Options& options = run.command.options;
    auto [taken, bytes] = options.copy ? planner.prefixedFiles() : std::pair<std::uint64_t, std::uint64_t>{};
    if (run.showsProgress() && options.noq) run.progress.start({taken, drives * bytes});
    PassesEnd ended = planAndExecute(run, passes, planner);
    const CopySummary& summary = passes.copies.summary;
    if (passes.copies.ran) saySummary(run, summary, ended.end, taken);
    if (ended.held) sayWhatEachDriveHolds(run, summary, *ended.held);
    return ended.end;
}

// The names planned and carried out, with what the library (and the backup)
// hold of the pictures under -copy.
Ending namePasses(Run& run, PassSetup& passes, Contents& contents, const CollationTable& table, Counter& counter) {
    Platform& p = run.platform;
    const CommandLine& c = run.command;
    const Roots& at = passes.roots;
    Made<LibraryRecord> record = c.options.copy ? recordStage(run, at) : Made<LibraryRecord>{};
    if (record.end) return *record.end;
    if (std::optional<Ending> end = openFirstPassFile(run, passes)) return *end;
    NameSetup setup{p,
                    *run.trace,
                    c.options,
                    c.components,
                    c.counter,
                    run.counting(),
                    passes.start,
                    contents.listing.names,
                    table,
                    c.options.tree ? &contents.walk : nullptr,
                    c.shifts,
                    c.zone};
    AlreadyThere there(p, at.target.handle, at.destination.handle, at.destination.path, &record.value);
    if (c.options.copy) setup.alreadyThere = &there;
    Made<LibraryRecord> backupRecord = backupRecordStage(run, at, record.value);
    if (backupRecord.end) return *backupRecord.end;
    AlreadyThere backupThere(p, at.target.handle, at.backup.handle, at.backup.path, &backupRecord.value);
    if (!at.backup.whole.empty()) setup.backupThere = &backupThere;
    setup.destinationPath = at.destination.path;
    setup.listingWatch = contents.listing.watch;
    // A picture in the library already counts for the summary, and as done
    // for the progress (on both drives under -backup).
    std::uint64_t drives = c.options.backup.empty() ? 1 : 2;
    CopySummary& summary = passes.copies.summary;
    if (c.options.copy)
        setup.passedOver = [&run, &summary, drives](std::uint64_t bytes) {
            ++summary.alreadyThere;
            run.progress.advance(drives * bytes);
        };
    NamePlanner planner(setup, counter);
    return passesOfNames(run, passes, planner, drives);
}

// A run that builds names: the counter started, the roots opened, the
// directory listed and entered, the roots placed, then the passes.
Ending nameStages(Run& run, std::int64_t counted) {
    Platform& p = run.platform;
    const CommandLine& c = run.command;
    Counter counter = startCounter(counted, c.counter, c.options.r1, *run.trace);
    StartTime start = readStartTime(p);
    Made<Roots> opened = rootsStage(run);
    if (opened.end) return *opened.end;
    CollationTable table = collationStage(*run.trace);
    Made<Contents> contents = c.options.tree ? walkStage(run, opened.value, table) : listStage(run, table);
    if (contents.end) return *contents.end;
    Made<Roots> roots =
        run.overFolders() ? placesStage(run, std::move(opened.value), contents.value.walk) : std::move(opened);
    if (roots.end) return *roots.end;
    // number.nxt is written back through the way back to where it is.
    run.counterLock.held.folder = run.orgdir.wayBack();
    // A counter file that could not be written back would hand the numbers
    // of this run to the next one.
    if (run.counting() && !counterWritable(p, run.counterLock.held)) return Ending{1, kNormalPause};
    PassSetup passes{start, roots.value, &contents.value.listing, &counter};
    return namePasses(run, passes, contents.value, table, counter);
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

// -import: the card there, and the library found (the run's DESTDIR); the
// plan's first line says where the pictures go and why there.
Made<std::string> importStage(Run& run) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    if (options.dirpath.empty()) {
        say(p, Stream::Err, "No card given: %s -import CARD\n", run.programName.c_str());
        return {Ending{1, 0}};
    }
    FileStatus card;
    Error problem = p.queryStatus(options.dirpath, card);
    if (problem || !card.isDirectory) {
        std::string why = problem ? p.errorText(problem) : "it is not a folder";
        say(p, Stream::Err, "No card at %s: %s\n", run.whole(options.dirpath).c_str(), why.c_str());
        return {Ending{1, 0}};
    }
    Library library = findLibrary(p, options.destination, run.whole(""));
    if (library.path.empty()) {
        say(p, Stream::Err, "No library: give -to LIBRARY, or set TOLVANE_LIBRARY or HOME\n");
        return {Ending{1, 0}};
    }
    if (library.home) makeHomeLibrary(p, library.path);
    say(p, Stream::Out, "Importing %s into %s (%s)\n", run.whole(options.dirpath).c_str(), library.path.c_str(),
        library.why.c_str());
    return {std::nullopt, library.path};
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
    std::int64_t counted = 0;  // its value, as the counter counts
    if (run.counting())
        if (std::optional<Ending> end = lockCounter(p, run.programName, run.command, run.counterLock.held, counted))
            return *end;
    if (run.command.refusal) return sayRefusal(p, run.programName, *run.command.refusal);
    run.trace.emplace(p, run.command.options.trace);
    if (!run.command.options.verify.empty()) return verifyLibrary(p, run.command.options.verify);
    if (run.command.options.import) {
        Made<std::string> library = importStage(run);
        if (library.end) return *library.end;
        run.command.options.destination = library.value;
    }
    const std::string& dir = run.command.options.dirpath;
    if (!dir.empty())
        if (std::optional<Ending> end = lockFolder(run, dir)) return *end;
    return run.command.options.undo > 0 ? undoStages(run) : nameStages(run, counted);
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
