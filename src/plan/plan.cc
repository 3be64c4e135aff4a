#include "plan/plan.h"

#include <cstring>

namespace tolvane {

void Plan::reset(std::size_t entries) {
    offsets_.assign(entries, kNone);
    blocks_.clear();
    used_ = kBlockSize;
}

void Plan::set(std::size_t entry, std::string_view name, std::int64_t counter) {
    std::size_t length = name.size() < 65535 ? name.size() : 65535;
    if (used_ + 2 + length + kMaxNumber > kBlockSize) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    at[0] = static_cast<char>(length >> 8);
    at[1] = static_cast<char>(length & 0xff);
    std::memcpy(at + 2, name.data(), length);
    offsets_[entry] = static_cast<std::uint32_t>((blocks_.size() - 1) << kBlockBits | used_);
    used_ += 2 + length;
    // Seven bits a byte, the high bit set on all but the last.
    auto value = static_cast<std::uint64_t>(counter);
    char* number = blocks_.back().get() + used_;
    std::size_t bytes = 0;
    do {
        number[bytes++] = static_cast<char>((value & 0x7f) | (value > 0x7f ? 0x80 : 0));
        value >>= 7;
    } while (value != 0);
    used_ += bytes;
}

std::int64_t Plan::counter(std::size_t entry) const {
    std::string_view planned = name(entry);
    const auto* number = reinterpret_cast<const unsigned char*>(planned.data() + planned.size());
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        value |= std::uint64_t{*number & 0x7fu} << shift;
        if ((*number++ & 0x80) == 0) break;
    }
    return static_cast<std::int64_t>(value);
}

bool Plan::planned(std::size_t entry, std::string_view name) const {
    if (offsets_[entry] == kNone) return false;
    std::string_view mine = this->name(entry);
    return mine.size() == name.size() && std::memcmp(mine.data(), name.data(), name.size()) == 0;
}

std::string_view Plan::name(std::size_t entry) const {
    std::uint32_t offset = offsets_[entry];
    if (offset == kNone) return {};
    const char* at = blocks_[offset >> kBlockBits].get() + (offset & (kBlockSize - 1));
    std::size_t length =
        static_cast<std::size_t>(static_cast<unsigned char>(at[0])) << 8 | static_cast<unsigned char>(at[1]);
    return {at + 2, length};
}

}  // namespace tolvane
