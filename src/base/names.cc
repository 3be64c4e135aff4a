/*
 * Tests a path by running the single-name test on each part between slashes.
 */
#include "base/names.h"

namespace tolvane {

bool isBareName(std::string_view name) {
    if (name.empty() || name.size() > kMaxName || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '\0' || kPathSeparators.find(c) != std::string_view::npos) return false;
    return true;
}

bool isRelativePath(std::string_view path) {
    for (;;) {
        std::size_t cut = path.find('/');
        if (!isBareName(path.substr(0, cut))) return false;
        if (cut == std::string_view::npos) return true;
        // After a trailing slash, as in "a/", the rest is empty and the next round refuses it.
        path.remove_prefix(cut + 1);
    }
}

}  // namespace tolvane
