// Listing the target directory and its sort order.
#include <gtest/gtest.h>

#include <algorithm>

#include "directory/listing.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

// Checks how a directory is read into a block of names and how that block is sorted and searched.
// Files are made through a TestPlatform, listDirectory reads them into a Listing, and sortNames
// then orders the pointers in names.sorted with a collation table. Names that begin with a dot are
// kept apart in dotNames. The helper here does the whole round and hands back copies, while tests
// that look at counts, types or lookups call the steps themselves.
std::vector<std::string> listAndSort(TestPlatform& p, const std::vector<std::string>& names,
                                     const std::string& dir = "d") {
    // Names go under d whatever dir says, so a caller that passes another dir makes its files
    // itself and leaves names empty.
    for (const std::string& n : names) p.makeFile("d/" + n);
    Trace trace(p, {});
    Listing listing = listDirectory(p, trace, dir);
    // EXPECT and not ASSERT, because the ASSERT macros of GoogleTest return without a value and so
    // need a void function.
    EXPECT_EQ(listing.result, Listed::Ok);
    sortNames(listing.names, buildCollationTable(), trace);
    // The sorted entries are char pointers, so they are copied into strings before listing goes
    // away at the return.
    return {listing.names.sorted.begin(), listing.names.sorted.end()};
}

struct Pair {
    const char* a;
    const char* b;
    // The sign tells which name comes first, the size is the position of the first difference
    // counted from 1, and 0 means equal but for case.
    int result;
};

// "dsc2.jpg" against "DSC10.JPG" gives 4: the fourth characters differ and 2 sorts after 1, as
// digits are not read as whole numbers. An ended name sorts before a longer one (-5), an
// underscore before letters and a byte above 127 after them. Swapping the names must flip the sign
// alone.
TEST(Listing, CompareNamesGivesSignedPositions) {
    CollationTable t = buildCollationTable();
    for (Pair c : {Pair{"dsc2.jpg", "DSC10.JPG", 4}, Pair{"abc", "ABD", -3}, Pair{"Abc", "aBC", 0},
                   Pair{"dsc1", "dsc1.jpg", -5}, Pair{"_a.jpg", "A.jpg", -1}, Pair{"", "", 0},
                   Pair{"\xe9t\xe9", "zzz", 1}}) {
        EXPECT_EQ(compareNames(t, c.a, c.b), c.result) << c.a << " " << c.b;
        EXPECT_EQ(compareNames(t, c.b, c.a), -c.result) << c.b << " " << c.a;
    }
}

TEST(Listing, SortsWithoutCaseDigitByDigitAndBreaksTiesByBytes) {
    TestPlatform p;
    std::vector<std::string> names{"DSC00012.JPG", "dsc00009.jpg", "DSC00007.JPG", "dsc2.jpg", "DSC10.JPG", "a.jpg",
                                   "_a.jpg", "A.jpg", "\xc3\xa9t\xc3\xa9.jpg", "zz", "sub"};
    if (!p.canHold(names)) GTEST_SKIP() << "a.jpg and A.jpg are one name here";
    // A.jpg and a.jpg compare equal, so their bytes decide, and A (0x41) precedes a (0x61).
    EXPECT_EQ(listAndSort(p, names),
              (std::vector<std::string>{"_a.jpg", "A.jpg", "a.jpg", "DSC00007.JPG", "dsc00009.jpg", "DSC00012.JPG",
                                        "DSC10.JPG", "dsc2.jpg", "sub", "zz", "\xc3\xa9t\xc3\xa9.jpg"}));
}

// Long names are compared several bytes at a time: differences in letter
// case, ends of names and differences on both sides of each eighth byte.
TEST(Listing, LongNamesSortAsTheyCompare) {
    TestPlatform p;
    std::vector<std::string> names{"abcdefgh", "abcdefghi", "ABCDEFGH_", "abcdefg", "abcdefgH", "abcdefgi",
                                   "IMG_20240625_0001.jpg", "img_20240625_0001.JPG", "IMG_20240625_0002.jpg",
                                   "IMG_20240625_000.jpg", "IMG_2024062", "IMG_20240625_0001.jpgx", "IMG_2024062[",
                                   "IMG_20240625_0001.jpG"};
    if (!p.canHold(names)) GTEST_SKIP() << "names that differ in case only are one name here";
    CollationTable t = buildCollationTable();
    std::vector<std::string> expected = names;
    // The expected order comes from compareNames itself, with bytes for ties, so the faster sort
    // is held to the plain comparison.
    std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
        int order = compareNames(t, a.c_str(), b.c_str());
        return order != 0 ? order < 0 : a < b;
    });
    EXPECT_EQ(listAndSort(p, names), expected);
}

TEST(Listing, DotNamesAreCountedButNotCopied) {
    TestPlatform p;
    p.makeFile("d/.a-very-long-hidden-name");
    p.makeDirectory("d/a-long-subdirectory-name");
    p.makeFile("d/DSC1.JPG");
    Listing listing = listDirectory(p, Trace(p, {}), "d");
    ASSERT_EQ(listing.result, Listed::Ok);
    // The count covers DSC1.JPG and the subdirectory. The three dot names are the hidden file and
    // the directory's own . and .. entries. The longest name has 24 bytes, and the width is one
    // more.
    EXPECT_EQ(listing.names.count, 2);
    EXPECT_EQ(listing.names.dotNames.size(), 3u);
    EXPECT_EQ(listing.names.width, 25u);
}

TEST(Listing, EmptyDirectoryHoldsNoName) {
    TestPlatform p;
    // With no names to make, nothing else would create d, and the listing would end as Unopened.
    p.makeDirectory("d");
    EXPECT_TRUE(listAndSort(p, {}).empty());
}

TEST(Listing, EmptyPathListsTheWorkingDirectory) {
    TestPlatform p;
    p.makeFile("here.txt");
    EXPECT_EQ(listAndSort(p, {}, ""), std::vector<std::string>{"here.txt"});
}

TEST(Listing, ThousandsOfNamesAndNamesOf255Bytes) {
    TestPlatform p;
    std::vector<std::string> names;
    // 7919 and 3000 share no factor, so i * 7919 % 3000 gives each number from 0 to 2999 once, out
    // of order: i = 1 gives 1919.
    for (int i = 0; i < 3000; ++i) names.push_back("DSC" + std::to_string(100000 + (i * 7919) % 3000) + ".JPG");
    names.push_back(std::string(255, 'Z'));
    names.push_back(std::string(254, 'z') + "a");
    std::vector<std::string> sorted = listAndSort(p, names);
    ASSERT_EQ(sorted.size(), 3002u);
    EXPECT_EQ(sorted[0], "DSC100000.JPG");
    EXPECT_EQ(sorted[2999], "DSC102999.JPG");
    // Without case the two long names differ at their last byte alone, where a sorts before Z.
    EXPECT_EQ(sorted[3000], std::string(254, 'z') + "a");
    EXPECT_EQ(sorted[3001], std::string(255, 'Z'));
}

// Names made while the directory is read: it is read once, to its end, and
// each name it gave is in the block once, with its type.
TEST(Listing, DirectoryThatGrowsWhileListedIsReadOnce) {
    TestPlatform p;
    p.makeFile("d/DSC1.JPG");
    p.makeDirectory("d/sub");
    int made = 0;
    p.beforeCall = [&](Call call, const std::string&) {
        if (call == Call::ReadDirectory && made < 500) p.makeFile("d/DSC" + std::to_string(100 + made++) + "-longer.JPG");
    };
    Listing listing = listDirectory(p, Trace(p, {}), "d");
    ASSERT_EQ(listing.result, Listed::Ok);
    const NameBlock& names = listing.names;
    // One call for each entry given, plus the last one that reports the end. Whether files made
    // meanwhile show up is left to the system, so no fixed number is expected.
    EXPECT_EQ(p.calls(Call::ReadDirectory), static_cast<int>(names.sorted.size() + names.dotNames.size()) + 1);
    EXPECT_EQ(p.calls(Call::RewindDirectory), 0);
    std::vector<std::string> got(names.sorted.begin(), names.sorted.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
    EXPECT_TRUE(std::binary_search(got.begin(), got.end(), "DSC1.JPG"));
    for (const char* name : names.sorted) {
        // typeOf gets nothing but the pointer, so it is given the block's own and not one into the
        // copies in got. Unknown is accepted because some file systems do not report types while
        // listing.
        EntryType type = NameBlock::typeOf(name);
        if (std::string(name) == "sub")
            EXPECT_TRUE(type == EntryType::Directory || type == EntryType::Unknown);
        else
            EXPECT_TRUE(type == EntryType::File || type == EntryType::Unknown) << name;
    }
}

// Whether the block holds a name: exactly its bytes, dot names included.
TEST(Listing, HoldsExactlyTheNamesListed) {
    TestPlatform p;
    std::vector<std::string> names{"DSC1.JPG", "b.jpg", ".hidden", "_x"};
    for (const std::string& n : names) p.makeFile("d/" + n);
    Listing listing = listDirectory(p, Trace(p, {}), "d");
    CollationTable table = buildCollationTable();
    sortNames(listing.names, table, Trace(p, {}));
    for (const std::string& n : names) EXPECT_TRUE(holdsName(listing.names, table, n)) << n;
    for (std::string n : {".", ".."}) EXPECT_TRUE(holdsName(listing.names, table, n)) << n;
    // dsc1.jpg compares equal to DSC1.JPG but is other bytes, so a collation match alone must not
    // count as held.
    for (std::string n : {"dsc1.jpg", "DSC1.JPG ", "DSC1.JP", ".HIDDEN", "a", "", "zz"})
        EXPECT_FALSE(holdsName(listing.names, table, n)) << n;
}

// The names that start with a prefix, byte for byte, found in the sorted
// block: the sort mixes the cases, so names of the other case lie among them.
TEST(Listing, NamesStartingWithAPrefix) {
    TestPlatform p;
    // No two names differ in case alone, which a file system that folds case would make one.
    std::vector<std::string> names{"20250101_1.jpg", "20250101_2.JPG", "2025010",        "20250101x",
                                   "20250101_",      "2025010A_3.jpg", "2025010a_4.jpg", ".20250101_5",
                                   "DSC1.JPG"};
    for (const std::string& n : names) p.makeFile("d/" + n);
    Listing listing = listDirectory(p, Trace(p, {}), "d");
    CollationTable table = buildCollationTable();
    sortNames(listing.names, table, Trace(p, {}));
    auto found = [&](std::string_view prefix) {
        std::vector<std::string> out;
        namesStartingWith(listing.names, table, prefix, [&](std::string_view n) { out.emplace_back(n); });
        std::sort(out.begin(), out.end());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(found("20250101_"), (V{"20250101_", "20250101_1.jpg", "20250101_2.JPG"}));
    EXPECT_EQ(found("2025010a"), V{"2025010a_4.jpg"});
    EXPECT_EQ(found("2025010A"), V{"2025010A_3.jpg"});
    EXPECT_EQ(found(".2025"), V{".20250101_5"});
    EXPECT_EQ(found("20250101_1.jpgx"), V{});
    EXPECT_EQ(found("").size(), names.size() + 2);  // with "." and ".."
}

TEST(Listing, DirectoryThatCannotBeListed) {
    TestPlatform p;
    EXPECT_EQ(listDirectory(p, Trace(p, {}), "missing").result, Listed::Unopened);
    EXPECT_EQ(p.transcript(), "2>Cannot open directory: missing\n");
}

}  // namespace
}  // namespace tolvane::testing
