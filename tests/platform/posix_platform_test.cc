// The real platform's own contracts, on the disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include "test_platform.h"

namespace tolvane::testing {
namespace {

TEST(PosixPlatform, RenameNeverReplaces) {
    TestPlatform t;
    PosixPlatform p;
    t.makeFile("a", "A");
    t.makeFile("b", "B");
    EXPECT_EQ(p.renameNoReplace("a", "b"), RenameResult::Exists);
    EXPECT_EQ(p.renameNoReplace("a", "a"), RenameResult::Exists);
    EXPECT_EQ(p.renameNoReplace("missing", "c"), RenameResult::Failed);
    EXPECT_EQ(p.renameNoReplace("a", "c"), RenameResult::Renamed);
    EXPECT_EQ(t.readFile("b"), "B");
    EXPECT_EQ(t.readFile("c"), "A");
    EXPECT_FALSE(t.has("a"));
}

TEST(PosixPlatform, DanglingLinkExists) {
    TestPlatform t;
    PosixPlatform p;
    ASSERT_EQ(symlink("nowhere", "link"), 0);
    EXPECT_TRUE(p.exists("link"));
    EXPECT_FALSE(p.exists("other"));
    FileStatus s;
    EXPECT_EQ(p.queryStatus("link", s), -1);
    EXPECT_EQ(p.renameNoReplace("x", "link"), RenameResult::Failed);
}

TEST(PosixPlatform, TextFilesEndLinesWithCrLfAndReadByLines) {
    TestPlatform t;
    PosixPlatform p;
    int f = p.openFile("f.txt", FileMode::Write);
    p.writeFile(f, "one\ntwo\n");
    p.closeFile(f);
    f = p.openFile("f.txt", FileMode::Append);
    p.writeFile(f, "three");
    p.closeFile(f);
    EXPECT_EQ(t.readFile("f.txt"), "one\r\ntwo\r\nthree");
    f = p.openFile("f.txt", FileMode::Read);
    char buf[5];
    std::vector<std::string> lines;
    while (int n = p.readLine(f, buf, sizeof buf)) lines.emplace_back(buf, n);
    p.closeFile(f);
    EXPECT_EQ(lines, (std::vector<std::string>{"one\r", "\n", "two\r", "\n", "thre", "e"}));
    EXPECT_EQ(p.openFile("missing", FileMode::Read), -1);
}

TEST(PosixPlatform, DirectoryListsEveryEntryAndRewinds) {
    TestPlatform t;
    PosixPlatform p;
    t.makeFile("d/x");
    int d = p.openDirectory("d");
    ASSERT_GE(d, 0);
    std::vector<std::string> first, second;
    while (const char* n = p.readDirectory(d)) first.push_back(n);
    p.rewindDirectory(d);
    while (const char* n = p.readDirectory(d)) second.push_back(n);
    p.closeDirectory(d);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{".", "..", "x"}));
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, first);
    EXPECT_EQ(p.openDirectory("d/x"), -1);
    EXPECT_GE(p.openDirectory(""), 0);
}

TEST(PosixPlatform, WorkingDirectoryIsReachedByItsHandle) {
    TestPlatform t;
    PosixPlatform p;
    t.makeDirectory("sub");
    WorkDir saved = p.saveWorkingDirectory();
    EXPECT_EQ(saved.path, t.root());
    EXPECT_EQ(p.changeDirectory(""), -1);
    ASSERT_EQ(p.changeDirectory("sub"), 0);
    int f = p.openFile("n.txt", FileMode::Write, &saved);
    p.closeFile(f);
    EXPECT_TRUE(t.has("n.txt"));
    EXPECT_EQ(p.restoreWorkingDirectory(saved), 0);
    EXPECT_EQ(p.changeDirectory("sub"), 0);
    EXPECT_EQ(p.changeDirectory(t.root()), 0);
}

}  // namespace
}  // namespace tolvane::testing
