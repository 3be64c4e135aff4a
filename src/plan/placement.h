// Where the entries of a name planner are and where their new names go:
// renamed in place (in their own folders under -tree), moved into DESTDIR
// (-to), or copied there (-copy), and under -copy which drives still need
// a picture the library (or the backup) holds already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/values.h"
#include "directory/already_there.h"
#include "directory/listing.h"
#include "directory/walk.h"
#include "plan/move.h"
#include "platform/platform.h"

namespace tolvane {

// The drives a run of copies goes to, and whom it tells of a picture
// passed over as there already (with its size).
struct CopyDrives {
    AlreadyThere* library = nullptr;  // what DESTDIR's folders hold, under -copy
    AlreadyThere* backup = nullptr;   // what the backup's folders hold, under -backup
    std::function<void(std::uint64_t bytes)> passedOver = {};
};

class Placement {
public:
    // The entries are the names of the target directory, or the files of
    // `walk`; `destinationPath` is DESTDIR as reached from the target directory.
    Placement(Platform& platform, const Options& options, const NameBlock& names, const CardWalk* walk,
              const std::string& destinationPath, const CopyDrives& drives);

    // Whether this pass says what it finds: the first, the only one under -noq.
    void startPass(bool executing) { says_ = !executing || options_.noq; }

    std::size_t entries() const { return walk_ ? walk_->files : names_.sorted.size(); }
    // Entry `index` as listed (its file name) and by its path from the
    // working directory; where its new name `built` goes.
    const char* slotOf(std::size_t index) const;
    std::string pathOf(std::size_t index, const char* slot) const;
    std::string pathOf(std::size_t index) const { return pathOf(index, slotOf(index)); }
    std::string destinationOf(std::size_t index, std::string built) const;
    // The move of entry `index` to `to`, a destination as placed.
    Move moveOf(std::size_t index, std::string to, const Recheck& recheck, CopyTo copyTo = CopyTo::Both) const;
    // The same, its source's path (pathOf) given.
    Move moveOf(std::size_t index, std::string from, std::string to, const Recheck& recheck, CopyTo copyTo) const;

    // A member to copy: where from, where its name goes, and where each
    // drive holds its bytes already ("" where it does not).
    struct Wanted {
        std::string from, to;
        std::uint64_t size = 0;
        std::string inLibrary = {}, inBackup = {};
    };
    // Which copies an entry or a group still needs (see the definition);
    // none when every drive holds every member.  `inUse` are the names in
    // use as the pass sees them.
    std::optional<CopyTo> copiesWanted(std::vector<Wanted>& wanted, const NamesInUse& inUse);
    // Whether any drive is asked what it holds (a run with -copy).
    bool asksDrives() const { return drives_.library != nullptr; }

private:
    std::string copiedAs(AlreadyThere& there, const std::string& from, const std::string& to, std::uint64_t& size);
    void passOver(const std::string& from, const std::string& found, std::uint64_t size);

    Platform& platform_;
    const Options& options_;
    const NameBlock& names_;
    const CardWalk* walk_;
    const std::string& destinationPath_;
    CopyDrives drives_;
    bool says_ = true;
};

}  // namespace tolvane
