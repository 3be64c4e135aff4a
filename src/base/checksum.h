// The checksums of a file's bytes that the history line of a copy keeps, so
// that an undo or a check can tell whether the copy still holds what it was
// given.  They find changes, not forgeries.  New lines carry the 128-bit
// XXH3 (`xxhsum -H2` prints the same value); older lines carry a 64-bit sum
// of the project's own, still read and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

// The older 64-bit sum: 8-byte words in four lanes.
class Checksum {
public:
    // Takes the next bytes; the parts may be of any size.
    void add(const std::uint8_t* bytes, std::size_t size);
    // Of every byte added so far.
    std::uint64_t value() const;

private:
    static constexpr std::size_t kStripe = 32;  // four 8-byte words, one a lane
    void stripe(const std::uint8_t* bytes);

    std::uint64_t lanes_[4] = {0x243f6a8885a308d3u, 0x13198a2e03707344u, 0xa4093822299f31d0u, 0x082efa98ec4e6c89u};
    std::uint64_t length_ = 0;
    std::uint8_t pending_[kStripe] = {};  // the bytes after the last whole stripe
    std::size_t pendingSize_ = 0;
};

// What a history line records of a file's bytes, of either kind.
struct Digest {
    enum class Kind : std::uint8_t { Legacy64, Xxh128 };
    Kind kind = Kind::Xxh128;
    std::uint64_t high = 0;  // Xxh128 only
    std::uint64_t low = 0;   // the whole value of Legacy64
    friend bool operator==(const Digest&, const Digest&) = default;
};

// "xxh128:" and 32 lowercase hex digits, the high half first, or the sixteen
// hex digits of an older line.
std::string digestText(const Digest& digest);
// @returns false for any other text.
bool readDigestText(std::string_view text, Digest& digest);

// Sums bytes into a Digest of the kind asked for: new copies take XXH3, the
// check of an older line takes the sum that line was written with.
class DigestMaker {
public:
    explicit DigestMaker(Digest::Kind kind = Digest::Kind::Xxh128);
    DigestMaker(const DigestMaker&) = delete;
    DigestMaker& operator=(const DigestMaker&) = delete;

    void add(const std::uint8_t* bytes, std::size_t size);
    Digest value() const;

private:
    Digest::Kind kind_;
    Checksum legacy_;
    // XXH3's streaming state, kept here so that its header stays in one file.
    alignas(64) unsigned char xxh3_[640];
};

// Sixteen lowercase hex digits.
std::string checksumText(std::uint64_t value);
// @returns false unless `text` is sixteen hex digits.
bool readChecksumText(std::string_view text, std::uint64_t& value);

}  // namespace tolvane
