#include "run/library.h"

#include "base/names.h"
#include "directory/user_dirs.h"
#include "directory/walk.h"

namespace tolvane {

namespace {

// Whether `path` starts at the root of a file system (or a drive, or a
// share on Windows), whatever its parts.
bool fromRoot(const std::string& path) {
    auto separator = [](char c) { return kPathSeparators.find(c) != std::string_view::npos; };
    if (!path.empty() && separator(path[0])) return true;
    return kNamesAreCharacters && path.size() >= 3 && path[1] == ':' && separator(path[2]);
}

}  // namespace

std::string wholeFrom(const std::string& path, const std::string& workingDir) {
    std::string rest = path;
    while (rest.size() > 2 && rest[0] == '.' && kPathSeparators.find(rest[1]) != std::string_view::npos)
        rest.erase(0, 2);
    if (rest == ".") rest.clear();
    return fromRoot(path) || workingDir.empty() ? path : pathBelow(workingDir, rest);
}

namespace {

std::string homeOf(Platform& p) {
    for (const char* name : {"HOME", "USERPROFILE"})
        if (std::optional<std::string> home = p.environment(name); home && !home->empty()) {
            std::string h = *home;
            while (h.size() > 1 && (h.back() == '/' || h.back() == '\\')) h.pop_back();
            return h;
        }
    return {};
}

}  // namespace

Library findLibrary(Platform& p, const std::string& given, const std::string& workingDir) {
    if (!given.empty()) return {wholeFrom(given, workingDir), "given by -to"};
    if (std::optional<std::string> env = p.environment("TOLVANE_LIBRARY"); env && !env->empty())
        return {wholeFrom(*env, workingDir), "from TOLVANE_LIBRARY"};
    std::string home = homeOf(p);
    std::optional<std::string> config = p.environment("XDG_CONFIG_HOME");
    std::string configDir = config && fromRoot(*config) ? *config : home.empty() ? "" : home + "/.config";
    if (!configDir.empty()) {
        std::string file = configDir + "/user-dirs.dirs";
        if (std::optional<std::string> pictures = readPicturesDir(p, file, home))
            return {*pictures, "XDG_PICTURES_DIR of " + file};
    }
    if (std::string system = p.picturesFolder(); !system.empty()) return {system, "the Pictures folder of Windows"};
    if (home.empty()) return {};
    return {home + "/Pictures", "the Pictures folder of your home", true};
}

}  // namespace tolvane
