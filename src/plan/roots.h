// The roots of a run: the folders its moves lie below, as one set.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tolvane {

// The folder a move's path is relative to.  A run enters its target
// directory, so a path below it is a path from the working directory; a
// path below the destination (-to) is one from there.  A whole path
// (an undo's way back to a card) is taken as it is, whatever its root.
// The backup (-backup) is the root of the copies of copies only.
enum class Root { Target, Destination, Backup };

// One root of a run.
struct Place {
    std::string path;   // as the system reaches it from the working directory ("" for the working directory)
    std::string whole;  // in full, for the records and the messages; "" in a run in one directory
    int handle = -1;    // opened with Platform::openRoot, never through a link; -1 where there is none
};

// The target directory, the destination and the backup of a run, made once
// by the stage that opens them and handed as they are to every step that
// reaches below them.  The set owns the handles it is given: each is
// closed once when the set goes (two roots may share one).
class Roots {
public:
    Roots() = default;
    explicit Roots(Platform& platform) : platform_(&platform) {}
    ~Roots() { close(); }
    Roots(Roots&& other) noexcept { *this = std::move(other); }
    Roots& operator=(Roots&& other) noexcept;
    Roots(const Roots&) = delete;
    Roots& operator=(const Roots&) = delete;

    const Place& operator[](Root root) const;

    Place target;
    Place destination;
    Place backup;

private:
    void close();

    Platform* platform_ = nullptr;
};

// A set of no roots: a run in one directory.
const Roots& noRoots();

}  // namespace tolvane
