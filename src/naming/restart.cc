/*
 * Keeps the running counter's state in one struct that the caller passes through each step: set up
 * once, start a pass, then for each entry test the date after a build, fall back on a collision,
 * and close the entry.
 */
#include "naming/restart.h"

namespace tolvane {

Counter startCounter(std::int64_t loaded, CounterKind kind, bool r1, const Trace& trace) {
    Counter c;
    c.passStart = loaded;
    c.restartAt = kind == CounterKind::Letters ? 0 : 1;
    if (r1) {
        c.fallback = c.passStart;
        c.passStart = 1;
        c.first = FirstEntry::FallbackOpen;
        trace.r1Setup(c.fallback);
    }
    return c;
}

void startPass(Counter& c, int pass, bool r1, const Trace& trace) {
    // A later pass forgets the dates and reopens the fall-back, so it meets the same restarts as
    // the first.
    if (pass > 0) {
        c.first = r1 ? FirstEntry::FallbackOpen : FirstEntry::NoneYet;
        c.lastDate.clear();
        c.builtDate.clear();
    }
    bool fromFallback = c.fallback != 0 && c.first != FirstEntry::FallbackOpen;
    trace.passStart(pass, c.next, c.passStart, fromFallback, c.fallback);
    c.next = fromFallback ? c.fallback : c.passStart;
}

bool dateChangeRestart(Counter& c, const std::string& dateKey, const Trace& trace) {
    if (c.builtDate != dateKey) c.builtDate = dateKey;
    if (c.first != FirstEntry::Done || c.builtDate == c.lastDate) return false;
    // Recorded before the rebuild, so that building again with the same key returns false instead
    // of restarting forever.
    c.lastDate = c.builtDate;
    c.next = c.restartAt;
    trace.dateRestart(c.lastDate, c.next);
    return true;
}

bool collisionFallback(Counter& c, const Trace& trace) {
    if (c.first != FirstEntry::FallbackOpen) return false;
    trace.fallback(c.fallback);
    c.next = c.fallback;
    c.first = FirstEntry::FallbackTaken;
    return true;
}

void endOfEntry(Counter& c) {
    c.first = FirstEntry::Done;
    c.lastDate = c.builtDate;
}

}  // namespace tolvane
