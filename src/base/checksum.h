// A fast checksum of a file's bytes, kept in the history line of a copy so
// that an undo can tell whether the copy still holds what it was given.  It
// finds changes, not forgeries: 64 bits over 8-byte words in four lanes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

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

// Sixteen lowercase hex digits.
std::string checksumText(std::uint64_t value);
// @returns false unless `text` is sixteen hex digits.
bool readChecksumText(std::string_view text, std::uint64_t& value);

}  // namespace tolvane
