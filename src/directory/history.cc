#include "directory/history.h"

#include <algorithm>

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

namespace {

// Line `number` turned round onto the end of `out`, as the renames back
// before it leave the directory.
HistoryFault readBack(std::string_view line, std::size_t number, PlannedNames& planned, std::vector<RenameBack>& out) {
    if (line.size() > kLongestHistoryLine) return HistoryFault::Unparsed;
    MoveRecord record;
    if (readMoveRecord(line, record)) {
        bool folder = record.kind == MoveRecord::Kind::Folder;
        out.push_back(RenameBack{std::move(record.to), std::move(record.from), number,
                                 folder ? RenameBack::Kind::Folder : RenameBack::Kind::Move, {}});
        if (!folder) planned.done(out.size() - 1);
        return HistoryFault::None;
    }
    CopyRecord copy;
    if (readCopyRecord(line, copy)) {
        out.push_back(RenameBack{copy.to, copy.from, number, RenameBack::Kind::Copy, copy});
        return HistoryFault::None;
    }
    if (readUncopyRecord(line, copy)) {
        out.push_back(RenameBack{copy.from, copy.to, number, RenameBack::Kind::Uncopy, copy});
        return HistoryFault::None;
    }
    if (line.substr(0, kRenameWord.size()) != kRenameWord) return HistoryFault::Unparsed;
    std::string_view rest = line.substr(kRenameWord.size());
    std::size_t at = 0;
    std::size_t ways = splits(rest, at);
    HistoryFault fault = ways == 1 ? HistoryFault::None : ways > 1 ? fit(rest, planned, at) : HistoryFault::Unparsed;
    if (fault != HistoryFault::None) return fault;
    out.push_back(RenameBack{std::string(rest.substr(at + 1)), std::string(rest.substr(0, at)), number, RenameBack::Kind::Rename, {}});
    planned.done(out.size() - 1);
    return HistoryFault::None;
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
        if (kept_.size() > wanted_) kept_.pop_front();
        kept_.push_back(Block{lineNumber_ + 1, {}});
    } else if (!kept_.empty()) {
        // An empty line, as an editor may leave, records nothing.
        kept_.back().renames = kept_.back().renames || !line_.empty();
        kept_.back().lines.append(line_).append(1, '\n');
    }
    line_.clear();
    cut_ = false;
}

void HistoryReader::dropEmptyBlock() {
    if (kept_.empty() || kept_.back().renames) return;
    kept_.pop_back();
    --blocks_;
}

HistoryProblem HistoryReader::finish(const ExistsNow& exists, std::vector<RenameBack>& out) {
    if (!line_.empty()) endLine();
    out.clear();
    dropEmptyBlock();
    if (kept_.size() > wanted_) kept_.pop_front();
    if (blocks_ == 0) return {HistoryFault::NoBlock, 0, {}, 0};
    if (blocks_ < wanted_) return {HistoryFault::TooFewBlocks, 0, {}, blocks_};
    PlannedNames planned(out, exists);
    for (auto block = kept_.rbegin(); block != kept_.rend(); ++block) {
        std::string_view lines = block->lines;
        std::size_t number = block->firstLine + static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
        // From the last line up: drop the final '\n', then take what follows the one before.
        while (!lines.empty()) {
            lines.remove_suffix(1);
            std::size_t start = lines.rfind('\n');
            start = start == std::string_view::npos ? 0 : start + 1;
            std::string_view line = lines.substr(start);
            lines = lines.substr(0, start);
            --number;
            if (line.empty()) continue;
            HistoryFault fault = readBack(line, number, planned, out);
            if (fault == HistoryFault::None) continue;
            out.clear();
            return {fault, number, std::string(line)};
        }
    }
    return {};
}

HistoryProblem readHistory(std::string_view text, std::size_t wanted, const ExistsNow& exists,
                           std::vector<RenameBack>& out) {
    HistoryReader reader(wanted);
    reader.feed(text);
    return reader.finish(exists, out);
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
    const RenameBack& r = renames_[(event - 1) / 2];
    return event % 2 == 1 ? r.from : r.to;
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
