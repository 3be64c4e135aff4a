// Where an import goes: the library, and why it is that folder.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tolvane {

struct Library {
    std::string path;  // a whole path, "" when none can be found
    std::string why;   // how it was chosen, for the plan's first line
    bool home = false;  // the Pictures folder of the home, made when missing
};

// `path` as a whole path: from `workingDir` where it does not start at a
// root ("./" parts at its start taken off).
std::string wholeFrom(const std::string& path, const std::string& workingDir);

// The library of an import: `given` (-to) where it is not empty, as a whole
// path from `workingDir`; else $TOLVANE_LIBRARY; else the user's pictures
// folder: XDG_PICTURES_DIR of user-dirs.dirs ($XDG_CONFIG_HOME, else
// ~/.config), the system's own (Windows), else ~/Pictures.
Library findLibrary(Platform& platform, const std::string& given, const std::string& workingDir);

}  // namespace tolvane
