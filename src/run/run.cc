#include "run/run.h"

#include "base/bytes.h"
#include "base/console.h"
#include "directory/listing.h"
#include "directory/passes.h"
#include "directory/passfiles.h"
#include "naming/counter.h"
#include "naming/restart.h"
#include "run/options.h"
#include "trace/trace.h"

namespace tolvane {

namespace {

bool isDriveRoot(const std::string& path) { return path.size() == 3 && path[1] == ':' && path[2] == '/'; }
bool isBareDrive(const std::string& path) { return path.size() == 2 && path[1] == ':'; }

// Saves the working directory and changes into DIRPATH.
std::optional<Ending> enterTargetDirectory(RunState& run) {
    Platform& p = run.platform;
    run.ORGDIR = p.saveWorkingDirectory();
    // Without a way back the counter would be written into DIRPATH and the
    // next run would count from the old value again.
    if (run.counter.given && run.ORGDIR.path.empty() && run.ORGDIR.handle < 0) {
        say(p, Stream::Err, "Cannot save the working directory to write %s back\n", kCounterFile);
        return Ending{1, kNormalPause};
    }
    const std::string& dir = run.options.DIRPATH;
    int problem = p.changeDirectory(dir);
    traceChangeDirectory(run, problem);
    if (problem == 0) return std::nullopt;
    std::string shown = isDriveRoot(dir) ? dir.substr(0, 2) : dir;
    say(p, Stream::Out, "Directory does NOT exist:  %s\n", shown.c_str());
    return usageExit(run);
}

std::optional<Ending> openFirstPassFile(RunState& run) {
    bool noq = run.options.noq;
    if (noq ? openHistoryFile(run) : openBatchFile(run)) return std::nullopt;
    say(run.platform, Stream::Err, "Cannot open %s\n", noq ? kHistoryFile : kBatchFile);
    return Ending{1, kNormalPause};
}

// The common ending of a run that reached the passes.
Ending finish(RunState& run, int status) {
    Platform& p = run.platform;
    if (status == 0) p.closeDirectory(run.listing);
    // After a STOP the pass file stays open, but all it holds is on disk.
    if (run.passFile >= 0) p.flushFile(run.passFile);
    if (isBareDrive(run.ORGDIR.path))
        p.changeDirectory("\\");
    else
        p.restoreWorkingDirectory(run.ORGDIR);
    saveCounter(run);
    return Ending{status, run.options.noq ? run.unattendedPause : kNormalPause};
}

}  // namespace

Ending runStages(RunState& run, const std::vector<std::string>& args) {
    run.programName = programNameOf(args.empty() ? std::string() : args[0]);
    if (args.size() < 2) return usageExit(run);
    run.components = defaultComponents();
    if (std::optional<Ending> end = readCommandLine(args, run)) return *end;
    if (run.options.r1) r1Setup(run);
    readStartTime(run);
    CollationTable table = buildCollationTable();
    traceCollation(run, table);
    run.lowerPrefix = lowered(run.options.prefix);
    switch (listDirectory(run)) {
        case Listed::Ok: break;
        case Listed::Unopened: return usageExit(run);
        case Listed::OutOfMemory: return Ending{1, kNormalPause};
    }
    sortNames(run, table);
    if (std::optional<Ending> end = enterTargetDirectory(run)) return *end;
    if (std::optional<Ending> end = openFirstPassFile(run)) return *end;
    switch (runPasses(run)) {
        case PassesEnd::Finished: return finish(run, 0);
        case PassesEnd::Stopped:
            if (run.options.noq) run.unattendedPause = kStopUnattendedPause;
            return finish(run, 1);
        case PassesEnd::Declined: return Ending{0, kNormalPause};
        case PassesEnd::HistoryUnopened: return Ending{1, kNormalPause};
    }
    return Ending{1, kNormalPause};
}

int runCommand(const std::vector<std::string>& args, Platform& platform) {
    RunState run(platform);
    Ending end = runStages(run, args);
    platform.flushConsole();
    if (end.pause > 0) platform.sleepSeconds(end.pause);
    return end.status;
}

}  // namespace tolvane
