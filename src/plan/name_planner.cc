#include "plan/name_planner.h"

#include "base/bytes.h"
#include "base/console.h"
#include "naming/card_types.h"
#include "plan/time_order.h"

namespace tolvane {

namespace {

// Adds the groups of `names`, entries `position` of the planner, to `g`:
// those of the entries the run takes.
void addGroups(Grouping& g, const std::vector<const char*>& names, const std::vector<std::size_t>& position,
               const std::function<bool(std::size_t)>& takes) {
    std::vector<std::string_view> matching;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!takes(position[i])) continue;
        matching.push_back(names[i]);
        at.push_back(position[i]);
    }
    for (Group& group : formGroups(matching)) {
        for (std::size_t& m : group.members) {
            m = at[m];
            g.groupOf[m] = static_cast<std::uint32_t>(g.groups.size());
        }
        g.groups.push_back(std::move(group));
    }
}

Grouping groupEntries(const std::vector<const char*>& entries, const std::function<bool(std::size_t)>& takes) {
    Grouping g{{}, std::vector<std::uint32_t>(entries.size(), Grouping::kNone)};
    std::vector<std::size_t> position(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) position[i] = i;
    addGroups(g, entries, position, takes);
    return g;
}

// The files of each folder of a walk, with their positions in the walk.
struct FolderFiles {
    std::vector<std::vector<const char*>> names;
    std::vector<std::vector<std::size_t>> position;
};

FolderFiles filesByFolder(const CardWalk& walk) {
    FolderFiles f{std::vector<std::vector<const char*>>(walk.folders.size()),
                  std::vector<std::vector<std::size_t>>(walk.folders.size())};
    for (const CardStretch& s : walk.stretches)
        for (std::uint32_t i = s.first; i < s.end; ++i) {
            f.names[s.folder].push_back(walk.folders[s.folder].file(i));
            f.position[s.folder].push_back(s.before + (i - s.first));
        }
    return f;
}

// The groups of a walk form within one folder: its files, wherever its
// subfolders part them.
Grouping groupWalk(const CardWalk& walk, const std::function<bool(std::size_t)>& takes) {
    Grouping g{{}, std::vector<std::uint32_t>(walk.files, Grouping::kNone)};
    FolderFiles f = filesByFolder(walk);
    for (std::size_t k = 0; k < walk.folders.size(); ++k) addGroups(g, f.names[k], f.position[k], takes);
    return g;
}

// Under -import: which files of the walk their types take, folder by
// folder, the camera's system folders left out.
std::vector<bool> walkTakenByType(const CardWalk& walk) {
    std::vector<bool> taken(walk.files);
    FolderFiles f = filesByFolder(walk);
    for (std::size_t k = 0; k < walk.folders.size(); ++k) {
        if (isCameraSystemFolder(walk.folders[k].path)) continue;
        std::vector<bool> typed = takenByType({f.names[k].begin(), f.names[k].end()});
        for (std::size_t i = 0; i < typed.size(); ++i) taken[f.position[k][i]] = typed[i];
    }
    return taken;
}

// Whether the listing can answer which names are in use: the first listed
// name with a letter, the case of its letters turned, must name nothing, or
// a name the listing holds as well.  A turned name that the file system
// finds but the listing lacks means the file system folds case (or the name
// was made since the listing): the listing answers with A to Z folded, as
// it sorts.  Windows, which also takes a name with dots or blanks at its
// end and reserved device names as others, is asked for every name.  File
// identities tell nothing here: through FUSE an exFAT card gives one file
// another identity under each spelling.
NamePlanner::Answers listingAnswers(const NameBlock& names, const CollationTable& table, Platform& p) {
    using Answers = NamePlanner::Answers;
    for (const std::vector<const char*>* group : {&names.sorted, &names.dotNames})
        for (const char* name : *group) {
            EntryType type = NameBlock::typeOf(name);
            if (type != EntryType::File && type != EntryType::Directory) continue;
            std::string turned = name;
            bool letters = false;
            for (char& ch : turned)
                if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
                    ch = static_cast<char>(ch ^ 0x20);
                    letters = true;
                }
            if (!letters) continue;
            if (!p.exists(turned) || holdsName(names, table, turned)) return Answers::Exact;
#if defined(_WIN32)
            return Answers::FileSystem;
#else
            return Answers::Folded;
#endif
        }
    return Answers::FileSystem;
}

// A name whose bytes a folding file system may fold beyond A to Z: past
// ASCII (as exFAT's table of capitals does).
bool foldsBeyondAscii(std::string_view name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// What a destination planned that is no whole path starts with among the
// names in use: DESTDIR as reached from the target directory, which the
// executor asks for, and its separator.
std::string inUseBelow(const NameSetup& s) {
    if (s.options.destination.empty() || s.destinationPath.empty()) return {};
    std::string below = pathBelow(s.destinationPath, "x");
    below.pop_back();
    return below;
}

// -r2: the day's numbers asked of the sorted listing itself, which a copy would double.
std::unique_ptr<DayCounter> dayCounter(const NameSetup& s, bool byCaptureDate) {
    if (!s.options.r2) return nullptr;
    return std::make_unique<DayCounter>(
        s.components, s.start.local, byCaptureDate,
        [&names = s.names, &table = s.collation](std::string_view prefix,
                                                 const std::function<void(std::string_view)>& visit) {
            namesStartingWith(names, table, prefix, visit);
        });
}

}  // namespace

NamePlanner::NamePlanner(const NameSetup& setup, Counter& counter)
    : s_(setup),
      counter_(counter),
      lowerPrefix_(lowered(setup.options.prefix)),
      replay_(setup.options.timeOrder || setup.options.r2),
      place_(setup.platform, setup.options, setup.names, setup.walk, setup.destinationPath,
             {setup.alreadyThere, setup.backupThere, setup.passedOver}),
      facts_(setup.platform, setup.trace, setup.options, setup.components, setup.shifts, setup.zone, place_, ordered_),
      counting_(counter, setup.trace, setup.options.r1, dayCounter(setup, facts_.byCaptureDate())),
      listed_(setup),
      exact_(inUseBelow(setup)) {
    if (setup.options.import && setup.walk) byType_ = walkTakenByType(*setup.walk);
    if (setup.options.groups) {
        auto takes = [this](std::size_t index) { return this->takes(index); };
        grouping_ = setup.walk ? groupWalk(*setup.walk, takes) : groupEntries(setup.names.sorted, takes);
    }
}

bool NamePlanner::ListedNames::inUse(const std::string& name) const {
    switch (answers) {
        case Answers::Exact: return holdsName(s_.names, s_.collation, name);
        case Answers::Folded:
            if (!foldsBeyondAscii(name)) return holdsFoldedName(s_.names, s_.collation, name);
            break;
        case Answers::FileSystem: break;
    }
    return s_.platform.exists(name);
}

void NamePlanner::startPass(int number, bool executing) {
    executing_ = executing;
    pass_ = number;
    asPlanned_ = executing && mayCarryOutAsPlanned();
    // The pass's own renames would only fill the watch with events.
    if (executing) s_.platform.endWatch(s_.listingWatch);
    place_.startPass(executing);
    facts_.startPass(number, executing);
    // The ordering is the planning pass's: the executing pass carries out what it planned.
    if (number > 0) ordered_.releaseBefore(entries());
    // The moves confirmed are carried out as planned, the counter where the plan left it.
    if (replaying()) {
        exact_.dropNames();
        exact_.rewind();
        return;
    }
    if (!executing && replay_) exact_.reset(entries());
    if (!executing && !replay_) plan_.reset(entries());
    // A walk's names are asked of the file system: a destination may lie in any folder.
    listed_.answers = !executing && !s_.walk && s_.options.destination.empty()
                          ? listingAnswers(s_.names, s_.collation, s_.platform)
                          : Answers::FileSystem;
    counting_.startPass(number);
    if (s_.options.timeOrder && number == 0) orderByTime();
}

const NamesInUse& NamePlanner::namesInUse() const {
    if (replay_) return planned_;
    return listed_;
}

bool NamePlanner::retryTaken() { return !replaying() && !asPlanned_ && counting_.retryTaken(); }

void NamePlanner::gone() {
    if (!replaying()) counting_.unbuild();
}

// An entry alone, or under -g the group it belongs to, visited at its first
// member; under -t in the order of their times.
Built NamePlanner::build(std::size_t i, bool again, MoveGroup& out) {
    if (replaying()) return replayed(out);
    if (asPlanned_) return asPlanned(i, out);
    if (pass_ == 0) ordered_.releaseBefore(i);
    facts_.visit(i, again);
    std::size_t index = entryAt(i);
    out.clear();
    const Grouping& g = grouping_;
    if (g.groupOf.empty() || g.groupOf[index] == Grouping::kNone) return buildEntry(index, out);
    const Group& group = g.groups[g.groupOf[index]];
    return group.members.front() == index ? buildGroup(group, out) : Built::Skip;
}

void NamePlanner::done(const MoveGroup& group) {
    if (replaying() || asPlanned_) return;
    if (!executing_ && replay_) exact_.add(group);
    if (!executing_ && !replay_)
        for (const Move& m : group.moves) plan_.set(m.entry, m.to, counter_.next);
    endOfEntry(counter_);
}

// Whether the executing pass may carry out the plan as it is: two passes in
// one directory, names that need no time, nothing traced, every entry's type
// known from the listing, and no entry changed since the listing but the
// run's own files.  Otherwise each name is built again and checked.
bool NamePlanner::mayCarryOutAsPlanned() const {
    if (replay_ || s_.options.noq || s_.walk || !s_.options.destination.empty()) return false;
    if (facts_.usesFileTimes() || !s_.trace.silent() || s_.listingWatch < 0 || !listedTypesKnown()) return false;
    static const std::vector<std::string_view> own{kBatchFile, kHistoryFile, kCounterFile};
    return !s_.platform.entriesChanged(s_.listingWatch, own);
}

// A link or an entry of unknown type needs its status asked: it may lead
// to a file, or to nothing, whatever the watch says.
bool NamePlanner::listedTypesKnown() const {
    for (const char* slot : s_.names.sorted) {
        EntryType type = NameBlock::typeOf(slot);
        if (type == EntryType::Unknown || type == EntryType::Link) return false;
    }
    return true;
}

// An entry, or under -g the group it leads, as the plan has it; an entry
// without a plan is left alone, as the pass that planned it left it.  The
// rename itself tells that a source has gone.
Built NamePlanner::asPlanned(std::size_t index, MoveGroup& out) {
    out.clear();
    counting_.keep();
    const Grouping& g = grouping_;
    if (g.groupOf.empty() || g.groupOf[index] == Grouping::kNone) {
        if (!plan_.has(index)) return Built::Skip;
        addPlanned(out, index);
        return Built::Moves;
    }
    const Group& group = g.groups[g.groupOf[index]];
    if (group.members.front() != index) return Built::Skip;
    for (std::size_t member : group.members)
        if (plan_.has(member)) addPlanned(out, member);
    if (out.moves.empty()) return Built::Skip;
    out.testFirst = true;
    return Built::Moves;
}

void NamePlanner::addPlanned(MoveGroup& out, std::size_t index) {
    counter_.next = plan_.counter(index);
    out.moves.push_back(place_.moveOf(index, std::string(plan_.name(index)), {}));
    if (s_.counterHeld) out.counterAhead = fileValueOf(counter_.next, s_.counterKind);
}

// The next group of the exact plan, each source asked again: still a file,
// and modified when the plan saw it.
Built NamePlanner::replayed(MoveGroup& out) {
    out.clear();
    ExactPlan::PlannedGroup g;
    if (!exact_.next(g)) return Built::Skip;
    for (const ExactPlan::PlannedMove& m : g.moves) out.moves.push_back(place_.moveOf(m.entry, m.to, {true, m.mtime}));
    out.testFirst = g.testFirst;
    out.counterAhead = g.counterAhead;
    return Built::Moves;
}

// Under an exact plan the planning pass keeps the time the source was
// modified, for the executing pass to find it unchanged.
void NamePlanner::addMove(MoveGroup& out, GroupMember& file, std::string to, CopyTo copyTo) const {
    Recheck recheck;
    if (replay_ && facts_.usesFileTimes()) recheck.mtime = file.mtime;
    std::string from = std::move(file.path);
    std::string placedTo = place_.destinationOf(file.index, std::move(to));
    out.moves.push_back(place_.moveOf(file.index, std::move(from), std::move(placedTo), recheck, copyTo));
    if (s_.counterHeld) out.counterAhead = fileValueOf(counter_.next, s_.counterKind);
}

// The steps of one entry in the order the rules apply: its facts, then its
// name, built again from its facts when a date key that changed restarts
// the counter.
Built NamePlanner::buildEntry(std::size_t index, MoveGroup& out) {
    const char* slot = place_.slotOf(index);
    GroupMember entry{index, place_.pathOf(index, slot), 0, {}};
    for (;;) {
        if (entryFacts(index, slot, entry.path, entry.facts, entry.mtime) == Step::Skip) return Built::Skip;
        Step step = buildOne(entry.path, entry.facts, entry.built);
        if (step == Step::Again) continue;
        if (step == Step::Stop) return Built::Stop;
        return placed({&entry, 1}, out);
    }
}

// The moves of the files built, placed; under -copy only those a drive
// still needs, and none, the counter as before their build, where every
// drive holds them.
Built NamePlanner::placed(std::span<GroupMember> files, MoveGroup& out) {
    if (!place_.asksDrives()) {
        for (GroupMember& f : files) addMove(out, f, std::move(f.built.name), CopyTo::Both);
        return Built::Moves;
    }
    std::vector<Placement::Wanted> wanted;
    for (const GroupMember& f : files)
        wanted.push_back({.from = f.path, .to = place_.destinationOf(f.index, f.built.name)});
    std::optional<CopyTo> copyTo = place_.copiesWanted(wanted, namesInUse());
    if (copyTo != CopyTo::Both) counting_.unbuild();
    if (!copyTo) return Built::Skip;
    for (std::size_t i = 0; i < files.size(); ++i)
        addMove(out, files[i], std::move(*copyTo == CopyTo::Both ? files[i].built.name : wanted[i].to), *copyTo);
    return Built::Moves;
}

std::pair<std::uint64_t, std::uint64_t> NamePlanner::prefixedFiles() const {
    std::uint64_t files = 0, bytes = 0;
    for (std::size_t i = 0; i < entries(); ++i) {
        FileStatus status;
        if (!takes(i) || s_.platform.queryStatus(place_.pathOf(i), status) || status.isDirectory) continue;
        ++files;
        bytes += status.size;
    }
    return {files, bytes};
}

// The steps of a group at its first member, as for one entry.
Built NamePlanner::buildGroup(const Group& group, MoveGroup& out) {
    for (;;) {
        Step step = facts_.groupFacts(group, members_) ? buildMembers() : Step::Skip;
        if (step == Step::Again) continue;
        if (step != Step::Go) return step == Step::Skip ? Built::Skip : Built::Stop;
        Built built = placed(members_, out);
        if (built == Built::Moves) out.testFirst = true;
        return built;
    }
}

// Status and prefix: the facts of a regular file whose name has the
// prefix, or Skip for an entry the pass leaves alone.
NamePlanner::Step NamePlanner::entryFacts(std::size_t index, const char* slot, const std::string& path,
                                          EntryFacts& facts, std::int64_t& mtime) {
    FileStatus status;
    bool prefixed = takes(index);
    if (facts_.see(index, slot, prefixed, path, status) != EntryFactsReader::Seen::File) return Step::Skip;
    if (!prefixed) {
        counting_.endOfEntry();
        return Step::Skip;
    }
    mtime = status.mtime;
    facts_.fill(index, slot, path, mtime, facts);
    return Step::Go;
}

// The build with its retry: a date key that changed restarts the counter
// and builds the entry again from its facts (Again).
NamePlanner::Step NamePlanner::buildOne(const std::string& name, const EntryFacts& facts, NewName& built) {
    if (!counting_.startEntry(facts)) return refuse(NewName{Composed::LettersExhausted, {}, {}}, name);
    built = buildName(s_.components, facts, s_.start.local, counter_, !s_.options.destination.empty());
    if (counting_.restarted(built)) return Step::Again;
    if (built.result != Composed::Ok) return refuse(built, name);
    counting_.built();
    return Step::Go;
}

// One name from the group's leading member, each member with its own
// extension, so that one counter value and one date key serve them all
// (the capture date too is the leader's); a date key that changed builds
// the group again from its facts.
NamePlanner::Step NamePlanner::buildMembers() {
    std::vector<std::string_view> names;
    for (const GroupMember& m : members_) names.push_back(m.path);
    GroupMember& leader = members_[leadingMember(names)];
    facts_.timed(leader.index, leader.path, leader.mtime, leader.facts);
    if (!counting_.startEntry(leader.facts)) return refuse(NewName{Composed::LettersExhausted, {}, {}}, leader.path);
    std::int64_t value = counter_.next;
    for (GroupMember& m : members_) {
        EntryFacts facts = leader.facts;
        facts.extension = m.facts.extension;
        counter_.next = value;
        m.built = buildName(s_.components, facts, s_.start.local, counter_, !s_.options.destination.empty());
    }
    if (counting_.restarted(leader.built)) return Step::Again;
    for (const GroupMember& m : members_)
        if (m.built.result != Composed::Ok) return refuse(m.built, m.path);
    if (sameNewName()) return Step::Stop;
    counting_.built();
    return Step::Go;
}

// Two members whose extensions differ only in case get one name, whatever
// number the group takes: no fall-back can part them.
bool NamePlanner::sameNewName() const {
    for (std::size_t i = 0; i < members_.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (members_[j].built.name == members_[i].built.name) {
                say(s_.platform, Stream::Err, "STOP, %s and %s would both be renamed %s\n", members_[j].path.c_str(),
                    members_[i].path.c_str(), members_[i].built.name.c_str());
                return true;
            }
    return false;
}

bool NamePlanner::takes(std::size_t index) const {
    if (!byType_.empty() && !byType_[index]) return false;
    std::string_view name = place_.slotOf(index);
    if (name.size() < lowerPrefix_.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix_.size(); ++i)
        if (lowerAZ(name[i]) != lowerPrefix_[i]) return false;
    return true;
}

// -t: the time each entry's name uses, its capture date kept for the
// planning pass, and the entries ordered by it.  A group goes at the time
// of its leading member; an entry the pass leaves alone, before the others.
void NamePlanner::orderByTime() {
    std::vector<std::int64_t> when(entries(), kNoTime);
    ordered_.start(entries());
    for (std::size_t i = 0; i < entries(); ++i) {
        if (grouping_.groupOf.empty() || grouping_.groupOf[i] == Grouping::kNone) {
            when[i] = timeOfEntry(i).value_or(kNoTime);
            continue;
        }
        const Group& group = grouping_.groups[grouping_.groupOf[i]];
        if (group.members.front() != i) continue;
        std::vector<std::string_view> names;
        for (std::size_t m : group.members) names.push_back(place_.slotOf(m));
        std::int64_t t = timeOfEntry(group.members[leadingMember(names)]).value_or(kNoTime);
        for (std::size_t m : group.members) when[m] = t;
    }
    // The members of a group are asked by entry at their leader's build.
    ordered_.order(std::move(when), grouping_.groupOf.empty());
}

std::optional<std::int64_t> NamePlanner::timeOfEntry(std::size_t index) {
    if (!takes(index)) return std::nullopt;
    OrderedFacts kept;
    std::optional<std::int64_t> when = facts_.timeToOrder(place_.pathOf(index), kept);
    if (when) ordered_.keep(index, kept);
    return when;
}

// The stops for a name that cannot be used; each names the entry.
NamePlanner::Step NamePlanner::refuse(const NewName& built, const std::string& name) const {
    Platform& p = s_.platform;
    switch (built.result) {
        case Composed::LettersExhausted:
            say(p, Stream::Err, "STOP, no running letters left for %s\n", name.c_str());
            break;
        case Composed::NumberTooLarge:
            // Shown as the counter file holds it, letters counting from 1.
            say(p, Stream::Err, "STOP, running number %lld is too large for %s\n",
                static_cast<long long>(fileValueOf(counter_.next, s_.counterKind)), name.c_str());
            break;
        case Composed::BadName:
            say(p, Stream::Err, "STOP, cannot rename %s: \"%s\" is not a valid file name\n", name.c_str(),
                built.name.c_str());
            break;
        case Composed::Ok: break;
    }
    return Step::Stop;
}

}  // namespace tolvane
