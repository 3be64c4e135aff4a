// A name that makes folders: with a destination, a text component may hold
// '/' (and '\' on Windows), and the name it builds is then a path below the
// destination.  What can be known of that path before any entry is seen.
#pragma once

#include <cstddef>
#include <string>

#include "base/values.h"

namespace tolvane {

// Whether `c` parts a built name into folders.
bool partsFolders(char c);

enum class FolderPartFault { None, Empty, Dot, DotDot };

struct FolderPartProblem {
    FolderPartFault fault = FolderPartFault::None;
    std::size_t component = 0;  // the text component in which the faulty part ends
};

// The first part of the path that `components` build that is empty, "." or
// ".." for every entry: a part of texts alone, between two separators, before
// the first or after the last.  A part that also holds other components can
// only be known when its name is built.  A list whose texts hold no
// separator has no folders, and no problem here.
FolderPartProblem checkFolderParts(const ComponentList& components);

// "Cannot build folders from -u TEXT: a part of the path would be empty\n", ...
std::string folderPartMessage(const ComponentList& components, const FolderPartProblem& problem);

// `name` with each separator as '/', the form of a path below a root.
std::string withForwardSlashes(std::string name);

}  // namespace tolvane
