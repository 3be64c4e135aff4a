// The plan a two-pass run confirms: the new name planned for each sorted
// entry, or none, and the counter's value once it was planned.  The
// executing pass either carries the plan out as it is, or compares each name
// it builds with the planned one.  The names are kept one after another in
// blocks of 1 MiB, each by what it shares with the name before it (planned
// names of one run differ mostly in their last bytes), the rest of it, and
// its counter value, seven bits a byte; every 16th name is kept whole, so
// that any one is found from there.  Each entry costs 4 bytes for the number
// of its name, so that a card of a million pictures costs about 10 MiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class Plan {
public:
    // A plan of `entries` entries, none of them planned.
    void reset(std::size_t entries);
    // Plans `name` (at most 65535 bytes) for entry `entry`, with the counter
    // at `counter` after it.
    void set(std::size_t entry, std::string_view name, std::int64_t counter = 0);
    bool has(std::size_t entry) const { return entry < recordOf_.size() && recordOf_[entry] != kNone; }
    // @returns true when `name` is the name planned for `entry`.
    bool planned(std::size_t entry, std::string_view name) const;
    // The name planned for `entry`, valid until the next call; empty when none is.
    std::string_view name(std::size_t entry) const;
    // The counter's value after `entry`, which must be planned.
    std::int64_t counter(std::size_t entry) const;

private:
    static constexpr std::uint32_t kNone = 0xffffffff;
    static constexpr std::uint32_t kWholeEvery = 16;
    static constexpr std::size_t kBlockBits = 20;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
    static constexpr std::size_t kMostOverhead = 1 + 3 + 10;  // shared, length and counter bytes at most

    // The record read last, from which the next ones are read on.
    struct Cursor {
        std::uint32_t record = kNone;
        std::size_t block = 0, at = 0;  // where the record after it starts
        std::string name;
        std::int64_t counter = 0;
    };
    void readAt(std::uint32_t record) const;
    void readNext() const;

    std::vector<std::uint32_t> recordOf_;  // per entry: the number of its record, or kNone
    std::vector<std::uint32_t> wholeAt_;   // per 16 records: block << kBlockBits | position of the first
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    std::vector<std::size_t> ends_;  // the bytes taken in each block
    std::uint32_t records_ = 0;
    std::string last_;  // the name of the last record written
    mutable Cursor cursor_;
};

}  // namespace tolvane
