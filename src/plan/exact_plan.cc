#include "plan/exact_plan.h"

#include <cstring>
#include <new>

namespace tolvane {

namespace {

constexpr std::size_t kLongestName = 65535;
constexpr std::size_t kNumberBytes = 10;  // of a 64-bit number, seven bits a byte

unsigned char* putNumber(unsigned char* at, std::uint64_t v) {
    while (v >= 0x80) {
        *at++ = static_cast<unsigned char>(v | 0x80);
        v >>= 7;
    }
    *at++ = static_cast<unsigned char>(v);
    return at;
}

// A difference, either way, as a small number: 0, -1, 1, -2 ... as 0, 1, 2, 3 ...
std::uint64_t zigzag(std::uint64_t difference) {
    auto d = static_cast<std::int64_t>(difference);
    return (static_cast<std::uint64_t>(d) << 1) ^ static_cast<std::uint64_t>(d >> 63);
}

std::uint64_t unzigzag(std::uint64_t v) { return (v >> 1) ^ (~(v & 1) + 1); }

std::uint64_t hashOf(std::string_view name) {
    std::uint64_t h = 14695981039346656037u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return h ^ (h >> 29);
}

}  // namespace

void ExactPlan::reset(std::size_t entries) {
    blocks_.clear();
    ends_.clear();
    // At most half full: a name not planned is told after a probe or two.
    slots_.assign(entries < 8 ? 16 : 2 * entries, 0);
    names_ = 0;
    lastMtime_ = lastEntry_ = 0;
    rewind();
}

unsigned char* ExactPlan::room(std::size_t bytes, std::uint32_t& place) {
    if (blocks_.empty() || ends_.back() + bytes > kBlockSize) {
        // The places are 32 bits: a block number and the place in the block.
        if (blocks_.size() >= (std::size_t{1} << (32 - kBlockBits))) throw std::bad_alloc();
        blocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(kBlockSize));
        ends_.push_back(0);
    }
    place = static_cast<std::uint32_t>((blocks_.size() - 1) << kBlockBits | ends_.back());
    return blocks_.back().get() + ends_.back();
}

void ExactPlan::add(const MoveGroup& group) {
    std::uint32_t place;
    unsigned char* at = room(2 * kNumberBytes, place);
    unsigned char* start = at;
    at = putNumber(at, group.moves.size() << 2 | (group.testFirst ? 1 : 0) | (group.counterAhead ? 2 : 0));
    if (group.counterAhead) at = putNumber(at, zigzag(static_cast<std::uint64_t>(*group.counterAhead)));
    ends_.back() += static_cast<std::uint32_t>(at - start);
    for (const Move& m : group.moves) {
        std::size_t length = m.to.size() < kLongestName ? m.to.size() : kLongestName;
        at = start = room(3 * kNumberBytes + length, place);
        auto entry = static_cast<std::int64_t>(m.entry);
        at = putNumber(at, zigzag(static_cast<std::uint64_t>(entry - lastEntry_)) << 1 | (m.recheck.mtime ? 1 : 0));
        lastEntry_ = entry;
        if (m.recheck.mtime) {
            at = putNumber(at, zigzag(static_cast<std::uint64_t>(*m.recheck.mtime) - static_cast<std::uint64_t>(lastMtime_)));
            lastMtime_ = *m.recheck.mtime;
        }
        std::uint32_t name = place + static_cast<std::uint32_t>(at - start);
        at = putNumber(at, length);
        std::memcpy(at, m.to.data(), length);
        ends_.back() += static_cast<std::uint32_t>(at + length - start);
        enter(name);
    }
}

bool ExactPlan::takes(std::uint32_t place, std::string_view name) const {
    std::string_view to = nameAt(place);
    return inUseAs_ ? inUseAs_(to) == name : to == name;
}

std::size_t ExactPlan::slotOfPlaced(std::uint32_t place) const {
    std::string_view to = nameAt(place);
    return inUseAs_ ? slotOf(inUseAs_(to)) : slotOf(to);
}

std::string_view ExactPlan::nameAt(std::uint32_t place) const {
    const unsigned char* at = blocks_[place >> kBlockBits].get() + (place & (kBlockSize - 1));
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        length |= static_cast<std::size_t>(*at & 0x7f) << shift;
        if (*at++ < 0x80) break;
    }
    return {reinterpret_cast<const char*>(at), length};
}

// The slot that holds `name`, or the empty one where it would go.
std::size_t ExactPlan::slotOf(std::string_view name) const {
    std::size_t size = slots_.size();
    std::size_t i = static_cast<std::size_t>(hashOf(name) % size);
    while (slots_[i] != 0 && !takes(slots_[i] - 1, name)) i = i + 1 == size ? 0 : i + 1;
    return i;
}

void ExactPlan::enter(std::uint32_t place) {
    if (2 * (names_ + 1) > slots_.size()) {
        // More moves than the entries told: every name placed again in a larger table.
        std::vector<std::uint32_t> old = std::move(slots_);
        slots_.assign(2 * old.size(), 0);
        for (std::uint32_t s : old)
            if (s != 0) slots_[slotOfPlaced(s - 1)] = s;
    }
    std::uint32_t& slot = slots_[slotOfPlaced(place)];
    if (slot == 0) ++names_;
    slot = place + 1;
}

bool ExactPlan::inUse(std::string_view name) const { return !slots_.empty() && slots_[slotOf(name)] != 0; }

void ExactPlan::dropNames() { std::vector<std::uint32_t>().swap(slots_); }

void ExactPlan::rewind() {
    readBlock_ = readAt_ = 0;
    readMtime_ = readEntry_ = 0;
}

std::uint64_t ExactPlan::readNumber() {
    const unsigned char* at = blocks_[readBlock_].get() + readAt_;
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        v |= static_cast<std::uint64_t>(*at & 0x7f) << shift;
        ++readAt_;
        if (*at++ < 0x80) return v;
    }
}

bool ExactPlan::next(PlannedGroup& out) {
    // Each piece lies in one block: past a block's end the next block begins.
    auto piece = [this] {
        if (readAt_ < ends_[readBlock_]) return true;
        ++readBlock_;
        readAt_ = 0;
        return readBlock_ < blocks_.size();
    };
    out.moves.clear();
    if (readBlock_ >= blocks_.size() || !piece()) return false;
    std::uint64_t head = readNumber();
    out.testFirst = (head & 1) != 0;
    out.counterAhead.reset();
    if (head & 2) out.counterAhead = static_cast<std::int64_t>(unzigzag(readNumber()));
    for (std::uint64_t k = head >> 2; k > 0; --k) {
        piece();
        PlannedMove m;
        std::uint64_t first = readNumber();
        readEntry_ += static_cast<std::int64_t>(unzigzag(first >> 1));
        m.entry = static_cast<std::size_t>(readEntry_);
        if (first & 1) {
            readMtime_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(readMtime_) + unzigzag(readNumber()));
            m.mtime = readMtime_;
        }
        std::uint32_t place = static_cast<std::uint32_t>(readBlock_ << kBlockBits | readAt_);
        m.to = nameAt(place);
        readAt_ += static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(m.to.data()) -
                                            (blocks_[readBlock_].get() + readAt_)) +
                   m.to.size();
        out.moves.push_back(m);
    }
    return true;
}

}  // namespace tolvane
