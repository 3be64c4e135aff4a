#include "directory/passes.h"

#include <cstring>

#include "base/bytes.h"
#include "base/console.h"
#include "directory/passfiles.h"
#include "naming/compose.h"
#include "naming/restart.h"
#include "trace/trace.h"

namespace tolvane {

namespace {

enum class EntryEnd { Next, Stop };

bool hasPrefix(const RunState& run, const std::string& lower) {
    return lower.compare(0, run.lowerPrefix.size(), run.lowerPrefix) == 0;
}

// The stops for a name that cannot be used; each names the entry.
EntryEnd refuse(RunState& run, Composed why, const std::string& name) {
    Platform& p = run.platform;
    const CounterState& c = run.counter;
    switch (why) {
        case Composed::LettersExhausted:
            say(p, Stream::Err, "STOP, no running letters left for %s\n", name.c_str());
            break;
        case Composed::NumberTooLarge:
            // Shown as the counter file holds it, letters counting from 1.
            say(p, Stream::Err, "STOP, running number %lld is too large for %s\n",
                static_cast<long long>(c.letters ? c.nn + 1 : c.nn), name.c_str());
            break;
        case Composed::BadName:
            say(p, Stream::Err, "STOP, cannot rename %s: \"%s\" is not a valid file name\n", name.c_str(),
                c.newname.c_str());
            break;
        case Composed::Ok: break;
    }
    return EntryEnd::Stop;
}

// The plan's key of a new name: FNV-1a, never 0, which stands for "nothing planned".
std::uint32_t planKey(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (char ch : name) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
    return h != 0 ? h : 1;
}

// "STOP %s already exists", unless the collision fall-back builds the name again.
bool taken(RunState& run) {
    if (collisionFallback(run)) return false;
    say(run.platform, Stream::Out, "STOP %s already exists\n", run.counter.newname.c_str());
    return true;
}

// The per-entry steps; each time round the loop is the retry point.
EntryEnd visitEntry(RunState& run, std::size_t index, bool executing) {
    const char* slot = run.names.sorted[index];
    Platform& p = run.platform;
    CounterState& c = run.counter;
    for (;;) {
        std::string name = slot;
        traceEntryName(run, name);
        FileStatus status;
        if (p.queryStatus(name, status) != 0) {
            say(p, Stream::Out, "No access to %s\n", name.c_str());
            return EntryEnd::Next;
        }
        if (status.isDirectory) return EntryEnd::Next;
        traceEntryTime(run, status.mtime, name);
        std::string lower = lowered(name);
        if (!hasPrefix(run, lower)) {
            endOfEntry(run);
            return EntryEnd::Next;
        }
        Composed built = composeName(run, lower, status.mtime);
        traceFirstFileBuild(run);
        if (dateChangeRestart(run)) continue;
        if (built != Composed::Ok) return refuse(run, built, name);
        if (!executing && !(batchSafe(name) && batchSafe(c.newname))) {
            say(p, Stream::Err, "STOP, rename %s %s cannot be written safely into %s\n", name.c_str(),
                c.newname.c_str(), kBatchFile);
            return EntryEnd::Stop;
        }
        traceExistence(run);
        if (executing && !run.options.noq && run.plan[index] != planKey(c.newname)) {
            // A confirmed run renames only as planned.  The planned name may
            // differ because this one was taken then and the collision
            // fall-back built it again; any other difference (an entry gone or
            // back since the plan) stops the run.
            if (p.exists(c.newname)) {
                if (taken(run)) return EntryEnd::Stop;
                continue;
            }
            say(p, Stream::Err, "STOP, rename %s %s differs from the confirmed plan\n", name.c_str(),
                c.newname.c_str());
            return EntryEnd::Stop;
        }
        if (executing) {
            // The rename itself is the existence test: it never replaces, so
            // nothing can slip in between a test and the rename.
            RenameResult renamed = p.renameNoReplace(name, c.newname);
            if (renamed == RenameResult::Exists) {
                if (taken(run)) return EntryEnd::Stop;
                continue;
            }
            if (renamed == RenameResult::Failed) {
                say(p, Stream::Err, "STOP, rename %s %s FAILED\n", name.c_str(), c.newname.c_str());
                return EntryEnd::Stop;
            }
            if (run.options.showlist) say(p, Stream::Out, "Renamed %s %s\n", name.c_str(), c.newname.c_str());
        } else {
            if (p.exists(c.newname)) {
                if (taken(run)) return EntryEnd::Stop;
                continue;
            }
            if (run.options.showlist)
                say(p, Stream::Err, "About to rename %s %s\n", name.c_str(), c.newname.c_str());
            run.plan[index] = planKey(c.newname);
        }
        if (!writeRenameLine(run, name, c.newname)) {
            // A rename done must be in the history, and a plan confirmed must
            // be the plan in the batch file: go no further than they account for.
            if (executing)
                say(p, Stream::Err, "STOP, rename %s %s was done but could not be recorded in %s\n", name.c_str(),
                    c.newname.c_str(), kHistoryFile);
            else
                say(p, Stream::Err, "STOP, rename %s %s could not be written into %s\n", name.c_str(),
                    c.newname.c_str(), kBatchFile);
            return EntryEnd::Stop;
        }
        endOfEntry(run);
        return EntryEnd::Next;
    }
}

bool runPass(RunState& run, int pass) {
    bool executing = pass > 0 || run.options.noq;
    if (pass > 0) {
        // The executing pass starts where the planning pass started, so that
        // it builds exactly the names the user confirmed.
        CounterState& c = run.counter;
        c.ff = run.options.r1 ? kFallbackOpen : kNoFileYet;
        c.olddate.clear();
        c.newdate.clear();
    }
    if (!executing) run.plan.assign(run.names.sorted.size(), 0);
    passStart(run, pass);
    for (std::size_t i = 0; i < run.names.sorted.size(); ++i)
        if (visitEntry(run, i, executing) == EntryEnd::Stop) return false;
    // Every history line is on disk already; the batch file's are only now.
    if (!closePassFile(run) && !executing) {
        say(run.platform, Stream::Err, "STOP, %s could not be written\n", kBatchFile);
        return false;
    }
    return true;
}

enum class Answer { Yes, No, Unrecognised, Again };

Answer judge(const char* ans, int lgh) {
    if (lgh < 1) return Answer::Again;
    for (int i = 0; i <= lgh; ++i) {
        if (isDelimiter(ans[i])) continue;
        if (ans[i] == 'y' || ans[i] == 'Y') return Answer::Yes;
        if (ans[i] == 'n' || ans[i] == 'N') return Answer::No;
        return Answer::Unrecognised;
    }
    return Answer::Unrecognised;
}

// The answer loop.  End of input, or a read error, is the answer no.
bool confirmed(RunState& run) {
    Platform& p = run.platform;
    say(p, Stream::Err, "%s  ", "OK to continue? ");
    for (;;) {
        char ans[82];
        int n = p.readInputLine(ans, 80);
        if (n <= 0) return false;
        // A last line without a line end is judged like any other line.
        if (n < 79 && ans[n - 1] != '\n') {
            ans[n++] = '\n';
            ans[n] = '\0';
        }
        int lgh = n - 1;
        traceAnswer(run, lgh, ans);
        switch (judge(ans, lgh)) {
            case Answer::Yes: return true;
            case Answer::No: return false;
            case Answer::Unrecognised: say(p, Stream::Err, "Please answer Yes (y) or No (n):  "); break;
            case Answer::Again: break;
        }
    }
}

}  // namespace

PassesEnd runPasses(RunState& run) {
    if (!runPass(run, 0)) return PassesEnd::Stopped;
    if (run.options.noq) return PassesEnd::Finished;
    if (!confirmed(run)) {
        say(run.platform, Stream::Out, "Nothing Renamed\nRename commands left in rtolvane.bat\n");
        return PassesEnd::Declined;
    }
    if (!openHistoryFile(run)) {
        say(run.platform, Stream::Err, "Cannot open %s\n", kHistoryFile);
        return PassesEnd::HistoryUnopened;
    }
    return runPass(run, 1) ? PassesEnd::Finished : PassesEnd::Stopped;
}

}  // namespace tolvane
