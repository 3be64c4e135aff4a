#include "plan/time_order.h"

#include <algorithm>
#include <numeric>

namespace tolvane {

std::vector<std::size_t> timeOrder(const std::vector<std::optional<std::int64_t>>& when) {
    std::vector<std::size_t> order(when.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // An empty optional compares below every time.
    std::stable_sort(order.begin(), order.end(), [&when](std::size_t a, std::size_t b) { return when[a] < when[b]; });
    return order;
}

}  // namespace tolvane
