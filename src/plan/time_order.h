// The order of a run under -t: the pictures in the order of the times their
// names use.  A step of its own over a planner's entries, so that whichever
// planner lists them (a folder, a card walked into folders) can order them.
// What it holds of an entry is small: its place in the listing, its time as
// one 64-bit value, and what the ordering read of it packed into another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/platform.h"

namespace tolvane {

// The time of an entry that takes no part: before every time.
inline constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

// The positions of `when` (calendar seconds, or kNoTime) in the order of
// their times; ties, and before them the positions without a time, in the
// order given.
std::vector<std::uint32_t> timeOrder(const std::vector<std::int64_t>& when);

// A local time in the low 49 bits of a 64-bit value, every field as it is,
// and back.  @returns false for a field out of the calendar's ranges.
bool packLocalTime(const LocalTime& t, std::uint64_t& out);
LocalTime unpackLocalTime(std::uint64_t bits);
inline constexpr int kLocalTimeBits = 49;

// What the ordering read of one entry, for the pass after it to take rather
// than ask again: its modification time, and in `packed` whether it was seen
// (a regular file with the prefix), whether a capture date was found, its
// shift's place in a small table, and the capture date (kLocalTimeBits).
struct OrderedFacts {
    static constexpr std::uint64_t kSeen = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kFound = std::uint64_t{1} << 62;
    static constexpr int kShiftAt = kLocalTimeBits;
    static constexpr std::uint64_t kShifts = (std::uint64_t{1} << (62 - kShiftAt)) - 1;  // the last place: elsewhere

    std::int64_t mtime = 0;
    std::uint64_t packed = 0;

    bool seen() const { return (packed & kSeen) != 0; }
};

}  // namespace tolvane
