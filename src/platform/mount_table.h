// The lines of the mount table of Linux (/proc/self/mountinfo), read as
// fields: what the platform needs to tell a card among the mounts.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// One line of the mount table, its fields unescaped (the kernel writes a
// space, a tab, a line end and a backslash in a field as "\ooo").
struct MountLine {
    std::string id;      // the mount's number
    std::string device;  // "major:minor" of the file system
    std::string root;    // the folder of the file system that is mounted there
    std::string point;   // where it is mounted
    std::string type;    // the file system's type ("vfat", "fuseblk")
    std::string source;  // its device, or what a FUSE daemon calls it (its fsname)
};

/// @returns false for a line that holds no mount.
bool parseMountLine(std::string_view line, MountLine& out);

}  // namespace tolvane
