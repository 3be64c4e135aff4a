#include "base/names.h"

namespace tolvane {

bool isBareName(std::string_view name) {
    if (name.empty() || name.size() > kMaxName || name == "." || name == "..") return false;
    // One pass without a search of the separators for every byte.
    bool bad = false;
    for (char c : name) {
        bool separator = false;
        for (char s : kPathSeparators) separator |= c == s;
        bad |= c == '\0' || separator;
    }
    return !bad;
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
