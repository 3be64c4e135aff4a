// What only the POSIX platform does: links, and reading bytes as they are.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/portable_platform.h"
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
    EXPECT_EQ(p.renameNoReplace("x", "link"), RenameResult::Missing);
}

// A link or a FIFO under a name is never opened: reading and appending
// refuse it at once, and writing puts a new file in its place.
TEST(PosixPlatform, LinksAndFifosAreNeverOpened) {
    TestPlatform t;
    PosixPlatform p;
    t.makeFile("target", "keep");
    for (const char* name : {"link", "dangling", "fifo"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "fifo")
            ASSERT_EQ(mkfifo(name, 0666), 0);
        else
            ASSERT_EQ(symlink(std::string(name) == "link" ? "target" : "made", name), 0);
        EXPECT_EQ(p.openFile(name, FileMode::Read), -1);
        EXPECT_EQ(p.openFile(name, FileMode::Append), -1);
        bool busy;
        EXPECT_EQ(p.openLocked(name, 0, busy), -1);
        int f = p.openFile(name, FileMode::Write);
        ASSERT_GE(f, 0);
        p.writeFile(f, "new\n");
        p.closeFile(f);
        struct stat st;
        ASSERT_EQ(lstat(name, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(t.readFile(name), "new\r\n");
    }
    EXPECT_EQ(t.readFile("target"), "keep");
    EXPECT_FALSE(t.has("made"));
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

// A request to stop (a signal caught) ends the wait at the question, but a
// file read after it still reads the whole file, or number.nxt would read as
// empty.  In a child process, as the request cannot be taken back.
TEST(PosixPlatform, RequestToStopEndsOnlyTheWaitForInput) {
    EXPECT_EXIT(
        {
            TestPlatform t;
            t.makeFile("number.nxt", "41\n");
            int answer[2];
            if (pipe(answer) != 0 || write(answer[1], "y\n", 2) != 2 || dup2(answer[0], 0) != 0) std::_Exit(3);
            PosixPlatform p;
            noteInterruption("SIGTERM");
            bool busy = false;
            char buf[8];
            int f = p.openLocked("number.nxt", 0, busy);
            bool fileRead = f >= 0 && p.readLine(f, buf, sizeof buf) == 3;
            bool inputEnded = p.readInputLine(buf, sizeof buf) <= 0;
            std::_Exit(fileRead && inputEnded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tolvane::testing
