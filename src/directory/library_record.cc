#include "directory/library_record.h"

#include <algorithm>
#include <limits>
#include <new>

#include "base/bytes.h"
#include "base/names.h"
#include "directory/copy_lines.h"
#include "directory/history.h"
#include "directory/move_lines.h"
#include "directory/passfiles.h"

namespace tolvane {

namespace {

// Longer than two whole paths and the fields of a copy: no run writes it.
constexpr std::size_t kLongestLine = 4 * kLongestHistoryLine + 128;
// Offsets into the arena are 32 bits.
constexpr std::size_t kLongestArena = std::numeric_limits<std::uint32_t>::max() - 2 * kLongestLine;

constexpr std::uint32_t kNoFolder = std::numeric_limits<std::uint32_t>::max();

// Where the folder of `path` ends: after its last separator, 0 for none.
std::size_t nameStart(std::string_view path) {
    std::size_t at = path.find_last_of(kPathSeparators);
    return at == std::string_view::npos ? 0 : at + 1;
}

// A-Z folded order of two names, as -1, 0, 1.
int compareLowered(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(lowerAZ(a[i])), y = static_cast<unsigned char>(lowerAZ(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool equalLowered(std::string_view a, std::string_view b) { return a.size() == b.size() && compareLowered(a, b) == 0; }

std::string_view stemOf(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::uint64_t hashOf(std::string_view a, std::string_view b) {
    std::uint64_t h = 14695981039346656037u;
    for (std::string_view part : {a, b})
        for (char c : part) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return h ^ (h >> 29);
}

// "rename OLD NEW" of a run in the library's own folder, where only one
// blank leaves a bare name on both sides.
bool readRename(std::string_view line, std::string_view& from, std::string_view& to) {
    constexpr std::string_view word = "rename ";
    if (!line.starts_with(word)) return false;
    line.remove_prefix(word.size());
    std::size_t ways = 0;
    for (std::size_t i = line.find(' '); i != std::string_view::npos; i = line.find(' ', i + 1)) {
        if (!isBareName(line.substr(0, i)) || !isBareName(line.substr(i + 1))) continue;
        ++ways;
        from = line.substr(0, i);
        to = line.substr(i + 1);
    }
    return ways == 1;
}

}  // namespace

bool sameGroup(const LibraryFile& a, const LibraryFile& b) {
    if (a.sourceFolder != b.sourceFolder) return false;
    std::string_view x = a.sourceName, y = b.sourceName;
    return equalLowered(stemOf(x), stemOf(y)) || equalLowered(stemOf(x), y) || equalLowered(x, stemOf(y));
}

std::string_view LibraryRecord::text(std::uint32_t at) const { return std::string_view(arena_.data() + at); }

LibraryFile LibraryRecord::file(std::size_t index) const {
    const Entry& e = files_[index];
    const auto& [folder, sourceFolder] = pairs_[e.pair()];
    LibraryFile f;
    f.sourceName = text(e.names);
    f.name = text(e.names + static_cast<std::uint32_t>(f.sourceName.size()) + 1);
    f.folder = folderText(folder);
    f.sourceFolder = folderText(sourceFolder);
    f.known = e.has(kKnown);
    if (f.known) {
        f.size = e.size();
        f.checksum = Digest{e.has(kLegacy) ? Digest::Kind::Legacy64 : Digest::Kind::Xxh128, e.high, e.low};
    }
    return f;
}

std::pair<std::size_t, std::size_t> LibraryRecord::bySource(std::string_view lowerName, std::uint64_t size) const {
    // Known files come first, by size, then source name.
    auto before = [&](const Entry& e) {
        if (!e.has(kKnown)) return false;
        if (e.size() != size) return e.size() < size;
        return compareLowered(text(e.names), lowerName) < 0;
    };
    auto notAfter = [&](const Entry& e) {
        if (!e.has(kKnown)) return false;
        if (e.size() != size) return e.size() < size;
        return compareLowered(text(e.names), lowerName) <= 0;
    };
    auto first = std::partition_point(files_.begin(), files_.end(), before);
    auto last = std::partition_point(first, files_.end(), notAfter);
    return {static_cast<std::size_t>(first - files_.begin()), static_cast<std::size_t>(last - files_.begin())};
}

LibraryRecordReader::LibraryRecordReader(LibraryRecord& out, std::uint64_t expected) : r_(out) {
    r_ = LibraryRecord{};
    recentFolders_.fill({std::string{}, kNoFolder});
    // Laid out once for the largest record the history could hold: only the
    // pages used are taken.  A file's line is at least 14 bytes long.
    std::uint64_t bytes = std::min<std::uint64_t>(expected, kLongestArena);
    try {
        r_.arena_.reserve(static_cast<std::size_t>(bytes) + 1);
        r_.files_.reserve(static_cast<std::size_t>(bytes / 14));
    } catch (const std::bad_alloc&) {
        // Too little address space to lay it out at once: it grows as it is read.
    }
}

void LibraryRecordReader::take(const std::uint8_t* bytes, std::size_t size) {
    feed(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

void LibraryRecordReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end);
        std::size_t room = kLongestLine + 1 - line_.size();
        line_.append(piece.substr(0, room));
        cut_ = cut_ || piece.size() > room;
        if (end == std::string_view::npos) return;
        endLine();
        bytes.remove_prefix(end + 1);
    }
}

void LibraryRecordReader::endLine() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (!line_.empty()) {
        if (cut_ || line_.size() > kLongestLine || !readLine(line_)) ++r_.linesPassedOver_;
    }
    line_.clear();
    cut_ = false;
}

bool LibraryRecordReader::readLine(std::string_view line) {
    if (isHistoryHeader(line)) return true;
    CopyRecord& copy = copy_;
    MoveRecord& move = move_;
    if (readCopyRecord(line, copy)) {
        add(copy.to, copy.from, true, copy.size, copy.checksum);
    } else if (readUncopyRecord(line, copy)) {
        changes_.push_back(Change{r_.files_.size(), copy.to, {}});
    } else if (readMoveRecord(line, move)) {
        // A move in comes from a whole path, a move out goes to one, and a
        // move within the library renames what it holds.
        bool fromBelow = pathBelowRoot(move.from), toBelow = pathBelowRoot(move.to);
        bool file = move.kind == MoveRecord::Kind::Move;
        if (file && toBelow && !fromBelow)
            add(move.to, move.from, false, 0, {});
        else if (file && fromBelow)
            changes_.push_back(Change{r_.files_.size(), move.from, toBelow ? move.to : std::string{}});
    } else {
        std::string_view from, to;
        if (!readRename(line, from, to)) return false;
        changes_.push_back(Change{r_.files_.size(), std::string(from), std::string(to)});
    }
    return true;
}

std::uint32_t LibraryRecordReader::folderId(std::string_view folder) {
    // Lines come in runs of one card folder into one library folder.
    for (const auto& [text, id] : recentFolders_)
        if (id != kNoFolder && text == folder) return id;
    std::uint32_t id = knownFolderId(folder);
    recentFolders_[nextRecent_] = {std::string(folder), id};
    nextRecent_ = (nextRecent_ + 1) % recentFolders_.size();
    return id;
}

std::uint32_t LibraryRecordReader::knownFolderId(std::string_view folder) {
    auto [at, made] = folderIds_.try_emplace(std::string(folder), static_cast<std::uint32_t>(r_.folders_.size()));
    if (made) {
        r_.folders_.push_back(static_cast<std::uint32_t>(r_.arena_.size()));
        r_.arena_.append(folder).append(1, '\0');
    }
    return at->second;
}

std::uint32_t LibraryRecordReader::pairId(std::uint32_t folder, std::uint32_t sourceFolder) {
    std::uint64_t key = (std::uint64_t{folder} << 32) | sourceFolder;
    if (key == lastPairKey_) return lastPair_;
    auto [at, made] = pairIds_.try_emplace(key, static_cast<std::uint32_t>(r_.pairs_.size()));
    if (made) r_.pairs_.emplace_back(folder, sourceFolder);
    lastPairKey_ = key;
    return lastPair_ = at->second;
}

std::uint32_t LibraryRecordReader::addNames(std::string_view name, std::string_view sourceName) {
    auto at = static_cast<std::uint32_t>(r_.arena_.size());
    r_.arena_.append(sourceName).append(1, '\0').append(name).append(1, '\0');
    return at;
}

void LibraryRecordReader::add(std::string_view path, std::string_view source, bool known, std::uint64_t size,
                              const Digest& digest) {
    std::size_t name = nameStart(path), sourceName = nameStart(source);
    // A source without a name of its own, a name the arena cannot end with
    // its '\0', or beyond its reach.
    if (sourceName == source.size() || path.find('\0') != std::string_view::npos ||
        source.find('\0') != std::string_view::npos || r_.arena_.size() > kLongestArena ||
        r_.pairs_.size() >= LibraryRecord::kPairLimit)
        return;
    std::uint32_t pair = pairId(folderId(path.substr(0, name)), folderId(source.substr(0, sourceName)));
    known = known && size <= LibraryRecord::kLargestSize;
    LibraryRecord::Entry e{known ? size | LibraryRecord::kKnown : 0, known ? digest.high : 0, known ? digest.low : 0,
                           addNames(path.substr(name), source.substr(sourceName))};
    e.setPair(pair);
    if (known && digest.kind == Digest::Kind::Legacy64) e.bits |= LibraryRecord::kLegacy;
    r_.files_.push_back(e);
}

// The changes in the order of the lines, each to the files recorded before
// it: a table of paths, filled as far as the next change reaches, then with
// the files after the last, so that a path recorded again holds its last.  Slots
// whose file was renamed or is gone are passed over by the path compared.
void LibraryRecordReader::applyChanges() {
    if (changes_.empty()) return;
    std::size_t slots = 16;
    while (slots < 2 * (r_.files_.size() + changes_.size())) slots *= 2;
    constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> table(slots, kEmpty);
    auto pathOf = [&](std::uint32_t i, std::string_view& folder, std::string_view& name) {
        LibraryFile f = r_.file(i);
        folder = f.folder;
        name = f.name;
    };
    auto slotOf = [&](std::string_view folder, std::string_view name, std::uint32_t& live) {
        std::size_t at = hashOf(folder, name) & (slots - 1);
        live = kEmpty;
        for (; table[at] != kEmpty; at = (at + 1) & (slots - 1)) {
            std::uint32_t i = table[at];
            std::string_view f, n;
            pathOf(i, f, n);
            if (!r_.files_[i].has(LibraryRecord::kGone) && f == folder && n == name) {
                live = i;
                return at;
            }
        }
        return at;
    };
    auto enter = [&](std::uint32_t i) {
        std::string_view folder, name;
        pathOf(i, folder, name);
        std::uint32_t live;
        std::size_t at = slotOf(folder, name, live);
        if (live != kEmpty) r_.files_[live].bits |= LibraryRecord::kGone;  // the path held another file since
        table[at] = i;
    };
    std::size_t entered = 0;
    for (const Change& c : changes_) {
        for (; entered < c.before; ++entered) enter(static_cast<std::uint32_t>(entered));
        std::size_t split = nameStart(c.path);
        std::uint32_t live;
        slotOf(std::string_view(c.path).substr(0, split), std::string_view(c.path).substr(split), live);
        if (live == kEmpty) continue;
        LibraryRecord::Entry& e = r_.files_[live];
        if (c.to.empty() || r_.arena_.size() > kLongestArena || r_.pairs_.size() >= LibraryRecord::kPairLimit) {
            e.bits |= LibraryRecord::kGone;
            continue;
        }
        LibraryFile f = r_.file(live);
        std::size_t name = nameStart(c.to);
        std::string sourceName(f.sourceName);
        std::uint32_t sourceFolder = r_.pairs_[e.pair()].second;
        e.setPair(pairId(folderId(std::string_view(c.to).substr(0, name)), sourceFolder));
        e.names = addNames(std::string_view(c.to).substr(name), sourceName);
        enter(live);
    }
    for (; entered < r_.files_.size(); ++entered) enter(static_cast<std::uint32_t>(entered));
    std::erase_if(r_.files_, [](const LibraryRecord::Entry& e) { return e.has(LibraryRecord::kGone); });
}

// Without changes every file went in by a line of its own, and the arena
// holds their names in the order of the lines: a path recorded again (its
// file removed by hand, then copied again) holds the file of its last line.
// Sorted in place, so that a large record needs no table beside it.
void LibraryRecordReader::dropPathsRecordedAgain() {
    const LibraryRecord& r = r_;
    auto folderOf = [&r](const LibraryRecord::Entry& e) { return r.pairs_[e.pair()].first; };
    auto nameOf = [&r](const LibraryRecord::Entry& e) {
        std::string_view source = r.text(e.names);
        return r.text(e.names + static_cast<std::uint32_t>(source.size()) + 1);
    };
    auto samePath = [&](const LibraryRecord::Entry& a, const LibraryRecord::Entry& b) {
        return folderOf(a) == folderOf(b) && nameOf(a) == nameOf(b);
    };
    std::sort(r_.files_.begin(), r_.files_.end(), [&](const LibraryRecord::Entry& a, const LibraryRecord::Entry& b) {
        if (folderOf(a) != folderOf(b)) return folderOf(a) < folderOf(b);
        int order = nameOf(a).compare(nameOf(b));
        return order != 0 ? order < 0 : a.names < b.names;
    });
    for (std::size_t i = 0; i + 1 < r_.files_.size(); ++i)
        if (samePath(r_.files_[i], r_.files_[i + 1])) r_.files_[i].bits |= LibraryRecord::kGone;
    std::erase_if(r_.files_, [](const LibraryRecord::Entry& e) { return e.has(LibraryRecord::kGone); });
}

void LibraryRecordReader::finish() {
    if (!line_.empty()) endLine();
    if (changes_.empty())
        dropPathsRecordedAgain();
    else
        applyChanges();
    changes_.clear();
    // Files recorded by a copy come first, by size and source name; files
    // moved in after them.  Names lie in the arena in the order of the
    // history, which settles the rest without a stable sort's buffer.
    const LibraryRecord& r = r_;
    std::sort(r_.files_.begin(), r_.files_.end(), [&r](const LibraryRecord::Entry& a, const LibraryRecord::Entry& b) {
        bool ka = a.has(LibraryRecord::kKnown), kb = b.has(LibraryRecord::kKnown);
        if (ka != kb) return ka;
        if (ka && a.size() != b.size()) return a.size() < b.size();
        if (int order = ka ? compareLowered(r.text(a.names), r.text(b.names)) : 0) return order < 0;
        return a.names < b.names;
    });
}

void readLibraryRecordText(std::string_view text, LibraryRecord& out) {
    LibraryRecordReader reader(out, text.size());
    reader.feed(text);
    reader.finish();
}

Error readLibraryRecord(Platform& p, int root, LibraryRecord& out) {
    FileStatus s;
    out = LibraryRecord{};
    if (Error e = p.statusBelow(root, kHistoryFile, s)) return e.kind == SystemError::NotFound ? Error{} : e;
    LibraryRecordReader reader(out, s.size);
    std::uint64_t bytes = 0;
    Error e = p.readBelow(root, kHistoryFile, reader, bytes);
    reader.finish();
    return e;
}

}  // namespace tolvane
