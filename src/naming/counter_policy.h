// How the counter moves from entry to entry, apart from how a name is built:
// the counter of number.nxt under the restart rules, or under -r2 a counter
// per day that starts after the highest number the folder holds for the day.
// The planner says where an entry's build starts and ends, and whether it
// was kept; this says what the counter then holds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "base/values.h"
#include "naming/compose.h"
#include "naming/day_numbers.h"
#include "naming/restart.h"
#include "trace/trace.h"

namespace tolvane {

// -r2: the next value of each day, each day met first at the number after
// the highest of the folder's names for it (the counter's restart value
// where none counts), and counted on from there within the pass.
class DayCounter {
public:
    // Days are those of the capture date (`byCaptureDate`) or else of the
    // modification time; `start` gives the current date parts of the names.
    DayCounter(const ComponentList& components, const LocalTime& start, bool byCaptureDate, NamesWithPrefix names);

    // Every day met afresh, as at the start of a pass.
    void clear() { next_.clear(); }
    // `counter.next` at the next value of the day of `facts`.  @returns
    // false when the letters of -a1 or -a2 have run out for it.
    bool start(const EntryFacts& facts, Counter& counter);
    // The day's value is where the build left `counter`.
    void end(const Counter& counter) { next_[key_] = counter.next; }
    // The day's value is as before the build of the last start.
    void undo() { next_[key_] = before_; }

private:
    const ComponentList& components_;
    const LocalTime& start_;
    bool byCaptureDate_;
    DayNumbers numbers_;
    std::unordered_map<std::int64_t, std::int64_t> next_;  // by yyyymmdd
    std::int64_t key_ = 0;                                 // the day of the last start
    std::int64_t before_ = 0;                              // its value then
    std::int64_t lettersEnd_ = 0;                          // -a1 or -a2: the first value that is no letters
};

// The counter of a run as its entries move it.  Each build of an entry
// starts with `startEntry` (again after a restart) and ends with `built`;
// an entry left out after its build (passed over, or gone) is `unbuild`.
class CounterPolicy {
public:
    // `days` under -r2, else the restart rules of number.nxt's counter.
    CounterPolicy(Counter& counter, const Trace& trace, bool r1, std::unique_ptr<DayCounter> days);

    Counter& counter() { return counter_; }
    const Counter& counter() const { return counter_; }
    void startPass(int number);
    // Kept for `unbuild`; under -r2 the counter at the day's value.
    // @returns false when -r2's letters have run out.
    bool startEntry(const EntryFacts& facts);
    // The counter as it is now is what `unbuild` goes back to.
    void keep() { before_ = counter_; }
    // After a build: whether a date key that changed restarted the counter
    // (the entry is built again).  Never under -r2.
    bool restarted(const NewName& built);
    void built();
    void unbuild();
    // A destination was taken: whether to build the entry again (-r2's day
    // has moved past the name; else the one fall-back of -r1).
    bool retryTaken();
    // A regular entry is finished: renamed, planned, or without the prefix.
    void endOfEntry() { tolvane::endOfEntry(counter_); }

private:
    Counter& counter_;
    const Trace& trace_;
    bool r1_;
    std::unique_ptr<DayCounter> days_;
    Counter before_;  // as at the entry's start, for `unbuild`
};

}  // namespace tolvane
