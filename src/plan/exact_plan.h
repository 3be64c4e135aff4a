// The exact plan of a run under -t or -r2: its move groups as the planning
// pass planned them, for the executing pass to carry out as they are.  Kept
// as data, compactly: one record a group, one after another in blocks of
// 1 MiB, each move by its entry, the source's modification time the plan
// saw, and its new name, whose folder (a day folder below DESTDIR) is kept
// once in a table; no copy of a name or path beyond that.  The names
// planned so far are in use for the entries planned after them: an open
// table of 32-bit places in the blocks answers that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plan/move.h"

namespace tolvane {

class ExactPlan {
public:
    struct PlannedMove {
        std::size_t entry = kNoEntry;
        std::optional<std::int64_t> mtime;
        std::string to;
    };
    struct PlannedGroup {
        std::vector<PlannedMove> moves;
        bool testFirst = false;
        std::optional<std::int64_t> counterAhead;
    };

    // Among the names in use a destination `to` that is no whole path is
    // `below` followed by `to` (DESTDIR as the executor reaches it, with its
    // separator); one that is, and any without `below`, is `to` itself.
    explicit ExactPlan(std::string below = {}) : below_(std::move(below)) {}

    // Drops every group; `entries` bounds the moves to come, for the table's size.
    void reset(std::size_t entries);
    // Appends `group`, its destinations then in use.
    void add(const MoveGroup& group);
    // Whether a destination planned so far takes `name`.
    bool inUse(std::string_view name) const;
    // Reading back from the first group: @returns false after the last.
    void rewind();
    bool next(PlannedGroup& out);
    // The table is needed only while planning.
    void dropNames();

private:
    static constexpr std::size_t kBlockBits = 20;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;

    // Room for a piece of `bytes` in one block; `place` set to where it starts.
    unsigned char* room(std::size_t bytes, std::uint32_t& place);
    std::uint64_t readNumber();
    // A destination at `place` as the names in use hold it: up to three parts.
    struct Parts {
        std::string_view part[3];
        std::size_t end = 0;  // the place after the name's bytes, in its block
    };
    Parts partsAt(std::uint32_t place) const;
    bool takes(std::uint32_t place, std::string_view name) const;
    std::size_t slotOf(std::uint64_t hash, std::string_view name) const;
    std::size_t slotOfPlaced(std::uint32_t place) const;
    void enter(std::uint32_t place);
    std::uint64_t folderOf(std::string_view folder);

    std::string below_;
    std::deque<std::string> folders_;                               // each ending in '/'
    std::unordered_map<std::string_view, std::uint64_t> folderAt_;  // views of folders_
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    std::vector<std::uint32_t> ends_;  // the bytes taken in each block
    std::vector<std::uint32_t> slots_;  // 0 empty, else a name's place + 1
    std::size_t names_ = 0;
    std::size_t readBlock_ = 0, readAt_ = 0;  // where the next group is read
    std::int64_t lastMtime_ = 0, lastEntry_ = 0, readMtime_ = 0, readEntry_ = 0;
};

}  // namespace tolvane
