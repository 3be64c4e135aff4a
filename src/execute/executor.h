// The executor: the only code that renames.  It takes the moves of one
// group at a time and carries them out in the steps of a careful `mv`:
//   1. the source is still what the plan saw,
//   2. what the move needs is there (its destination free, the counter
//      file ahead of its number),
//   3. the no-replace rename,
//   4. the record: the history line,
//   5. the report: the console line.
// A group with a name whose record cannot be one line (a line end in it) is
// passed over before the first step.  A group whose move fails is moved
// back, last first.  The planning pass
// goes through the executor too: each move is checked and written into the
// batch file, as the executing pass will take it.
//
// Each kind of act (a `Carry`) is a carrier, a row of one table: its step of
// the planning pass, its own part of step 2, and its step of the executing
// pass (3 to 5, with record.h's record-then-report), and the end of the block
// it gathers, if any.  The steps 1 and 2 that moves share come first for the
// carriers that move files (renames and copies), never for the removals of
// an undo.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "directory/destination.h"
#include "directory/passfiles.h"
#include "execute/copy.h"
#include "naming/counter.h"
#include "plan/move.h"
#include "plan/plan.h"
#include "plan/reports.h"
#include "plan/roots.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

enum class Executed {
    Done,     // every move of the group planned, or carried out and recorded
    Taken,    // the destination of moves[at] is in use; nothing is left moved
    Gone,     // passed over: the source has gone, or cannot be recorded; nothing was moved
    Stopped,  // the STOP has been said
};

struct Outcome {
    Executed end = Executed::Done;
    std::size_t at = 0;  // Taken: the move whose destination is in use
};

class Executor {
public:
    // `file` is the pass file: the batch file while planning, the history
    // while executing.  `counter` is the counter file kept ahead of the
    // renames, or null.  `roots` are those of a run over folders (a run in
    // one directory has none); the executor keeps them by reference.
    Executor(Platform& platform, const Trace& trace, PassFile& file, bool showlist, HeldCounter* counter,
             const Roots& roots = noRoots())
        : p_(platform), trace_(trace), file_(file), showlist_(showlist), counter_(counter), roots_(roots) {}
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // The planning pass: each move checked, shown and written into the batch file.
    Outcome plan(const MoveGroup& group, const NamesInUse& inUse);
    // The executing pass: the moves carried out; `confirmed`, when given,
    // holds the names each move must match.  Every block of renames (what
    // one second of the clock holds) ends with the records synced, and so
    // does the run.
    Outcome carryOut(const MoveGroup& group, const Plan* confirmed);
    // Hands the records to the disk, in the order a power cut needs them:
    // the history, number.nxt's latest replacement, then the renames of the
    // target directory (so that no rename outlives the number.nxt that
    // covers its number).  @returns false when one fails, having said the
    // STOP where `sayFailure`.
    bool syncRecords(bool sayFailure = true);

    // Each message of a failure ends with the system's reason (a run with
    // an option beyond the first set).
    void giveReasons(bool on) { reasons_ = on; }
    bool givesReasons() const { return reasons_; }
    // Moves that are copies go to `copier` (a run with -copy), which gathers
    // them in blocks.
    void copyWith(Copier* copier) { copier_ = copier; }
    // The planning pass adds each copy it plans, with its source's bytes,
    // to `totals` (the progress of the executing pass).
    void countCopies(CopyTotals* totals) { copyTotals_ = totals; }
    // Copies an undo kept since their sources are not as recorded, each said.
    std::size_t keptCopies() const { return keptCopies_; }
    // The end of the executing pass: what each carrier still gathers carried
    // out.  @returns false at a STOP.
    bool finish();
    // What an interruption of a pass says, in the words of the run's carrier.
    const Interruption& interruption() const { return *runCarrier().interrupted; }

private:
    // A row of the table of carriers (`carriers`), one for each Carry.
    struct Carrier {
        Carry carry;
        bool checked;  // the shared steps 1 and 2 come first
        Outcome (Executor::*plan)(const MoveGroup& group);
        Outcome (Executor::*ready)(const MoveGroup& group);  // its part of step 2, where `checked`
        Outcome (Executor::*carryOut)(const MoveGroup& group);
        bool (Executor::*finish)();  // the end of its block; null where it gathers nothing
        const Interruption* interrupted;
    };
    static std::span<const Carrier> carriers();
    static const Carrier& carrierOf(Carry carry);
    static const Carrier& carrierOf(const MoveGroup& group);
    // The carrier a run is made of: copies where a copier is given (a run
    // with -copy, and an undo, which may copy again), else renames.
    const Carrier& runCarrier() const;

    Outcome checkPlanned(const MoveGroup& group, const NamesInUse& inUse);
    Outcome checkCarried(const MoveGroup& group, const Plan* confirmed, const Carrier& carrier);
    Outcome planRenames(const MoveGroup& group);
    Outcome planCopies(const MoveGroup& group);
    void countCopy(const Move& m);
    Error planCopy(const Move& m);
    Outcome unwritten(const Move& m, Error why);
    Outcome renamesReady(const MoveGroup& group);
    Outcome copiesReady(const MoveGroup& group);
    Outcome carryRenames(const MoveGroup& group);
    Outcome carryCopies(const MoveGroup& group);
    bool finishCopies();
    Outcome planFolderRemovals(const MoveGroup& group);
    Outcome removeFolders(const MoveGroup& group);
    Outcome planCopyRemovals(const MoveGroup& group);
    Outcome removeCopies(const MoveGroup& group);
    Error syncFoldersBelow(int root);

    class ExistsNow final : public NamesInUse {
    public:
        explicit ExistsNow(Platform& p) : p_(p) {}
        bool inUse(const std::string& name) const override { return p_.exists(name); }

    private:
        Platform& p_;
    };

    bool cannotBeRecorded(const MoveGroup& group, bool sayWhy);
    Outcome sourcesAsPlanned(const MoveGroup& group, const Plan* confirmed);
    Outcome sourcesThere(const MoveGroup& group);
    Outcome stillAFile(const Move& m);
    void sayDiffers(const Move& m);
    Outcome needs(const MoveGroup& group, const Carrier& carrier);
    bool firstInUse(const MoveGroup& group, const NamesInUse* inUse, std::size_t& at);
    Outcome moveAll(const MoveGroup& group);
    Outcome afterRefusal(const MoveGroup& group, std::size_t at, Error why);
    Outcome afterUnrecorded(const MoveGroup& group, std::size_t at, Error why);
    bool moveBack(const MoveGroup& group, std::size_t count);
    void reportFailure(const Move& m, Error why);
    // A path as the system reaches it from the working directory, and as
    // the records give it.
    std::string where(const std::string& path, Root root) const;
    // The batch file's path of a copy's second one, in the backup.
    std::string backupOf(const std::string& to) const;
    Error planBackup(const std::string& from, const std::string& to);
    static bool intoLibrary(const MoveGroup& group);
    std::string recorded(const std::string& path, Root root) const;
    const std::string& recordedInto(std::string& out, const std::string& path, Root root) const;
    bool batchHolds(const Move& m);
    Outcome planFolders(const MoveGroup& group);
    Outcome makeFolders(const MoveGroup& group);
    bool makeFolder(std::string_view folder);
    Error rename(const std::string& from, Root fromRoot, const std::string& to, Root toRoot);
    // A path as a root and a path below it, by its folder where it can be opened.
    bool below(const std::string& path, Root root, int& handle, std::string& rest);
    int openWholeFolder(const std::string& folder);
    int openFolderBelow(int base, const std::string& folder, Root root);
    void keepFewRoots();
    void closeFolderRoots();
    static constexpr std::size_t kKeptFolderRoots = 32;
    Standing standing(const std::string& folder);

    Platform& p_;
    const Trace& trace_;
    PassFile& file_;
    bool showlist_;
    HeldCounter* counter_;
    const Roots& roots_;
    ExistsNow existsNow_{p_};
    std::optional<PlannedFolders> plannedFolders_;     // the planning pass: folders there, to be made, in the way
    std::unordered_set<std::string> madeFolders_;      // the executing pass: folders found or made
    std::unordered_set<std::string> backupFolders_;    // the planning pass: the backup's folders planned
    std::unordered_map<std::string, int> folderRoots_;  // folders the moves go between, as roots
    std::string folderKey_;                             // the key of the folder looked up last
    std::string fromName_, toName_;                     // a move's names in its two folders
    mutable std::string recordedFrom_, recordedTo_;     // a move's paths as its record gives them
    std::size_t keptCopies_ = 0;
    std::int64_t syncedAt_ = p_.currentTime();  // in whole seconds
    Copier* copier_ = nullptr;
    CopyTotals* copyTotals_ = nullptr;
    bool reasons_ = false;
};

}  // namespace tolvane
