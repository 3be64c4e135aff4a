// The counter file "number.nxt" in the working directory.
#pragma once

#include <cstdint>

#include "base/values.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

inline constexpr const char* kCounterFile = "number.nxt";
inline constexpr std::int64_t kLargestCounter = 2147483647;  // the largest value the file holds

// How long a run waits for another run to let go of the counter file.
inline constexpr int kCounterWaitSeconds = 5;
// How many numbers the counter file is first written ahead of the renames;
// later writes cover what a block of renames has been seen to use.
inline constexpr std::int64_t kCounterBlock = 32;

enum class CounterFile { Read, Unopened, Busy, Empty, Invalid };

// The counter file as a run holds it: open and locked from reading it until
// it is written back, so that no other run hands out the same numbers.
struct HeldCounter {
    int file = -1;
    std::int64_t holds = 0;           // the value in the file now
    const WorkDir* folder = nullptr;  // where it is, once the run has left it
    bool unsynced = false;            // replaced since its directory was last synced
    // The numbers a write ahead covers, and the numbers the block of renames
    // since the last sync has asked for (first and last `next`, 0 for none).
    std::int64_t ahead = kCounterBlock;
    std::int64_t blockFirst = 0, blockLast = 0;
    bool reasons = false;  // each message of a failure ends with the system's reason
    bool copies = false;              // the run copies: its messages say "nothing copied"
};

// Opens the file, holds it, and reads its value into `value`; says what went
// wrong when the file cannot be opened, another run holds it, or it holds no
// valid value.
CounterFile readCounterFile(Platform& platform, std::int64_t& value, HeldCounter& held);

// Whether the file can be written back; says so when it cannot.  Asked
// before anything is renamed.
bool counterWritable(Platform& platform, const HeldCounter& held);

// Before a rename whose number leaves `next` (as the file counts) to the
// one after it: makes sure the file is at `next` or past it, writing a
// value ahead when it is not: as far as the last block of renames used,
// twice as far again for each further write within one block.  So the file
// is written about once a block, and a run cut short skips at most the
// numbers of about two blocks.  @returns false, having said so, when the
// file could not be written.
bool keepCounterAhead(Platform& platform, HeldCounter& held, std::int64_t next);

// The end of a block of renames: the file's latest replacement handed to
// the disk, its directory synced when it was replaced since (its bytes are
// synced before each replacement), and the next write ahead sized by the
// numbers this block used.
Error syncCounterFile(Platform& platform, HeldCounter& held);

// Writes `value` back as the file's one line, synced, and lets go of the
// file, saying so when it cannot be written or synced.
void writeCounterFile(Platform& platform, const Trace& trace, HeldCounter& held, std::int64_t value);

// Lets go of the file, written or not.
void releaseCounterFile(Platform& platform, HeldCounter& held);

// The counter file held by a run, let go of at the end of the run however
// it ends.
class CounterLock {
public:
    explicit CounterLock(Platform& platform) : platform_(platform) {}
    ~CounterLock() { releaseCounterFile(platform_, held); }
    CounterLock(const CounterLock&) = delete;
    CounterLock& operator=(const CounterLock&) = delete;

    HeldCounter held;

private:
    Platform& platform_;
};

// The file holds running letters one up: 1 is "a", which the counter counts as 0.
inline std::int64_t countedFrom(std::int64_t fileValue, CounterKind kind) {
    return kind == CounterKind::Letters ? fileValue - 1 : fileValue;
}
inline std::int64_t fileValueOf(std::int64_t counted, CounterKind kind) {
    return kind == CounterKind::Letters ? counted + 1 : counted;
}

}  // namespace tolvane
