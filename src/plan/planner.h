// Where a planner plugs in: the pass loop asks it for the moves of each of
// its entries in turn, hands them to the executor and tells it the outcome.
#pragma once

#include <cstddef>

#include "plan/move.h"
#include "plan/plan.h"

namespace tolvane {

enum class Built {
    Moves,  // `out` holds the entry's moves
    Skip,   // the entry is left alone
    Stop,   // the STOP has been said
};

class Planner {
public:
    virtual ~Planner() = default;

    virtual std::size_t entries() const = 0;
    // Before the first entry of pass `number` (0 plans, 1 executes what was
    // confirmed; under -noq pass 0 executes).
    virtual void startPass(int number, bool executing) = 0;
    // Whether the pass leaves entry `index` out without a look at it.
    virtual bool passesOver(std::size_t) const { return false; }
    // The moves of entry `index`; `again` when it is built anew after a
    // destination was taken.
    virtual Built build(std::size_t index, bool again, MoveGroup& out) = 0;
    // The planning pass: whether a destination is in use.
    virtual const NamesInUse& namesInUse() const = 0;
    // The executing pass: the names confirmed, against which a move built
    // again is checked; none where the plan needs no check.
    virtual const Plan* confirmed() const = 0;
    // A destination was taken.  @returns true to build the entry again.
    virtual bool retryTaken() = 0;
    // The moves of `group` were planned (or carried out).
    virtual void done(const MoveGroup& group) = 0;
    // The source has gone since the listing, or its move cannot be
    // recorded: passed over as if never built.
    virtual void gone() = 0;
};

}  // namespace tolvane
