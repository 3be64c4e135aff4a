// One pass of a planner's moves through the executor: the only loop that
// carries out a plan, whoever made it.
#pragma once

#include "directory/passfiles.h"
#include "execute/executor.h"
#include "plan/planner.h"
#include "platform/platform.h"

namespace tolvane {

// Pass `number` over the planner's entries: the planning pass writes the
// batch file through `executor`, the executing pass renames.  `file` is the
// pass file: the batch file is closed at the end, the history left open for
// the run's finish.  @returns false at a STOP.
bool runPass(Planner& planner, Executor& executor, Platform& platform, PassFile& file, int number, bool executing);

// A request to stop (Ctrl-C, SIGTERM, a hang-up) ends a pass between two
// entries, with the act before it done and recorded: says so in `words`
// (those of the run's carrier, Executor::interruption) and @returns true
// when one has come.
bool interrupted(Platform& platform, bool executing, const Interruption& words);

}  // namespace tolvane
