// When the running counter starts and restarts, and when an entry's name is
// built a second time.  `ff` records whether a regular entry has been
// finished yet and whether the collision fall-back is still open.
#pragma once

#include "base/state.h"

namespace tolvane {

// Under -r1: the first name is tried with 1, the loaded counter kept for a fall-back.
void r1Setup(RunState& run);

// Sets `nn` at the start of pass `pass` (0 or 1).
void passStart(RunState& run, int pass);

// After a build.  @returns true when the date key changed and the entry must be built again.
bool dateChangeRestart(RunState& run);

// When `newname` is taken.  @returns true when the entry must be built again, false to stop.
bool collisionFallback(RunState& run);

// After a regular entry that failed the prefix test or was renamed or planned.
void endOfEntry(RunState& run);

}  // namespace tolvane
