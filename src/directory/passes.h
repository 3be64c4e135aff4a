// The planning and executing passes over the sorted names, and the question between them.
#pragma once

#include "base/state.h"

namespace tolvane {

enum class PassesEnd {
    Finished,         // every pass ran to its end
    Stopped,          // a STOP: the run goes to the finish with status 1
    Declined,         // the answer was no
    HistoryUnopened,  // the history file could not be opened after yes
};

// Runs the passes over `run.names` with the first `passFile` open.
PassesEnd runPasses(RunState& run);

}  // namespace tolvane
