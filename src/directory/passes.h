// The planning and executing passes over the sorted names, and the question between them.
#pragma once

#include <string>
#include <vector>

#include "base/values.h"
#include "directory/passfiles.h"
#include "naming/restart.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

// What the passes read: made before them and the same for every entry.
struct PassSetup {
    Platform& platform;
    const Trace& trace;
    const Options& options;
    const ComponentList& components;
    CounterKind counterKind;
    const StartTime& start;
    const std::vector<const char*>& entries;  // the names, sorted
};

enum class PassesEnd {
    Finished,         // every pass ran to its end
    Stopped,          // a STOP: the run goes to the finish with status 1
    Declined,         // the answer was no
    HistoryUnopened,  // the history file could not be opened after yes
};

// Runs the passes with the first pass file (the batch file, or under -noq
// the history) open in `file`, moving `counter` as the rules say.
PassesEnd runPasses(const PassSetup& setup, Counter& counter, PassFile& file);

}  // namespace tolvane
