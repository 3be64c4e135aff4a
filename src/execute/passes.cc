#include "execute/passes.h"

#include "base/console.h"
#include "plan/reports.h"

namespace tolvane {

namespace {

// One entry: its moves built, planned or carried out, and built again for
// as long as the planner answers a taken destination with a new name.
// @returns false at a STOP.
bool visit(Planner& planner, Executor& executor, Platform& p, std::size_t index, bool executing, MoveGroup& group) {
    for (bool again = false;; again = true) {
        switch (planner.build(index, again, group)) {
            case Built::Moves: break;
            case Built::Skip: return true;
            case Built::Stop: return false;
        }
        Outcome outcome =
            executing ? executor.carryOut(group, planner.confirmed()) : executor.plan(group, planner.namesInUse());
        switch (outcome.end) {
            case Executed::Done: planner.done(group); return true;
            case Executed::Gone: planner.gone(); return true;
            case Executed::Taken:
                if (planner.retryTaken()) continue;
                // What the carriers gathered before it is carried out, and said, first.
                if (executing && !executor.finish()) return false;
                sayInUse(p, group.moves[outcome.at].to);
                return false;
            case Executed::Stopped: return false;
        }
    }
}

}  // namespace

bool interrupted(Platform& p, bool executing, const Interruption& words) {
    const char* why = p.interruption();
    if (!why) return false;
    if (executing)
        tell(p, words.executing, why, kHistoryFile);
    else
        tell(p, words.planning, why);
    return true;
}

bool runPass(Planner& planner, Executor& executor, Platform& p, PassFile& file, int number, bool executing) {
    planner.startPass(number, executing);
    MoveGroup group;
    for (std::size_t i = 0; i < planner.entries(); ++i) {
        if (planner.passesOver(i)) continue;
        if (interrupted(p, executing, executor.interruption())) return false;
        if (visit(planner, executor, p, i, executing, group)) continue;
        // What was gathered before the STOP is carried out as a rename before it is.
        if (executing) executor.finish();
        // A block carried out as the next group came may have ended at an
        // interruption, which its carrier leaves to be said here.
        interrupted(p, executing, executor.interruption());
        return false;
    }
    if (executing && !executor.finish()) {
        interrupted(p, executing, executor.interruption());
        return false;
    }
    // The history stays open for the run's finish, which syncs it; the
    // batch file's lines are written only now.
    if (Error e = executing ? Error{} : file.close()) {
        tell(p, Step::BatchUnwritten, kBatchFile, because(p, e, executor.givesReasons()));
        return false;
    }
    return true;
}

}  // namespace tolvane
