// Steps 4 and 5 of every carrier, shared: the record, then the report.
#pragma once

#include "plan/reports.h"
#include "platform/platform.h"

namespace tolvane {

// An act's line is written into the history first (`recorded`, that write's
// outcome), and the act is said only once its line is there, where the run
// shows its acts (`shown`).  @returns the record's failure, the act left
// unsaid for its carrier to say with the STOP.
template <StepArgument... A>
Error recordThenReport(Platform& platform, Error recorded, bool shown, StepWith<sizeof...(A)> done, const A&... args) {
    if (!recorded && shown) tell(platform, done, args...);
    return recorded;
}

}  // namespace tolvane
