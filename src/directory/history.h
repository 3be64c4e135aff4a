// Reading "tolvane.his" back for an undo: its last blocks, each recorded
// rename turned round, newest first.  Works on the file's bytes and a
// question about the directory only, so it knows nothing of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "directory/copy_lines.h"

namespace tolvane {

// One rename back: `from` is the name a run gave, `to` the name it took away.
// A run over folders records moves by their paths, and the folders it made:
// such a folder is put back by removing `from` when it is left empty.
struct RenameBack {
    // Backup: `from` is where the run's backup was (directory/copy_lines.h).
    enum class Kind { Rename, Move, Folder, Copy, Uncopy, Backup };
    std::string from;
    std::string to;
    std::size_t line = 0;  // where the history records it, from 1
    Kind kind = Kind::Rename;
    CopyRecord copy{};  // Copy: `from` is the copy, to be removed while it holds what was recorded
                        // Uncopy: `from` is the source, to be copied again to `to`
};

enum class HistoryFault {
    None,
    NoBlock,       // no header line at all
    TooFewBlocks,  // fewer blocks than asked for; `blocks` says how many there are
    Unparsed,      // a line of the blocks is neither a header nor "rename OLD NEW"
    NoFit,         // names with blanks: no way of splitting the line fits the directory
    ManyFits,      // ... more than one does
};

struct HistoryProblem {
    HistoryFault fault = HistoryFault::None;
    std::size_t line = 0;    // the line at fault, from 1
    std::string text;        // that line without its line end, cut at kLongestHistoryLine + 1 bytes
    std::size_t blocks = 0;  // TooFewBlocks: the blocks the history holds
};

// Whether anything is named so in the directory now.
using ExistsNow = std::function<bool(const std::string&)>;

// Longer than any two names and the word: such a line was not written by a run.
inline constexpr std::size_t kLongestHistoryLine = 2048;

// The renames back of an undo, in the order they are to be done, held
// compactly: the names one after another in blocks of 1 MiB (those of a
// "rename" line are the line's own bytes), and 16 bytes a rename.
class RenamesBack {
public:
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    // Rename back `k`, its names copied out.
    RenameBack operator[](std::size_t k) const;
    RenameBack::Kind kind(std::size_t k) const;
    std::string_view from(std::size_t k) const;
    std::string_view to(std::size_t k) const;
    void clear();

private:
    friend class HistoryReader;
    // The kinds of RenameBack, and two of a line read but not yet understood.
    enum Kind : std::uint8_t { Rename, Move, Folder, Copy, Uncopy, Backup, Split, Unparsed };
    struct Record {
        std::uint64_t at = 0;  // the kind << kKindAt | the place of `to`, `from` one byte after it
        std::uint32_t line = 0;
        std::uint16_t toLength = 0, fromLength = 0;
    };
    static constexpr int kKindAt = 60;
    static constexpr std::size_t kBlockBits = 20;

    // Records are kept in the file's order; `k` counts from the newest.
    Record& record(std::size_t k) { return records_[records_.size() - 1 - k]; }
    const Record& record(std::size_t k) const { return records_[records_.size() - 1 - k]; }
    static Kind kindOf(const Record& r) { return static_cast<Kind>(r.at >> kKindAt); }
    std::string_view bytes(std::uint64_t place, std::size_t length) const;
    void append(Kind kind, std::size_t line, std::string_view to, std::string_view from, const CopyRecord* copy);
    // Lets go of the records before the `keep` newest, and of their bytes.
    void dropOldest(std::size_t keep);

    std::deque<Record> records_;
    std::deque<std::unique_ptr<char[]>> blocks_;
    std::uint64_t firstBlock_ = 0;  // the number of blocks_.front()
    std::uint64_t end_ = 0;         // the place after the last byte
    std::uint64_t dropped_ = 0;     // records let go, for the copies' numbers
    // A copy's size, time and checksum, by the number of its record.
    struct CopyFacts {
        std::uint64_t record, size;
        std::int64_t mtime;
        Digest checksum;
    };
    std::deque<CopyFacts> copies_;
};

// Takes the file in pieces of any size and keeps no more than the last
// `wanted` blocks, so a long history costs only what is undone.  A block
// that records nothing (a run that renamed nothing) and empty lines are
// passed over.  Each line is read into its rename back as it comes, and
// its bytes kept once.
class HistoryReader {
public:
    explicit HistoryReader(std::size_t wanted) : wanted_(wanted) {}

    void feed(std::string_view bytes);

    // Ends the file (a last line without its line end counts) and gives the
    // wanted blocks as renames back, in the order they are to be done: the
    // newest block first, each block from its last line up.  A line whose
    // names hold blanks is split where the result fits the directory as the
    // renames before it leave it: its `from` there and its `to` free.
    HistoryProblem finish(const ExistsNow& exists, RenamesBack& out);

private:
    struct Block {
        std::uint64_t records = 0;  // read before the block, those let go counted
        bool renames = false;     // a line of it is not empty
    };
    void endLine();
    void readLine();
    void dropOldestBlock();
    void dropEmptyBlock();

    std::size_t wanted_;
    std::size_t lineNumber_ = 0;  // lines ended so far
    std::size_t blocks_ = 0;      // headers seen, but of blocks that record nothing the newest only
    std::string line_;            // the line being read, at most kLongestHistoryLine + 1 bytes
    bool cut_ = false;            // ... and bytes of it were dropped
    std::deque<Block> kept_;
    RenamesBack renames_;
};

// The whole history at once, as HistoryReader reads it.
HistoryProblem readHistory(std::string_view text, std::size_t wanted, const ExistsNow& exists, RenamesBack& out);

// True for a line that a run writes at the start of its block,
// "=== MM/DD/YYYY at HH:MM ===".
bool isHistoryHeader(std::string_view line);

// What the directory holds after some renames that are planned but not done:
// each name a planned rename touched answers from the plan, any other from
// the directory.  Four bytes a name, so a large undo stays small.
class PlannedNames {
public:
    // Room is made for `expected` renames done.
    PlannedNames(const RenamesBack& renames, const ExistsNow& exists, std::size_t expected = 0);

    enum class Planned { Untouched, Gone, There };
    // What the planned renames make of `name`; Untouched leaves it to the directory.
    Planned planned(std::string_view name) const;
    bool exists(const std::string& name) const;
    // Counts renames_[k] as done.
    void done(std::size_t k);

private:
    // Slot contents: 0 empty, else 2k + 1 for "renames_[k].from, gone" or
    // 2k + 2 for "renames_[k].to, there".
    std::size_t find(std::string_view name) const;
    std::string_view nameOf(std::uint32_t event) const;
    void record(std::uint32_t event);

    const RenamesBack& renames_;
    const ExistsNow& exists_;
    std::vector<std::uint32_t> slots_;
    std::size_t used_ = 0;
};

}  // namespace tolvane
