// The executor: the only code that renames.  It takes the moves of one
// group at a time and carries them out in the steps of a careful `mv`:
//   1. the source is still what the plan saw,
//   2. what the move needs is there (its destination free, its record
//      writable as one line, the counter file ahead of its number),
//   3. the no-replace rename,
//   4. the record: the history line,
//   5. the report: the console line.
// A group whose move fails is moved back, last first.  The planning pass
// goes through the executor too: each move is checked and written into the
// batch file, as the executing pass will take it.
#pragma once

#include <cstddef>
#include <string>

#include "directory/passfiles.h"
#include "execute/copy.h"
#include "naming/counter.h"
#include "plan/move.h"
#include "plan/plan.h"
#include "plan/reports.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

enum class Executed {
    Done,     // every move of the group planned, or carried out and recorded
    Taken,    // the destination of moves[at] is in use; nothing is left moved
    Gone,     // the source has gone; nothing was moved
    Stopped,  // the STOP has been said
};

struct Outcome {
    Executed end = Executed::Done;
    std::size_t at = 0;  // Taken: the move whose destination is in use
};

class Executor {
public:
    // `file` is the pass file: the batch file while planning, the history
    // while executing.  `counter` is the counter file kept ahead of the
    // renames, or null.
    Executor(Platform& platform, const Trace& trace, PassFile& file, bool showlist, HeldCounter* counter)
        : p_(platform), trace_(trace), file_(file), showlist_(showlist), counter_(counter) {}

    // The planning pass: each move checked, shown and written into the batch file.
    Outcome plan(const MoveGroup& group, const NamesInUse& inUse);
    // The executing pass: the moves carried out; `confirmed`, when given,
    // holds the names each move must match.
    Outcome carryOut(const MoveGroup& group, const Plan* confirmed);
    // Moves that are copies go to `copier` (a run with -copy), which gathers
    // them in blocks.
    void copyWith(Copier* copier) { copier_ = copier; }
    // The end of the executing pass: the copies still gathered carried out.
    // @returns false at a STOP.
    bool finish() { return !copier_ || copier_->finish(); }

private:
    class ExistsNow final : public NamesInUse {
    public:
        explicit ExistsNow(Platform& p) : p_(p) {}
        bool inUse(const std::string& name) const override { return p_.exists(name); }

    private:
        Platform& p_;
    };

    Outcome sourcesAsPlanned(const MoveGroup& group, const Plan* confirmed);
    Outcome sourcesThere(const MoveGroup& group);
    Outcome stillAFile(const Move& m);
    void sayDiffers(const Move& m);
    Outcome needs(const MoveGroup& group);
    bool firstInUse(const MoveGroup& group, const NamesInUse* inUse, std::size_t& at);
    Outcome moveAll(const MoveGroup& group);
    Outcome afterRefusal(const MoveGroup& group, std::size_t at, RenameResult result);
    Outcome afterUnrecorded(const MoveGroup& group, std::size_t at);
    bool moveBack(const MoveGroup& group, std::size_t count);
    void report(const std::string& from, const std::string& to, bool back);
    void reportFailure(const Move& m);

    Platform& p_;
    const Trace& trace_;
    PassFile& file_;
    bool showlist_;
    HeldCounter* counter_;
    ExistsNow existsNow_{p_};
    Copier* copier_ = nullptr;
};

}  // namespace tolvane
