// An undo: the renames back that "tolvane.his" gives, planned and done
// through the same passes and question as the renames of any run.
#pragma once

#include <cstdint>
#include <vector>

#include "base/values.h"
#include "directory/history.h"
#include "directory/passes.h"
#include "directory/passfiles.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

// The last `runs` blocks of the history in the working directory, as renames
// back.  `unreadable` is set when the file cannot be opened or a read error
// cuts it short; otherwise the history's own fault, if any, is returned.
HistoryProblem readUndoHistory(Platform& platform, std::int64_t runs, std::vector<RenameBack>& renames,
                               bool& unreadable);

// What the undo passes read.
struct UndoSetup {
    Platform& platform;
    const Trace& trace;
    const Options& options;
    const StartTime& start;
};

// Runs the passes over `renames` with the first pass file open in `file`.
PassesEnd runUndoPasses(const UndoSetup& setup, const std::vector<RenameBack>& renames, PassFile& file);

}  // namespace tolvane
