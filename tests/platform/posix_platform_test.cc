// What only the POSIX platform does: links, and reading bytes as they are.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "platform/portable_platform.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

// Whether the disk under the test holds symbolic links (FAT does not).
bool linksHere() {
    TestPlatform t;
    return symlink("nowhere", "probe") == 0;
}

TEST(PosixPlatform, DanglingLinkExists) {
    if (!linksHere()) GTEST_SKIP() << "no symbolic links on this file system";
    TestPlatform t;
    PosixPlatform p;
    ASSERT_EQ(symlink("nowhere", "link"), 0);
    EXPECT_TRUE(p.exists("link"));
    EXPECT_FALSE(p.exists("other"));
    FileStatus s;
    EXPECT_TRUE(p.queryStatus("link", s));
    EXPECT_EQ(renameResultOf(p.renameNoReplace("x", "link")), RenameResult::Missing);
}

// The watch of a listing counts every change to its entries but those of
// the run's own files (and the new files that replace them), from the moment
// it began, and goes on counting once it has.
TEST(PosixPlatform, WatchCountsEveryEntryChangedButTheRunsOwn) {
    TestPlatform t;
    PosixPlatform p;
    ASSERT_EQ(::mkdir("d", 0755), 0);
    t.makeFile("d/a.jpg", "a");
    const std::vector<std::string_view> own{"rtolvane.bat", "number.nxt"};
    struct Change {
        const char* title;
        std::function<void()> make;
    } changes[] = {
        {"made", [&] { t.makeFile("d/b.jpg", "b"); }},
        {"removed", [] { ::unlink("d/a.jpg"); }},
        {"renamed", [] { ::rename("d/a.jpg", "d/c.jpg"); }},
        {"written", [&] { t.makeFile("d/a.jpg", "written"); }},
        {"status changed", [] { ::chmod("d/a.jpg", 0600); }},
        {"folder itself", [] { ::chmod("d", 0700); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.title);
        ::unlink("d/b.jpg");
        ::unlink("d/c.jpg");
        t.makeFile("d/a.jpg", "a");
        int dir = -1, watch = -1;
        ASSERT_FALSE(p.openDirectory("d", dir));
        if (Error e = p.watchEntries(dir, watch); e.kind == SystemError::Unsupported)
            GTEST_SKIP() << "the file system of the test's folder cannot be watched (a network or overlay one)";
        ASSERT_GE(watch, 0);
        t.makeFile("d/rtolvane.bat", "x");
        t.makeFile("d/.number.nxt.new", "x");
        ::rename("d/.number.nxt.new", "d/number.nxt");
        EXPECT_FALSE(p.entriesChanged(watch, own));
        c.make();
        EXPECT_TRUE(p.entriesChanged(watch, own));
        EXPECT_TRUE(p.entriesChanged(watch, own));
        p.endWatch(watch);
        EXPECT_TRUE(p.entriesChanged(watch, own)) << "an ended watch vouches for nothing";
        p.closeDirectory(dir);
    }
}

// A link or a FIFO under a name is never opened: reading and appending
// refuse it at once, and writing puts a new file in its place.
TEST(PosixPlatform, LinksAndFifosAreNeverOpened) {
    if (!linksHere()) GTEST_SKIP() << "no symbolic links on this file system";
    TestPlatform t;
    PosixPlatform p;
    t.makeFile("target", "keep");
    for (const char* name : {"link", "dangling", "fifo"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "fifo")
            ASSERT_EQ(mkfifo(name, 0666), 0);
        else
            ASSERT_EQ(symlink(std::string(name) == "link" ? "target" : "made", name), 0);
        EXPECT_EQ(openedFile(p, name, FileMode::Read), -1);
        EXPECT_EQ(openedFile(p, name, FileMode::Append), -1);
        int locked = -1;
        EXPECT_EQ(p.openLocked(name, 0, locked).kind, SystemError::NotRegular);
        EXPECT_EQ(locked, -1);
        int f = openedFile(p, name, FileMode::Write);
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
    int f = openedFile(p, "f.txt", FileMode::Read);
    char buf[5];
    std::vector<std::string> lines;
    for (int n; (n = lineRead(p, f, buf, sizeof buf)) > 0;) lines.emplace_back(buf, n);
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
            char buf[8];
            int f = -1;
            p.openLocked("number.nxt", 0, f);
            bool fileRead = f >= 0 && lineRead(p, f, buf, sizeof buf) == 3;
            bool inputEnded = inputLineRead(p, buf, sizeof buf) <= 0;
            std::_Exit(fileRead && inputEnded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The wait for a change of the mounts ends at a request to stop, one that
// comes during it as well as one that came before it.
TEST(PosixPlatform, RequestToStopEndsTheWaitForMounts) {
    EXPECT_EXIT(
        {
            PosixPlatform p;
            p.catchInterruptions();
            std::vector<MountedCard> cards;
            if (p.listCards(cards)) std::_Exit(2);
            pthread_t waiter = pthread_self();
            std::thread stop([waiter] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                pthread_kill(waiter, SIGTERM);
            });
            // Mounts made meanwhile elsewhere on the machine end a wait too.
            Error during;
            for (int wait = 0; wait < 1000 && !during; ++wait) during = p.awaitMountChange();
            stop.join();
            Error after = p.awaitMountChange();
            std::_Exit(during.kind == SystemError::Interrupted && after.kind == SystemError::Interrupted ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A volume's label is the name of udev's link to its device, "\xNN" for
// the bytes udev keeps out of names; no link, or no block device, no label.
TEST(PosixPlatform, VolumeLabelIsTheNameOfTheLinkToTheDevice) {
    struct stat loop;
    if (stat("/dev/loop0", &loop) != 0 || !S_ISBLK(loop.st_mode)) GTEST_SKIP() << "no block device /dev/loop0";
    TestPlatform t;
    t.makeDirectory("by-label");
    ASSERT_EQ(symlink("/dev/null", (t.root() + "/by-label/NULL").c_str()), 0);
    ASSERT_EQ(symlink("/dev/loop0", (t.root() + "/by-label/EOS\\x20DIGITAL").c_str()), 0);
    EXPECT_EQ(volumeLabel("/dev/loop0", t.root() + "/by-label"), "EOS DIGITAL");
    EXPECT_EQ(volumeLabel("/dev/null", t.root() + "/by-label"), "");
    EXPECT_EQ(volumeLabel("/dev/loop0", t.root() + "/none"), "");
}

// The lock is the process's: another process finds it busy, waits for it,
// and has it once the holder ends, whatever ends it.  Never through a link.
TEST(PosixPlatform, DirectoryLockLastsUntilTheHolderEnds) {
    TestPlatform t;
    t.makeDirectory("card");
    PosixPlatform p;
    int lock = 0;
    if (symlink("card", "link") == 0) {  // where the file system has links
        // A card named through a link is the card: one lock for both names.
        ASSERT_FALSE(p.lockDirectory("link", 0, lock));
        int other = 0;
        EXPECT_EQ(p.lockDirectory("card", 0, other).kind, SystemError::Busy);
        p.unlockDirectory(lock);
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PosixPlatform other;
        int held;
        char got = other.lockDirectory("card", 0, held) ? 'n' : 'y';
        if (write(ready[1], &got, 1) != 1) std::_Exit(1);
        usleep(300000);
        std::_Exit(0);  // still holding it
    }
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, 'y');
    EXPECT_EQ(p.lockDirectory("card", 0, lock).kind, SystemError::Busy);
    EXPECT_FALSE(p.lockDirectory("card", 30, lock)) << "waits until the holder has ended";
    int status;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
}

// A request to stop ends a console write that waits on a pipe nobody reads,
// and drops what would wait; a file written after it is still written whole.
// In a child process, as the request cannot be taken back; a write that
// waited for ever would end it by the alarm.
TEST(PosixPlatform, RequestToStopEndsAConsoleWriteThatWaits) {
    EXPECT_EXIT(
        {
            alarm(30);
            bool ok = false;
            {
                TestPlatform t;
                int out[2];
                if (pipe(out) != 0 || dup2(out[1], 1) != 1) std::_Exit(3);
                PosixPlatform p;
                p.catchInterruptions();
                pthread_t running = pthread_self();
                std::thread stopper([running] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    pthread_kill(running, SIGTERM);
                });
                p.writeConsole(Stream::Out, std::string(1 << 20, 'x'));
                p.flushConsole();
                stopper.join();
                p.writeConsole(Stream::Err, "after the stop\n");
                p.flushConsole();
                std::string text(200000, 'y');
                int f = openedFile(p, "h.txt", FileMode::Write);
                ok = p.interruption() && !p.writeFile(f, text) && !p.closeFile(f) && t.readFile("h.txt") == text;
            }
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "after the stop");
}

// A link anywhere in a path below a root is never followed: nothing is
// made, moved or copied through it, and its status is its own.
TEST(PosixPlatform, PathsBelowARootNeverPassALink) {
    if (!linksHere()) GTEST_SKIP() << "no symbolic links on this file system";
    TestPlatform t;
    PosixPlatform p;
    t.makeFile("card/a.jpg", "A");
    t.makeDirectory("library");
    ASSERT_EQ(symlink("../card", "library/link"), 0);
    int card, library;
    ASSERT_FALSE(p.openRoot("card", card) || p.openRoot("library", library));
    FileStatus s;
    ASSERT_FALSE(p.statusBelow(library, "link", s));
    EXPECT_TRUE(s.isLink);
    EXPECT_FALSE(s.isDirectory);
    EXPECT_TRUE(p.statusBelow(library, "link/a.jpg", s));
    EXPECT_TRUE(p.makeDirectory(library, "link/x"));
    EXPECT_EQ(renameResultOf(p.renameBetween(card, "a.jpg", library, "link/b.jpg")), RenameResult::Failed);
    std::uint64_t bytes;
    EXPECT_TRUE(p.copyFile(card, "a.jpg", library, "link/c.jpg", false, bytes));
    EXPECT_TRUE(p.copyFile(library, "link/a.jpg", card, "d.jpg", false, bytes));
    EXPECT_TRUE(p.removeDirectory(library, "link"));
    EXPECT_EQ(t.listing("card"), (std::vector<std::string>{"a.jpg"}));
    EXPECT_EQ(t.listing("library"), (std::vector<std::string>{"link"}));
}

}  // namespace
}  // namespace tolvane::testing
