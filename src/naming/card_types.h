// What an import takes from a card: pictures, raw files and movies by the
// type their extension names, in any letter case, with their sidecars; the
// camera's catalogue and system files stay behind.
#pragma once

#include <string_view>
#include <vector>

namespace tolvane {

// Which of `names`, the files of one folder, an import takes: every
// picture, raw file, movie and XMP sidecar, and a WAV or THM file where
// it shares its stem (or its whole name before its extension) with a
// picture or movie of the folder.
std::vector<bool> takenByType(const std::vector<std::string_view>& names);

// Whether a folder of the card, by its path below the card's root ('/'
// between its parts), holds the camera's own files (MISC, in any case).
bool isCameraSystemFolder(std::string_view path);

}  // namespace tolvane
