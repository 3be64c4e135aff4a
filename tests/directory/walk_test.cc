// Walking a card: its folders in the listing's order, links and dot folders left alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "directory/walk.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

// Joins each file's name to its folder's path below the root, in the order forEachFile hands them
// out. The root folder's own path is empty, so its files come out bare, as "a.jpg".
std::vector<std::string> walkedPaths(const CardWalk& walk) {
    std::vector<std::string> paths;
    walk.forEachFile(
        [&](const CardFolder& folder, const char* name) { paths.push_back(pathBelow(folder.path, name)); });
    return paths;
}

// Walks `root` with a new collation table. The callback answers Other to each question about an
// entry's type and counts it in `asked`, so a test can tell whether the walk had to ask.
CardWalk walk(TestPlatform& p, const std::string& root, int* asked = nullptr) {
    Trace trace(p, {});
    return walkCard(p, trace, buildCollationTable(), root, [&](const std::string&) {
        if (asked) ++*asked;
        return EntryType::Other;
    });
}

TEST(Walk, VisitsACardInTheOrderOfItsPathsPartByPart) {
    TestPlatform p;
    for (const char* f :
         {"card/DCIM/100MSDCF/DSC00002.JPG", "card/DCIM/100MSDCF/dsc00001.arw", "card/DCIM/100MSDCF/DSC00001.JPG",
          "card/DCIM/101MSDCF/DSC00003.JPG", "card/DCIM/100MSDCF.old/DSC09999.JPG", "card/MISC/info.txt", "card/a.jpg",
          "card/z.jpg", "card/.Trashes/DSC00009.JPG", "card/DCIM/.thumbs/t.jpg", "card/.hidden.jpg",
          "elsewhere/DSC00077.JPG"})
        p.makeFile(f);
    p.makeDirectory("card/EMPTY");
#if !defined(_WIN32)
    // Both links lead out of the card to "elsewhere"; following either would add a DSC00077.JPG
    // that `expected` lacks.
    fs::create_directory_symlink(p.root() + "/elsewhere", p.root() + "/card/DCIM/102LINK");
    fs::create_symlink(p.root() + "/elsewhere/DSC00077.JPG", p.root() + "/card/DCIM/100MSDCF/DSC00077.JPG");
#endif

    CardWalk w = walk(p, "card");
    ASSERT_EQ(w.result, Listed::Ok);
    // "100MSDCF" sorts before "100MSDCF.old" part by part, though "/" sorts
    // after "." in a whole path; a file sorts among the folders by its name.
    std::vector<std::string> expected{"a.jpg",
                                      "DCIM/100MSDCF/dsc00001.arw",
                                      "DCIM/100MSDCF/DSC00001.JPG",
                                      "DCIM/100MSDCF/DSC00002.JPG",
                                      "DCIM/100MSDCF.old/DSC09999.JPG",
                                      "DCIM/101MSDCF/DSC00003.JPG",
                                      "MISC/info.txt",
                                      "z.jpg"};
    EXPECT_EQ(walkedPaths(w), expected);
    EXPECT_EQ(w.files, expected.size());
    // A folder's listing stays whole, so a name it holds can be asked for.
    const CardFolder& dcim = w.folders[1];
    EXPECT_EQ(dcim.path, "DCIM");
#if !defined(_WIN32)
    // The link is left out of the walk but stays among the folder's names. `files` is empty below
    // because DCIM itself holds only folders and this link.
    EXPECT_TRUE(holdsName(dcim.names, buildCollationTable(), "102LINK"));
#endif
    EXPECT_TRUE(dcim.files.empty());
}

TEST(Walk, PartsAFoldersFilesAroundTheSubfolderThatSortsAmongThem) {
    TestPlatform p;
    for (const char* f : {"r/b.jpg", "r/d.jpg", "r/c/x.jpg", "r/a/y.jpg"}) p.makeFile(f);
    CardWalk w = walk(p, "r");
    EXPECT_EQ(walkedPaths(w), (std::vector<std::string>{"a/y.jpg", "b.jpg", "c/x.jpg", "d.jpg"}));
    // The stretches are a/y.jpg, b.jpg, c/x.jpg and d.jpg: "c" parts the root's two files, so
    // stretches 1 and 3 belong to the same folder.
    ASSERT_EQ(w.stretches.size(), 4u);
    EXPECT_EQ(w.stretches[1].folder, w.stretches[3].folder);
    // Access by index must cross the stretches in the same order as forEachFile.
    std::vector<std::string> byIndex;
    for (std::size_t i = 0; i < w.files; ++i) byIndex.push_back(pathBelow(w.file(i).folder->path, w.file(i).name));
    EXPECT_EQ(byIndex, walkedPaths(w));
}

TEST(Walk, AsksTheSystemOnlyForEntriesTheListingDoesNotType) {
    TestPlatform p;
    p.makeFile("r/s/a.jpg");
    int asked = 0;
    CardWalk w = walk(p, "r", &asked);
    EXPECT_EQ(walkedPaths(w).size(), 1u);
    EXPECT_EQ(asked, 0);
}

TEST(Walk, EndsAtAFolderThatCannotBeListedAndSaysWhich) {
    TestPlatform p;
    for (const char* f : {"r/a/1.jpg", "r/b/2.jpg", "r/c/3.jpg"}) p.makeFile(f);
    p.fail(Call::OpenDirectory, 1, "r/b");
    CardWalk w = walk(p, "r");
    EXPECT_EQ(w.result, Listed::Unopened);
    EXPECT_EQ(w.failedFolder, "b");
    EXPECT_EQ(p.err(), "Cannot open directory: r/b: Input/output error\n");
}

// A root that ends in "/" gets no second one, an empty root gets no leading one, and an empty name
// gives the root itself.
TEST(Walk, PathsBelowARootKeepOneSeparator) {
    EXPECT_EQ(pathBelow("card", "DCIM/x.jpg"), "card/DCIM/x.jpg");
    EXPECT_EQ(pathBelow("/", "x.jpg"), "/x.jpg");
    EXPECT_EQ(pathBelow("", "x.jpg"), "x.jpg");
    EXPECT_EQ(pathBelow("card", ""), "card");
}

}  // namespace
}  // namespace tolvane::testing
