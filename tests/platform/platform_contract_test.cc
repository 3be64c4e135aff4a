// The contracts every real platform keeps, on the disk: this suite runs over
// the real platform of the system it is built for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/real_platform.h"
#include "test_platform.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

TEST(Platform, RenameNeverReplaces) {
    TestPlatform t;
    RealPlatform p;
    t.makeFile("a", "A");
    t.makeFile("b", "B");
    EXPECT_EQ(renameResultOf(p.renameNoReplace("a", "b")), RenameResult::Exists);
    EXPECT_EQ(renameResultOf(p.renameNoReplace("a", "a")), RenameResult::Exists);
    EXPECT_EQ(renameResultOf(p.renameNoReplace("missing", "c")), RenameResult::Missing);
    EXPECT_EQ(renameResultOf(p.renameNoReplace("a", "c")), RenameResult::Renamed);
    EXPECT_EQ(t.readFile("b"), "B");
    EXPECT_EQ(t.readFile("c"), "A");
    EXPECT_FALSE(t.has("a"));
}

TEST(Platform, ExistenceAndStatus) {
    TestPlatform t;
    RealPlatform p;
    t.makeFile("DSC1.JPG", "", 1056566400);
    t.makeDirectory("Old");
    EXPECT_TRUE(p.exists("DSC1.JPG"));
    EXPECT_TRUE(p.exists("Old"));
    EXPECT_FALSE(p.exists("dsc2.jpg"));
    EXPECT_FALSE(p.exists("no/such/dir"));
    FileStatus s;
    ASSERT_EQ(p.queryStatus("DSC1.JPG", s), Error{});
    EXPECT_FALSE(s.isDirectory);
    EXPECT_EQ(s.mtime, 1056566400);
    ASSERT_EQ(p.queryStatus("Old", s), Error{});
    EXPECT_TRUE(s.isDirectory);
    EXPECT_TRUE(p.queryStatus("dsc2.jpg", s));
}

TEST(Platform, TextFilesEndLinesWithCrLf) {
    TestPlatform t;
    RealPlatform p;
    int f = openedFile(p, "f.txt", FileMode::Write);
    EXPECT_EQ(p.writeFile(f, "one\ntwo\n"), Error{});
    EXPECT_EQ(p.closeFile(f), Error{});
    f = openedFile(p, "f.txt", FileMode::Append);
    p.writeFile(f, "three");
    p.closeFile(f);
    EXPECT_EQ(t.readFile("f.txt"), "one\r\ntwo\r\nthree");
    EXPECT_EQ(openedFile(p, "missing", FileMode::Read), -1);
}

// Each write and read interrupted once, and each write taking three bytes at
// most: the text still arrives whole and reads back line by line.
TEST(Platform, InterruptedCallsAreMadeAgainAndShortWritesGoOn) {
    TestPlatform t;
    RealPlatform p;
    SystemCalls& calls = p.systemCalls();
    int writes = 0, reads = 0;
    calls.write = [&, real = calls.write](SystemHandle file, const char* data, std::size_t size) {
        if (++writes % 2) return SystemResult::failed(SystemError::Interrupted);
        return real(file, data, std::min<std::size_t>(size, 3));
    };
    calls.read = [&, real = calls.read](SystemHandle file, char* buf, std::size_t size) {
        if (++reads % 2) return SystemResult::failed(SystemError::Interrupted);
        return real(file, buf, std::min<std::size_t>(size, 2));
    };
    std::string text = "rename DSC00007.JPG cm0041\nrename DSC00012.JPG cm0042\n";
    int f = openedFile(p, "f.txt", FileMode::Write);
    EXPECT_EQ(p.writeFile(f, text), Error{});
    EXPECT_EQ(p.closeFile(f), Error{});
    EXPECT_GT(writes, 30);
    f = openedFile(p, "f.txt", FileMode::Read);
    std::string back;
    char buf[64];
    for (int n; (n = lineRead(p, f, buf, sizeof buf)) > 0;) back.append(buf, n);
    p.closeFile(f);
    std::erase(back, '\r');
    EXPECT_EQ(back, text);
}

// Byte ranges at any offset, the size, a read past the end, and reads that
// come back short or interrupted going on to the whole range; a closed
// handle's slot is taken again.
TEST(Platform, BytesAreReadByOffset) {
    TestPlatform t;
    RealPlatform p;
    std::string content(100000, 'x');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    t.makeFile("big.bin", content);
    SystemCalls& calls = p.systemCalls();
    int reads = 0;
    calls.readAt = [&, real = calls.readAt](SystemHandle f, std::uint64_t offset, char* buf, std::size_t size) {
        if (++reads % 2) return SystemResult::failed(SystemError::Interrupted);
        return real(f, offset, buf, std::min<std::size_t>(size, 30000));
    };
    int f = openedBytes(p, "big.bin");
    ASSERT_GE(f, 0);
    std::uint64_t size = 0;
    EXPECT_EQ(p.byteSize(f, size), Error{});
    EXPECT_EQ(size, content.size());
    std::string buf(70000, '\0');
    auto at = reinterpret_cast<std::uint8_t*>(buf.data());
    EXPECT_EQ(bytesRead(p, f, 99990, at, buf.size()), 10);
    EXPECT_EQ(buf.substr(0, 10), content.substr(99990));
    EXPECT_EQ(bytesRead(p, f, 1000, at, buf.size()), 70000);
    EXPECT_EQ(buf, content.substr(1000, 70000));
    EXPECT_EQ(bytesRead(p, f, 200000, at, 10), 0);
    p.closeBytes(f);
    EXPECT_EQ(bytesRead(p, f, 0, at, 10), -1);
    EXPECT_EQ(openedBytes(p, "big.bin"), f);
    EXPECT_EQ(openedBytes(p, "missing"), -1);
}

// A flush that fails part way takes back what it wrote: no torn line.
TEST(Platform, FailedFlushLeavesTheLastWholeFlush) {
    TestPlatform t;
    RealPlatform p;
    int f = openedFile(p, "h.txt", FileMode::Append);
    ASSERT_FALSE(p.writeFile(f, "rename a b\n") || p.flushFile(f));
    SystemCalls& calls = p.systemCalls();
    int writes = 0;
    auto real = calls.write;
    // The first write after it is set takes five bytes; the next one fails.
    auto failing = [&](SystemHandle file, const char* data, std::size_t size) {
        if (++writes % 2 == 0) return SystemResult::failed(SystemError::Other);
        return real(file, data, std::min<std::size_t>(size, 5));
    };
    calls.write = failing;
    EXPECT_TRUE(p.writeFile(f, "rename c d\n") || p.flushFile(f));
    p.closeFile(f);
    EXPECT_EQ(t.readFile("h.txt"), "rename a b\r\n");
    // Opened again, a cut-back file takes each next line at its end.
    calls.write = real;
    f = openedFile(p, "h.txt", FileMode::Append);
    ASSERT_FALSE(p.writeFile(f, "rename e f\n") || p.flushFile(f));
    calls.write = failing;
    EXPECT_TRUE(p.writeFile(f, "rename g h\n") || p.flushFile(f));
    p.closeFile(f);
    calls.write = real;
    f = openedFile(p, "h.txt", FileMode::Append);
    EXPECT_FALSE(p.writeFile(f, "rename i j\n") || p.closeFile(f));
    EXPECT_EQ(t.readFile("h.txt"), "rename a b\r\nrename e f\r\nrename i j\r\n");
    // Directories are no files to open.
    t.makeDirectory("d");
    EXPECT_EQ(openedFile(p, "d", FileMode::Read), -1);
    EXPECT_EQ(openedFile(p, "d", FileMode::Append), -1);
    EXPECT_EQ(openedFile(p, "d", FileMode::Write), -1);
    EXPECT_TRUE(t.has("d"));
}

// One holder of the lock at a time, and it stays held across the
// replacements that leave the name on a new file.
TEST(Platform, LockedFileIsReplacedWholeAndStaysLocked) {
    TestPlatform t;
    RealPlatform p;
    t.makeFile("n.txt", "# a comment\n41 and words\n");
    int a = -1, other = -1;
    ASSERT_EQ(p.openLocked("n.txt", 0, a), Error{});
    ASSERT_GE(a, 0);
    EXPECT_EQ(p.openLocked("n.txt", 0, other).kind, SystemError::Busy);
    EXPECT_EQ(other, -1);
    EXPECT_EQ(p.canRewrite("n.txt", nullptr), Error{});
    EXPECT_EQ(p.replaceLocked(a, "n.txt", "73\n", nullptr), Error{});
    EXPECT_EQ(t.readFile("n.txt"), "73\r\n");
    EXPECT_EQ(p.openLocked("n.txt", 0, other).kind, SystemError::Busy) << "the new file is not locked";

    // No new file can be made beside it: the text goes in place.
    SystemCalls& calls = p.systemCalls();
    calls.open = [real = calls.open](const std::string& name, OpenMode mode, int at) {
        if (mode == OpenMode::Create) return SystemResult::failed(SystemError::Other);
        return real(name, mode, at);
    };
    EXPECT_EQ(p.replaceLocked(a, "n.txt", "8\n", nullptr), Error{});
    EXPECT_EQ(t.readFile("n.txt"), "8\r\n");
    p.closeFile(a);
    int b = -1;
    EXPECT_EQ(p.openLocked("n.txt", 0, b), Error{});
    EXPECT_GE(b, 0);
    p.closeFile(b);
    EXPECT_EQ(p.openLocked("missing", 0, b).kind, SystemError::NotFound);
    EXPECT_EQ(p.canRewrite("missing", nullptr).kind, SystemError::NotFound);
}

std::vector<std::string> entries(Platform& p, int dir) {
    std::vector<std::string> names;
    EntryType type;
    for (const char* n; !p.readDirectory(dir, n, type) && n;) names.push_back(n);
    std::sort(names.begin(), names.end());
    return names;
}

// The listing says what each entry is, or that it cannot say.
TEST(Platform, ListingGivesEntryTypes) {
    TestPlatform t;
    RealPlatform p;
    t.makeFile("d/file");
    t.makeDirectory("d/sub");
    int d = openedDirectory(p, "d");
    ASSERT_GE(d, 0);
    EntryType type;
    for (const char* n; !p.readDirectory(d, n, type) && n;) {
        std::string name = n;
        EntryType expected = name == "file" ? EntryType::File : EntryType::Directory;
        EXPECT_TRUE(type == expected || type == EntryType::Unknown) << name;
    }
    p.closeDirectory(d);
}

// Entering a listed directory reaches the one listed, or fails, even once
// its path leads to another.  (Windows may refuse to move a directory while
// it is listed.)
TEST(Platform, EnteringAListedDirectoryReachesTheOneListed) {
    TestPlatform t;
    RealPlatform p;
    t.makeFile("card/listed");
    int d = openedDirectory(p, "card");
    ASSERT_GE(d, 0);
    std::error_code ec;
    fs::rename(t.root() + "/card", t.root() + "/moved", ec);
    if (ec) {
        p.closeDirectory(d);
        GTEST_SKIP() << "a listed directory cannot be moved here";
    }
    t.makeFile("card/swapped-in");
    if (!p.enterDirectory(d)) {
        EXPECT_TRUE(fs::exists("listed"));
        EXPECT_FALSE(fs::exists("swapped-in"));
    } else {
        EXPECT_EQ(fs::current_path().string(), t.root());
    }
    fs::current_path(t.root());
    p.closeDirectory(d);
}

TEST(Platform, DirectoryListsEveryEntryAndRewinds) {
    TestPlatform t;
    RealPlatform p;
    t.makeFile("d/x");
    int d = openedDirectory(p, "d");
    ASSERT_GE(d, 0);
    EXPECT_EQ(entries(p, d), (std::vector<std::string>{".", "..", "x"}));
    t.makeFile("d/y");
    p.rewindDirectory(d);
    EXPECT_EQ(entries(p, d), (std::vector<std::string>{".", "..", "x", "y"}));
    p.closeDirectory(d);
    EXPECT_EQ(openedDirectory(p, "d/x"), -1);
    EXPECT_EQ(openedDirectory(p, "missing"), -1);
    int here = openedDirectory(p, "");
    ASSERT_GE(here, 0);
    EXPECT_EQ(entries(p, here), (std::vector<std::string>{".", "..", "d"}));
}

TEST(Platform, SavedWorkingDirectoryIsReachedAfterChangingAway) {
    TestPlatform t;
    RealPlatform p;
    t.makeDirectory("sub");
    WorkDir saved = savedDirectory(p);
    EXPECT_EQ(saved.path, t.root());
    EXPECT_GE(saved.handle, 0);
    EXPECT_TRUE(p.changeDirectory(""));
    ASSERT_EQ(p.changeDirectory("sub"), Error{});
    int f = openedFile(p, "n.txt", FileMode::Write, &saved);
    p.closeFile(f);
    EXPECT_TRUE(t.has("n.txt"));
    EXPECT_EQ(p.restoreWorkingDirectory(saved), Error{});
    EXPECT_EQ(fs::current_path().string(), t.root());
    EXPECT_EQ(p.changeDirectory("sub"), Error{});
    EXPECT_EQ(p.changeDirectory(t.root()), Error{});
}

// A failed call leaves its reason, in the system's own code and words.
TEST(Platform, FailuresCarryTheSystemsReason) {
    TestPlatform t;
    RealPlatform p;
    EXPECT_EQ(openedFile(p, "missing", FileMode::Read), -1);
    Error e = p.lastError();
    EXPECT_EQ(e.kind, SystemError::NotFound);
    EXPECT_NE(e.code, 0);
    std::string text = p.errorText(e);
    if (!kNamesAreCharacters) {
        EXPECT_EQ(text, "No such file or directory");
    }
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    // A new failure replaces it.
    t.makeFile("b");
    t.makeFile("c");
    EXPECT_EQ(renameResultOf(p.renameNoReplace("b", "c")), RenameResult::Exists);
    EXPECT_EQ(p.lastError().kind, SystemError::Exists);
    // Without a code from the system, the kind gives the words.
    EXPECT_EQ(p.errorText({SystemError::Other, 0}), "Input/output error");
    EXPECT_EQ(p.errorText({SystemError::Busy, 0}), "Resource temporarily unavailable");
}

// Renames on the file systems the test platform plays: one that renames
// without replacing, one that can only replace (NTFS through FUSE: it has
// links, but a link and an unlink are two steps, so they are never used),
// and exFAT as FUSE mounts it (no links, letter case folded, a new identity
// for each spelling).  A name taken in another case is taken wherever case
// folds, and the way that works is found once.
TEST(Platform, RenameNeverReplacesOnEveryFileSystem) {
    struct Case {
        const char* title;
        void (*prepare)(TestPlatform&);
        int renames, links, statuses;  // raw calls made by the four renames below
    };
    const Case cases[] = {
        {"renames without replacing", [](TestPlatform&) {}, 4, 0, 0},
        {"only replaces", [](TestPlatform& t) { t.renameReplacesOnly = true; }, 1, 0, 4},
        {"exFAT", [](TestPlatform& t) { t.playExfat(); }, 1, 0, 4},
    };
    // Counted where the disk under the test renames without replacing.
    bool plainDisk = [] {
        TestPlatform t;
        t.makeFile("a");
        return RealPlatform().systemCalls().rename("a", "b").ok();
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TestPlatform t;
        c.prepare(t);
        if (!t.canHold({"cm0041.jpg", "CM0041.JPG"}) && !t.caseFolding) continue;
        t.makeFile("a", "A");
        t.makeFile("CM0041.JPG", "taken");
        bool folds = t.caseFolding;
        EXPECT_EQ(renameResultOf(t.renameNoReplace("a", "cm0041.jpg")), folds ? RenameResult::Exists : RenameResult::Renamed);
        if (folds) {
            EXPECT_EQ(renameResultOf(t.renameNoReplace("a", "CM0041.JPG")), RenameResult::Exists);
        } else {
            ASSERT_EQ(renameResultOf(t.renameNoReplace("cm0041.jpg", "a")), RenameResult::Renamed);
        }
        EXPECT_EQ(renameResultOf(t.renameNoReplace("missing", "c")), RenameResult::Missing);
        EXPECT_EQ(renameResultOf(t.renameNoReplace("a", "c")), RenameResult::Renamed);
        EXPECT_EQ(t.readFile("c"), "A");
        EXPECT_EQ(t.readFile("CM0041.JPG"), "taken");
        EXPECT_EQ(t.listing(""), (std::vector<std::string>{"CM0041.JPG", "c"}));
        if (!plainDisk) continue;
        EXPECT_EQ(t.calls(SystemCall::Rename), c.renames);
        EXPECT_EQ(t.calls(SystemCall::Link), c.links);
        EXPECT_EQ(t.calls(SystemCall::Status), c.statuses);
    }
}

// On exFAT each step of a rename failing leaves both names as they were.
TEST(Platform, RenameAfterAskingChangesNothingWhenAStepFails) {
    for (SystemCall step : {SystemCall::Rename, SystemCall::Status, SystemCall::Replace}) {
        SCOPED_TRACE(systemCallName(step));
        TestPlatform t;
        t.playExfat();
        t.makeFile("a", "A");
        t.fail(step, 1);
        EXPECT_EQ(renameResultOf(t.renameNoReplace("a", "b")), RenameResult::Failed);
        EXPECT_EQ(t.listing(""), (std::vector<std::string>{"a"}));
    }
}

// Where case folds, every spelling finds the file; with unstable
// identities, two spellings look like two files.
TEST(Platform, CaseFoldingFileSystemFindsEverySpelling) {
    TestPlatform t;
    t.caseFolding = t.unstableFileIds = true;
    t.makeFile("card/DSC00007.JPG", "picture");
    FileStatus upper, lower;
    ASSERT_EQ(t.queryStatus("card/DSC00007.JPG", upper), Error{});
    ASSERT_EQ(t.queryStatus("CARD/dsc00007.jpg", lower), Error{});
    EXPECT_NE(upper.file, lower.file);
    EXPECT_TRUE(t.exists("Card/Dsc00007.Jpg"));
    EXPECT_FALSE(t.exists("card/dsc00008.jpg"));
    int f = openedFile(t, "card/dsc00007.jpg", FileMode::Read);
    char buf[16];
    EXPECT_EQ(lineRead(t, f, buf, sizeof buf), 7);
    t.closeFile(f);
    // A new file under another spelling takes the place of the one there.
    f = openedFile(t, "CARD/dsc00007.JPG", FileMode::Write);
    t.writeFile(f, "new");
    t.closeFile(f);
    // (In the spelling given, as Linux's folding file systems keep it, or the old one, as Wine does.)
    std::vector<std::string> names = t.listing("card");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0] == "dsc00007.JPG" || names[0] == "DSC00007.JPG") << names[0];
    EXPECT_EQ(t.readFile("card/" + names[0]), "new");
    EXPECT_FALSE(t.canHold({"a.jpg", "A.JPG"}));
    EXPECT_TRUE(t.canHold({"a.jpg", "b.jpg"}));
}

// A synced file has handed over all it holds back; a directory syncs by
// its name, and a name that is no directory fails.
TEST(Platform, FilesAndDirectoriesAreSynced) {
    TestPlatform t;
    t.makeDirectory("card");
    t.makeFile("card/x");
    WorkDir saved = savedDirectory(t);
    int f = openedFile(t, "h.txt", FileMode::Append);
    ASSERT_EQ(t.writeFile(f, "rename a b\n"), Error{});
    EXPECT_FALSE(t.syncFile(f));
    EXPECT_EQ(t.readFile("h.txt"), "rename a b\r\n");
    EXPECT_EQ(t.calls(SystemCall::SyncFile), 1);
    EXPECT_FALSE(t.syncDirectory("card"));
    EXPECT_FALSE(t.syncDirectory(""));
    ASSERT_EQ(t.changeDirectory("card"), Error{});
    EXPECT_FALSE(t.syncDirectory("", &saved));
    EXPECT_EQ(t.calls(SystemCall::SyncDirectory), 3);
    EXPECT_TRUE(t.syncDirectory("missing"));
    EXPECT_TRUE(t.syncDirectory("x"));
    t.fail(SystemCall::SyncFile, 2);
    EXPECT_EQ(t.syncFile(f), (Error{SystemError::Other, 0}));
    t.closeFile(f);
    EXPECT_TRUE(t.syncFile(f)) << "a closed file";
    EXPECT_EQ(t.restoreWorkingDirectory(saved), Error{});
}

// One holder of a directory's lock at a time, until it lets go.
TEST(Platform, DirectoryIsLockedByOneHolderAtATime) {
    TestPlatform t;
    RealPlatform p;
    t.makeDirectory("card");
    t.makeFile("file");
    int a = -1, b = -1;
    ASSERT_FALSE(p.lockDirectory("card", 0, a));
    EXPECT_GE(a, 0);
    EXPECT_EQ(p.lockDirectory("card", 0, b).kind, SystemError::Busy);
    EXPECT_EQ(b, -1);
    ASSERT_EQ(p.changeDirectory("card"), Error{});
    EXPECT_EQ(p.lockDirectory("", 0, b).kind, SystemError::Busy) << "the working directory is the same one";
    ASSERT_EQ(p.changeDirectory(t.root()), Error{});
    EXPECT_FALSE(p.lockDirectory("", 0, b)) << "another directory";
    p.unlockDirectory(b);
    p.unlockDirectory(a);
    EXPECT_FALSE(p.lockDirectory("card", 0, a));
    p.unlockDirectory(a);
    EXPECT_TRUE(p.lockDirectory("missing", 0, a));
    EXPECT_NE(p.lockDirectory("file", 0, a).kind, SystemError::Busy);
    EXPECT_EQ(a, -1);
    // The test platform plays another run that holds it.
    t.directoryBusy = true;
    EXPECT_EQ(t.lockDirectory("card", 5, a).kind, SystemError::Busy);
}

// Paths below a root: folders made and removed, renames and copies between
// two roots that never replace, and paths that could leave the root refused.
TEST(Platform, PathsBelowARoot) {
    TestPlatform t;
    RealPlatform p;
    std::string big(3 << 20, 'x');
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
    t.makeFile("card/DCIM/100MSDCF/DSC1.JPG", "one");
    t.makeFile("card/DCIM/100MSDCF/DSC2.JPG", big, 1056566400);
    t.makeDirectory("library");
    int card = -1, library = -1;
    ASSERT_FALSE(p.openRoot("card", card));
    ASSERT_FALSE(p.openRoot("library", library));
    FileStatus s;
    ASSERT_FALSE(p.statusBelow(card, "DCIM/100MSDCF/DSC1.JPG", s));
    EXPECT_EQ(s.size, 3u);
    EXPECT_FALSE(s.isDirectory || s.isLink);
    ASSERT_FALSE(p.statusBelow(card, "", s));
    EXPECT_TRUE(s.isDirectory);
    EXPECT_EQ(p.statusBelow(card, "DCIM/missing", s).kind, SystemError::NotFound);
    for (const char* outside : {"", "../card", "DCIM/../DCIM", "./DCIM", "DCIM//100MSDCF", "DCIM/", "/DCIM"}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(p.makeDirectory(card, outside).kind, SystemError::Other);
    }
    EXPECT_EQ(t.listing("card"), (std::vector<std::string>{"DCIM"}));
    EXPECT_FALSE(p.makeDirectory(library, "2003"));
    EXPECT_FALSE(p.makeDirectory(library, "2003/06"));
    EXPECT_EQ(p.makeDirectory(library, "2003").kind, SystemError::Exists);
    EXPECT_TRUE(p.makeDirectory(library, "2004/01")) << "its parent does not stand";
    bool one = false;
    EXPECT_FALSE(p.sameFileSystem(card, library, one));
    EXPECT_TRUE(one);

    EXPECT_EQ(renameResultOf(p.renameBetween(card, "DCIM/100MSDCF/DSC1.JPG", library, "2003/06/a.jpg")), RenameResult::Renamed);
    t.makeFile("card/DCIM/100MSDCF/DSC1.JPG", "again");
    EXPECT_EQ(renameResultOf(p.renameBetween(card, "DCIM/100MSDCF/DSC1.JPG", library, "2003/06/a.jpg")), RenameResult::Exists);
    EXPECT_EQ(renameResultOf(p.renameBetween(card, "DCIM/none", library, "2003/06/b.jpg")), RenameResult::Missing);
    std::uint64_t bytes = 0;
    EXPECT_FALSE(p.copyFile(card, "DCIM/100MSDCF/DSC2.JPG", library, "2003/06/b.jpg", true, bytes));
    EXPECT_EQ(bytes, big.size());
    EXPECT_EQ(p.copyFile(card, "DCIM/100MSDCF/DSC1.JPG", library, "2003/06/a.jpg", false, bytes).kind,
              SystemError::Exists);
    EXPECT_NE(p.copyFile(card, "DCIM/100MSDCF", library, "2003/06/c.jpg", false, bytes).kind, SystemError::None);
    EXPECT_EQ(t.listing("library/2003/06"), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(t.readFile("library/2003/06/a.jpg"), "one");
    EXPECT_EQ(t.readFile("library/2003/06/b.jpg"), big);
    EXPECT_EQ(t.readFile("card/DCIM/100MSDCF/DSC2.JPG"), big);
    ASSERT_FALSE(p.statusBelow(library, "2003/06/b.jpg", s));
    EXPECT_EQ(s.mtime, 1056566400);
    // Read back: the same bytes, or not, or not even the same size.
    bool same = false;
    EXPECT_FALSE(p.sameBytes(card, "DCIM/100MSDCF/DSC2.JPG", library, "2003/06/b.jpg", same));
    EXPECT_TRUE(same);
    t.makeFile("library/2003/06/changed.jpg", big.substr(0, big.size() - 1) + "y");
    EXPECT_FALSE(p.sameBytes(card, "DCIM/100MSDCF/DSC2.JPG", library, "2003/06/changed.jpg", same));
    EXPECT_FALSE(same);
    EXPECT_FALSE(p.sameBytes(card, "DCIM/100MSDCF/DSC2.JPG", library, "2003/06/a.jpg", same));
    EXPECT_FALSE(same);
    EXPECT_EQ(p.sameBytes(card, "DCIM/100MSDCF/DSC2.JPG", library, "2003/06/none.jpg", same).kind,
              SystemError::NotFound);
    // Every byte of the copy handed on as read back; a file read whole, synced
    // by its name, removed.
    struct Collect final : ByteSink {
        std::string got;
        void take(const std::uint8_t* b, std::size_t n) override { got.append(reinterpret_cast<const char*>(b), n); }
    } seen, read;
    EXPECT_FALSE(p.sameBytes(card, "DCIM/100MSDCF/DSC2.JPG", library, "2003/06/b.jpg", same, &seen));
    EXPECT_TRUE(seen.got == big);
    EXPECT_FALSE(p.readBelow(library, "2003/06/b.jpg", read, bytes));
    EXPECT_TRUE(read.got == big);
    EXPECT_EQ(bytes, big.size());
    EXPECT_EQ(p.syncFileBelow(library, "2003/06/b.jpg").kind, kSyncByName ? SystemError::None : SystemError::Unsupported);
    EXPECT_FALSE(p.removeFile(library, "2003/06/changed.jpg"));
    EXPECT_EQ(p.removeFile(library, "2003/06/changed.jpg").kind, SystemError::NotFound);

    EXPECT_TRUE(p.removeDirectory(library, "2003/06")) << "not empty";
    EXPECT_FALSE(p.makeDirectory(library, "2003/07"));
    EXPECT_FALSE(p.removeDirectory(library, "2003/07"));
    EXPECT_EQ(t.listing("library/2003"), (std::vector<std::string>{"06"}));
    p.closeRoot(card);
    EXPECT_TRUE(p.makeDirectory(card, "x")) << "a closed root";
    EXPECT_TRUE(p.openRoot("missing", card));
    EXPECT_EQ(card, -1);
}

// A folder reached once is reached anew after it was removed or renamed:
// what goes in after goes into the folder that has the name now.
TEST(Platform, FoldersBelowARootFollowTheirChanges) {
    TestPlatform t;
    RealPlatform p;
    t.makeFile("card/a", "A");
    t.makeDirectory("library");
    int card = -1, library = -1;
    ASSERT_FALSE(p.openRoot("card", card) || p.openRoot("library", library));
    std::uint64_t bytes = 0;
    ASSERT_FALSE(p.makeDirectory(library, "d") || p.makeDirectory(library, "d/e"));
    ASSERT_FALSE(p.copyFile(card, "a", library, "d/e/x", false, bytes));
    ASSERT_FALSE(p.removeFile(library, "d/e/x") || p.removeDirectory(library, "d/e"));
    ASSERT_FALSE(p.makeDirectory(library, "d/e"));
    EXPECT_FALSE(p.copyFile(card, "a", library, "d/e/y", false, bytes));
    EXPECT_EQ(t.listing("library/d/e"), (std::vector<std::string>{"y"}));
    EXPECT_EQ(renameResultOf(p.renameBetween(library, "d", library, "f")), RenameResult::Renamed);
    ASSERT_FALSE(p.makeDirectory(library, "d") || p.makeDirectory(library, "d/e"));
    EXPECT_FALSE(p.copyFile(card, "a", library, "d/e/z", false, bytes));
    EXPECT_EQ(t.listing("library/d/e"), (std::vector<std::string>{"z"}));
    EXPECT_EQ(t.listing("library/f/e"), (std::vector<std::string>{"y"}));
    // A root closed forgets its folders, though a new one takes its handle.
    p.closeRoot(library);
    t.makeFile("other/d/e/w", "W");
    ASSERT_FALSE(p.openRoot("other", library));
    FileStatus s;
    EXPECT_FALSE(p.statusBelow(library, "d/e/w", s));
    EXPECT_EQ(p.statusBelow(library, "d/e/z", s).kind, SystemError::NotFound);
    // A copy's pages fetched from the device again read the same.
    bool same = false;
    EXPECT_FALSE(p.fetchFromDevice(library, "d/e/w"));
    EXPECT_FALSE(p.sameBytes(library, "d/e/w", library, "d/e/w", same));
    EXPECT_TRUE(same);
    EXPECT_EQ(p.fetchFromDevice(library, "d/e/none").kind, SystemError::NotFound);
}

// Between two roots as in one directory: on exFAT each rename asks first,
// and each step failing leaves both names as they were.
TEST(Platform, RenameBetweenRootsOnExfat) {
    for (SystemCall step : {SystemCall::StatusBelow, SystemCall::ReplaceBelow}) {
        SCOPED_TRACE(systemCallName(step));
        TestPlatform t;
        t.playExfat();
        t.makeFile("card/a", "A");
        t.makeFile("library/taken", "T");
        int card, library;
        ASSERT_FALSE(t.openRoot("card", card) || t.openRoot("library", library));
        EXPECT_EQ(renameResultOf(t.renameBetween(card, "a", library, "taken")), RenameResult::Exists);
        t.fail(step, step == SystemCall::StatusBelow ? 2 : 1);
        EXPECT_EQ(renameResultOf(t.renameBetween(card, "a", library, "b")), RenameResult::Failed);
        EXPECT_EQ(t.listing("library"), (std::vector<std::string>{"taken"}));
        EXPECT_EQ(renameResultOf(t.renameBetween(card, "a", library, "b")), RenameResult::Renamed);
        EXPECT_EQ(t.readFile("library/b"), "A");
        EXPECT_EQ(t.calls(SystemCall::RenameBelow), 1);
        EXPECT_EQ(t.calls(SystemCall::LinkBelow), 0);
    }
}

}  // namespace
}  // namespace tolvane::testing
