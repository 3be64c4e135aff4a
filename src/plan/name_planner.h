// The name planner: the sorted entries of the target directory, and the
// name each entry with the prefix gets from the components and the
// counter, as moves.  Under -g the files of one exposure are one group.
// The executing pass of a two-pass run builds every name again (the
// counter rules and trace lines of that pass are those of the first), and
// the executor checks each against the plan confirmed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/collation.h"
#include "base/values.h"
#include "capture/capture.h"
#include "directory/already_there.h"
#include "directory/listing.h"
#include "directory/passfiles.h"
#include "directory/walk.h"
#include "naming/compose.h"
#include "naming/counter.h"
#include "naming/groups.h"
#include "naming/restart.h"
#include "plan/planner.h"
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
    // Under -copy: what the destination folders already hold, so that a
    // picture copied by an earlier run is passed over and takes no number.
    AlreadyThere* alreadyThere = nullptr;
};

// Under -g: the groups of the sorted entries that have the prefix, and the
// group of each entry.
struct Grouping {
    static constexpr std::uint32_t kNone = 0xffffffff;  // an entry without the prefix
    std::vector<Group> groups;                          // members as positions among the entries
    std::vector<std::uint32_t> groupOf;                 // per entry; empty without -g
};

class NamePlanner final : public Planner {
public:
    NamePlanner(const NameSetup& setup, Counter& counter);

    std::size_t entries() const override { return s_.walk ? s_.walk->files : s_.names.sorted.size(); }
    void startPass(int number, bool executing) override;
    Built build(std::size_t index, bool again, MoveGroup& out) override;
    const NamesInUse& namesInUse() const override { return listed_; }
    const Plan* confirmed() const override { return executing_ && !s_.options.noq ? &plan_ : nullptr; }
    bool retryTaken() override { return collisionFallback(counter_, s_.trace); }
    void done(const MoveGroup& group) override;
    void gone() override { counter_ = before_; }

private:
    // An entry's capture date, read once per visit however often it is
    // built; each pass reads it afresh.
    struct CaptureDate {
        bool read = false;
        bool found = false;
        LocalTime local;
    };
    // The files of one group under -g, each with the facts of its own.
    struct Member {
        std::size_t index;  // among the entries
        std::string name;   // its path from the working directory
        std::int64_t mtime;
        EntryFacts facts;
        NewName built;
    };
    // Whether a name is in use while planning: from the listing where it
    // answers exactly, else from the file system.
    class ListedNames final : public NamesInUse {
    public:
        explicit ListedNames(const NameSetup& s) : s_(s) {}
        bool inUse(const std::string& name) const override;
        bool exact = false;

    private:
        const NameSetup& s_;
    };
    enum class Seen { Unreadable, Directory, File };
    enum class Step { Go, Again, Skip, Stop };

    Built buildEntry(std::size_t index, MoveGroup& out);
    Built buildGroup(const Group& group, MoveGroup& out);
    Step entryFacts(const char* slot, const std::string& path, EntryFacts& facts);
    Step buildOne(const std::string& name, const EntryFacts& facts, NewName& built);
    Step groupFacts(const Group& group);
    Step buildMembers();
    bool sameNewName() const;
    Seen seeEntry(const char* slot, bool renamed, const std::string& name, FileStatus& status);
    bool typeFromListing(const char* slot, bool renamed, FileStatus& status) const;
    bool hasPrefix(std::string_view name) const;
    void modifiedFacts(std::int64_t mtime, EntryFacts& facts) const;
    void captureFacts(const std::string& name, std::int64_t mtime, EntryFacts& facts);
    bool restarted(const NewName& built);
    Step refuse(const NewName& built, const std::string& name) const;
    void addMove(MoveGroup& out, std::size_t index, const std::string& from, const std::string& to) const;
    // Entry `index` as listed (its file name) and by its path from the
    // working directory; where its new name `built` goes.
    const char* slotOf(std::size_t index) const;
    std::string pathOf(std::size_t index, const char* slot) const;
    std::string destinationOf(std::size_t index, const std::string& built) const;
    // Under -copy: whether the folder of `to` holds the bytes of `from`
    // already, said in the first pass.
    bool alreadyCopied(const std::string& from, const std::string& to);

    const NameSetup& s_;
    Counter& counter_;
    Counter before_;  // the counter before the entry's build, for an entry gone
    Plan plan_;
    Grouping grouping_;
    std::unique_ptr<CaptureReader> capture_;  // when a component takes part of the capture date
    std::string lowerPrefix_;                 // the prefix, A to Z lowered
    bool fileDates_;                          // a component takes part of the file's date
    bool fileTimes_;   // ... or stands in for a capture date, or a trace shows it
    bool extensions_;  // a component takes the old name's extension
    bool executing_ = false;
    ListedNames listed_;
    CaptureDate captureDate_;      // of the entry being visited
    std::vector<Member> members_;  // of the group being visited
};

}  // namespace tolvane
