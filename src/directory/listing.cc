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

// Chunks start small for a card and grow to 1 MiB; each holds the seven
// bytes behind its last name that the sort reads in its eight-byte steps.
constexpr std::size_t kFirstChunk = 16384, kLargestChunk = std::size_t{1} << 20, kSortReadsBeyond = 7;

bool NameBlock::keep(const char* name, std::size_t length, EntryType type) {
    std::size_t need = 1 + length + 1 + kSortReadsBeyond;
    if (used + need > room) {
        std::size_t size = std::max(room == 0 ? kFirstChunk : std::min(room * 2, kLargestChunk), need);
        char* chunk = new (std::nothrow) char[size];
        if (!chunk) return false;
        chunks.emplace_back(chunk);
        room = size;
        used = 0;
    }
    char* at = chunks.back().get() + used;
    at[0] = static_cast<char>(type);
    std::memcpy(at + 1, name, length + 1);
    // Defined bytes for the sort to read; the next name takes their place.
    std::memset(at + 2 + length, 0, kSortReadsBeyond);
    used += 2 + length;
    (name[0] == '.' ? dotNames : sorted).push_back(at + 1);
    if (name[0] != '.') ++count;
    width = std::max(width, length + 1);
    return true;
}

namespace {

// A listing that cannot be read to its end is read again this many times
// when it must be whole.
constexpr int kReadings = 3;

enum class Reading { Whole, CutShort, OutOfMemory };

// Reads the listing from where it stands into `block`, tracing each name.
Reading readNames(Platform& platform, const Trace& trace, int handle, NameBlock& block, std::size_t& entries,
                  bool traced, Error& error) {
    entries = 0;
    EntryType type;
    for (const char* name;;) {
        if (Error e = platform.readDirectory(handle, name, type)) {
            error = e;
            return Reading::CutShort;
        }
        if (!name) return Reading::Whole;
        ++entries;
        if (traced) trace.listedName(name);
        if (!block.keep(name, std::strlen(name), type)) return Reading::OutOfMemory;
    }
}

}  // namespace

Listing listDirectory(Platform& platform, const Trace& trace, const std::string& dirpath, bool whole, bool reasons,
                      bool watched) {
    Listing listing;
    if (Error e = platform.openDirectory(dirpath, listing.handle)) {
        say(platform, Stream::Err, "Cannot open directory: %s%s\n", dirpath.c_str(),
            because(platform, e, reasons).c_str());
        listing.result = Listed::Unopened;
        return listing;
    }
    if (watched && platform.watchEntries(listing.handle, listing.watch)) listing.watch = -1;
    // One reading into a block that grows with it, so that a directory that
    // keeps growing meanwhile cannot make the listing start over.  Only a
    // reading cut short by an error is read again, and only when the listing
    // must be whole.
    NameBlock& block = listing.names;
    std::size_t entries = 0;
    for (int reading = 1;; ++reading) {
        Error error;
        Reading read = readNames(platform, trace, listing.handle, block, entries, reading == 1, error);
        if (read == Reading::OutOfMemory) {
            say(platform, Stream::Err, "Not enough memory to list %llu names of directory: %s\n",
                static_cast<unsigned long long>(entries), dirpath.c_str());
            listing.result = Listed::OutOfMemory;
            return listing;
        }
        if (reading == 1) trace.listingSize(entries, block.width > 0 ? block.width - 1 : 0, dirpath);
        if (read == Reading::Whole || !whole) break;
        if (reading == kReadings) {
            say(platform, Stream::Err, "Cannot open directory: %s%s\n", dirpath.c_str(),
                because(platform, error, reasons).c_str());
            listing.result = Listed::Unopened;
            return listing;
        }
        block = NameBlock{};
        platform.rewindDirectory(listing.handle);
    }
    if (block.width == 0) block.width = 1;
    trace.firstSlot(block.count > 0 ? block.sorted[0] : "", block.count, block.width);
    return listing;
}

namespace {

// The order of the block: the weights, then the bytes.
bool before(const CollationTable& table, const char* a, const char* b, std::size_t width) {
    int order = compareSlots(table, a, b, width);
    return order != 0 ? order < 0 : std::strcmp(a, b) < 0;
}

}  // namespace

void sortNames(NameBlock& block, const CollationTable& table, const Trace& trace) {
    bool traced = trace.comparisonsOn();
    std::sort(block.sorted.begin(), block.sorted.end(), [&](const char* a, const char* b) {
        int order = compareSlots(table, a, b, block.width);
        if (traced) trace.comparison(order, a, b);
        return order != 0 ? order < 0 : std::strcmp(a, b) < 0;
    });
    std::sort(block.dotNames.begin(), block.dotNames.end(),
              [&](const char* a, const char* b) { return before(table, a, b, block.width); });
    trace.sorted(block.sorted, block.width);
}

bool holdsName(const NameBlock& block, const CollationTable& table, const std::string& name) {
    const std::vector<const char*>& names = name.starts_with('.') ? block.dotNames : block.sorted;
    // `name` is no slot: compared a byte at a time, never read beyond its end.
    auto at = std::lower_bound(names.begin(), names.end(), name.c_str(), [&](const char* slot, const char* wanted) {
        int order = compareNames(table, slot, wanted);
        return order != 0 ? order < 0 : std::strcmp(slot, wanted) < 0;
    });
    return at != names.end() && std::strcmp(*at, name.c_str()) == 0;
}

bool holdsFoldedName(const NameBlock& block, const CollationTable& table, const std::string& name) {
    const std::vector<const char*>& names = name.starts_with('.') ? block.dotNames : block.sorted;
    auto at = std::lower_bound(names.begin(), names.end(), name.c_str(), [&](const char* slot, const char* wanted) {
        return compareNames(table, slot, wanted) < 0;
    });
    return at != names.end() && compareNames(table, *at, name.c_str()) == 0;
}

namespace {

// The order of `slot`'s first weights against those of `prefix`: below 0
// when they sort before it, 0 when the slot starts with the prefix's weights.
int againstPrefix(const CollationTable& table, const char* slot, std::string_view prefix) {
    const auto* x = reinterpret_cast<const unsigned char*>(slot);
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        int wa = table.weight[x[i]], wb = table.weight[static_cast<unsigned char>(prefix[i])];
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    return 0;
}

}  // namespace

void namesStartingWith(const NameBlock& block, const CollationTable& table, std::string_view prefix,
                       const std::function<void(std::string_view)>& visit) {
    for (const std::vector<const char*>* names : {&block.sorted, &block.dotNames}) {
        auto at = std::lower_bound(names->begin(), names->end(), prefix, [&](const char* slot, std::string_view p) {
            return againstPrefix(table, slot, p) < 0;
        });
        for (; at != names->end() && againstPrefix(table, *at, prefix) == 0; ++at) {
            std::string_view name = *at;
            if (name.starts_with(prefix)) visit(name);
        }
    }
}

}  // namespace tolvane
