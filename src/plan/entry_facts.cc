#include "plan/entry_facts.h"

#include "base/bytes.h"
#include "base/console.h"
#include "directory/capture_date.h"
#include "plan/reports.h"

namespace tolvane {

EntryFactsReader::EntryFactsReader(Platform& platform, const Trace& trace, const Options& options,
                                   const ComponentList& components, const ShiftList& shifts,
                                   const std::optional<TimeZone>& zone, const Placement& place,
                                   const OrderedEntries& ordered)
    : platform_(platform),
      trace_(trace),
      options_(options),
      shifts_(shifts),
      zone_(zone),
      place_(place),
      ordered_(ordered),
      captureDates_(components.has(kCaptureDate)),
      fileDates_(components.has(kFileDate) || ((options.timeOrder || options.r2) && !captureDates_)),
      fileTimes_(fileDates_ || captureDates_ || trace.entryTimesOn()),
      extensions_(components.has(kExtension)) {
    // A shift by camera model reads the model even where no name shows the capture date.
    if (captureDates_ || (shifts.byModel() && fileDates_)) capture_ = std::make_unique<CaptureReader>();
}

void EntryFactsReader::visit(std::size_t position, bool again) {
    position_ = position;
    if (!again) date_ = CaptureDate{};
}

// Under -t the planning pass takes the status the ordering asked for a
// moment before.
EntryFactsReader::Seen EntryFactsReader::see(std::size_t index, const char* slot, bool renamed, const std::string& path,
                                             FileStatus& status) {
    trace_.entryName(path);
    if (std::optional<OrderedFacts> ordered = orderedOf(index)) {
        status = FileStatus{};
        status.mtime = ordered->mtime;
    } else if (!typeFromListing(slot, renamed, status) && platform_.queryStatus(path, status)) {
        sayNoAccess(platform_, path);
        return Seen::Unreadable;
    }
    if (status.isDirectory) return Seen::Directory;
    trace_.entryTime(status.mtime, path);
    return Seen::File;
}

// What the listing said the entry is stands where the entry's time is not
// needed: in the planning pass, and in a run of one pass where the entry's
// own rename will tell that it has gone (`renamed`: a single entry with the
// prefix; one without it is never renamed, so only its status can tell).
// The executing pass after a question asks again, as time has passed since
// the plan.
bool EntryFactsReader::typeFromListing(const char* slot, bool renamed, FileStatus& status) const {
    if (fileTimes_ || (executing_ && !(renamed && options_.noq))) return false;
    switch (NameBlock::typeOf(slot)) {
        case EntryType::File:
        case EntryType::Other: status.isDirectory = false; return true;
        case EntryType::Directory: status.isDirectory = true; return true;
        case EntryType::Unknown:
        case EntryType::Link: return false;
    }
    return false;
}

// The prefix, the old name's characters and its extension are the file
// name's; its times are read by its path.
void EntryFactsReader::fill(std::size_t index, const char* slot, const std::string& path, std::int64_t mtime,
                            EntryFacts& facts) {
    std::string_view name = slot;
    facts.lowerName.assign(name);
    for (char& c : facts.lowerName) c = lowerAZ(c);
    timed(index, path, mtime, facts);
    if (extensions_) facts.extension = extensionOf(name);
}

bool EntryFactsReader::groupFacts(const Group& group, std::vector<GroupMember>& members) {
    members.clear();
    for (std::size_t index : group.members) {
        const char* slot = place_.slotOf(index);
        std::string path = place_.pathOf(index, slot);
        FileStatus status;
        Seen seen = see(index, slot, false, path, status);
        if (seen == Seen::Unreadable) return false;
        if (seen == Seen::Directory) continue;
        GroupMember m{index, path, status.mtime, {}};
        m.facts.lowerName = lowered(slot);
        m.facts.extension = memberExtension(slot, group.stem);
        members.push_back(std::move(m));
    }
    return !members.empty();
}

// The capture date of `path` as a name uses it, with the shift for its
// camera model.
EntryFactsReader::CaptureDate EntryFactsReader::readCapture(const std::string& path) const {
    CaptureDate date;
    date.read = true;
    CaptureFacts facts;
    readCaptureFacts(platform_, *capture_, path, facts);
    date.shift = shifts_.empty() ? 0 : shifts_.secondsFor(facts.model);
    date.found = captureDates_ && captureTime(platform_, facts, date.shift, zone_, date.local);
    return date;
}

// The file's date is broken down only when it is used, and the capture date
// read once per visit; where there is none, the file's date stands in
// (shifted like one), which is said once a run: in the first pass, the only
// one under -noq.
void EntryFactsReader::timed(std::size_t index, const std::string& path, std::int64_t mtime, EntryFacts& facts) {
    if (capture_ && !date_.read) {
        if (std::optional<OrderedFacts> ordered = orderedOf(index))
            date_ = CaptureDate{true, ordered->found, ordered->captured, ordered->shift};
        else
            date_ = readCapture(path);
        if (captureDates_ && !date_.found && (!executing_ || options_.noq))
            say(platform_, Stream::Err, "No capture date in %s, its modification time is used\n", path.c_str());
    }
    // Without a model read, the shift without a model applies.
    std::int64_t shift = capture_ ? date_.shift : shifts_.secondsFor({});
    if (fileDates_ && !instantTime(platform_, mtime, shift, zone_, facts.modified)) facts.modified = LocalTime{};
    if (!captureDates_) return;
    if (date_.found)
        facts.captured = date_.local;
    else if (!instantTime(platform_, mtime, shift, zone_, facts.captured))
        facts.captured = LocalTime{};
}

std::optional<std::int64_t> EntryFactsReader::timeToOrder(const std::string& path, OrderedFacts& kept) {
    FileStatus status;
    if (platform_.queryStatus(path, status) || status.isDirectory) return std::nullopt;
    // Read here, so that a missing date is said when the pass comes to it.
    date_ = capture_ ? readCapture(path) : CaptureDate{};
    EntryFacts facts;
    timed(kNoEntry, path, status.mtime, facts);
    kept = {status.mtime, date_.found, date_.local, date_.shift};
    date_ = CaptureDate{};
    return calendarSeconds(captureDates_ ? facts.captured : facts.modified);
}

}  // namespace tolvane
