#include "directory/group_moves.h"

#include "base/console.h"

namespace tolvane {

namespace {

// Renames the first `count` members back, last first, and shows and records
// each: a report of what a failure left, so shown under -q too.
// @returns false when one of them could not be renamed back.
bool renameBack(Platform& p, PassFile& history, const std::vector<MemberMove>& moves, std::size_t count) {
    bool whole = true;
    for (std::size_t i = count; i-- > 0;) {
        const MemberMove& m = moves[i];
        if (p.renameNoReplace(m.to, m.from) != RenameResult::Renamed) {
            say(p, Stream::Err, "STOP, %s could not be renamed back to %s\n", m.to.c_str(), m.from.c_str());
            whole = false;
            continue;
        }
        say(p, Stream::Out, "Renamed back %s %s\n", m.to.c_str(), m.from.c_str());
        recordRename(p, history, true, m.to, m.from);
    }
    return whole;
}

}  // namespace

MoveEnd moveGroup(Platform& p, PassFile& history, bool showlist, const std::vector<MemberMove>& moves,
                  std::size_t& at) {
    for (at = 0; at < moves.size(); ++at) {
        const MemberMove& m = moves[at];
        // The rename itself is the last existence test: it never replaces,
        // so nothing can slip in between a test and the rename.
        RenameResult renamed = p.renameNoReplace(m.from, m.to);
        if (renamed == RenameResult::Exists) {
            if (renameBack(p, history, moves, at)) return MoveEnd::Taken;
            say(p, Stream::Out, "STOP %s already exists\n", m.to.c_str());
            return MoveEnd::Stopped;
        }
        if (renamed != RenameResult::Renamed) {
            renameBack(p, history, moves, at);
            say(p, Stream::Err, "STOP, rename %s %s FAILED\n", m.from.c_str(), m.to.c_str());
            return MoveEnd::Stopped;
        }
        if (showlist) say(p, Stream::Out, "Renamed %s %s\n", m.from.c_str(), m.to.c_str());
        if (history.writeRename(m.from, m.to)) continue;
        // A rename done must be in the history: go no further than it
        // accounts for.  A group goes back whole; this member's own line may
        // or may not have reached the history, so its rename back is not
        // recorded, and a line that did reach it names a file that is gone.
        if (moves.size() > 1 && p.renameNoReplace(m.to, m.from) == RenameResult::Renamed) {
            say(p, Stream::Out, "Renamed back %s %s\n", m.to.c_str(), m.from.c_str());
            renameBack(p, history, moves, at);
            say(p, Stream::Err, "STOP, rename %s %s could not be recorded in %s and was undone\n", m.from.c_str(),
                m.to.c_str(), kHistoryFile);
        } else {
            sayUnrecorded(p, m.from, m.to);
        }
        return MoveEnd::Stopped;
    }
    return MoveEnd::Moved;
}

}  // namespace tolvane
