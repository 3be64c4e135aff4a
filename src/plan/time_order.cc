#include "plan/time_order.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <type_traits>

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

void OrderedEntries::start(std::size_t entries) {
    releaseBefore(entries_);
    entries_ = entries;
    mtime_.assign(entries, 0);
    packed_.assign(entries, 0);
}

void OrderedEntries::keep(std::size_t entry, const OrderedFacts& facts) {
    std::uint64_t shift = placeOfShift(facts.shift);
    std::uint64_t time = 0;
    if (shift == kShifts || (facts.found && !packLocalTime(facts.captured, time))) {
        unpacked_[entry] = facts;
        shift = kShifts;
        time = 0;
    }
    mtime_[entry] = facts.mtime;
    packed_[entry] = kSeen | (facts.found ? kFound : 0) | shift << kShiftAt | time;
}

// The place of a shift in the run's table, which holds as many as the
// command line gives; kShifts once it is full.
std::uint64_t OrderedEntries::placeOfShift(std::int64_t seconds) {
    for (std::size_t i = 0; i < shifts_.size(); ++i)
        if (shifts_[i] == seconds) return i;
    if (shifts_.size() == kShifts) return kShifts;
    shifts_.push_back(seconds);
    return shifts_.size() - 1;
}

OrderedFacts OrderedEntries::unpacked(std::size_t entry, std::int64_t mtime, std::uint64_t packed) const {
    std::uint64_t shift = packed >> kShiftAt & kShifts;
    if (shift == kShifts) return unpacked_.at(entry);
    OrderedFacts facts;
    facts.mtime = mtime;
    facts.found = (packed & kFound) != 0;
    if (facts.found) facts.captured = unpackLocalTime(packed & ((std::uint64_t{1} << kLocalTimeBits) - 1));
    facts.shift = shifts_[shift];
    return facts;
}

void OrderedEntries::order(std::vector<std::int64_t> when, bool byPosition) {
    order_ = timeOrder(when);
    std::vector<std::int64_t>().swap(when);
    if (byPosition) layOutByPosition();
}

std::size_t OrderedEntries::entryAt(std::size_t position) const {
    if (!entryBlocks_.empty()) return entryBlocks_[position >> kBlockBits][position & (kBlock - 1)];
    return order_.empty() ? position : order_[position];
}

std::optional<OrderedFacts> OrderedEntries::facts(std::size_t entry, std::size_t position) const {
    std::int64_t mtime;
    std::uint64_t packed;
    if (!mtimeBlocks_.empty()) {
        std::size_t block = position >> kBlockBits, at = position & (kBlock - 1);
        if (position >= entries_ || !mtimeBlocks_[block] || entryBlocks_[block][at] != entry) return std::nullopt;
        mtime = mtimeBlocks_[block][at];
        packed = packedBlocks_[block][at];
    } else {
        if (entry >= packed_.size()) return std::nullopt;
        mtime = mtime_[entry];
        packed = packed_[entry];
    }
    if ((packed & kSeen) == 0) return std::nullopt;
    return unpacked(entry, mtime, packed);
}

// The order and the facts in the order the pass takes them, each array let
// go once laid out, so that no more than one and a half copies are held at
// a time.
void OrderedEntries::layOutByPosition() {
    std::size_t blocks = (order_.size() + kBlock - 1) / kBlock;
    auto lay = [&](auto& byEntry, auto& out) {
        using Value = typename std::remove_reference_t<decltype(byEntry)>::value_type;
        out.resize(blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            out[b] = std::make_unique_for_overwrite<Value[]>(kBlock);
            for (std::size_t p = b * kBlock; p < order_.size() && p < (b + 1) * kBlock; ++p)
                out[b][p - b * kBlock] = byEntry[order_[p]];
        }
        std::remove_reference_t<decltype(byEntry)>().swap(byEntry);
    };
    lay(mtime_, mtimeBlocks_);
    lay(packed_, packedBlocks_);
    entryBlocks_.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        entryBlocks_[b] = std::make_unique_for_overwrite<std::uint32_t[]>(kBlock);
        std::size_t end = std::min(order_.size(), (b + 1) * kBlock);
        std::copy(order_.begin() + static_cast<std::ptrdiff_t>(b * kBlock),
                  order_.begin() + static_cast<std::ptrdiff_t>(end), entryBlocks_[b].get());
    }
    std::vector<std::uint32_t>().swap(order_);
}

void OrderedEntries::releaseBefore(std::size_t position) {
    // Back from the last block passed to the first one let go before.
    for (std::size_t b = std::min(position >> kBlockBits, mtimeBlocks_.size()); b-- > 0 && mtimeBlocks_[b];) {
        mtimeBlocks_[b].reset();
        packedBlocks_[b].reset();
        entryBlocks_[b].reset();
    }
    if (position < entries_) return;
    mtimeBlocks_.clear();
    packedBlocks_.clear();
    entryBlocks_.clear();
    std::vector<std::int64_t>().swap(mtime_);
    std::vector<std::uint64_t>().swap(packed_);
    std::vector<std::uint32_t>().swap(order_);
    unpacked_.clear();
}

}  // namespace tolvane
