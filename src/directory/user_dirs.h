// The user's pictures folder as the desktop names it: XDG_PICTURES_DIR of
// user-dirs.dirs, lines such as XDG_PICTURES_DIR="$HOME/Pictures".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tolvane {

// The folder XDG_PICTURES_DIR names in `text`, the whole of a user-dirs.dirs
// file, with "$HOME" at its start taken for `home`: a whole path, or
// nullopt where the file sets none (or sets the home itself, which there
// means no such folder).  The last line that sets it counts.
std::optional<std::string> picturesDirOf(std::string_view text, const std::string& home);

// The same from file `path`; nullopt where it cannot be read.
std::optional<std::string> readPicturesDir(Platform& platform, const std::string& path, const std::string& home);

}  // namespace tolvane
