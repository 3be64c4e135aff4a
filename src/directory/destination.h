// The folders a run into a destination needs: which of them are there, which
// the plan makes, and which stand in the way (a link, a file), asked of the
// system once each.  Paths are below the destination, parts joined by '/'.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvane {

// What a path below the destination is now, links not followed.
enum class Standing { Missing, Folder, Link, Other, Unknown };
using StandingOf = std::function<Standing(const std::string& below)>;

// The folders `file` lies in, from the top down: "a", "a/b" for "a/b/c.jpg".
std::vector<std::string_view> foldersOf(std::string_view file);

class PlannedFolders {
public:
    explicit PlannedFolders(StandingOf standingOf) : standingOf_(std::move(standingOf)) {}

    struct Blocked {
        std::string folder;  // the first folder of the path that is no folder
        Standing standing = Standing::Missing;
    };
    // Whether every folder of `file` is there or can be made: false, with
    // `blocked` set, when one of them is a link, no folder, or cannot be
    // asked.  Plans nothing.
    bool reachable(std::string_view file, Blocked& blocked);
    // Plans the folders of `file` that are missing (after `reachable`).
    void take(std::string_view file);

    // Whether the plan makes `folder`.
    bool makes(std::string_view folder) const;
    // Whether `file`'s own folder is one the plan makes, so nothing can have its name.
    bool inFolderMade(std::string_view file) const;
    // The folders the plan makes, each after the one it lies in.
    const std::vector<std::string>& folders() const { return made_; }

private:
    enum class State { There, Missing, Made, InTheWay };
    struct Known {
        State state;
        Standing standing;
    };
    const Known& known(std::string_view folder);

    StandingOf standingOf_;
    std::unordered_map<std::string, Known> known_;
    std::vector<std::string> made_;
};

}  // namespace tolvane
