#include "run/run.h"

#include <new>

#include "base/console.h"
#include "directory/listing.h"
#include "directory/passfiles.h"
#include "execute/executor.h"
#include "execute/passes.h"
#include "naming/counter.h"
#include "naming/restart.h"
#include "plan/name_planner.h"
#include "plan/undo_planner.h"
#include "run/options.h"
#include "run/question.h"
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
    ~EnteredDirectory() { leave(); }
    EnteredDirectory(const EnteredDirectory&) = delete;
    EnteredDirectory& operator=(const EnteredDirectory&) = delete;

    const WorkDir& saved() const { return orgdir_; }
    void save() {
        orgdir_ = platform_.saveWorkingDirectory();
        saved_ = true;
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

// What lives for the whole run, in the order the stages make it; the
// resources among it let go of themselves when the run ends.
struct Run {
    explicit Run(Platform& p) : platform(p), counterLock(p), orgdir(p), passFile(p) {}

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
    EnteredDirectory orgdir;  // the working directory to go back to
    PassFile passFile;        // the batch or history file of the pass in progress
    int unattendedPause = kUnattendedPause;

    // -r2 counts each day by the names in the folder, not by the counter file.
    bool counting() const { return command.counter != CounterKind::None && !command.options.r2; }
    HeldCounter* heldCounter() { return counting() ? &counterLock.held : nullptr; }
};

// Saves the working directory and changes into DIRPATH.
std::optional<Ending> enterTargetDirectory(Run& run) {
    Platform& p = run.platform;
    run.orgdir.save();
    const WorkDir& saved = run.orgdir.saved();
    run.counterLock.held.folder = saved.handle >= 0 ? &saved : nullptr;
    // Without a way back the counter would be written into DIRPATH and the
    // next run would count from the old value again.
    if (run.counting() && saved.path.empty() && saved.handle < 0) {
        say(p, Stream::Err, "Cannot save the working directory to write %s back\n", kCounterFile);
        return Ending{1, kNormalPause};
    }
    const std::string& dir = run.command.options.dirpath;
    // Into the directory listed, through its listing (an undo lists none and
    // goes by the path); an empty DIRPATH names no directory to change into.
    int problem = dir.empty()                ? -1
                  : run.listing.handle >= 0 ? p.enterDirectory(run.listing.handle)
                                            : p.changeDirectory(dir);
    run.trace->changeDirectory(saved.path, dir, problem);
    if (problem == 0) return std::nullopt;
    std::string shown = isDriveRoot(dir) ? dir.substr(0, 2) : dir;
    say(p, Stream::Out, "Directory does NOT exist:  %s\n", shown.c_str());
    return usageExit(p, run.programName);
}

std::optional<Ending> openFirstPassFile(Run& run) {
    bool noq = run.command.options.noq;
    if (noq ? run.passFile.openHistory(run.start.historyHeader) : run.passFile.openBatch()) return std::nullopt;
    say(run.platform, Stream::Err, "Cannot open %s\n", noq ? kHistoryFile : kBatchFile);
    return Ending{1, kNormalPause};
}

// The common ending of a run that reached the passes: back to the working
// directory, the counter written back.
Ending finish(Run& run, int status) {
    Platform& p = run.platform;
    if (status == 0 && run.listing.handle >= 0) p.closeDirectory(run.listing.handle);
    // After a STOP the pass file stays open, but all it holds is on disk.
    run.passFile.flush();
    run.orgdir.leave();
    if (run.counting())
        writeCounterFile(p, *run.trace, run.counterLock.held, fileValueOf(run.counter.next, run.command.counter));
    return Ending{status, run.command.options.noq ? run.unattendedPause : kNormalPause};
}

Ending stopped(Run& run) {
    if (run.command.options.noq) run.unattendedPause = kStopUnattendedPause;
    return finish(run, 1);
}

// Plan, show and ask, execute: the planning pass (under -noq the only one,
// which renames at once), the question, and the executing pass.
Ending planAndExecute(Run& run, Planner& planner) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    Executor executor(p, *run.trace, run.passFile, options.showlist, run.heldCounter());
    if (!runPass(planner, executor, p, run.passFile, 0, options.noq)) return stopped(run);
    if (options.noq) return finish(run, 0);
    switch (ask(p, *run.trace)) {
        case Answer::Yes: break;
        case Answer::No: return Ending{0, kNormalPause};
        case Answer::Interrupted: return stopped(run);
    }
    if (!run.passFile.openHistory(run.start.historyHeader)) {
        say(p, Stream::Err, "Cannot open %s\n", kHistoryFile);
        return Ending{1, kNormalPause};
    }
    return runPass(planner, executor, p, run.passFile, 1, true) ? finish(run, 0) : stopped(run);
}

void sayHistoryProblem(Platform& p, const HistoryProblem& h, std::int64_t runs) {
    const char* file = kHistoryFile;
    const char* text = h.text.c_str();
    auto line = static_cast<unsigned long long>(h.line);
    switch (h.fault) {
        case HistoryFault::None: say(p, Stream::Err, "Cannot undo: %s cannot be read\n", file); break;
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
std::optional<Ending> readHistoryStage(Run& run, std::vector<RenameBack>& renames) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    bool unreadable = false;
    HistoryProblem problem = readUndoHistory(p, options.undo, renames, unreadable);
    if (!unreadable && problem.fault == HistoryFault::None) return std::nullopt;
    if (unreadable && !p.exists(kHistoryFile))
        say(p, Stream::Err, "Cannot undo: there is no %s in %s\n", kHistoryFile, options.dirpath.c_str());
    else
        sayHistoryProblem(p, problem, options.undo);
    run.orgdir.leave();
    return Ending{1, kNormalPause};
}

// An undo: the renames back from the history of DIRPATH, through the
// passes.  The counter file is neither read nor written.
Ending undoStages(Run& run) {
    run.start = readStartTime(run.platform);
    if (std::optional<Ending> end = enterTargetDirectory(run)) return *end;
    std::vector<RenameBack> renames;
    if (std::optional<Ending> end = readHistoryStage(run, renames)) return *end;
    if (std::optional<Ending> end = openFirstPassFile(run)) return *end;
    UndoPlanner planner(run.platform, *run.trace, renames);
    return planAndExecute(run, planner);
}

// The target directory listed and sorted, and entered.
std::optional<Ending> listStage(Run& run) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    const CollationTable& table = run.collation = buildCollationTable();
    run.trace->collation(table);
    run.listing = listDirectory(p, *run.trace, options.dirpath, options.groups);
    switch (run.listing.result) {
        case Listed::Ok: break;
        case Listed::Unopened: return usageExit(p, run.programName);
        case Listed::OutOfMemory: return Ending{1, kNormalPause};
    }
    sortNames(run.listing.names, table, *run.trace);
    return enterTargetDirectory(run);
}

// A run that builds names: the counter started, the directory listed, the
// names planned and carried out.
Ending nameStages(Run& run) {
    Platform& p = run.platform;
    const CommandLine& c = run.command;
    run.counter = startCounter(run.counted, c.counter, c.options.r1, *run.trace);
    run.start = readStartTime(p);
    if (std::optional<Ending> end = listStage(run)) return *end;
    // A counter file that could not be written back would hand the numbers
    // of this run to the next one.
    if (run.counting() && !counterWritable(p, run.counterLock.held)) return Ending{1, kNormalPause};
    if (std::optional<Ending> end = openFirstPassFile(run)) return *end;
    NameSetup setup{p,         *run.trace,        c.options,     c.components, c.counter, run.counting(),
                    run.start, run.listing.names, run.collation, c.shifts,     c.zone};
    NamePlanner planner(setup, run.counter);
    return planAndExecute(run, planner);
}

// The stages in order: the command line, the counter, then an undo or a
// run that builds names.  @returns how the run ends; prints, but does not pause.
Ending runStages(Run& run, const std::vector<std::string>& args) {
    Platform& p = run.platform;
    run.programName = programNameOf(args.empty() ? std::string() : args[0]);
    if (args.size() < 2) return usageExit(p, run.programName);
    run.command = readCommandLine(args);
    // The counter option came before anything that ends the run: the counter
    // file is read first, as the arguments are read in order.
    if (run.counting())
        if (std::optional<Ending> end = lockCounter(p, run.programName, run.command.counter, run.counterLock.held,
                                                    run.counted))
            return *end;
    if (run.command.refusal) return sayRefusal(p, run.programName, *run.command.refusal);
    run.trace.emplace(p, run.command.options.trace);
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
            end = Ending{1, kNormalPause};
        }
        // However the run ended, another run may have the counter file now.
    }
    platform.flushConsole();
    if (end.pause > 0) platform.sleepSeconds(end.pause);
    return end.status;
}

}  // namespace tolvane
