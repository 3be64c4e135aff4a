#include "directory/passes.h"

#include <memory>

#include "base/bytes.h"
#include "base/console.h"
#include "directory/group_moves.h"
#include "directory/capture_date.h"
#include "directory/plan.h"
#include "naming/compose.h"
#include "naming/counter.h"
#include "naming/groups.h"

namespace tolvane {

namespace {

// Under -g: the groups of the sorted entries that have the prefix, and the
// group of each entry.
struct Grouping {
    static constexpr std::uint32_t kNone = 0xffffffff;  // an entry without the prefix
    std::vector<Group> groups;                          // members as positions among the entries
    std::vector<std::uint32_t> groupOf;                 // per entry; empty without -g
};

Grouping groupEntries(const std::vector<const char*>& entries, const std::string& lowerPrefix) {
    std::vector<std::string_view> matching;
    std::vector<std::size_t> position;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (lowered(entries[i]).compare(0, lowerPrefix.size(), lowerPrefix) != 0) continue;
        matching.push_back(entries[i]);
        position.push_back(i);
    }
    Grouping g{formGroups(matching), std::vector<std::uint32_t>(entries.size(), Grouping::kNone)};
    for (std::size_t k = 0; k < g.groups.size(); ++k) {
        for (std::size_t& m : g.groups[k].members) {
            m = position[m];
            g.groupOf[m] = static_cast<std::uint32_t>(k);
        }
    }
    return g;
}

// One pass over the entries: what it reads, the counter it moves, the file it
// writes and the plan it makes (planning) or follows (executing).
struct Pass {
    const PassSetup& setup;
    Counter& counter;
    PassFile& file;
    Plan& plan;
    const Grouping& grouping;
    bool executing;
    bool fileDates;           // a component takes part of the file's date
    bool fileTimes;           // ... or stands in for a capture date, or a trace shows it
    bool extensions;          // a component takes the old name's extension
    CaptureReader* capture;   // when a component takes part of the capture date
    std::string lowerPrefix;  // the prefix, A to Z lowered
    bool listedNamesExact = false;  // planning: the listing answers whether a name is taken
};

// An entry's capture date, read once per visit however often it is built;
// each pass reads it afresh.
struct TakenDate {
    bool read = false;
    bool found = false;
    LocalTime local;
};

// What a step leaves to the next: go on, build the entry again from the
// start, pass to the next entry, pass over an entry gone since the listing as
// if it had never been built, or stop the run.
enum class Step { Go, Again, Next, Gone, Stop };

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

// The capture date of `name` into `facts.taken`, read once per visit; where
// there is none, the modification time `mtime` stands in, which is said once
// a run: in the first pass, the only one under -noq.
void takenFacts(Pass& pass, const std::string& name, std::int64_t mtime, TakenDate& taken, EntryFacts& facts) {
    Platform& p = pass.setup.platform;
    if (!taken.read) {
        taken.read = true;
        taken.found = readCaptureDate(p, *pass.capture, name, taken.local);
        if (!taken.found && (!pass.executing || pass.setup.options.noq))
            say(p, Stream::Err, "No capture date in %s, its modification time is used\n", name.c_str());
    }
    if (taken.found) {
        facts.taken = taken.local;
    } else if (!p.localTime(mtime, facts.taken)) {
        facts.taken = LocalTime{};
    }
}

// Whether this directory tells names apart byte for byte, asked of the file
// system itself: the first listed name with a letter, the case of its letters
// turned, must name nothing or another file.  Where that cannot be told
// (the system gives no identities, the name is a link), it does not.
bool matchesNamesExactly(const NameBlock& names, Platform& p) {
    for (const std::vector<const char*>* group : {&names.sorted, &names.dotNames})
        for (const char* name : *group) {
            EntryType type = NameBlock::typeOf(name);
            if (type != EntryType::File && type != EntryType::Directory) continue;
            std::string turned = name;
            bool letters = false;
            for (char& ch : turned)
                if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
                    ch = static_cast<char>(ch ^ 0x20);
                    letters = true;
                }
            if (!letters) continue;
            if (!p.exists(turned)) return true;
            FileStatus a, b;
            if (p.queryStatus(name, a) != 0 || p.queryStatus(turned, b) != 0 || !a.identified || !b.identified)
                return false;
            return a.volume != b.volume || a.file != b.file;
        }
    return false;
}

bool hasPrefix(const Pass& pass, std::string_view name) {
    if (name.size() < pass.lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < pass.lowerPrefix.size(); ++i)
        if (lowerAZ(name[i]) != pass.lowerPrefix[i]) return false;
    return true;
}

// What the listing said the entry is stands where the entry's time is not
// needed: in the planning pass, and in a run of one pass where the entry's
// own rename will tell that it has gone (`renamed`: a single entry with the
// prefix; one without it is never renamed, so only its status can tell).
// The executing pass after a question asks again, as time has passed since
// the plan.
bool typeFromListing(const Pass& pass, const char* slot, bool renamed, FileStatus& status) {
    if (pass.fileTimes || (pass.executing && !(renamed && pass.setup.options.noq))) return false;
    switch (NameBlock::typeOf(slot)) {
        case EntryType::File:
        case EntryType::Other: status.isDirectory = false; return true;
        case EntryType::Directory: status.isDirectory = true; return true;
        case EntryType::Unknown:
        case EntryType::Link: return false;
    }
    return false;
}

// Whether anything holds `newName` now: in the planning pass from the
// listing where it answers exactly, else from the file system.
bool nameTaken(const Pass& pass, const std::string& newName) {
    if (pass.listedNamesExact) return holdsName(pass.setup.names, pass.setup.collation, newName);
    return pass.setup.platform.exists(newName);
}

// What the status of an entry says: it cannot be read (said so), it is a
// directory, or it is a file (its time traced).
enum class Seen { Unreadable, Directory, File };

void sayNoAccess(Platform& p, const std::string& name) { say(p, Stream::Out, "No access to %s\n", name.c_str()); }

Seen seeEntry(Pass& pass, const char* slot, bool renamed, const std::string& name, FileStatus& status) {
    Platform& p = pass.setup.platform;
    pass.setup.trace.entryName(name);
    if (!typeFromListing(pass, slot, renamed, status) && p.queryStatus(name, status) != 0) {
        sayNoAccess(p, name);
        return Seen::Unreadable;
    }
    if (status.isDirectory) return Seen::Directory;
    pass.setup.trace.entryTime(status.mtime, name);
    return Seen::File;
}

// The file's date, broken down only when a component shows it.
void modifiedFacts(const Pass& pass, std::int64_t mtime, EntryFacts& facts) {
    if (pass.fileDates && !pass.setup.platform.localTime(mtime, facts.modified)) facts.modified = LocalTime{};
}

// After a build: the first file's build is traced, and a date key that
// changed restarts the counter.
bool restarted(Pass& pass, const NewName& built) {
    Counter& c = pass.counter;
    if (c.first == FirstEntry::FallbackOpen) pass.setup.trace.firstFileBuild(built.dateKey, c.lastDate, built.name);
    return dateChangeRestart(c, built.dateKey, pass.setup.trace);
}

// A rename into the history (executing) or the batch file (planning).
bool recorded(Pass& pass, const std::string& name, const std::string& newName) {
    return recordRename(pass.setup.platform, pass.file, pass.executing, name, newName);
}

// 1. Status and prefix: the facts of a regular file whose name has the
// prefix, or Next for an entry the pass leaves alone.
Step statusAndPrefix(Pass& pass, const char* slot, const std::string& name, TakenDate& taken, EntryFacts& facts) {
    FileStatus status;
    bool prefixed = hasPrefix(pass, name);
    if (seeEntry(pass, slot, prefixed, name, status) != Seen::File) return Step::Next;
    if (!prefixed) {
        endOfEntry(pass.counter);
        return Step::Next;
    }
    facts.lowerName.assign(name);
    for (char& c : facts.lowerName) c = lowerAZ(c);
    modifiedFacts(pass, status.mtime, facts);
    if (pass.capture) takenFacts(pass, name, status.mtime, taken, facts);
    if (pass.extensions) facts.extension = extensionOf(name);
    return Step::Go;
}

// 2. Build with its retry: a date key that changed restarts the counter and
// builds the entry again from step 1 (Again).
Step build(Pass& pass, const std::string& name, const EntryFacts& facts, NewName& built) {
    built = buildName(pass.setup.components, facts, pass.setup.start.local, pass.counter);
    if (restarted(pass, built)) return Step::Again;
    return built.result == Composed::Ok ? Step::Go : refuse(pass, built, name);
}

// 3a. Plan: the new name must be free and fit in the batch file; a taken one
// goes to the collision fall-back.
Step plan(Pass& pass, std::size_t index, const std::string& name, const std::string& newName) {
    Platform& p = pass.setup.platform;
    if (!batchCanHold(p, name, newName)) return Step::Stop;
    pass.setup.trace.existence(newName);
    if (nameTaken(pass, newName)) return taken(pass, newName);
    if (pass.setup.options.showlist) say(p, Stream::Err, "About to rename %s %s\n", name.c_str(), newName.c_str());
    pass.plan.set(index, newName);
    return Step::Go;
}

// Just before a rename: its history line will be one line.
bool oneLine(Platform& p, const std::string& from, const std::string& to) {
    if (from.find_first_of("\r\n") == std::string::npos && to.find_first_of("\r\n") == std::string::npos) return true;
    say(p, Stream::Err, "STOP, rename %s %s cannot be written as one line into %s\n", from.c_str(), to.c_str(),
        kHistoryFile);
    return false;
}

// Just before a rename: the counter file is past the number its name uses.
bool counterAhead(Pass& pass) {
    HeldCounter* held = pass.setup.counterFile;
    return !held || keepCounterAhead(pass.setup.platform, *held, fileValueOf(pass.counter.next, pass.setup.counterKind));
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
    if (!oneLine(p, name, newName) || !counterAhead(pass)) return Step::Stop;
    // The rename itself is the existence test: it never replaces, so nothing
    // can slip in between a test and the rename.
    switch (p.renameNoReplace(name, newName)) {
        case RenameResult::Renamed: break;
        case RenameResult::Exists: return taken(pass, newName);
        case RenameResult::Missing:
            // Gone since the listing or the status query: as a status query
            // would have said a moment earlier.
            sayNoAccess(p, name);
            return Step::Gone;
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
    if (!recorded(pass, name, newName)) return Step::Stop;
    endOfEntry(pass.counter);
    return Step::Next;
}

// The steps of one entry in the order the rules apply; Again goes back to step 1.
Step visitEntry(Pass& pass, std::size_t index) {
    const char* slot = pass.setup.names.sorted[index];
    const std::string name = slot;
    TakenDate takenDate;
    EntryFacts facts;
    for (;;) {
        if (statusAndPrefix(pass, slot, name, takenDate, facts) == Step::Next) return Step::Next;
        Counter before = pass.counter;
        NewName built;
        Step step = build(pass, name, facts, built);
        if (step == Step::Go)
            step = pass.executing ? rename(pass, index, name, built.name) : plan(pass, index, name, built.name);
        if (step == Step::Go) step = record(pass, name, built.name);
        if (step == Step::Gone) {
            pass.counter = before;
            return Step::Next;
        }
        if (step != Step::Again) return step;
    }
}

// The files of one group under -g, each with the facts of its own.
struct Member {
    std::size_t index;  // among the entries
    std::string name;
    std::int64_t mtime;
    EntryFacts facts;
    NewName built;
};

// 1. Status of each member.  A directory is no member; a member that cannot
// be read passes its group over, which would otherwise be renamed without it.
Step groupStatus(Pass& pass, const Group& group, std::vector<Member>& members) {
    members.clear();
    for (std::size_t index : group.members) {
        const char* slot = pass.setup.names.sorted[index];
        std::string name = slot;
        FileStatus status;
        Seen seen = seeEntry(pass, slot, false, name, status);
        if (seen == Seen::Unreadable) return Step::Next;
        if (seen == Seen::Directory) continue;
        Member m{index, name, status.mtime, {}, {}};
        m.facts.lowerName = lowered(name);
        modifiedFacts(pass, status.mtime, m.facts);
        m.facts.extension = memberExtension(name, group.stem);
        members.push_back(std::move(m));
    }
    return members.empty() ? Step::Next : Step::Go;
}

// Two members whose extensions differ only in case get one name, whatever
// number the group takes: no fall-back can part them.
bool sameNewName(const Pass& pass, const std::vector<Member>& members) {
    for (std::size_t i = 0; i < members.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (members[j].built.name == members[i].built.name) {
                say(pass.setup.platform, Stream::Err, "STOP, %s and %s would both be renamed %s\n",
                    members[j].name.c_str(), members[i].name.c_str(), members[i].built.name.c_str());
                return true;
            }
    return false;
}

// 2. Build: one name from the group's leading member, each member with its
// own extension, so that one counter value and one date key serve them all
// (the capture date too is the leader's); a date key that changed builds the
// group again from step 1.
Step buildGroup(Pass& pass, std::vector<Member>& members, TakenDate& taken) {
    std::vector<std::string_view> names;
    for (const Member& m : members) names.push_back(m.name);
    Member& leader = members[leadingMember(names)];
    if (pass.capture) takenFacts(pass, leader.name, leader.mtime, taken, leader.facts);
    Counter& c = pass.counter;
    std::int64_t value = c.next;
    for (Member& m : members) {
        EntryFacts facts = leader.facts;
        facts.extension = m.facts.extension;
        c.next = value;
        m.built = buildName(pass.setup.components, facts, pass.setup.start.local, c);
    }
    if (restarted(pass, leader.built)) return Step::Again;
    for (const Member& m : members)
        if (m.built.result != Composed::Ok) return refuse(pass, m.built, m.name);
    return sameNewName(pass, members) ? Step::Stop : Step::Go;
}

// The first member whose new name exists.
const Member* takenMember(Pass& pass, const std::vector<Member>& members) {
    for (const Member& m : members) {
        pass.setup.trace.existence(m.built.name);
        if (nameTaken(pass, m.built.name)) return &m;
    }
    return nullptr;
}

// 3a. Plan: every member's new name is free and fits in the batch file, or
// the group goes to the collision fall-back; then each member is planned
// and recorded in the batch file.
Step planGroup(Pass& pass, const std::vector<Member>& members) {
    Platform& p = pass.setup.platform;
    for (const Member& m : members)
        if (!batchCanHold(p, m.name, m.built.name)) return Step::Stop;
    if (const Member* t = takenMember(pass, members)) return taken(pass, t->built.name);
    for (const Member& m : members) {
        const std::string& newName = m.built.name;
        if (pass.setup.options.showlist)
            say(p, Stream::Err, "About to rename %s %s\n", m.name.c_str(), newName.c_str());
        pass.plan.set(m.index, newName);
        if (!recorded(pass, m.name, newName)) return Step::Stop;
    }
    return Step::Go;
}

// 3b. Rename the group whole, after a question only as planned: every
// member's new name is tested before the first moves, and the members go
// back if one of them cannot follow.
Step renameGroup(Pass& pass, const std::vector<Member>& members) {
    Platform& p = pass.setup.platform;
    if (!pass.setup.options.noq) {
        for (const Member& m : members) {
            if (pass.plan.planned(m.index, m.built.name)) continue;
            // As for one entry: a name taken then and built again is no
            // difference, any other is.
            if (const Member* t = takenMember(pass, members)) return taken(pass, t->built.name);
            say(p, Stream::Err, "STOP, rename %s %s differs from the confirmed plan\n", m.name.c_str(),
                m.built.name.c_str());
            return Step::Stop;
        }
    }
    if (const Member* t = takenMember(pass, members)) return taken(pass, t->built.name);
    std::vector<MemberMove> moves;
    for (const Member& m : members) moves.push_back({m.name, m.built.name});
    for (const MemberMove& m : moves)
        if (!oneLine(p, m.from, m.to)) return Step::Stop;
    if (!counterAhead(pass)) return Step::Stop;
    std::size_t at = 0;
    switch (moveGroup(p, pass.file, pass.setup.options.showlist, moves, at)) {
        case MoveEnd::Moved: return Step::Go;
        case MoveEnd::Taken: return taken(pass, moves[at].to);
        case MoveEnd::Stopped: return Step::Stop;
    }
    return Step::Stop;
}

// The steps of a group at its first member; Again goes back to step 1.
Step visitGroup(Pass& pass, const Group& group) {
    std::vector<Member> members;
    TakenDate takenDate;
    for (;;) {
        Step step = groupStatus(pass, group, members);
        if (step == Step::Go) step = buildGroup(pass, members, takenDate);
        if (step == Step::Go) step = pass.executing ? renameGroup(pass, members) : planGroup(pass, members);
        if (step == Step::Go) {
            endOfEntry(pass.counter);
            return Step::Next;
        }
        if (step != Step::Again) return step;
    }
}

// An entry alone, or under -g the group it belongs to.
Step visit(Pass& pass, std::size_t index) {
    const Grouping& g = pass.grouping;
    if (g.groupOf.empty() || g.groupOf[index] == Grouping::kNone) return visitEntry(pass, index);
    const Group& group = g.groups[g.groupOf[index]];
    // A group is visited at its first member, the others with it.
    return group.members.front() == index ? visitGroup(pass, group) : Step::Next;
}

bool runPass(Pass& pass, int number) {
    const std::vector<const char*>& entries = pass.setup.names.sorted;
    if (!pass.executing) pass.plan.reset(entries.size());
    pass.listedNamesExact = !pass.executing && matchesNamesExactly(pass.setup.names, pass.setup.platform);
    startPass(pass.counter, number, pass.setup.options.r1, pass.setup.trace);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (interrupted(pass.setup.platform, pass.executing) || visit(pass, i) == Step::Stop) return false;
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

bool interrupted(Platform& p, bool executing) {
    const char* why = p.interruption();
    if (!why) return false;
    if (executing)
        say(p, Stream::Err, "STOP, interrupted by %s: every rename done is in %s\n", why, kHistoryFile);
    else
        say(p, Stream::Err, "STOP, interrupted by %s: nothing renamed\n", why);
    return true;
}

PassesEnd runPasses(const PassSetup& setup, Counter& counter, PassFile& file) {
    Plan plan;
    std::string lowerPrefix = lowered(setup.options.prefix);
    Grouping grouping;
    if (setup.options.groups) grouping = groupEntries(setup.names.sorted, lowerPrefix);
    std::unique_ptr<CaptureReader> capture;
    if (setup.components.has(kCaptureDate)) capture = std::make_unique<CaptureReader>();
    Pass pass{.setup = setup,
              .counter = counter,
              .file = file,
              .plan = plan,
              .grouping = grouping,
              .executing = setup.options.noq,
              .fileDates = setup.components.has(kFileDate),
              .fileTimes = setup.components.has(kFileDate) || setup.components.has(kCaptureDate) ||
                           setup.trace.entryTimesOn(),
              .extensions = setup.components.has(kExtension),
              .capture = capture.get(),
              .lowerPrefix = lowerPrefix};
    return runPassesOf(setup.platform, setup.trace, setup.options, setup.start, file, [&pass](int number, bool executing) {
        pass.executing = executing;
        return runPass(pass, number);
    });
}

PassesEnd runPassesOf(Platform& platform, const Trace& trace, const Options& options, const StartTime& start,
                      PassFile& file, const OnePass& pass) {
    if (!pass(0, options.noq)) return PassesEnd::Stopped;
    if (options.noq) return PassesEnd::Finished;
    if (!confirmed(platform, trace)) {
        if (platform.interruption()) {
            // The question's line is still open.
            say(platform, Stream::Err, "\n");
            interrupted(platform, false);
            return PassesEnd::Stopped;
        }
        say(platform, Stream::Out, "Nothing Renamed\nRename commands left in rtolvane.bat\n");
        return PassesEnd::Declined;
    }
    if (!file.openHistory(start.historyHeader)) {
        say(platform, Stream::Err, "Cannot open %s\n", kHistoryFile);
        return PassesEnd::HistoryUnopened;
    }
    return pass(1, true) ? PassesEnd::Finished : PassesEnd::Stopped;
}

}  // namespace tolvane
