#include "execute/executor.h"

#include "base/console.h"

namespace tolvane {

namespace {

// The record of a move to be: one history line.
bool oneLine(Platform& p, const Move& m) {
    if (m.from.find_first_of("\r\n") == std::string::npos && m.to.find_first_of("\r\n") == std::string::npos)
        return true;
    say(p, Stream::Err, "STOP, rename %s %s cannot be written as one line into %s\n", m.from.c_str(), m.to.c_str(),
        kHistoryFile);
    return false;
}

// The STOP for a move done whose history line may be missing.
void sayUnrecorded(Platform& p, const std::string& from, const std::string& to) {
    say(p, Stream::Err, "STOP, rename %s %s was done but could not be recorded in %s\n", from.c_str(), to.c_str(),
        kHistoryFile);
}

}  // namespace

Outcome Executor::plan(const MoveGroup& group, const NamesInUse& inUse) {
    Outcome there = sourcesThere(group);
    if (there.end != Executed::Done) return there;
    for (const Move& m : group.moves)
        if (!batchCanHold(p_, m.from, m.to)) return {Executed::Stopped};
    std::size_t at = 0;
    if (firstInUse(group, &inUse, at)) return {Executed::Taken, at};
    for (const Move& m : group.moves) {
        if (showlist_) say(p_, Stream::Err, "About to rename %s %s\n", m.from.c_str(), m.to.c_str());
        if (file_.recordMove(m.from, m.to)) continue;
        say(p_, Stream::Err, "STOP, rename %s %s could not be written into %s\n", m.from.c_str(), m.to.c_str(),
            kBatchFile);
        return {Executed::Stopped};
    }
    return {};
}

Outcome Executor::carryOut(const MoveGroup& group, const Plan* confirmed) {
    Outcome checked = sourcesAsPlanned(group, confirmed);  // 1
    if (checked.end != Executed::Done) return checked;
    Outcome ready = needs(group);  // 2
    if (ready.end != Executed::Done) return ready;
    if (copier_ && !group.moves.empty() && group.moves.front().carry == Carry::Copy)
        return copier_->add(group) ? Outcome{} : Outcome{Executed::Stopped};  // execute/copy.h
    return moveAll(group);  // 3, 4 and 5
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
    if (p_.queryStatus(m.from, status) != 0) {
        sayNoAccess(p_, m.from);
        return {Executed::Gone};
    }
    if (status.isDirectory) return {Executed::Gone};
    trace_.entryTime(status.mtime, m.from);
    if (!m.recheck.mtime || *m.recheck.mtime == status.mtime) return {};
    sayDiffers(m);
    return {Executed::Stopped};
}

void Executor::sayDiffers(const Move& m) {
    say(p_, Stream::Err, "STOP, rename %s %s differs from the confirmed plan\n", m.from.c_str(), m.to.c_str());
}

// 2. Each destination traced (and under testFirst found free), each record
// one line, and the counter file past the number the moves use.
Outcome Executor::needs(const MoveGroup& group) {
    std::size_t at = 0;
    if (firstInUse(group, group.testFirst ? &existsNow_ : nullptr, at)) return {Executed::Taken, at};
    for (const Move& m : group.moves)
        if (!oneLine(p_, m)) return {Executed::Stopped};
    if (group.counterAhead && counter_ && !keepCounterAhead(p_, *counter_, *group.counterAhead))
        return {Executed::Stopped};
    return {};
}

// Traces each destination's existence test; with `inUse`, stops at the
// first destination in use.
bool Executor::firstInUse(const MoveGroup& group, const NamesInUse* inUse, std::size_t& at) {
    for (at = 0; at < group.moves.size(); ++at) {
        const std::string& to = group.moves[at].to;
        trace_.existence(to);
        if (inUse && inUse->inUse(to)) return true;
    }
    return false;
}

Outcome Executor::moveAll(const MoveGroup& group) {
    for (std::size_t at = 0; at < group.moves.size(); ++at) {
        const Move& m = group.moves[at];
        // 3. The rename itself is the last existence test: it never
        // replaces, so nothing can slip in between a test and the rename.
        RenameResult result = p_.renameNoReplace(m.from, m.to);
        if (result != RenameResult::Renamed) return afterRefusal(group, at, result);
        // 4. The record, before anything is said of the move.
        if (!file_.recordMove(m.from, m.to)) return afterUnrecorded(group, at);
        // 5. The report.
        report(m.from, m.to, false);
    }
    return {};
}

// The rename of moves[at] was refused: the moves before it go back.
Outcome Executor::afterRefusal(const MoveGroup& group, std::size_t at, RenameResult result) {
    const Move& m = group.moves[at];
    switch (result) {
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
    reportFailure(m);
    return {Executed::Stopped};
}

// A move done must be in the history: go no further than it accounts for.
// A group goes back whole; the failed move's own line may or may not have
// reached the history, so its move back is not recorded, and a line that
// did reach it names a file that is gone.
Outcome Executor::afterUnrecorded(const MoveGroup& group, std::size_t at) {
    const Move& m = group.moves[at];
    report(m.from, m.to, false);
    if (group.moves.size() > 1 && p_.renameNoReplace(m.to, m.from) == RenameResult::Renamed) {
        report(m.to, m.from, true);
        moveBack(group, at);
        say(p_, Stream::Err, "STOP, rename %s %s could not be recorded in %s and was undone\n", m.from.c_str(),
            m.to.c_str(), kHistoryFile);
    } else {
        sayUnrecorded(p_, m.from, m.to);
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
        if (p_.renameNoReplace(m.to, m.from) != RenameResult::Renamed) {
            say(p_, Stream::Err, "STOP, %s could not be renamed back to %s\n", m.to.c_str(), m.from.c_str());
            whole = false;
            continue;
        }
        bool recorded = file_.recordMove(m.to, m.from);
        report(m.to, m.from, true);
        if (!recorded) sayUnrecorded(p_, m.to, m.from);
    }
    return whole;
}

void Executor::report(const std::string& from, const std::string& to, bool back) {
    if (back || showlist_) say(p_, Stream::Out, "Renamed%s %s %s\n", back ? " back" : "", from.c_str(), to.c_str());
}

// Where a failed move is told; the system's reason for it belongs here.
void Executor::reportFailure(const Move& m) {
    say(p_, Stream::Err, "STOP, rename %s %s FAILED\n", m.from.c_str(), m.to.c_str());
}

}  // namespace tolvane
