// The order of a run under -t: the pictures in the order of the times their
// names use.  A step of its own over a planner's entries, so that whichever
// planner lists them (a folder, a card walked into folders) can order them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolvane {

// The positions of `when` in the order of their times, in calendar seconds;
// ties, and before them the positions without a time, in the order given.
std::vector<std::size_t> timeOrder(const std::vector<std::optional<std::int64_t>>& when);

}  // namespace tolvane
