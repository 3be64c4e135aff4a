// Groups found by name: extensions, which names belong together, and which
// member leads.
#include <gtest/gtest.h>

#include "naming/groups.h"

namespace tolvane::testing {
namespace {

using Names = std::vector<std::string>;

// Only the bytes 'A' to 'Z' change, so \xC4 stays as it is. The dot belongs to the extension:
// "DSC1." gives ".", a name without a dot gives nothing, and ".hidden" is all extension.
TEST(Groups, ExtensionIsFromTheLastDotWithOnlyAToZLowered) {
    const std::pair<const char*, const char*> cases[] = {
        {"DSC00042.ARW", ".arw"}, {"dsc1.Jpg", ".jpg"},   {"DSC1.ARW.xmp", ".xmp"}, {"DSC1", ""},
        {"DSC1.", "."},           {"a.b.C\xC4", ".c\xC4"}, {"", ""},                 {".hidden", ".hidden"},
    };
    for (const auto& [name, extension] : cases) EXPECT_EQ(extensionOf(name), extension) << name;
}

// Only the text from the last dot decides, in any case: "a.ARW.xmp" is Other although a raw file's
// extension stands inside it, and "jpg" without a dot has no extension to go by.
TEST(Groups, KindGoesByTheLastExtension) {
    const std::pair<const char*, MemberKind> cases[] = {
        {"a.JPG", MemberKind::Picture}, {"a.heic", MemberKind::Picture}, {"a.Tif", MemberKind::Picture},
        {"a.ARW", MemberKind::Raw},     {"a.cr3", MemberKind::Raw},      {"a.DNG", MemberKind::Raw},
        {"a.xmp", MemberKind::Other},   {"a.THM", MemberKind::Other},    {"a.ARW.xmp", MemberKind::Other},
        {"a.jpg.ARW", MemberKind::Raw}, {"jpg", MemberKind::Other},      {"a.jpgx", MemberKind::Other},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(memberKind(name), kind) << name;
}

struct GroupCase {
    const char* title;
    // Handed to formGroups in this order; the test does no sorting of its own, so a new case must
    // list its names already sorted.
    Names sorted;
    // Each group as its members' names, each member shown with its own
    // extension after a bar: "DSC1|.arw".
    std::vector<Names> groups;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.title; }

class Formation : public ::testing::TestWithParam<GroupCase> {};

TEST_P(Formation, GroupsInSortOrder) {
    const GroupCase& c = GetParam();
    // The views have the same order as c.sorted, so the member indexes that come back can be used
    // on c.sorted directly.
    std::vector<std::string_view> views(c.sorted.begin(), c.sorted.end());
    std::vector<Names> got;
    for (const Group& g : formGroups(views)) {
        Names members;
        // Members are indexes and the stem is a length shared by the group. With stem 4,
        // "DSC1.ARW.xmp" is shown as "DSC1|.arw.xmp": the stem keeps the member's own case, the
        // extension is lowered.
        for (std::size_t m : g.members)
            members.push_back(c.sorted[m].substr(0, g.stem) + "|" + memberExtension(c.sorted[m], g.stem));
        got.push_back(members);
    }
    // Compares the order too: a group stands where its first member was, and members follow the
    // order of the input.
    EXPECT_EQ(got, c.groups);
}

// Stems must be equal apart from case, not just begin alike, so DSC1 and DSC10 stay apart. A
// sidecar joins through the full name of a file that is there: "DSC1.ARW.xmp" belongs to DSC1
// beside "DSC1.ARW", but alone its stem is "DSC1.ARW" and "DSC1.JPG" does not join it.
INSTANTIATE_TEST_SUITE_P(
    Groups, Formation,
    ::testing::Values(
        GroupCase{"pair_and_sidecar",
                  {"DSC00042.ARW", "DSC00042.JPG", "DSC00042.XMP", "DSC00043.JPG"},
                  {{"DSC00042|.arw", "DSC00042|.jpg", "DSC00042|.xmp"}, {"DSC00043|.jpg"}}},
        GroupCase{"case_folded", {"DSC1.ARW", "dsc1.jpg"}, {{"DSC1|.arw", "dsc1|.jpg"}}},
        GroupCase{"sidecar_of_the_whole_file",
                  {"DSC1.ARW", "DSC1.ARW.xmp", "DSC1.JPG"},
                  {{"DSC1|.arw", "DSC1|.arw.xmp", "DSC1|.jpg"}}},
        GroupCase{"sidecar_folded_too", {"dsc1.arw", "DSC1.ARW.XMP"}, {{"dsc1|.arw", "DSC1|.arw.xmp"}}},
        // Without the file it is named after, a sidecar is a name like any other.
        GroupCase{"sidecar_alone", {"DSC1.ARW.xmp", "DSC1.JPG"}, {{"DSC1.ARW|.xmp"}, {"DSC1|.jpg"}}},
        GroupCase{"sidecar_of_a_sidecar",
                  {"DSC1.ARW", "DSC1.ARW.xmp", "DSC1.ARW.xmp.bak"},
                  {{"DSC1|.arw", "DSC1|.arw.xmp", "DSC1|.arw.xmp.bak"}}},
        // DSC1.B.JPG sorts between two members of DSC1 and is a group of its own.
        GroupCase{"members_apart",
                  {"DSC1.ARW", "DSC1.B.JPG", "DSC1.JPG"},
                  {{"DSC1|.arw", "DSC1|.jpg"}, {"DSC1.B|.jpg"}}},
        GroupCase{"name_without_dot", {"DSC1", "DSC1.JPG", "DSC10.JPG"}, {{"DSC1|", "DSC1|.jpg"}, {"DSC10|.jpg"}}},
        GroupCase{"stem_is_not_a_prefix_test", {"DSC1.JPG", "DSC10.JPG", "DSC1_1.JPG"},
                  {{"DSC1|.jpg"}, {"DSC10|.jpg"}, {"DSC1_1|.jpg"}}},
        GroupCase{"same_name_in_two_cases", {"DSC1.JPG", "dsc1.jpg"}, {{"DSC1|.jpg", "dsc1|.jpg"}}},
        GroupCase{"only_the_last_dot_splits", {"a.b.c", "a.b.d", "a.c"}, {{"a.b|.c", "a.b|.d"}, {"a|.c"}}},
        GroupCase{"empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.title); });

// The first picture wins even behind a raw file, and among several pictures the earlier one, so
// HEIC leads before JPG here. Without a picture the first raw file leads, as DSC1.nef does at
// index 2, and without either the first name. An empty list gives 0 as well, so a caller must know
// there is a member before using the index.
TEST(Groups, LeaderIsThePictureThenTheRawFileThenTheFirst) {
    const std::pair<std::vector<std::string_view>, std::size_t> cases[] = {
        {{"DSC1.ARW", "DSC1.JPG", "DSC1.XMP"}, 1},
        {{"DSC1.ARW", "DSC1.HEIC", "DSC1.JPG"}, 1},
        {{"DSC1.ARW", "DSC1.ARW.xmp", "DSC1.THM"}, 0},
        {{"DSC1.THM", "DSC1.WAV"}, 0},
        {{"DSC1.wav", "DSC1.xmp", "DSC1.nef"}, 2},
        {{"DSC1.JPG"}, 0},
        {{}, 0},
    };
    for (const auto& [names, leader] : cases) EXPECT_EQ(leadingMember(names), leader) << names.size();
}

}  // namespace
}  // namespace tolvane::testing
