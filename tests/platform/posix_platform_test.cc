// What only the POSIX platform does: links, and reading bytes as they are.
#include <gtest/gtest.h>

#include <unistd.h>

#include "test_platform.h"

namespace tolvane::testing {
namespace {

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

TEST(PosixPlatform, LinesAreReadWithTheirBytesAsTheyAre) {
    TestPlatform t;
    PosixPlatform p;
    t.makeFile("f.txt", "one\r\ntwo\r\nthree");
    int f = p.openFile("f.txt", FileMode::Read);
    char buf[5];
    std::vector<std::string> lines;
    for (int n; (n = p.readLine(f, buf, sizeof buf)) > 0;) lines.emplace_back(buf, n);
    p.closeFile(f);
    EXPECT_EQ(lines, (std::vector<std::string>{"one\r", "\n", "two\r", "\n", "thre", "e"}));
}

}  // namespace
}  // namespace tolvane::testing
