#include "plan/time_order.h"

#include <algorithm>
#include <new>
#include <numeric>

namespace tolvane {

std::vector<std::uint32_t> timeOrder(const std::vector<std::int64_t>& when) {
    if (when.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    std::vector<std::uint32_t> order(when.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    // By time, then by position: the order of a stable sort, without its buffer.
    std::sort(order.begin(), order.end(), [&when](std::uint32_t a, std::uint32_t b) {
        return when[a] != when[b] ? when[a] < when[b] : a < b;
    });
    return order;
}

namespace {

struct Field {
    int LocalTime::*field;
    int bits;
};

// Year first, so that a packed value has room above for its flags.
constexpr Field kFields[] = {{&LocalTime::year, 14}, {&LocalTime::month, 4},  {&LocalTime::day, 5},
                             {&LocalTime::yday, 9},  {&LocalTime::hour, 5},   {&LocalTime::minute, 6},
                             {&LocalTime::second, 6}};

}  // namespace

bool packLocalTime(const LocalTime& t, std::uint64_t& out) {
    std::uint64_t bits = 0;
    for (const Field& f : kFields) {
        int v = t.*f.field;
        if (v < 0 || v >= (1 << f.bits)) return false;
        bits = bits << f.bits | static_cast<std::uint64_t>(v);
    }
    out = bits;
    return true;
}

LocalTime unpackLocalTime(std::uint64_t bits) {
    LocalTime t;
    for (int i = static_cast<int>(std::size(kFields)) - 1; i >= 0; --i) {
        t.*kFields[i].field = static_cast<int>(bits & ((std::uint64_t{1} << kFields[i].bits) - 1));
        bits >>= kFields[i].bits;
    }
    return t;
}

}  // namespace tolvane
