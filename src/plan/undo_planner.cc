#include "plan/undo_planner.h"

#include "directory/move_lines.h"
#include "directory/passfiles.h"
#include "naming/restart.h"
#include "plan/reports.h"

namespace tolvane {

HistoryProblem readUndoHistory(Platform& p, std::int64_t runs, RenamesBack& renames, Error& unreadable) {
    int file = -1;
    unreadable = p.openFile(kHistoryFile, FileMode::Read, file);
    if (unreadable) return {};
    HistoryReader reader(static_cast<std::size_t>(runs));
    char piece[4096];
    int n = 0;
    while (!(unreadable = p.readLine(file, piece, sizeof piece, n)) && n > 0) reader.feed(std::string_view(piece, n));
    // A history cut by a read error would make an older run look like the last.
    p.closeFile(file);
    if (unreadable) return {};
    return reader.finish([&p](const std::string& name) { return p.exists(name); }, renames);
}

void UndoPlanner::startPass(int number, bool executing) {
    pass_ = number;
    executing_ = executing;
    // Only the planning pass counts the renames back planned.
    names_.reset();
    names_.emplace(renames_, exists_, executing ? 0 : renames_.size());
    // No counter takes part, but the pass's trace line is as in any run.
    Counter none;
    tolvane::startPass(none, number, false, trace_);
}

// Each rename back is one move: its `from` is the entry's name and its `to`
// the new name.  The executing pass asks each source again; the planning
// pass asks only of a name no rename back planned before it touched.
Built UndoPlanner::build(std::size_t index, bool, MoveGroup& out) {
    const RenameBack r = renames_[index];
    current_ = index;
    out.clear();
    // Where a run's backup was: the driver undoes that run there.
    if (r.kind == RenameBack::Kind::Backup) return Built::Skip;
    if (r.kind == RenameBack::Kind::Folder) {
        out.moves.push_back(
            Move{.from = r.from, .to = {}, .entry = kNoEntry, .recheck = {}, .carry = Carry::RemoveFolder});
        return Built::Moves;
    }
    if (r.kind == RenameBack::Kind::Copy) {
        // A copy no longer there (removed by an undo before, which leaves
        // no line) is passed over as a rename back's file is.
        if (!p_.exists(r.from)) {
            trace_.entryName(r.from);
            sayNoAccess(p_, r.from);
            return Built::Skip;
        }
        out.moves.push_back(Move{.from = r.from,
                                 .to = r.to,
                                 .fromRoot = Root::Destination,
                                 .toRoot = Root::Target,
                                 .entry = kNoEntry,
                                 .recheck = {},
                                 .carry = Carry::RemoveCopy,
                                 .copy = r.copy});
        return Built::Moves;
    }
    if (r.kind == RenameBack::Kind::Uncopy) {
        // A copy an undo removed is made again from its source, verified
        // as any copy; its folder is made again where that undo removed it.
        out.moves.push_back(Move{.from = r.from,
                                 .to = r.to,
                                 .fromRoot = Root::Target,
                                 .toRoot = Root::Destination,
                                 .entry = kNoEntry,
                                 .recheck = {.status = true, .mtime = {}},
                                 .carry = Carry::Copy});
        return Built::Moves;
    }
    bool ask = true;
    if (!executing_) {
        switch (names_->planned(r.from)) {
            case PlannedNames::Planned::Gone:
                trace_.entryName(r.from);
                sayNoAccess(p_, r.from);
                return Built::Skip;
            case PlannedNames::Planned::There:
                trace_.entryName(r.from);
                ask = false;
                break;
            case PlannedNames::Planned::Untouched: break;
        }
    }
    // The moves of a run over folders go between the history's folder, as
    // the destination, and the folders of whole paths; a move back to a path
    // below the history's folder makes the folders it needs, as the run did
    // (an undo of an undo).
    bool moved = r.kind == RenameBack::Kind::Move;
    Root fromRoot = moved && !wholePath(r.from) ? Root::Destination : Root::Target;
    Root toRoot = moved && !wholePath(r.to) ? Root::Destination : Root::Target;
    out.moves.push_back(Move{.from = r.from,
                             .to = r.to,
                             .fromRoot = fromRoot,
                             .toRoot = toRoot,
                             .entry = kNoEntry,
                             .recheck = {.status = ask, .mtime = {}},
                             .carry = Carry::Rename});
    return Built::Moves;
}

void UndoPlanner::done(const MoveGroup&) {
    if (executing_) return;
    planned_[current_] = true;
    RenameBack::Kind kind = renames_.kind(current_);
    if (kind == RenameBack::Kind::Rename || kind == RenameBack::Kind::Move) names_->done(current_);
}

}  // namespace tolvane
