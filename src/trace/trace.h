// Trace lines of the debug switches, all on standard output.  Each function
// prints only when its switch is on, and none changes the run.
#pragma once

#include <cstdint>
#include <string>

#include "base/state.h"

namespace tolvane {

struct CollationTable;

void traceR1Setup(RunState& run);
void traceCollation(RunState& run, const CollationTable& table);
void traceListedName(RunState& run, const char* name);
void traceListingSize(RunState& run, std::size_t entries, std::size_t longest);
void traceFirstSlot(RunState& run);
void traceComparison(RunState& run, int result, const char* a, const char* b);
void traceSorted(RunState& run);
void traceChangeDirectory(RunState& run, int problem);
void tracePassStart(RunState& run, int pass, std::int64_t nnBefore, bool fromOldnnumb);
void traceEntryName(RunState& run, const std::string& name);
void traceEntryTime(RunState& run, std::int64_t mtime, const std::string& name);
void traceFirstFileBuild(RunState& run);
void traceDateRestart(RunState& run);
void traceExistence(RunState& run);
void traceFallback(RunState& run);
void traceAnswer(RunState& run, int lgh, const char* answer);
void traceCounterWrite(RunState& run, std::int64_t value);

}  // namespace tolvane
