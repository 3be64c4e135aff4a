/*
 * Appends each name to the last block and packs its place into one number, which lookups split
 * again into block and position. reset must size the table before an entry is set or asked for.
 */
#include "plan/plan.h"

#include <cstring>

namespace tolvane {

void Plan::reset(std::size_t entries) {
    offsets_.assign(entries, kNone);
    blocks_.clear();
    // Counts as a full block, so the first set allocates one before it calls blocks_.back().
    used_ = kBlockSize;
}

void Plan::set(std::size_t entry, std::string_view name) {
    std::size_t length = name.size() < 65535 ? name.size() : 65535;
    if (used_ + 2 + length > kBlockSize) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    at[0] = static_cast<char>(length >> 8);
    at[1] = static_cast<char>(length & 0xff);
    std::memcpy(at + 2, name.data(), length);
    // Position 5 in the second block gives 1 << 20 | 5 = 1048581; name() shifts and masks it back.
    offsets_[entry] = static_cast<std::uint32_t>((blocks_.size() - 1) << kBlockBits | used_);
    used_ += 2 + length;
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
