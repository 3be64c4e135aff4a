// What a file name, or a path relative to a root, may hold: one rule for
// the names a run builds, reads back from its history and writes into its
// batch file.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvane {

inline constexpr std::size_t kMaxName = 255;

// On POSIX a backslash is a byte of a name like any other; on Windows it
// parts the folders of a path, as the slash does.
#if defined(_WIN32)
inline constexpr std::string_view kPathSeparators{"/\\", 2};
#else
inline constexpr std::string_view kPathSeparators{"/", 1};
#endif

// A name that stays inside its folder: not empty, not "." or "..", at most
// kMaxName bytes, and no NUL or path separator in it.
bool isBareName(std::string_view name);

// A path below a root: bare names parted by "/", so no empty part, no ".."
// or ".", and nothing absolute.
bool isRelativePath(std::string_view path);

}  // namespace tolvane
