// The name planner: the sorted entries of the target directory, and the
// name each entry with the prefix gets from the components and the
// counter, as moves.  Under -g the files of one exposure are one group.
// The executing pass of a two-pass run carries out the plan confirmed as it
// is, where the names need no time, nothing is traced and the system vouches
// that no entry changed since the listing; otherwise it builds every name
// again (the counter rules and trace lines of that pass are those of the
// first), and the executor checks each against the plan confirmed.  Under
// -t and -r2 the plan is exact: a name planned is taken for every later
// entry, and the executing pass carries out the moves confirmed, as they
// were planned.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/collation.h"
#include "base/values.h"
#include "directory/already_there.h"
#include "directory/listing.h"
#include "directory/passfiles.h"
#include "directory/walk.h"
#include "naming/compose.h"
#include "naming/counter.h"
#include "naming/counter_policy.h"
#include "naming/groups.h"
#include "naming/restart.h"
#include "naming/time_shift.h"
#include "plan/entry_facts.h"
#include "plan/exact_plan.h"
#include "plan/placement.h"
#include "plan/planner.h"
#include "plan/time_order.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

// What the name planner reads: made before it and the same for every entry.
struct NameSetup {
    Platform& platform;
    const Trace& trace;
    const Options& options;
    const ComponentList& components;
    CounterKind counterKind;
    bool counterHeld;  // the counter file is kept ahead of the renames
    const StartTime& start;
    const NameBlock& names;  // the names listed, sorted
    const CollationTable& collation;
    // Under -tree the files of the walk take the place of `names`, each by
    // its path below the target directory.
    const CardWalk* walk = nullptr;
    const ShiftList& shifts;              // -shift
    const std::optional<TimeZone>& zone;  // -tz
    // Under -copy: what the destination folders already hold, so that a
    // picture copied by an earlier run is passed over and takes no number.
    AlreadyThere* alreadyThere = nullptr;
    // Under -backup: what the backup's folders hold, so that a picture one
    // drive lacks is copied into that one only, at the other's path.
    AlreadyThere* backupThere = nullptr;
    // Told of each picture passed over as there already, with its size, in
    // the pass that says so (the progress of a run of copies).
    std::function<void(std::uint64_t bytes)> passedOver = {};
    // Under -to: DESTDIR as reached from the target directory, as the
    // executor asks for the names below it.
    std::string destinationPath = {};
    // The watch of the listed entries (Platform::watchEntries), or -1.
    int listingWatch = -1;
};

// Under -g: the groups of the sorted entries that have the prefix, and the
// group of each entry.
struct Grouping {
    static constexpr std::uint32_t kNone = 0xffffffff;  // an entry without the prefix
    std::vector<Group> groups;                          // members as positions among the entries
    std::vector<std::uint32_t> groupOf;                 // per entry; empty without -g
};

// Drives its parts entry by entry: what is read of the entry
// (EntryFactsReader), its name (buildName), how the counter moves
// (CounterPolicy), the order of -t (OrderedEntries) and where its move
// goes (Placement).
class NamePlanner final : public Planner {
public:
    // Where the planning pass learns whether a name is in use: from the file
    // system, or from the listing byte for byte, or with A to Z folded where
    // the file system folds them.
    enum class Answers { FileSystem, Exact, Folded };

    NamePlanner(const NameSetup& setup, Counter& counter);

    std::size_t entries() const override { return place_.entries(); }
    void startPass(int number, bool executing) override;
    Built build(std::size_t index, bool again, MoveGroup& out) override;
    const NamesInUse& namesInUse() const override;
    const Plan* confirmed() const override {
        return executing_ && !s_.options.noq && !replaying() && !asPlanned_ ? &plan_ : nullptr;
    }
    bool retryTaken() override;
    void done(const MoveGroup& group) override;
    void gone() override;
    // The files with the prefix and their bytes in all: what a run of
    // copies without a plan before it may copy.
    std::pair<std::uint64_t, std::uint64_t> prefixedFiles() const;

private:
    // Under an exact plan, the names of the listing and those planned so far.
    class PlannedNames final : public NamesInUse {
    public:
        PlannedNames(const NamesInUse& listed, const ExactPlan& plan) : listed_(listed), plan_(plan) {}
        bool inUse(const std::string& name) const override { return plan_.inUse(name) || listed_.inUse(name); }

    private:
        const NamesInUse& listed_;
        const ExactPlan& plan_;
    };
    // Whether a name is in use while planning: from the listing where it
    // answers as the file system would, else from the file system.
    class ListedNames final : public NamesInUse {
    public:
        explicit ListedNames(const NameSetup& s) : s_(s) {}
        bool inUse(const std::string& name) const override;
        Answers answers = Answers::FileSystem;

    private:
        const NameSetup& s_;
    };
    enum class Step { Go, Again, Skip, Stop };

    bool replaying() const { return replay_ && executing_ && !s_.options.noq; }
    std::size_t entryAt(std::size_t i) const { return ordered_.entryAt(i); }
    void orderByTime();
    std::optional<std::int64_t> timeOfEntry(std::size_t index);
    Built replayed(MoveGroup& out);
    bool mayCarryOutAsPlanned() const;
    bool listedTypesKnown() const;
    Built asPlanned(std::size_t index, MoveGroup& out);
    void addPlanned(MoveGroup& out, std::size_t index);
    Built buildEntry(std::size_t index, MoveGroup& out);
    Built buildGroup(const Group& group, MoveGroup& out);
    Built placed(std::span<GroupMember> files, MoveGroup& out);
    Step entryFacts(std::size_t index, const char* slot, const std::string& path, EntryFacts& facts,
                    std::int64_t& mtime);
    Step buildOne(const std::string& name, const EntryFacts& facts, NewName& built);
    Step buildMembers();
    bool sameNewName() const;
    // Whether the run takes entry `index`: its name has the prefix and, under
    // -import, its type is one a card's pictures have.
    bool takes(std::size_t index) const;
    Step refuse(const NewName& built, const std::string& name) const;
    // The move of entry `index` to its new name `to`, placed.
    // Gives the move the file's path, which the file no longer holds, and `to`.
    void addMove(MoveGroup& out, GroupMember& file, std::string to, CopyTo copyTo) const;

    const NameSetup& s_;
    Counter& counter_;
    Plan plan_;
    Grouping grouping_;
    std::string lowerPrefix_;                 // the prefix, A to Z lowered
    std::vector<bool> byType_;                // -import: the entries of the walk their types take
    bool replay_;                             // -t or -r2: the plan is exact, and carried out as planned
    Placement place_;                         // where the entries are, and where their names go
    EntryFactsReader facts_;                  // what is read of each entry
    CounterPolicy counting_;                  // moves counter_: number.nxt's restart rules, or -r2's days
    bool executing_ = false;
    // The executing pass carries out plan_ as it is, the counter as each
    // entry left it, without a status query of the sources.
    bool asPlanned_ = false;
    int pass_ = 0;
    ListedNames listed_;
    // The exact plan, group by group.
    ExactPlan exact_;
    PlannedNames planned_{listed_, exact_};
    std::vector<GroupMember> members_;  // of the group being visited
    // -t: the entries in the run's order, and what the ordering read of each.
    OrderedEntries ordered_;
};

}  // namespace tolvane
