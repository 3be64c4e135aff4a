// What a name planner reads of its entries: the status of each (from the
// listing where it may stand in), and the facts its name takes: the lowered
// name, the modification time in local time, the extension, and the capture
// date with the -shift for the picture's camera model.  Each fact is read
// only when a component of the run (or -t, -r2, a trace) uses it; under -t
// the planning pass takes what the ordering read a moment before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/values.h"
#include "capture/capture.h"
#include "naming/compose.h"
#include "naming/groups.h"
#include "naming/time_shift.h"
#include "plan/placement.h"
#include "plan/time_order.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

// A file of one group under -g, with the facts of its own.
struct GroupMember {
    std::size_t index;  // among the entries
    std::string path;   // from the working directory
    std::int64_t mtime;
    EntryFacts facts;
    NewName built = {};  // the name the group's build gives it
};

class EntryFactsReader {
public:
    // What the status of an entry says: it cannot be read (said so), it is
    // a directory, or it is a file.
    enum class Seen { Unreadable, Directory, File };

    // `ordered` is what the ordering of -t read, asked at the planning pass.
    EntryFactsReader(Platform& platform, const Trace& trace, const Options& options, const ComponentList& components,
                     const ShiftList& shifts, const std::optional<TimeZone>& zone, const Placement& place,
                     const OrderedEntries& ordered);

    // The date names take and -r2 counts by: the capture date, else the file's.
    bool byCaptureDate() const { return captureDates_; }
    // Whether a name takes a time of the file (which the source must keep
    // until it is moved).
    bool usesFileTimes() const { return fileTimes_; }

    void startPass(int number, bool executing) {
        pass_ = number;
        executing_ = executing;
    }
    // The entry at `position` of the run's order is visited; `again` when it
    // is built anew, so that its capture date is read once per visit.
    void visit(std::size_t position, bool again);

    // The status of entry `index`, its name and time traced.  `renamed`: a
    // single entry with the prefix, whose own rename will tell that it has gone.
    Seen see(std::size_t index, const char* slot, bool renamed, const std::string& path, FileStatus& status);
    // The facts of entry `index`, a file whose status `see` gave `mtime`.
    void fill(std::size_t index, const char* slot, const std::string& path, std::int64_t mtime, EntryFacts& facts);
    // The times entry `index` takes, by `path`, into `facts`.
    void timed(std::size_t index, const std::string& path, std::int64_t mtime, EntryFacts& facts);
    // The members of `group` that are files, each with its name and
    // extension.  @returns false where none is, or one cannot be read
    // (said so): the group is passed over, which would otherwise be renamed
    // without it.
    bool groupFacts(const Group& group, std::vector<GroupMember>& members);
    // -t: the time the name of the file at `path` takes, and what was read
    // of it for the pass after (`kept`); none where it is no file.
    std::optional<std::int64_t> timeToOrder(const std::string& path, OrderedFacts& kept);

private:
    // An entry's capture date, read once per visit however often it is
    // built; each pass reads it afresh (the planning pass under -t takes
    // what the ordering read).
    struct CaptureDate {
        bool read = false;
        bool found = false;      // `local` holds the capture date the name uses
        LocalTime local;         // moved by `shift`, seen in the zone of -tz
        std::int64_t shift = 0;  // the seconds of the -shift for the picture's model
    };

    CaptureDate readCapture(const std::string& path) const;
    bool typeFromListing(const char* slot, bool renamed, FileStatus& status) const;
    // What the ordering read of entry `index`, for the pass after it; none
    // where it read nothing of it, or in a later pass.
    std::optional<OrderedFacts> orderedOf(std::size_t index) const {
        return pass_ == 0 ? ordered_.facts(index, position_) : std::nullopt;
    }

    Platform& platform_;
    const Trace& trace_;
    const Options& options_;
    const ShiftList& shifts_;
    const std::optional<TimeZone>& zone_;
    const Placement& place_;
    const OrderedEntries& ordered_;
    bool captureDates_;                       // a component takes part of the capture date
    bool fileDates_;                          // the file's date is broken down: a component or -t or -r2 uses it
    bool fileTimes_;                          // ... or stands in for a capture date, or a trace shows it
    bool extensions_;                         // a component takes the old name's extension
    std::unique_ptr<CaptureReader> capture_;  // when the capture date or the camera model is read
    int pass_ = 0;
    bool executing_ = false;
    std::size_t position_ = 0;  // of the entry being visited
    CaptureDate date_;          // of the entry being visited
};

}  // namespace tolvane
