// The folders a run into a destination needs.
#include <gtest/gtest.h>

#include <map>

#include "directory/destination.h"

namespace tolvane::testing {
namespace {

// Drives PlannedFolders against a made-up destination, in which a path absent from `there` is
// Missing, and logs in `asked` each path it queries. The callback reads `there` at each call, so a
// test may fill it after construction. A file goes first through reachable(), which reports a
// folder that blocks it, then through take(), which plans the folders it lacks.
struct Destination {
    std::map<std::string, Standing> there;
    std::vector<std::string> asked;
    PlannedFolders folders{[this](const std::string& below) {
        asked.push_back(below);
        auto found = there.find(below);
        return found == there.end() ? Standing::Missing : found->second;
    }};
};

TEST(Destination, PlansEachMissingFolderOnceAfterTheOneItLiesIn) {
    Destination d;
    d.there = {{"2025", Standing::Folder}};
    PlannedFolders::Blocked blocked;
    for (const char* file :
         {"2025/20250614/a.jpg", "2025/20250614/b.jpg", "2025/20250615/c.jpg", "2024/12/31/d.jpg", "top.jpg"}) {
        ASSERT_TRUE(d.folders.reachable(file, blocked)) << file;
        d.folders.take(file);
    }
    // 2025 stands already, so only its subfolders are listed; b.jpg adds nothing to what a.jpg
    // planned, and top.jpg lies in no folder. A parent comes before its child, so the list can be
    // made in order.
    EXPECT_EQ(d.folders.folders(),
              (std::vector<std::string>{"2025/20250614", "2025/20250615", "2024", "2024/12", "2024/12/31"}));
    // Below a missing folder nothing is asked.
    EXPECT_EQ(d.asked, (std::vector<std::string>{"2025", "2025/20250614", "2025/20250615", "2024"}));
    EXPECT_TRUE(d.folders.inFolderMade("2024/12/31/e.jpg"));
    EXPECT_FALSE(d.folders.inFolderMade("2025/e.jpg"));
    EXPECT_FALSE(d.folders.makes("2025"));
}

TEST(Destination, AFolderInTheWayBlocksEveryFileBelowIt) {
    for (Standing s : {Standing::Link, Standing::Other, Standing::Unknown}) {
        Destination d;
        d.there = {{"2025", Standing::Folder}, {"2025/06", s}};
        PlannedFolders::Blocked blocked;
        EXPECT_FALSE(d.folders.reachable("2025/06/14/a.jpg", blocked));
        EXPECT_EQ(blocked.folder, "2025/06");
        EXPECT_EQ(blocked.standing, s);
        EXPECT_FALSE(d.folders.reachable("2025/06/b.jpg", blocked));
        EXPECT_TRUE(d.folders.reachable("2025/07/b.jpg", blocked));
        // The three are 2025, 2025/06 and 2025/07: answers are remembered, a blocking one too, so
        // the second file asks nothing.
        EXPECT_EQ(d.asked.size(), 3u);
    }
}

TEST(Destination, AFolderCheckedButNotTakenIsNotMade) {
    Destination d;
    PlannedFolders::Blocked blocked;
    ASSERT_TRUE(d.folders.reachable("x/a.jpg", blocked));
    EXPECT_TRUE(d.folders.folders().empty());
    EXPECT_FALSE(d.folders.inFolderMade("x/a.jpg"));
    EXPECT_EQ(foldersOf("a/b/c.jpg"), (std::vector<std::string_view>{"a", "a/b"}));
    EXPECT_TRUE(foldersOf("c.jpg").empty());
}

}  // namespace
}  // namespace tolvane::testing
