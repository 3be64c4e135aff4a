#include "directory/passes.h"

#include <optional>

#include "base/bytes.h"
#include "base/console.h"
#include "directory/plan.h"
#include "naming/compose.h"
#include "naming/counter.h"

namespace tolvane {

namespace {

// One pass over the entries: what it reads, the counter it moves, the file it
// writes and the plan it makes (planning) or follows (executing).
struct Pass {
    const PassSetup& setup;
    Counter& counter;
    PassFile& file;
    Plan& plan;
    bool executing;
    bool fileDates;           // a component takes part of the file's date
    std::string lowerPrefix;  // the prefix, A to Z lowered
};

// What a step leaves to the next: go on, build the entry again from the
// start, pass to the next entry, or stop the run.
enum class Step { Go, Again, Next, Stop };

// The stops for a name that cannot be used; each names the entry.
Step refuse(const Pass& pass, const NewName& built, const std::string& name) {
    Platform& p = pass.setup.platform;
    switch (built.result) {
        case Composed::LettersExhausted:
            say(p, Stream::Err, "STOP, no running letters left for %s\n", name.c_str());
            break;
        case Composed::NumberTooLarge:
            // Shown as the counter file holds it, letters counting from 1.
            say(p, Stream::Err, "STOP, running number %lld is too large for %s\n",
                static_cast<long long>(fileValueOf(pass.counter.next, pass.setup.counterKind)), name.c_str());
            break;
        case Composed::BadName:
            say(p, Stream::Err, "STOP, cannot rename %s: \"%s\" is not a valid file name\n", name.c_str(),
                built.name.c_str());
            break;
        case Composed::Ok: break;
    }
    return Step::Stop;
}

// "STOP %s already exists", unless the collision fall-back builds the name again.
Step taken(Pass& pass, const std::string& newName) {
    if (collisionFallback(pass.counter, pass.setup.trace)) return Step::Again;
    say(pass.setup.platform, Stream::Out, "STOP %s already exists\n", newName.c_str());
    return Step::Stop;
}

// 1. Status and prefix: the facts of a regular file whose name has the
// prefix; none for an entry the pass leaves alone.
std::optional<EntryFacts> statusAndPrefix(Pass& pass, const std::string& name) {
    Platform& p = pass.setup.platform;
    pass.setup.trace.entryName(name);
    FileStatus status;
    if (p.queryStatus(name, status) != 0) {
        say(p, Stream::Out, "No access to %s\n", name.c_str());
        return std::nullopt;
    }
    if (status.isDirectory) return std::nullopt;
    pass.setup.trace.entryTime(status.mtime, name);
    EntryFacts facts;
    facts.lowerName = lowered(name);
    if (facts.lowerName.compare(0, pass.lowerPrefix.size(), pass.lowerPrefix) != 0) {
        endOfEntry(pass.counter);
        return std::nullopt;
    }
    // Broken down only when a component shows it.
    if (pass.fileDates && !p.localTime(status.mtime, facts.modified)) facts.modified = LocalTime{};
    return facts;
}

// 2. Build with its retry: a date key that changed restarts the counter and
// builds the entry again from step 1.
Step build(Pass& pass, const std::string& name, const EntryFacts& facts, NewName& built) {
    Counter& c = pass.counter;
    built = buildName(pass.setup.components, facts, pass.setup.start.local, c);
    if (c.first == FirstEntry::FallbackOpen) pass.setup.trace.firstFileBuild(built.dateKey, c.lastDate, built.name);
    if (dateChangeRestart(c, built.dateKey, pass.setup.trace)) return Step::Again;
    if (built.result != Composed::Ok) return refuse(pass, built, name);
    return Step::Go;
}

// 3a. Plan: the new name must be free and fit in the batch file; a taken one
// goes to the collision fall-back.
Step plan(Pass& pass, std::size_t index, const std::string& name, const std::string& newName) {
    Platform& p = pass.setup.platform;
    if (!(batchSafe(name) && batchSafe(newName))) {
        say(p, Stream::Err, "STOP, rename %s %s cannot be written safely into %s\n", name.c_str(), newName.c_str(),
            kBatchFile);
        return Step::Stop;
    }
    pass.setup.trace.existence(newName);
    if (p.exists(newName)) return taken(pass, newName);
    if (pass.setup.options.showlist) say(p, Stream::Err, "About to rename %s %s\n", name.c_str(), newName.c_str());
    pass.plan.set(index, newName);
    return Step::Go;
}

// 3b. Rename, after a question only as planned; a taken name goes to the
// collision fall-back.
Step rename(Pass& pass, std::size_t index, const std::string& name, const std::string& newName) {
    Platform& p = pass.setup.platform;
    pass.setup.trace.existence(newName);
    if (!pass.setup.options.noq && !pass.plan.planned(index, newName)) {
        // The planned name may differ because this one was taken then and the
        // collision fall-back built it again; any other difference (an entry
        // gone or back since the plan, a fact of it changed) stops the run.
        if (p.exists(newName)) return taken(pass, newName);
        say(p, Stream::Err, "STOP, rename %s %s differs from the confirmed plan\n", name.c_str(), newName.c_str());
        return Step::Stop;
    }
    // The rename itself is the existence test: it never replaces, so nothing
    // can slip in between a test and the rename.
    switch (p.renameNoReplace(name, newName)) {
        case RenameResult::Renamed: break;
        case RenameResult::Exists: return taken(pass, newName);
        case RenameResult::Failed:
            say(p, Stream::Err, "STOP, rename %s %s FAILED\n", name.c_str(), newName.c_str());
            return Step::Stop;
    }
    if (pass.setup.options.showlist) say(p, Stream::Out, "Renamed %s %s\n", name.c_str(), newName.c_str());
    return Step::Go;
}

// 4. Record: a rename done must be in the history, and a plan confirmed must
// be the plan in the batch file: go no further than they account for.
Step record(Pass& pass, const std::string& name, const std::string& newName) {
    if (!pass.file.writeRename(name, newName)) {
        Platform& p = pass.setup.platform;
        if (pass.executing)
            say(p, Stream::Err, "STOP, rename %s %s was done but could not be recorded in %s\n", name.c_str(),
                newName.c_str(), kHistoryFile);
        else
            say(p, Stream::Err, "STOP, rename %s %s could not be written into %s\n", name.c_str(), newName.c_str(),
                kBatchFile);
        return Step::Stop;
    }
    endOfEntry(pass.counter);
    return Step::Next;
}

// The steps of one entry in the order the rules apply; Again goes back to step 1.
Step visitEntry(Pass& pass, std::size_t index) {
    const std::string name = pass.setup.entries[index];
    for (;;) {
        std::optional<EntryFacts> facts = statusAndPrefix(pass, name);
        if (!facts) return Step::Next;
        NewName built;
        Step step = build(pass, name, *facts, built);
        if (step == Step::Go)
            step = pass.executing ? rename(pass, index, name, built.name) : plan(pass, index, name, built.name);
        if (step == Step::Go) step = record(pass, name, built.name);
        if (step != Step::Again) return step;
    }
}

bool runPass(Pass& pass, int number) {
    if (!pass.executing) pass.plan.reset(pass.setup.entries.size());
    startPass(pass.counter, number, pass.setup.options.r1, pass.setup.trace);
    for (std::size_t i = 0; i < pass.setup.entries.size(); ++i)
        if (visitEntry(pass, i) == Step::Stop) return false;
    // Every history line is on disk already; the batch file's are only now.
    if (!pass.file.close() && !pass.executing) {
        say(pass.setup.platform, Stream::Err, "STOP, %s could not be written\n", kBatchFile);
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
bool confirmed(Platform& p, const Trace& trace) {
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
        trace.answer(lgh, ans);
        switch (judge(ans, lgh)) {
            case Answer::Yes: return true;
            case Answer::No: return false;
            case Answer::Unrecognised: say(p, Stream::Err, "Please answer Yes (y) or No (n):  "); break;
            case Answer::Again: break;
        }
    }
}

}  // namespace

PassesEnd runPasses(const PassSetup& setup, Counter& counter, PassFile& file) {
    Plan plan;
    Pass pass{.setup = setup,
              .counter = counter,
              .file = file,
              .plan = plan,
              .executing = setup.options.noq,
              .fileDates = setup.components.has(kFileDate),
              .lowerPrefix = lowered(setup.options.prefix)};
    if (!runPass(pass, 0)) return PassesEnd::Stopped;
    if (setup.options.noq) return PassesEnd::Finished;
    if (!confirmed(setup.platform, setup.trace)) {
        say(setup.platform, Stream::Out, "Nothing Renamed\nRename commands left in rtolvane.bat\n");
        return PassesEnd::Declined;
    }
    if (!file.openHistory(setup.start.historyHeader)) {
        say(setup.platform, Stream::Err, "Cannot open %s\n", kHistoryFile);
        return PassesEnd::HistoryUnopened;
    }
    pass.executing = true;
    return runPass(pass, 1) ? PassesEnd::Finished : PassesEnd::Stopped;
}

}  // namespace tolvane
