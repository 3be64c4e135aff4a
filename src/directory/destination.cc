/*
 * Plans which folders a run must make, without making them. Each folder's state is kept in a map,
 * so later files in the same folder need no new question to the system. reachable fills the map
 * and take turns its missing entries into made ones; take skips folders the map does not hold,
 * hence the order of the two calls.
 */
#include "directory/destination.h"

namespace tolvane {

std::vector<std::string_view> foldersOf(std::string_view file) {
    std::vector<std::string_view> folders;
    // The views point into the bytes of `file` and are valid only as long as those are.
    for (std::size_t at = file.find('/'); at != std::string_view::npos; at = file.find('/', at + 1))
        folders.push_back(file.substr(0, at));
    return folders;
}

// A folder below one that is missing is missing too: the system is not asked.
const PlannedFolders::Known& PlannedFolders::known(std::string_view folder) {
    std::string key(folder);
    auto found = known_.find(key);
    if (found != known_.end()) return found->second;
    std::size_t cut = folder.rfind('/');
    if (cut != std::string_view::npos) {
        State above = known(folder.substr(0, cut)).state;
        // A made folder is only planned, so what lies below it is still missing: once "a" is made,
        // "a/b" is Missing without a call.
        if (above == State::Missing || above == State::Made)
            return known_.emplace(std::move(key), Known{State::Missing, Standing::Missing}).first->second;
    }
    Standing standing = standingOf_(key);
    State state = standing == Standing::Folder    ? State::There
                  : standing == Standing::Missing ? State::Missing
                                                  : State::InTheWay;
    return known_.emplace(std::move(key), Known{state, standing}).first->second;
}

bool PlannedFolders::reachable(std::string_view file, Blocked& blocked) {
    for (std::string_view folder : foldersOf(file)) {
        const Known& k = known(folder);
        if (k.state != State::InTheWay) continue;
        blocked = Blocked{std::string(folder), k.standing};
        return false;
    }
    return true;
}

void PlannedFolders::take(std::string_view file) {
    for (std::string_view folder : foldersOf(file)) {
        auto found = known_.find(std::string(folder));
        // Skipping folders already made lists each one once, however many files share it.
        if (found == known_.end() || found->second.state != State::Missing) continue;
        found->second.state = State::Made;
        made_.emplace_back(folder);
    }
}

bool PlannedFolders::makes(std::string_view folder) const {
    auto found = known_.find(std::string(folder));
    return found != known_.end() && found->second.state == State::Made;
}

bool PlannedFolders::inFolderMade(std::string_view file) const {
    std::size_t cut = file.rfind('/');
    // A file directly in the destination has no '/', and gives false.
    return cut != std::string_view::npos && makes(file.substr(0, cut));
}

}  // namespace tolvane
