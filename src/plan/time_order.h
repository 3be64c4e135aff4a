// The order of a run under -t: the pictures in the order of the times their
// names use.  A step of its own over a planner's entries, so that whichever
// planner lists them (a folder, a card walked into folders) can order them.
// What it holds of an entry is small: its place in the listing, its time as
// one 64-bit value, and what the ordering read of it packed into another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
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
// than ask again.
struct OrderedFacts {
    std::int64_t mtime = 0;
    bool found = false;     // a capture date was found: `captured`
    LocalTime captured;     // as the name uses it, moved by `shift`
    std::int64_t shift = 0;  // the seconds of the -shift for the picture's model
};

// The order of a run under -t and what the ordering read of each entry:
// 16 bytes an entry (its modification time, and its capture date packed with
// whether it was seen and found and its shift's place in a small table) and
// 4 of order.  Kept by entry while the ordering reads, then, where the pass
// asks only for the entry at its position, laid out by position in blocks
// that are let go as the pass moves past them.
class OrderedEntries {
public:
    // Entries 0 to `entries`, none of them seen.
    void start(std::size_t entries);
    // What was read of `entry`, a regular file with the prefix.
    void keep(std::size_t entry, const OrderedFacts& facts);
    // The order of `when` (see timeOrder), which is let go before the facts
    // are laid out; `byPosition` when entries will be asked for only at their
    // positions.
    void order(std::vector<std::int64_t> when, bool byPosition);
    bool ordered() const { return !order_.empty() || !entryBlocks_.empty(); }
    std::size_t entryAt(std::size_t position) const;
    // What was kept of `entry`, asked at `position`; none for an entry not
    // seen, or let go.
    std::optional<OrderedFacts> facts(std::size_t entry, std::size_t position) const;
    // Lets go of the blocks wholly before `position`; of everything at the end.
    void releaseBefore(std::size_t position);

private:
    static constexpr std::uint64_t kSeen = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kFound = std::uint64_t{1} << 62;
    static constexpr int kShiftAt = kLocalTimeBits;
    static constexpr std::uint64_t kShifts = (std::uint64_t{1} << (62 - kShiftAt)) - 1;  // the last place: elsewhere
    static constexpr std::size_t kBlockBits = 16;
    static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;

    std::uint64_t placeOfShift(std::int64_t seconds);
    OrderedFacts unpacked(std::size_t entry, std::int64_t mtime, std::uint64_t packed) const;
    void layOutByPosition();

    std::size_t entries_ = 0;
    std::vector<std::uint32_t> order_;
    std::vector<std::int64_t> mtime_;
    std::vector<std::uint64_t> packed_;
    std::vector<std::unique_ptr<std::uint32_t[]>> entryBlocks_;
    std::vector<std::unique_ptr<std::int64_t[]>> mtimeBlocks_;
    std::vector<std::unique_ptr<std::uint64_t[]>> packedBlocks_;
    std::vector<std::int64_t> shifts_;                         // the shifts the packed facts name
    std::unordered_map<std::size_t, OrderedFacts> unpacked_;  // facts that do not pack
};

}  // namespace tolvane
