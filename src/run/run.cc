#include "run/run.h"

#include <new>

#include "base/console.h"
#include "directory/listing.h"
#include "directory/passes.h"
#include "directory/passfiles.h"
#include "directory/undo.h"
#include "naming/counter.h"
#include "naming/restart.h"
#include "run/options.h"
#include "trace/trace.h"

namespace tolvane {

namespace {

// What lives for the whole run, in the order the stages make it: each stage
// takes what it needs from here and hands back what it makes.
struct Run {
    explicit Run(Platform& p) : platform(p), passFile(p) {}

    Platform& platform;
    std::string programName;
    CommandLine command;         // the options, the components and the counter file's value
    std::optional<Trace> trace;  // once the options say which switches are on
    Counter counter;
    StartTime start;
    CollationTable collation;
    Listing listing;    // the sorted names, and the enumeration kept open
    WorkDir orgdir;     // the working directory to go back to
    PassFile passFile;  // the batch or history file of the pass in progress
    int unattendedPause = kUnattendedPause;
};

bool isDriveRoot(const std::string& path) { return path.size() == 3 && path[1] == ':' && path[2] == '/'; }
bool isBareDrive(const std::string& path) { return path.size() == 2 && path[1] == ':'; }

// Saves the working directory and changes into DIRPATH.
std::optional<Ending> enterTargetDirectory(Run& run) {
    Platform& p = run.platform;
    run.orgdir = p.saveWorkingDirectory();
    run.command.counterFile.folder = run.orgdir.handle >= 0 ? &run.orgdir : nullptr;
    // Without a way back the counter would be written into DIRPATH and the
    // next run would count from the old value again.
    if (run.command.counter != CounterKind::None && run.orgdir.path.empty() && run.orgdir.handle < 0) {
        say(p, Stream::Err, "Cannot save the working directory to write %s back\n", kCounterFile);
        return Ending{1, kNormalPause};
    }
    const std::string& dir = run.command.options.dirpath;
    // Into the directory listed, through its listing (an undo lists none and
    // goes by the path); an empty DIRPATH names no directory to change into.
    int problem = dir.empty()                ? -1
                  : run.listing.handle >= 0 ? p.enterDirectory(run.listing.handle)
                                            : p.changeDirectory(dir);
    run.trace->changeDirectory(run.orgdir.path, dir, problem);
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

void leaveTargetDirectory(Run& run) {
    if (isBareDrive(run.orgdir.path))
        run.platform.changeDirectory("\\");
    else
        run.platform.restoreWorkingDirectory(run.orgdir);
}

// The common ending of a run that reached the passes.
Ending finish(Run& run, int status) {
    Platform& p = run.platform;
    if (status == 0 && run.listing.handle >= 0) p.closeDirectory(run.listing.handle);
    // After a STOP the pass file stays open, but all it holds is on disk.
    run.passFile.flush();
    leaveTargetDirectory(run);
    CounterKind kind = run.command.counter;
    if (kind != CounterKind::None)
        writeCounterFile(p, *run.trace, run.command.counterFile, fileValueOf(run.counter.next, kind));
    return Ending{status, run.command.options.noq ? run.unattendedPause : kNormalPause};
}

Ending afterPasses(Run& run, PassesEnd end) {
    switch (end) {
        case PassesEnd::Finished: return finish(run, 0);
        case PassesEnd::Stopped:
            if (run.command.options.noq) run.unattendedPause = kStopUnattendedPause;
            return finish(run, 1);
        case PassesEnd::Declined: return Ending{0, kNormalPause};
        case PassesEnd::HistoryUnopened: return Ending{1, kNormalPause};
    }
    return Ending{1, kNormalPause};
}

Ending runPassesAndFinish(Run& run) {
    const CommandLine& c = run.command;
    HeldCounter* held = c.counter != CounterKind::None ? &run.command.counterFile : nullptr;
    PassSetup setup{run.platform, *run.trace, c.options,         c.components, c.counter,
                    held,         run.start,  run.listing.names, run.collation};
    return afterPasses(run, runPasses(setup, run.counter, run.passFile));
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

// An undo: the renames back from the history of DIRPATH, through the passes.
// A history that cannot be undone ends the run before anything is written;
// the counter file is neither read nor written.
Ending undoStages(Run& run) {
    Platform& p = run.platform;
    const Options& options = run.command.options;
    run.start = readStartTime(p);
    if (std::optional<Ending> end = enterTargetDirectory(run)) return *end;
    std::vector<RenameBack> renames;
    bool unreadable = false;
    HistoryProblem problem = readUndoHistory(p, options.undo, renames, unreadable);
    if (unreadable && !p.exists(kHistoryFile)) {
        say(p, Stream::Err, "Cannot undo: there is no %s in %s\n", kHistoryFile, options.dirpath.c_str());
        leaveTargetDirectory(run);
        return Ending{1, kNormalPause};
    }
    if (unreadable || problem.fault != HistoryFault::None) {
        sayHistoryProblem(p, problem, options.undo);
        leaveTargetDirectory(run);
        return Ending{1, kNormalPause};
    }
    if (std::optional<Ending> end = openFirstPassFile(run)) return *end;
    UndoSetup setup{p, *run.trace, options, run.start};
    return afterPasses(run, runUndoPasses(setup, renames, run.passFile));
}

// Runs the stages in order and returns how the run ends; prints, but does not pause.
Ending runStages(Run& run, const std::vector<std::string>& args) {
    Platform& p = run.platform;
    run.programName = programNameOf(args.empty() ? std::string() : args[0]);
    if (args.size() < 2) return usageExit(p, run.programName);
    run.command = readCommandLine(args, p, run.programName);
    if (run.command.end) return *run.command.end;
    const Options& options = run.command.options;
    const Trace& trace = run.trace.emplace(p, options.trace);
    if (options.undo > 0) return undoStages(run);
    run.counter = startCounter(run.command.counterValue, run.command.counter, options.r1, trace);
    run.start = readStartTime(p);
    const CollationTable& table = run.collation = buildCollationTable();
    trace.collation(table);
    run.listing = listDirectory(p, trace, options.dirpath, options.groups);
    switch (run.listing.result) {
        case Listed::Ok: break;
        case Listed::Unopened: return usageExit(p, run.programName);
        case Listed::OutOfMemory: return Ending{1, kNormalPause};
    }
    sortNames(run.listing.names, table, trace);
    if (std::optional<Ending> end = enterTargetDirectory(run)) return *end;
    // A counter file that could not be written back would hand the numbers
    // of this run to the next one.
    if (run.command.counter != CounterKind::None && !counterWritable(p, run.command.counterFile))
        return Ending{1, kNormalPause};
    if (std::optional<Ending> end = openFirstPassFile(run)) return *end;
    return runPassesAndFinish(run);
}

}  // namespace

int runCommand(const std::vector<std::string>& args, Platform& platform) {
    Run run(platform);
    Ending end;
    try {
        end = runStages(run, args);
    } catch (const std::bad_alloc&) {
        // Every rename done is in the history and the counter file is past
        // every number used: the run can end here.
        say(platform, Stream::Err, "%s", kNoMemoryText);
        end = Ending{1, kNormalPause};
    }
    // However the run ended, another run may have the counter file now.
    releaseCounterFile(platform, run.command.counterFile);
    platform.flushConsole();
    if (end.pause > 0) platform.sleepSeconds(end.pause);
    return end.status;
}

}  // namespace tolvane
