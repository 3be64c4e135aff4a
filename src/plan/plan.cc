#include "plan/plan.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

void putNumber(unsigned char*& at, std::uint64_t value) {
    do {
        *at++ = static_cast<unsigned char>((value & 0x7f) | (value > 0x7f ? 0x80 : 0));
        value >>= 7;
    } while (value != 0);
}

std::uint64_t takeNumber(const unsigned char*& at) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        value |= std::uint64_t{*at & 0x7fu} << shift;
        if ((*at++ & 0x80) == 0) return value;
    }
}

}  // namespace

void Plan::reset(std::size_t entries) {
    recordOf_.assign(entries, kNone);
    wholeAt_.clear();
    blocks_.clear();
    ends_.clear();
    records_ = 0;
    last_.clear();
    cursor_ = Cursor{};
}

// A record: the bytes it shares with the one before (none for every 16th),
// the length of the rest, the rest, the counter.
void Plan::set(std::size_t entry, std::string_view name, std::int64_t counter) {
    name = name.substr(0, 65535);
    bool whole = records_ % kWholeEvery == 0;
    std::size_t shared = 0;
    if (!whole) {
        std::size_t most = std::min({last_.size(), name.size(), std::size_t{255}});
        while (shared < most && last_[shared] == name[shared]) ++shared;
    }
    std::size_t rest = name.size() - shared;
    if (blocks_.empty() || ends_.back() + kMostOverhead + rest > kBlockSize) {
        blocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(kBlockSize));
        ends_.push_back(0);
    }
    unsigned char* start = blocks_.back().get() + ends_.back();
    if (whole) wholeAt_.push_back(static_cast<std::uint32_t>((blocks_.size() - 1) << kBlockBits | ends_.back()));
    unsigned char* at = start;
    *at++ = static_cast<unsigned char>(shared);
    putNumber(at, rest);
    std::memcpy(at, name.data() + shared, rest);
    at += rest;
    putNumber(at, static_cast<std::uint64_t>(counter));
    ends_.back() += static_cast<std::size_t>(at - start);
    recordOf_[entry] = records_++;
    last_.assign(name);
}

// Reads records on from the cursor, or from the whole name before `record`.
void Plan::readAt(std::uint32_t record) const {
    Cursor& c = cursor_;
    if (c.record == kNone || record < c.record || record - c.record > record % kWholeEvery) {
        std::uint32_t place = wholeAt_[record / kWholeEvery];
        c.record = record / kWholeEvery * kWholeEvery - 1;
        c.block = place >> kBlockBits;
        c.at = place & (kBlockSize - 1);
    }
    while (c.record != record) readNext();
}

void Plan::readNext() const {
    Cursor& c = cursor_;
    if (c.at == ends_[c.block]) {
        ++c.block;
        c.at = 0;
    }
    const unsigned char* at = blocks_[c.block].get() + c.at;
    std::size_t shared = *at++;
    std::size_t rest = takeNumber(at);
    c.name.resize(shared);
    c.name.append(reinterpret_cast<const char*>(at), rest);
    at += rest;
    c.counter = static_cast<std::int64_t>(takeNumber(at));
    c.at = static_cast<std::size_t>(at - blocks_[c.block].get());
    ++c.record;
}

bool Plan::planned(std::size_t entry, std::string_view name) const { return has(entry) && this->name(entry) == name; }

std::string_view Plan::name(std::size_t entry) const {
    if (!has(entry)) return {};
    readAt(recordOf_[entry]);
    return cursor_.name;
}

std::int64_t Plan::counter(std::size_t entry) const {
    readAt(recordOf_[entry]);
    return cursor_.counter;
}

}  // namespace tolvane
