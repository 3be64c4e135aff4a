// Copies that count only when proven and on disk: the Copy carry of the
// executor.  The copies of a block of pictures (bounded in count and bytes)
// are made under hidden names in their destination folders, synced together,
// then each is read back from the device and compared with its source byte
// for byte, given its name with a no-replace rename, its folder synced once
// for the block, and only then recorded in the history:
//   1. copy to ".tolvane-copy-N.tmp" in the destination folder (never
//      through a link), with the source's modification time;
//   2. sync the copies of the block (or each as it is made, where a file
//      cannot be synced by its name);
//   3. read each back from the device (the cached pages of the block dropped
//      and asked for again first) against its source,
//      and checksum what was read;
//   4. the no-replace rename to its planned name;
//   5. sync the folders of the block;
//   6. the history line (directory/copy_lines.h), then the report.
// A group is copied whole or not at all.  A copy that fails or differs is
// removed and reported with the reason, and the run goes on, unless the
// destination is full or gone, which stops it.  Hidden names that a killed
// run left are removed the first time a run copies into their folder.
//
// With a backup (-backup), each block the library's copier has recorded is
// handed to a second copier into the backup drive, which copies every
// picture from its proven library copy (the card is read for the library
// only), makes the folders it lacks, and takes the same six steps against
// that copy, recorded in the backup's own history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/checksum.h"
#include "directory/copy_lines.h"
#include "directory/passfiles.h"
#include "execute/progress.h"
#include "plan/move.h"
#include "plan/reports.h"
#include "platform/platform.h"

namespace tolvane {

// The checksum of the bytes a read hands on, of the kind a record holds.
class ChecksumSink final : public ByteSink {
public:
    explicit ChecksumSink(Digest::Kind kind = Digest::Kind::Xxh128) : sum(kind) {}
    void take(const std::uint8_t* bytes, std::size_t size) override { sum.add(bytes, size); }
    DigestMaker sum;
};

// Where copies go between.
struct CopyPlaces {
    int fromRoot = -1;  // the roots (Platform::openRoot) of the sources and of the copies
    int toRoot = -1;
    std::string destination;  // the destination's path from the working directory
    std::string source;       // the sources' root in full, for the history
    // A backup's copier: the bytes come from the library's copy, `to` below
    // `fromRoot`, while `from` still names the card's file for the record;
    // the folders missing below `toRoot` are made and recorded, and the
    // copies are said by their whole path (`destination`, then `to`).
    bool fromCopies = false;
};

struct CopyLimits {
    std::size_t pictures = 1024;  // also the number of hidden names a folder may hold
    std::uint64_t bytes = std::uint64_t{256} << 20;
};

// The hidden name of slot `slot` of a block: ".tolvane-copy-7.tmp".
std::string hiddenCopyName(std::size_t slot);

class Copier {
public:
    Copier(Platform& platform, PassFile& history, CopyPlaces places, bool showlist, Progress* progress = nullptr,
           CopyLimits limits = {});
    ~Copier();
    Copier(const Copier&) = delete;
    Copier& operator=(const Copier&) = delete;

    // Takes the copies of `group` into the block, which is carried out first
    // when the group would not fit.  @returns false at a STOP, said.
    bool add(const MoveGroup& group);
    // Carries out what the block holds.  @returns false at a STOP, said (an
    // interruption is left to the caller to say).
    bool finish();
    // Copies that failed or differed, each reported.
    std::size_t failed() const { return failed_ + (backup_ ? backup_->failed() : 0); }
    // The copies made, proven and recorded, and their bytes.
    CopyTotals copied() const { return copied_; }
    // Whether a copy gathered in the block is to take the name `to` (below
    // the destination): it is not on disk yet, but the name is spoken for.
    bool holds(const std::string& to) const;
    // The copier into the backup drive, given each group this one has
    // recorded whole; its failures count among this one's.
    void backUpWith(Copier* backup) { backup_ = backup; }
    // What became of the pictures given, once their blocks were carried out:
    // copies recorded, and pictures the drive held already (copied into
    // the backup only); of the library's, those copied into it only, which
    // the backup held already.
    struct Held {
        std::size_t given = 0, recorded = 0, already = 0, inBackup = 0;
    };
    const Held& held() const { return held_; }
    const Copier* backup() const { return backup_; }
    // Called once, before the first line this copier writes into its
    // history (the library's line that says where the backup is).
    void announceWith(std::function<bool()> first) { announce_ = std::move(first); }

private:
    // Standing: a copy into the backup only, which the library holds already.
    enum class State { Waiting, Made, Proven, Named, Standing, Failed };
    struct Pending {
        Move move;
        std::size_t group = 0;  // the block's group it belongs to
        std::string hidden;     // its hidden path below the destination
        State state = State::Waiting;
        CopyRecord record;
    };

    bool carryOutBlock();
    bool makeCopies();
    bool makeCopy(Pending& c);
    bool stopsTheRun(Error e);
    void syncCopies();
    bool proveCopies();
    void nameCopies();
    void syncFolders();
    bool recordCopies();
    bool backUpBlock();
    Error makeFolders(const std::string& to);
    int sourceOf(const Move& m, std::string& below);
    bool announced();
    void count(const Pending& c);
    void sweep(const std::string& folder);
    void failGroup(std::size_t group, const Pending& at, const std::string& why, StepWith<3> said = Step::CopyFailed);
    // A source, and a copy or a file of the destination, in full, as the
    // messages and the history give them.
    std::string whole(const std::string& from) const;
    std::string wholeCopy(const std::string& to) const;
    // A copy as "Copied" says it: in full in the backup.
    std::string shown(const std::string& to) const;
    // The root and the path below it of a source: a whole path (an undo's
    // way back from a card) in its folder as a root.
    int sourceRoot(const std::string& from, std::string& below);

    Platform& p_;
    PassFile& history_;
    CopyPlaces places_;
    bool showlist_;
    Progress* progress_;
    CopyLimits limits_;
    std::vector<Pending> block_;
    std::unordered_set<std::string> names_;  // the names the block's copies take
    std::size_t groups_ = 0;
    std::uint64_t blockBytes_ = 0;
    std::vector<std::string> swept_;  // folders cleared of hidden names this run
    std::size_t failed_ = 0;
    Copier* backup_ = nullptr;
    std::function<bool()> announce_;
    Held held_;
    std::vector<std::string> folders_;  // folders of a backup known to stand
    bool deviceGone_ = false;  // the card (or the library) went: every call on it fails from here on
    CopyTotals copied_;
    std::unordered_map<std::string, int> sourceFolders_;  // whole folders opened as roots
};

// A whole path in its folder and name; a folder at the top of its file
// system keeps its separator ("/", "C:\\").  @returns false for no folder.
bool splitWholePath(const std::string& path, std::string& folder, std::string& name);

// What the undo of a copy found.
enum class CopyUndone {
    Removed,  // it had the size, time and checksum recorded, and is gone now
    Changed,  // it differs from what was recorded and is kept
    Gone,     // nothing has its name any more
    Failed,   // it could not be read or removed; `why` says why
};

// Removes the copy a history line records, only where it still has the size,
// modification time and checksum recorded.  The caller syncs its folder.
CopyUndone removeRecordedCopy(Platform& platform, int root, const CopyRecord& record, Error& why);

// Whether the source a history line records is still where it was, with the
// size and checksum recorded (its bytes read whole): an undo removes no copy
// that may be the last.
enum class SourceKept { There, Gone, Changed, Unreadable };
SourceKept recordedSource(Platform& platform, const CopyRecord& record, Error& why);

// What the undo of a copy came to: done (planned, removed, or nothing to do),
// the copy kept since its source is not as recorded (said; the run ends in
// error), or a STOP (said).
enum class CopyUndo { Done, Kept, Stopped };

// The undo's step for a copy (Carry::RemoveCopy, `m.copy` set): planned, a
// line of the batch file; carried out, the copy removed while unchanged and
// its source is as recorded, its folder synced and its removal recorded
// ("uncopy"); a changed one kept and said.
CopyUndo undoCopy(Platform& platform, PassFile& file, int root, const Move& m, bool executing, bool showlist);

}  // namespace tolvane
