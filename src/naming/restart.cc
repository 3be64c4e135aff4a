#include "naming/restart.h"

#include "trace/trace.h"

namespace tolvane {

void r1Setup(RunState& run) {
    CounterState& c = run.counter;
    c.oldnnumb = c.nnumb;
    c.nnumb = 1;
    c.ff = kFallbackOpen;
    traceR1Setup(run);
}

void passStart(RunState& run, int pass) {
    CounterState& c = run.counter;
    bool fromOldnnumb = c.oldnnumb != 0 && c.ff != kFallbackOpen;
    tracePassStart(run, pass, c.nn, fromOldnnumb);
    c.nn = fromOldnnumb ? c.oldnnumb : c.nnumb;
}

bool dateChangeRestart(RunState& run) {
    CounterState& c = run.counter;
    if (c.ff != kFileDone || c.newdate == c.olddate) return false;
    c.olddate = c.newdate;
    c.nn = c.nnstart;
    traceDateRestart(run);
    return true;
}

bool collisionFallback(RunState& run) {
    CounterState& c = run.counter;
    if (c.ff != kFallbackOpen) return false;
    traceFallback(run);
    c.nn = c.oldnnumb;
    c.ff = kFallbackTaken;
    return true;
}

void endOfEntry(RunState& run) {
    CounterState& c = run.counter;
    c.ff = kFileDone;
    c.olddate = c.newdate;
}

}  // namespace tolvane
