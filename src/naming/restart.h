// The running counter as the restart rules move it: where it starts, where
// it starts again when the date part of the names changes, and the one
// fall-back of -r1 when the first name is taken.  The trace lines print the
// fields by their older names, given beside each.
#pragma once

#include <cstdint>
#include <string>

#include "trace/trace.h"

namespace tolvane {

// Whether a regular entry has been finished yet, and whether the collision
// fall-back is still open (ff: 0 to 3).
enum class FirstEntry { NoneYet, FallbackOpen, FallbackTaken, Done };

struct Counter {
    std::int64_t next = 0;                   // nn: the value the next counter component takes
    std::int64_t passStart = 0;              // nnumb: where each pass starts
    std::int64_t fallback = 0;               // oldnnumb: under -r1, the loaded value the fall-back takes
    std::int64_t restartAt = 1;              // nnstart: where a new date starts, 1 (or 0, the letter a)
    FirstEntry first = FirstEntry::NoneYet;  // ff
    std::string builtDate;                   // newdate: the date key of the last name built
    std::string lastDate;                    // olddate: the date key of the last entry finished
};

// The counter of a run whose counter file held `loaded` (as the counter
// counts: letters one less).  Under -r1 the first name is tried with 1, the
// loaded value kept for the fall-back.
Counter startCounter(std::int64_t loaded, CounterKind kind, bool r1, const Trace& trace);

// At the start of pass `pass` (0 or 1): the executing pass starts where the
// planning pass started, so that it builds exactly the names confirmed.
void startPass(Counter& c, int pass, bool r1, const Trace& trace);

// After a build whose date key is `dateKey`.  @returns true when the date
// changed: the counter restarts and the entry must be built again.
bool dateChangeRestart(Counter& c, const std::string& dateKey, const Trace& trace);

// When the new name is taken.  @returns true when the entry must be built
// again from the fall-back value, false to stop.
bool collisionFallback(Counter& c, const Trace& trace);

// After a regular entry that failed the prefix test or was renamed or planned.
void endOfEntry(Counter& c);

}  // namespace tolvane
