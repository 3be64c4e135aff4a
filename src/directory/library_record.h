// What a library holds by its own history: one pass over DESTDIR's
// "tolvane.his" (its copies, its moves in, the undos of either, and the
// renames of runs in it) leaves each file the library holds now, with the
// source it came from.  Files that reached the library in other ways are not
// in the record.
//
// Compact, since a library's history grows with every card: the names live
// in one arena, folders once each, and a file takes 32 bytes beside its two
// names.  Lines the reader does not know are passed over: the record is what
// the lines it knows say.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/checksum.h"
#include "directory/copy_lines.h"
#include "directory/move_lines.h"
#include "platform/platform.h"

namespace tolvane {

// One file the library holds, as the record gives it: views into the record,
// valid while it lives.
struct LibraryFile {
    std::string_view folder;        // below the library, with its closing separator; "" for the library itself
    std::string_view name;          // the file's name in that folder
    std::string_view sourceFolder;  // where it came from, with its closing separator
    std::string_view sourceName;    // the source's own file name
    bool known = false;             // a copy recorded `size` and `checksum`; a move in records neither
    std::uint64_t size = 0;
    Digest checksum{};

    std::string path() const { return std::string(folder).append(name); }
    std::string source() const { return std::string(sourceFolder).append(sourceName); }
};

// Whether two files of the record are of one group: from one card folder,
// their source names equal up to the last dot (A to Z folded), or one of
// them the other with one more extension.
bool sameGroup(const LibraryFile& a, const LibraryFile& b);

class LibraryRecord {
public:
    std::size_t size() const { return files_.size(); }
    LibraryFile file(std::size_t index) const;

    // The files of `size` bytes recorded by a copy whose source name is
    // `lowerName` (A to Z lowered), as a range of indexes [first, second).
    std::pair<std::size_t, std::size_t> bySource(std::string_view lowerName, std::uint64_t size) const;

    // Lines of the history that the record could not read and passed over.
    std::size_t linesPassedOver() const { return linesPassedOver_; }

private:
    friend class LibraryRecordReader;

    // A file in 28 bytes: its size (at most 1 TiB; a larger file is recorded
    // without its size and checksum), its folder pair and flags in one word.
    static constexpr int kSizeBits = 40, kPairShift = 40;
    static constexpr std::uint64_t kLargestSize = (std::uint64_t{1} << kSizeBits) - 1;
    static constexpr std::uint32_t kPairLimit = 1u << 21;
    static constexpr std::uint64_t kKnown = std::uint64_t{1} << 61, kLegacy = std::uint64_t{1} << 62,
                                   kGone = std::uint64_t{1} << 63;
#pragma pack(push, 4)
    struct Entry {
        std::uint64_t bits;
        std::uint64_t high, low;
        std::uint32_t names;  // arena offset: the source name, '\0', the name, '\0'
        std::uint64_t size() const { return bits & kLargestSize; }
        std::uint32_t pair() const { return static_cast<std::uint32_t>(bits >> kPairShift) & (kPairLimit - 1); }
        bool has(std::uint64_t flag) const { return (bits & flag) != 0; }
        void setPair(std::uint32_t pair) {
            bits = (bits & ~(std::uint64_t{kPairLimit - 1} << kPairShift)) | (std::uint64_t{pair} << kPairShift);
        }
    };
#pragma pack(pop)
    std::string_view text(std::uint32_t at) const;
    std::string_view folderText(std::uint32_t folder) const { return text(folders_[folder]); }

    std::string arena_;
    std::vector<std::uint32_t> folders_;                             // arena offsets, '\0' ended
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs_;     // (folder, source folder)
    std::vector<Entry> files_;  // after the reading: by size, then source name lowered
    std::size_t linesPassedOver_ = 0;
};

// Reads a history in pieces of any size into a record.
class LibraryRecordReader final : public ByteSink {
public:
    // `expected`: the history's size in bytes, if known, so that the record
    // is laid out once.
    explicit LibraryRecordReader(LibraryRecord& out, std::uint64_t expected = 0);
    void take(const std::uint8_t* bytes, std::size_t size) override;
    void feed(std::string_view bytes);
    // Ends the history (a last line without its line end counts) and puts
    // the record in order for `bySource`.
    void finish();

private:
    // What a line did to a path the record may hold; applied when the
    // reading ends, to the files recorded before it.
    struct Change {
        std::size_t before;  // files_ recorded before the line
        std::string path;
        std::string to;      // "" for a removal
    };
    void endLine();
    // @returns false for a line the record does not know.
    bool readLine(std::string_view line);
    void add(std::string_view path, std::string_view source, bool known, std::uint64_t size, const Digest& digest);
    void applyChanges();
    void dropPathsRecordedAgain();
    std::uint32_t folderId(std::string_view folder);
    std::uint32_t knownFolderId(std::string_view folder);
    std::uint32_t pairId(std::uint32_t folder, std::uint32_t sourceFolder);
    std::uint32_t addNames(std::string_view name, std::string_view sourceName);

    LibraryRecord& r_;
    std::string line_;
    bool cut_ = false;
    std::vector<Change> changes_;
    CopyRecord copy_;
    MoveRecord move_;
    std::unordered_map<std::string, std::uint32_t> folderIds_;
    std::array<std::pair<std::string, std::uint32_t>, 4> recentFolders_{};
    std::size_t nextRecent_ = 0;
    std::unordered_map<std::uint64_t, std::uint32_t> pairIds_;
    std::uint64_t lastPairKey_ = ~std::uint64_t{0};
    std::uint32_t lastPair_ = 0;
};

// The record of the library at `root` (Platform::openRoot), from its
// history; a library without one has an empty record.
Error readLibraryRecord(Platform& platform, int root, LibraryRecord& out);

// The record of a history's whole text.
void readLibraryRecordText(std::string_view text, LibraryRecord& out);

}  // namespace tolvane
