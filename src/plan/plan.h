// The plan a two-pass run confirms: the new name planned for each sorted
// entry, or none, and the counter's value once it was planned.  The
// executing pass either carries the plan out as it is, or compares each name
// it builds with the planned one.  The names are kept one after another in
// blocks of 1 MiB, each after its length in two bytes (a path below a
// destination may be longer than a name) and before its counter value in
// seven bits a byte, with one 32-bit offset per entry, so that a card of a
// million pictures costs its names and 7 to 9 bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
    // @returns true when `name` is the name planned for `entry`.
    bool planned(std::size_t entry, std::string_view name) const;
    // The name planned for `entry`; empty when none is.
    std::string_view name(std::size_t entry) const;
    // The counter's value after `entry`, which must be planned.
    std::int64_t counter(std::size_t entry) const;

private:
    static constexpr std::uint32_t kNone = 0xffffffff;
    static constexpr std::size_t kMaxNumber = 10;  // bytes of a counter value
    static constexpr std::size_t kBlockBits = 20;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;

    std::vector<std::uint32_t> offsets_;  // per entry: block << kBlockBits | position, or kNone
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = kBlockSize;  // bytes taken in the last block
};

}  // namespace tolvane
