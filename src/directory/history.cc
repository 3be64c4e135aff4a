#include "directory/history.h"

#include <algorithm>
#include <optional>

#include "base/names.h"
#include "directory/move_lines.h"

namespace tolvane {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kRenameWord = "rename ";

// The ways of reading "rename OLD NEW": each blank after the word that
// leaves a bare name on both sides.  @returns how many there are, and the
// blank's position in `rest` of the last one in `at`.
std::size_t splits(std::string_view rest, std::size_t& at) {
    std::size_t found = 0;
    for (std::size_t i = rest.find(' '); i != std::string_view::npos; i = rest.find(' ', i + 1)) {
        if (!isBareName(rest.substr(0, i)) || !isBareName(rest.substr(i + 1))) continue;
        ++found;
        at = i;
    }
    return found;
}

// Of several readings, the one whose new name is there and whose old name
// is free.  @returns None with `at` set, or the fault.
HistoryFault fit(std::string_view rest, const PlannedNames& planned, std::size_t& at) {
    std::size_t fits = 0;
    for (std::size_t i = rest.find(' '); i != std::string_view::npos; i = rest.find(' ', i + 1)) {
        std::string_view oldName = rest.substr(0, i), newName = rest.substr(i + 1);
        if (!isBareName(oldName) || !isBareName(newName)) continue;
        if (!planned.exists(std::string(newName)) || planned.exists(std::string(oldName))) continue;
        ++fits;
        at = i;
    }
    if (fits == 0) return HistoryFault::NoFit;
    return fits == 1 ? HistoryFault::None : HistoryFault::ManyFits;
}

std::size_t hashOf(std::string_view name) {
    std::uint64_t h = 14695981039346656037u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

}  // namespace

bool isHistoryHeader(std::string_view line) {
    constexpr std::string_view shape = "=== 00/00/0000 at 00:00 ===";
    if (line.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == '0' ? !isDigit(line[i]) : line[i] != shape[i]) return false;
    return true;
}

void HistoryReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end);
        // Past the longest line only the fact that it is longer is kept.
        std::size_t room = kLongestHistoryLine + 1 - line_.size();
        line_.append(piece.substr(0, room));
        cut_ = cut_ || piece.size() > room;
        if (end == std::string_view::npos) return;
        endLine();
        bytes.remove_prefix(end + 1);
    }
}

// A block that holds no line is a run that renamed nothing: it takes the
// place of none, and the next header takes its place.  So at most the
// wanted blocks are kept, and the newest, which may still be empty.
void HistoryReader::endLine() {
    ++lineNumber_;
    if (!cut_ && !line_.empty() && line_.back() == '\r') line_.pop_back();
    if (isHistoryHeader(line_)) {
        dropEmptyBlock();
        ++blocks_;
        if (kept_.size() > wanted_) dropOldestBlock();
        kept_.push_back(Block{renames_.dropped_ + renames_.size(), false});
    } else if (!kept_.empty() && !line_.empty()) {
        // An empty line, as an editor may leave, records nothing.
        kept_.back().renames = true;
        readLine();
    }
    line_.clear();
    cut_ = false;
}

// The line read into its rename back: the names of a "rename" line as they
// stand, to be split later where blanks leave more than one way; a line of
// none of the kinds is kept as it is, for the fault to show it.
void HistoryReader::readLine() {
    std::string_view line = line_;
    if (line.size() > kLongestHistoryLine) return renames_.append(RenamesBack::Unparsed, lineNumber_, {}, line, nullptr);
    MoveRecord record;
    if (readMoveRecord(line, record)) {
        bool folder = record.kind == MoveRecord::Kind::Folder;
        return renames_.append(folder ? RenamesBack::Folder : RenamesBack::Move, lineNumber_, record.from, record.to,
                               nullptr);
    }
    CopyRecord copy;
    if (readCopyRecord(line, copy)) return renames_.append(RenamesBack::Copy, lineNumber_, copy.from, copy.to, &copy);
    // Where the run's backup was: its undo is made there too.
    std::string backup;
    if (readBackupLine(line, backup)) return renames_.append(RenamesBack::Backup, lineNumber_, {}, backup, nullptr);
    // A copy an undo removed, to be made again: from its source to where it was.
    if (readUncopyRecord(line, copy))
        return renames_.append(RenamesBack::Uncopy, lineNumber_, copy.to, copy.from, &copy);
    if (line.substr(0, kRenameWord.size()) != kRenameWord)
        return renames_.append(RenamesBack::Unparsed, lineNumber_, {}, line, nullptr);
    std::string_view rest = line.substr(kRenameWord.size());
    std::size_t at = 0;
    std::size_t ways = splits(rest, at);
    if (ways == 0) return renames_.append(RenamesBack::Unparsed, lineNumber_, {}, line, nullptr);
    if (ways > 1) return renames_.append(RenamesBack::Split, lineNumber_, {}, rest, nullptr);
    renames_.append(RenamesBack::Rename, lineNumber_, rest.substr(0, at), rest.substr(at + 1), nullptr);
}

void HistoryReader::dropOldestBlock() {
    kept_.pop_front();
    std::uint64_t first = kept_.empty() ? renames_.dropped_ + renames_.size() : kept_.front().records;
    renames_.dropOldest(static_cast<std::size_t>(renames_.dropped_ + renames_.size() - first));
}

void HistoryReader::dropEmptyBlock() {
    if (kept_.empty() || kept_.back().renames) return;
    kept_.pop_back();
    --blocks_;
}

HistoryProblem HistoryReader::finish(const ExistsNow& exists, RenamesBack& out) {
    if (!line_.empty()) endLine();
    out.clear();
    dropEmptyBlock();
    if (kept_.size() > wanted_) dropOldestBlock();
    if (blocks_ == 0) return {HistoryFault::NoBlock, 0, {}, 0};
    if (blocks_ < wanted_) return {HistoryFault::TooFewBlocks, 0, {}, blocks_};
    out = std::move(renames_);
    renames_ = RenamesBack{};
    // The directory as the renames back before a line leave it is needed
    // only to split a line that blanks leave more than one way.
    bool splitLater = false;
    for (std::size_t k = 0; k < out.size() && !splitLater; ++k)
        splitLater = RenamesBack::kindOf(out.record(k)) == RenamesBack::Split;
    std::optional<PlannedNames> planned;
    if (splitLater) planned.emplace(out, exists, out.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        RenamesBack::Record& r = out.record(k);
        RenamesBack::Kind kind = RenamesBack::kindOf(r);
        std::string_view line = out.bytes(r.at & ((std::uint64_t{1} << RenamesBack::kKindAt) - 1), r.fromLength);
        HistoryFault fault = HistoryFault::None;
        std::size_t at = 0;
        if (kind == RenamesBack::Unparsed) {
            fault = HistoryFault::Unparsed;
        } else if (kind == RenamesBack::Split) {
            fault = fit(line, *planned, at);
            if (fault == HistoryFault::None) {
                r.at = (r.at & ((std::uint64_t{1} << RenamesBack::kKindAt) - 1)) |
                       std::uint64_t{RenamesBack::Rename} << RenamesBack::kKindAt;
                r.toLength = static_cast<std::uint16_t>(at);
                r.fromLength = static_cast<std::uint16_t>(line.size() - at - 1);
                kind = RenamesBack::Rename;
            }
        }
        if (fault != HistoryFault::None) {
            std::string text = kind == RenamesBack::Split ? std::string(kRenameWord) + std::string(line) : std::string(line);
            std::size_t number = r.line;
            out.clear();
            return {fault, number, std::move(text)};
        }
        if (planned && (kind == RenamesBack::Rename || kind == RenamesBack::Move)) planned->done(k);
    }
    return {};
}

HistoryProblem readHistory(std::string_view text, std::size_t wanted, const ExistsNow& exists, RenamesBack& out) {
    HistoryReader reader(wanted);
    reader.feed(text);
    return reader.finish(exists, out);
}

// ---- RenamesBack -------------------------------------------------------------

std::string_view RenamesBack::bytes(std::uint64_t place, std::size_t length) const {
    return {blocks_[(place >> kBlockBits) - firstBlock_].get() + (place & ((std::uint64_t{1} << kBlockBits) - 1)),
            length};
}

void RenamesBack::append(Kind kind, std::size_t line, std::string_view to, std::string_view from,
                         const CopyRecord* copy) {
    constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
    std::size_t length = to.size() + 1 + from.size();
    std::size_t used = end_ & (kBlockSize - 1);
    if (blocks_.empty() || used + length > kBlockSize) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        end_ = (firstBlock_ + blocks_.size() - 1) << kBlockBits;
        used = 0;
    }
    char* at = blocks_.back().get() + used;
    to.copy(at, to.size());
    at[to.size()] = ' ';
    from.copy(at + to.size() + 1, from.size());
    // A line that is not understood keeps its text, cut as read, where `from` goes.
    if (kind == Unparsed || kind == Split) {
        records_.push_back(Record{std::uint64_t{kind} << kKindAt | (end_ + 1), static_cast<std::uint32_t>(line), 0,
                                  static_cast<std::uint16_t>(from.size())});
    } else {
        records_.push_back(Record{std::uint64_t{kind} << kKindAt | end_, static_cast<std::uint32_t>(line),
                                  static_cast<std::uint16_t>(to.size()), static_cast<std::uint16_t>(from.size())});
    }
    if (copy) copies_.push_back({dropped_ + records_.size() - 1, copy->size, copy->mtime, copy->checksum});
    end_ += length;
}

void RenamesBack::dropOldest(std::size_t keep) {
    if (keep >= records_.size()) return;
    std::size_t drop = records_.size() - keep;
    records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped_ += drop;
    while (!copies_.empty() && copies_.front().record < dropped_) copies_.pop_front();
    // Every block before the one the first record kept starts in.
    std::uint64_t first = records_.empty() ? end_ >> kBlockBits : (records_.front().at & ((std::uint64_t{1} << kKindAt) - 1)) >> kBlockBits;
    while (firstBlock_ < first && !blocks_.empty()) {
        blocks_.pop_front();
        ++firstBlock_;
    }
}

void RenamesBack::clear() {
    records_.clear();
    blocks_.clear();
    copies_.clear();
    firstBlock_ = end_ = dropped_ = 0;
}

RenameBack::Kind RenamesBack::kind(std::size_t k) const { return static_cast<RenameBack::Kind>(kindOf(record(k))); }

std::string_view RenamesBack::to(std::size_t k) const {
    const Record& r = record(k);
    return bytes(r.at & ((std::uint64_t{1} << kKindAt) - 1), r.toLength);
}

std::string_view RenamesBack::from(std::size_t k) const {
    const Record& r = record(k);
    return bytes((r.at & ((std::uint64_t{1} << kKindAt) - 1)) + r.toLength + 1u, r.fromLength);
}

RenameBack RenamesBack::operator[](std::size_t k) const {
    const Record& r = record(k);
    RenameBack back{std::string(from(k)), std::string(to(k)), r.line, kind(k), {}};
    bool copy = back.kind == RenameBack::Kind::Copy, uncopy = back.kind == RenameBack::Kind::Uncopy;
    if (copy || uncopy) {
        std::uint64_t number = dropped_ + (records_.size() - 1 - k);
        auto c = std::lower_bound(copies_.begin(), copies_.end(), number,
                                  [](const CopyFacts& f, std::uint64_t n) { return f.record < n; });
        // A copy to remove is `from`, made of the picture `to`; one to make
        // again is made of `from`.
        back.copy = copy ? CopyRecord{back.to, back.from, c->size, c->mtime, c->checksum}
                         : CopyRecord{back.from, back.to, c->size, c->mtime, c->checksum};
    }
    return back;
}

PlannedNames::PlannedNames(const RenamesBack& renames, const ExistsNow& exists, std::size_t expected)
    : renames_(renames), exists_(exists) {
    // Two names a rename, the table at most half full: no growing on the way.
    std::size_t slots = 16;
    while (slots < 4 * expected) slots *= 2;
    if (expected > 0) slots_.assign(slots, 0);
}

PlannedNames::Planned PlannedNames::planned(std::string_view name) const {
    std::uint32_t event = slots_.empty() ? 0 : slots_[find(name)];
    if (event == 0) return Planned::Untouched;
    return event % 2 == 0 ? Planned::There : Planned::Gone;
}

bool PlannedNames::exists(const std::string& name) const {
    Planned p = planned(name);
    return p == Planned::Untouched ? exists_(name) : p == Planned::There;
}

void PlannedNames::done(std::size_t k) {
    record(static_cast<std::uint32_t>(2 * k + 1));
    record(static_cast<std::uint32_t>(2 * k + 2));
}

std::string_view PlannedNames::nameOf(std::uint32_t event) const {
    std::size_t k = (event - 1) / 2;
    return event % 2 == 1 ? renames_.from(k) : renames_.to(k);
}

std::size_t PlannedNames::find(std::string_view name) const {
    std::size_t mask = slots_.size() - 1;
    std::size_t i = hashOf(name) & mask;
    while (slots_[i] != 0 && nameOf(slots_[i]) != name) i = (i + 1) & mask;
    return i;
}

void PlannedNames::record(std::uint32_t event) {
    if (2 * (used_ + 1) > slots_.size()) {
        // Kept at most half full; every name is placed again in the larger table.
        std::vector<std::uint32_t> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, 0);
        for (std::uint32_t e : old)
            if (e != 0) slots_[find(nameOf(e))] = e;
    }
    std::uint32_t& slot = slots_[find(nameOf(event))];
    if (slot == 0) ++used_;
    slot = event;
}

}  // namespace tolvane
