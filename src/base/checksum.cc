#include "base/checksum.h"

#include <cstring>
#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tolvane {

namespace {

constexpr std::uint64_t kMul1 = 0x9e3779b185ebca87u, kMul2 = 0xc2b2ae3d27d4eb4fu, kAdd = 0x85ebca77c2b2ae63u;

std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Little-endian whatever the machine, so that a history moves between systems.
std::uint64_t word(const std::uint8_t* p) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
    return w;
}

std::uint64_t mix(std::uint64_t lane, std::uint64_t w) { return rotl(lane + w * kMul2, 31) * kMul1; }

}  // namespace

void Checksum::stripe(const std::uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) lanes_[i] = mix(lanes_[i], word(bytes + 8 * i));
}

void Checksum::add(const std::uint8_t* bytes, std::size_t size) {
    length_ += size;
    if (pendingSize_ > 0) {
        std::size_t take = std::min(size, kStripe - pendingSize_);
        std::memcpy(pending_ + pendingSize_, bytes, take);
        pendingSize_ += take;
        bytes += take;
        size -= take;
        // Going on would set pendingSize_ to 0 below and lose the bytes gathered so far.
        if (pendingSize_ < kStripe) return;
        stripe(pending_);
        pendingSize_ = 0;
    }
    for (; size >= kStripe; bytes += kStripe, size -= kStripe) stripe(bytes);
    std::memcpy(pending_, bytes, size);
    pendingSize_ = size;
}

std::uint64_t Checksum::value() const {
    std::uint64_t h = rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) + rotl(lanes_[3], 18);
    std::uint8_t tail[kStripe] = {};
    std::memcpy(tail, pending_, pendingSize_);
    // With 13 bytes pending this runs at 0 and 8, the second word padded with three zeros.
    for (std::size_t at = 0; at < pendingSize_; at += 8) h = rotl(h ^ mix(0, word(tail + at)), 27) * kMul1 + kAdd;
    // Tells apart inputs that differ only in zero bytes at the end, which the padding hides.
    h ^= length_;
    h ^= h >> 33;
    h *= kMul2;
    h ^= h >> 29;
    h *= kMul1;
    return h ^ (h >> 32);
}

std::string checksumText(std::uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = digits[value & 15];
    return text;
}

bool readChecksumText(std::string_view text, std::uint64_t& value) {
    if (text.size() != 16) return false;
    value = 0;
    for (char c : text) {
        // Capitals are refused, so only text that checksumText can write is accepted.
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return true;
}

namespace {

constexpr std::string_view kXxh128Mark = "xxh128:";

XXH3_state_t* xxh3State(unsigned char* storage) { return std::launder(reinterpret_cast<XXH3_state_t*>(storage)); }

}  // namespace

DigestMaker::DigestMaker(Digest::Kind kind) : kind_(kind) {
    static_assert(sizeof(XXH3_state_t) <= sizeof(xxh3_) && alignof(XXH3_state_t) <= 64);
    XXH3_128bits_reset(new (xxh3_) XXH3_state_t{});
}

void DigestMaker::add(const std::uint8_t* bytes, std::size_t size) {
    if (kind_ == Digest::Kind::Legacy64) {
        legacy_.add(bytes, size);
    } else if (size > 0) {
        XXH3_128bits_update(xxh3State(xxh3_), bytes, size);
    }
}

Digest DigestMaker::value() const {
    if (kind_ == Digest::Kind::Legacy64) return {.kind = kind_, .high = 0, .low = legacy_.value()};
    XXH128_hash_t h = XXH3_128bits_digest(xxh3State(const_cast<unsigned char*>(xxh3_)));
    return {.kind = kind_, .high = h.high64, .low = h.low64};
}

std::string digestText(const Digest& digest) {
    if (digest.kind == Digest::Kind::Legacy64) return checksumText(digest.low);
    return std::string(kXxh128Mark) + checksumText(digest.high) + checksumText(digest.low);
}

bool readDigestText(std::string_view text, Digest& digest) {
    if (!text.starts_with(kXxh128Mark)) {
        digest = {.kind = Digest::Kind::Legacy64, .high = 0, .low = 0};
        return readChecksumText(text, digest.low);
    }
    text.remove_prefix(kXxh128Mark.size());
    digest = {.kind = Digest::Kind::Xxh128, .high = 0, .low = 0};
    return text.size() == 32 && readChecksumText(text.substr(0, 16), digest.high) &&
           readChecksumText(text.substr(16), digest.low);
}

}  // namespace tolvane
