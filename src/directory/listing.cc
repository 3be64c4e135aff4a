#include "directory/listing.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/console.h"

namespace tolvane {

namespace {

// compareNames from byte `i` on, the bytes before it being equal and not 0.
int compareFrom(const CollationTable& table, const char* a, const char* b, int i) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    // Only the terminator weighs 0, so the loop stops within both names.
    for (;; ++i) {
        // Equal bytes weigh the same: the table is only needed where they differ,
        // which in names that share a long prefix is rarely.
        if (x[i] == y[i]) {
            if (x[i] == 0) return 0;
            continue;
        }
        int wa = table.weight[x[i]], wb = table.weight[y[i]];
        if (wa != wb) return wa > wb ? i + 1 : -(i + 1);
        if (x[i] == 0) return 0;
    }
}

// A mask whose lowest set bit lies in the lowest zero byte of `v`, if any.
std::uint64_t zeroBytes(std::uint64_t v) { return (v - 0x0101010101010101u) & ~v & 0x8080808080808080u; }

// compareNames for two slots of the block, eight bytes at a time up to the
// first byte that differs or ends the name, never reading beyond a slot.
int compareSlots(const CollationTable& table, const char* a, const char* b, std::size_t width) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= width; i += 8) {
            std::uint64_t wa, wb;
            std::memcpy(&wa, a + i, 8);
            std::memcpy(&wb, b + i, 8);
            std::uint64_t stop = (wa ^ wb) | zeroBytes(wa);
            if (stop != 0) {
                i += static_cast<std::size_t>(std::countr_zero(stop)) / 8;
                break;
            }
        }
    }
    return compareFrom(table, a, b, static_cast<int>(i));
}

}  // namespace

int compareNames(const CollationTable& table, const char* a, const char* b) { return compareFrom(table, a, b, 0); }

namespace {

struct ListingSize {
    std::size_t entries = 0;
    std::size_t longest = 0;
};

ListingSize countEntries(Platform& platform, const Trace& trace, int dir, bool traced) {
    ListingSize size;
    while (const char* name = platform.readDirectory(dir)) {
        ++size.entries;
        size.longest = std::max(size.longest, std::strlen(name));
        if (traced) trace.listedName(name);
    }
    return size;
}

// Copies the names that do not begin with "." into the block.
// @returns false when the directory now holds more or longer names than it
// was sized for, or with `whole` fewer than the `counted` entries.
bool copyNames(Platform& platform, int dir, NameBlock& block, std::size_t counted, bool whole) {
    block.count = 0;
    std::size_t seen = 0;
    while (const char* name = platform.readDirectory(dir)) {
        ++seen;
        if (name[0] == '.') continue;
        std::size_t length = std::strlen(name);
        if (static_cast<std::size_t>(block.count) == block.capacity || length >= block.width) return false;
        std::memcpy(block.storage.get() + static_cast<std::size_t>(block.count) * block.width, name, length + 1);
        ++block.count;
    }
    return !whole || seen >= counted;
}

}  // namespace

Listing listDirectory(Platform& platform, const Trace& trace, const std::string& dirpath, bool whole) {
    Listing listing;
    listing.handle = platform.openDirectory(dirpath);
    if (listing.handle < 0) {
        say(platform, Stream::Err, "Cannot open directory: %s\n", dirpath.c_str());
        listing.result = Listed::Unopened;
        return listing;
    }
    NameBlock& block = listing.names;
    // The sorted names must all come from one listing: if the directory grew
    // between the two passes, size the block again and read it anew.
    for (bool first = true;; first = false) {
        ListingSize size = countEntries(platform, trace, listing.handle, first);
        if (first) trace.listingSize(size.entries, size.longest, dirpath);
        block.width = size.longest + 1;
        block.capacity = size.entries;
        // Zeroed, so that the bytes behind each name that the sort reads are defined.
        block.storage.reset(new (std::nothrow) char[std::max<std::size_t>(block.capacity * block.width, 1)]());
        if (!block.storage) {
            say(platform, Stream::Err, "Not enough memory to list %llu names of directory: %s\n",
                static_cast<unsigned long long>(size.entries), dirpath.c_str());
            listing.result = Listed::OutOfMemory;
            return listing;
        }
        platform.rewindDirectory(listing.handle);
        if (copyNames(platform, listing.handle, block, size.entries, whole)) break;
        platform.rewindDirectory(listing.handle);
    }
    trace.firstSlot(block.count > 0 ? block.slot(0) : "", block.count, block.width);
    return listing;
}

void sortNames(NameBlock& block, const CollationTable& table, const Trace& trace) {
    block.sorted.resize(static_cast<std::size_t>(block.count));
    for (int i = 0; i < block.count; ++i) block.sorted[static_cast<std::size_t>(i)] = block.slot(i);
    bool traced = trace.comparisonsOn();
    std::sort(block.sorted.begin(), block.sorted.end(), [&](const char* a, const char* b) {
        int order = compareSlots(table, a, b, block.width);
        if (traced) trace.comparison(order, a, b);
        return order != 0 ? order < 0 : std::strcmp(a, b) < 0;
    });
    trace.sorted(block.sorted, block.width);
}

}  // namespace tolvane
