#include "plan/exact_plan.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "directory/move_lines.h"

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

const unsigned char* getNumber(const unsigned char* at, std::uint64_t& v) {
    v = 0;
    for (int shift = 0;; shift += 7) {
        v |= static_cast<std::uint64_t>(*at & 0x7f) << shift;
        if (*at++ < 0x80) return at;
    }
}

// A difference, either way, as a small number: 0, -1, 1, -2 ... as 0, 1, 2, 3 ...
std::uint64_t zigzag(std::uint64_t difference) {
    auto d = static_cast<std::int64_t>(difference);
    return (static_cast<std::uint64_t>(d) << 1) ^ static_cast<std::uint64_t>(d >> 63);
}

std::uint64_t unzigzag(std::uint64_t v) { return (v >> 1) ^ (~(v & 1) + 1); }

constexpr std::uint64_t kHashStart = 14695981039346656037u;

std::uint64_t hashOn(std::uint64_t h, std::string_view bytes) {
    for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return h;
}

std::uint64_t finished(std::uint64_t h) { return h ^ (h >> 29); }

}  // namespace

void ExactPlan::reset(std::size_t entries) {
    blocks_.clear();
    ends_.clear();
    folders_.clear();
    folderAt_.clear();
    // At most two thirds full: a name not planned is told after a probe or two.
    slots_.assign(entries < 8 ? 16 : entries + entries / 2, 0);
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

std::uint64_t ExactPlan::folderOf(std::string_view folder) {
    auto known = folderAt_.find(folder);
    if (known != folderAt_.end()) return known->second;
    folders_.emplace_back(folder);
    folderAt_.emplace(folders_.back(), folders_.size() - 1);
    return folders_.size() - 1;
}

// Each move: its entry as a step from the one before (with a flag: a time
// follows), the time as a step from the one before,
// then where the names in use find it: its length with two flags (a whole
// path, in a folder of the table), the folder's number, its bytes.
void ExactPlan::add(const MoveGroup& group) {
    std::uint32_t place;
    unsigned char* at = room(2 * kNumberBytes, place);
    unsigned char* start = at;
    at = putNumber(at, group.moves.size() << 2 | (group.testFirst ? 1 : 0) | (group.counterAhead ? 2 : 0));
    if (group.counterAhead) at = putNumber(at, zigzag(static_cast<std::uint64_t>(*group.counterAhead)));
    ends_.back() += static_cast<std::uint32_t>(at - start);
    for (const Move& m : group.moves) {
        std::string_view to = m.to;
        if (to.size() > kLongestName) to = to.substr(0, kLongestName);
        std::size_t slash = to.rfind('/');
        bool inFolder = slash != std::string_view::npos;
        std::string_view file = inFolder ? to.substr(slash + 1) : to;
        at = start = room(4 * kNumberBytes + file.size(), place);
        auto entry = static_cast<std::int64_t>(m.entry);
        at = putNumber(at, zigzag(static_cast<std::uint64_t>(entry - lastEntry_)) << 1 | (m.recheck.mtime ? 1 : 0));
        lastEntry_ = entry;
        if (m.recheck.mtime) {
            at = putNumber(at, zigzag(static_cast<std::uint64_t>(*m.recheck.mtime) - static_cast<std::uint64_t>(lastMtime_)));
            lastMtime_ = *m.recheck.mtime;
        }
        std::uint32_t name = place + static_cast<std::uint32_t>(at - start);
        at = putNumber(at, file.size() << 2 | (wholePath(m.to) ? 2 : 0) | (inFolder ? 1 : 0));
        if (inFolder) at = putNumber(at, folderOf(to.substr(0, slash + 1)));
        std::memcpy(at, file.data(), file.size());
        ends_.back() += static_cast<std::uint32_t>(at + file.size() - start);
        enter(name);
    }
}

ExactPlan::Parts ExactPlan::partsAt(std::uint32_t place) const {
    const unsigned char* block = blocks_[place >> kBlockBits].get();
    std::uint64_t head, folder = 0;
    const unsigned char* at = getNumber(block + (place & (kBlockSize - 1)), head);
    if (head & 1) at = getNumber(at, folder);
    Parts p;
    if ((head & 2) == 0) p.part[0] = below_;
    if (head & 1) p.part[1] = folders_[folder];
    p.part[2] = {reinterpret_cast<const char*>(at), static_cast<std::size_t>(head >> 2)};
    p.end = static_cast<std::size_t>(at - block) + p.part[2].size();
    return p;
}

namespace {

// Whether two names given in parts hold the same bytes.
template <std::size_t A, std::size_t B>
bool sameName(const std::string_view (&a)[A], const std::string_view (&b)[B]) {
    std::size_t ia = 0, oa = 0, ib = 0, ob = 0;
    for (;;) {
        while (ia < A && oa == a[ia].size()) ++ia, oa = 0;
        while (ib < B && ob == b[ib].size()) ++ib, ob = 0;
        if (ia == A || ib == B) return ia == A && ib == B;
        std::size_t n = std::min(a[ia].size() - oa, b[ib].size() - ob);
        if (a[ia].compare(oa, n, b[ib], ob, n) != 0) return false;
        oa += n;
        ob += n;
    }
}

}  // namespace

bool ExactPlan::takes(std::uint32_t place, std::string_view name) const {
    const std::string_view whole[1] = {name};
    return sameName(partsAt(place).part, whole);
}

// The slot that holds `name`, or the empty one where it would go.
std::size_t ExactPlan::slotOf(std::uint64_t hash, std::string_view name) const {
    std::size_t size = slots_.size();
    std::size_t i = static_cast<std::size_t>(hash % size);
    while (slots_[i] != 0 && !takes(slots_[i] - 1, name)) i = i + 1 == size ? 0 : i + 1;
    return i;
}

std::size_t ExactPlan::slotOfPlaced(std::uint32_t place) const {
    Parts p = partsAt(place);
    std::uint64_t h = kHashStart;
    for (std::string_view part : p.part) h = hashOn(h, part);
    std::size_t size = slots_.size();
    std::size_t i = static_cast<std::size_t>(finished(h) % size);
    // Two places of one name are one name: the later takes the slot.
    while (slots_[i] != 0 && !sameName(partsAt(slots_[i] - 1).part, p.part)) i = i + 1 == size ? 0 : i + 1;
    return i;
}

void ExactPlan::enter(std::uint32_t place) {
    if (3 * (names_ + 1) > 2 * slots_.size()) {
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

bool ExactPlan::inUse(std::string_view name) const {
    return !slots_.empty() && slots_[slotOf(finished(hashOn(kHashStart, name)), name)] != 0;
}

void ExactPlan::dropNames() { std::vector<std::uint32_t>().swap(slots_); }

void ExactPlan::rewind() {
    readBlock_ = readAt_ = 0;
    readMtime_ = readEntry_ = 0;
}

std::uint64_t ExactPlan::readNumber() {
    std::uint64_t v;
    const unsigned char* block = blocks_[readBlock_].get();
    readAt_ = static_cast<std::size_t>(getNumber(block + readAt_, v) - block);
    return v;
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
        Parts p = partsAt(static_cast<std::uint32_t>(readBlock_ << kBlockBits | readAt_));
        m.to.assign(p.part[1]).append(p.part[2]);
        readAt_ = p.end;
        out.moves.push_back(std::move(m));
    }
    return true;
}

}  // namespace tolvane
