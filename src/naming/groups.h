// The files of one exposure: a raw file, its JPEG and their sidecars, found
// by name alone, and the parts of a name that tell them apart.
//
// A group is every name equal to the others up to its last dot, letters A
// to Z folded (a name without a dot counts whole).  A name that is another
// name of the list with one more extension (DSC00042.ARW.xmp beside
// DSC00042.ARW) joins that name's group instead, so a sidecar named after
// the whole file stays with it and keeps both extensions.
//
// Members need not be next to each other in the sorted list: any name that
// begins with the stem and a dot and sorts between two members' extensions
// (DSC1.B.JPG between DSC1.ARW and DSC1.JPG) lies between them.  A group
// therefore takes its place at its first member in sorted order, and its
// members keep their sorted order within it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// The extension of a name: from its last dot to its end, dot included, A to
// Z lowered; empty when the name has no dot.
std::string extensionOf(std::string_view name);

// The part of a member's name after its group's stem of `stem` bytes, A to
// Z lowered: the extension, or both extensions of a sidecar named after a
// whole file.
std::string memberExtension(std::string_view name, std::size_t stem);

// What a member is, by its last extension, in the order in which members
// give their group its date: a picture first, then a raw file, then
// anything else (sidecars, thumbnails, sound, films).
enum class MemberKind { Picture = 0, Raw = 1, Other = 2 };
MemberKind memberKind(std::string_view name);

struct Group {
    std::vector<std::size_t> members;  // positions in the list, in sorted order
    std::size_t stem = 0;              // bytes every member's name begins with, A to Z folded
};

// The groups of `sorted`, a list of names in sort order, each name in
// exactly one group, the groups in the order of their first members.
std::vector<Group> formGroups(const std::vector<std::string_view>& sorted);

// Which of `names`, the members of one group in sorted order, gives the
// group its date and its name: the first of the earliest kind.  @returns
// its position in `names`; 0 for an empty list.
std::size_t leadingMember(const std::vector<std::string_view>& names);

}  // namespace tolvane
