// The planning and executing passes over the sorted names, and the question between them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/collation.h"
#include "base/values.h"
#include "directory/listing.h"
#include "directory/passfiles.h"
#include "naming/counter.h"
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
    HeldCounter* counterFile;  // with a counter, the file kept ahead of the renames
    const StartTime& start;
    const NameBlock& names;  // the names listed, sorted
    const CollationTable& collation;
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

// A request to stop (Ctrl-C, SIGTERM, a hang-up) ends a pass between two
// entries, with the rename before it done and recorded: says so and
// @returns true when one has come.
bool interrupted(Platform& p, bool executing);

// One pass of renames from any source: pass 0 plans (or, under -noq, renames
// at once), pass 1 renames what was confirmed.  @returns false at a STOP.
using OnePass = std::function<bool(int pass, bool executing)>;

// The passes and the question between them, around `pass`: the first pass
// file is open in `file`, and on yes the history is opened for pass 1.
PassesEnd runPassesOf(Platform& platform, const Trace& trace, const Options& options, const StartTime& start,
                      PassFile& file, const OnePass& pass);

}  // namespace tolvane
