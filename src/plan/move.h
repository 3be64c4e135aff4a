// A move: what goes where, made by a planner and carried out by the
// executor, the only code that renames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "directory/copy_lines.h"
#include "plan/roots.h"

namespace tolvane {

// How the executor carries a move out: a rename, a verified copy that
// leaves the source as it was (execute/copy.h), or (an undo's last step
// for a folder a run made) the removal of `from` when it is left empty.
// An undo removes a copy (RemoveCopy) only while it holds what `copy` records.
enum class Carry { Rename, Copy, RemoveFolder, RemoveCopy };

// What the executor finds unchanged before it acts, beyond what the planner
// of the same pass has just read for it.
struct Recheck {
    bool status = false;  // the source is still a file: its status is asked again
    // ... and modified when the plan saw it, where its name depends on that.
    std::optional<std::int64_t> mtime;
};

// Under -backup, the drives a copy goes to: both, or the one that lacks a
// picture the other holds already (at the path of `to` there).
enum class CopyTo { Both, Library, Backup };

inline constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

struct Move {
    std::string from;  // relative to fromRoot
    std::string to;    // relative to toRoot
    Root fromRoot = Root::Target;
    Root toRoot = Root::Target;
    std::size_t entry = kNoEntry;  // the listed entry whose confirmed name `to` must be
    Recheck recheck;
    Carry carry = Carry::Rename;
    std::optional<CopyRecord> copy{};  // RemoveCopy: the copy as its history line records it
    CopyTo copyTo = CopyTo::Both;      // Copy: into which drives
};

// Moves carried out and rolled back together; a single entry is a group of one.
struct MoveGroup {
    std::vector<Move> moves;
    // Every destination tested before the first move, so that a taken one
    // needs no move back.
    bool testFirst = false;
    // The value the counter file must hold before the moves, as the file
    // counts; none where no counter takes part.
    std::optional<std::int64_t> counterAhead;

    void clear() {
        moves.clear();
        testFirst = false;
        counterAhead.reset();
    }
};

// Whether a name is in use, as the pass sees the directory.
class NamesInUse {
public:
    virtual bool inUse(const std::string& name) const = 0;

protected:
    ~NamesInUse() = default;
};

}  // namespace tolvane
