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
#pragma once

#include <cstddef>
#include <optional>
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
    // STOP with `tell`.
    bool syncRecords(bool tell = true);

    // Each message of a failure ends with the system's reason (a run with
    // an option beyond the first set).
    void giveReasons(bool on) { reasons_ = on; }
    bool givesReasons() const { return reasons_; }
    // Moves that are copies go to `copier` (a run with -copy), which gathers
    // them in blocks.
    void copyWith(Copier* copier) { copier_ = copier; }
    bool copies() const { return copier_ != nullptr; }
    // The planning pass adds each copy it plans, with its source's bytes,
    // to `totals` (the progress of the executing pass).
    void countCopies(CopyTotals* totals) { copyTotals_ = totals; }
    // Copies an undo kept since their sources are not as recorded, each said.
    std::size_t keptCopies() const { return keptCopies_; }
    // The end of the executing pass: the copies still gathered carried out.
    // @returns false at a STOP.
    bool finish() { return !copier_ || copier_->finish(); }

private:
    Error syncFoldersBelow(int root);

    class ExistsNow final : public NamesInUse {
    public:
        explicit ExistsNow(Platform& p) : p_(p) {}
        bool inUse(const std::string& name) const override { return p_.exists(name); }

    private:
        Platform& p_;
    };

    bool cannotBeRecorded(const MoveGroup& group, bool tell);
    Outcome sourcesAsPlanned(const MoveGroup& group, const Plan* confirmed);
    Outcome sourcesThere(const MoveGroup& group);
    Outcome stillAFile(const Move& m);
    void sayDiffers(const Move& m);
    Outcome needs(const MoveGroup& group);
    bool firstInUse(const MoveGroup& group, const NamesInUse* inUse, std::size_t& at);
    Outcome moveAll(const MoveGroup& group);
    Outcome afterRefusal(const MoveGroup& group, std::size_t at, Error why);
    Outcome afterUnrecorded(const MoveGroup& group, std::size_t at, Error why);
    bool moveBack(const MoveGroup& group, std::size_t count);
    void report(const std::string& from, const std::string& to, bool back);
    void reportFailure(const Move& m, Error why);
    // A path as the system reaches it from the working directory, and as
    // the records give it.
    std::string where(const std::string& path, Root root) const;
    // The batch file's path of a copy's second one, in the backup.
    std::string backupOf(const std::string& to) const;
    Error planBackup(const std::string& from, const std::string& to);
    static bool intoLibrary(const MoveGroup& group);
    std::string recorded(const std::string& path, Root root) const;
    bool batchHolds(const Move& m);
    Outcome planFolders(const MoveGroup& group);
    Outcome makeFolders(const MoveGroup& group);
    bool makeFolder(std::string_view folder);
    Outcome removeFolder(const Move& m, bool executing);
    Outcome removeCopy(const Move& m, bool executing);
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
    std::size_t keptCopies_ = 0;
    std::int64_t syncedAt_ = p_.currentTime();  // in whole seconds
    Copier* copier_ = nullptr;
    CopyTotals* copyTotals_ = nullptr;
    bool reasons_ = false;
};

}  // namespace tolvane
