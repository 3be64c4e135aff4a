// A whole card: its folders walked (-tree), into a dated library (-to), undone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "base/bytes.h"
#include "base/checksum.h"
#include "run/run.h"
#include "run_fixture.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr const char* kSeparator = "\\";
constexpr int kNotEmpty = 145, kNoSuchFile = 2;  // ERROR_DIR_NOT_EMPTY, ERROR_FILE_NOT_FOUND
#else
constexpr const char* kSeparator = "/";
constexpr int kNotEmpty = ENOTEMPTY, kNoSuchFile = ENOENT;
#endif

// The system's text for an error, as the messages quote it.
std::string reason(TestPlatform& p, SystemError kind, int code) { return p.errorText(Error{kind, code}); }

// A card as a camera lays it out: two DCIM folders of raw files, JPEGs,
// sidecars and a film, a folder of other files, a dot folder, and a link to
// a folder elsewhere; each picture's time at noon of its day.
class TreeTest : public RunTest {
protected:
    void SetUp() override {
        struct File {
            const char* path;
            int day;
        };
        for (File f : {File{"DCIM/100MSDCF/DSC00001.ARW", 14}, File{"DCIM/100MSDCF/DSC00001.JPG", 14},
                       File{"DCIM/100MSDCF/DSC00001.XMP", 14}, File{"DCIM/100MSDCF/DSC00002.JPG", 15},
                       File{"DCIM/101MSDCF/DSC00003.JPG", 15}, File{"DCIM/101MSDCF/DSC00004.MP4", 16},
                       File{"MISC/info.txt", 14}, File{".Trashes/DSC09999.JPG", 14}})
            p.makeFile(std::string("card/") + f.path, f.path, noonOf(2025, 6, f.day));
        p.makeFile("elsewhere/DSC05555.JPG", "elsewhere");
        p.makeDirectory("lib");
#if !defined(_WIN32)
        fs::create_directory_symlink("../../elsewhere", p.root() + "/card/DCIM/102LINK");
#endif
    }

    // What the card keeps whatever a run does.
    void expectUntouched() {
        EXPECT_EQ(p.readFile("card/MISC/info.txt"), "MISC/info.txt");
        EXPECT_EQ(p.readFile("card/.Trashes/DSC09999.JPG"), ".Trashes/DSC09999.JPG");
        EXPECT_EQ(p.listing("elsewhere"), std::vector<std::string>{"DSC05555.JPG"});
    }

    // Where a picture of the card is in full, as the run learns the card's
    // path from the system (on Windows with its own separator).
    std::string whole(const std::string& path) const { return p.root() + kSeparator + "card/" + path; }

    // The history lines of the import below, with `header` first.
    std::string importHistory() const {
        std::string h = "=== 06/25/2003 at 18:40 ===\r\nfolder \"2025\"\r\nfolder \"2025/20250614\"\r\n";
        auto move = [&](const char* from, const char* to) { h += "move \"" + whole(from) + "\" \"" + to + "\"\r\n"; };
        move("DCIM/100MSDCF/DSC00001.ARW", "2025/20250614/dsc00001.arw");
        move("DCIM/100MSDCF/DSC00001.JPG", "2025/20250614/dsc00001.jpg");
        move("DCIM/100MSDCF/DSC00001.XMP", "2025/20250614/dsc00001.xmp");
        h += "folder \"2025/20250615\"\r\n";
        move("DCIM/100MSDCF/DSC00002.JPG", "2025/20250615/dsc00002.jpg");
        move("DCIM/101MSDCF/DSC00003.JPG", "2025/20250615/dsc00003.jpg");
        h += "folder \"2025/20250616\"\r\n";
        move("DCIM/101MSDCF/DSC00004.MP4", "2025/20250616/dsc00004.mp4");
        return h;
    }

    static std::vector<std::string> import(std::vector<std::string> head) {
        for (const char* a : {"-tree", "-to", "lib", "-f", "yyyy", "-u", "/", "-f", "yyyy", "-f",
                              "mm",    "-f",  "dd",  "-u", "/",    "-c", "1", "8",  "-x",   "card"})
            head.push_back(a);
        return head;
    }

    static constexpr const char* kImportLines[] = {
        "DCIM/100MSDCF/DSC00001.ARW 2025/20250614/dsc00001.arw",
        "DCIM/100MSDCF/DSC00001.JPG 2025/20250614/dsc00001.jpg",
        "DCIM/100MSDCF/DSC00001.XMP 2025/20250614/dsc00001.xmp",
        "DCIM/100MSDCF/DSC00002.JPG 2025/20250615/dsc00002.jpg",
        "DCIM/101MSDCF/DSC00003.JPG 2025/20250615/dsc00003.jpg",
        "DCIM/101MSDCF/DSC00004.MP4 2025/20250616/dsc00004.mp4",
    };

    void expectImported() {
        EXPECT_EQ(p.listing("lib/2025/20250614"),
                  (std::vector<std::string>{"dsc00001.arw", "dsc00001.jpg", "dsc00001.xmp"}));
        EXPECT_EQ(p.readFile("lib/2025/20250614/dsc00001.arw"), "DCIM/100MSDCF/DSC00001.ARW");
        EXPECT_EQ(p.listing("lib/2025/20250615"), (std::vector<std::string>{"dsc00002.jpg", "dsc00003.jpg"}));
        EXPECT_EQ(p.readFile("lib/2025/20250616/dsc00004.mp4"), "DCIM/101MSDCF/DSC00004.MP4");
        EXPECT_TRUE(p.listing("card/DCIM/100MSDCF").empty());
        EXPECT_TRUE(p.listing("card/DCIM/101MSDCF").empty());
        EXPECT_FALSE(p.has("card/tolvane.his") || p.has("card/rtolvane.bat"));
        expectUntouched();
    }
};

TEST_F(TreeTest, ACardIntoADatedLibraryAtOnce) {
    RunResult r = run(import({"-noq"}));
    std::string expected;
    for (const char* line : kImportLines) expected += std::string("1>Renamed ") + line + "\n";
    EXPECT_EQ(r.transcript, expected + "sleep 10\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.readFile("lib/tolvane.his"), importHistory());
    EXPECT_FALSE(p.has("lib/rtolvane.bat"));
    expectImported();
}

TEST_F(TreeTest, ThePlanOfAnImportIsItsBatchFile) {
    p.input = "y\n";
    RunResult r = run(import({}));
    std::string expected;
    for (const char* line : kImportLines) expected += std::string("2>About to rename ") + line + "\n";
    expected += "2>OK to continue?    [no line end]\n";
    for (const char* line : kImportLines) expected += std::string("1>Renamed ") + line + "\n";
    EXPECT_EQ(r.transcript, expected + "sleep 2\n");
    std::string card = p.root() + kSeparator + "card/";
    for (char& c : card)
        if (c == '/') c = '\\';
    auto move = [&](std::string from, const char* to) {
        for (char& c : from)
            if (c == '/') c = '\\';
        return std::string("if not exist \"") + to + "\" move /-Y \"" + card + from + "\" \"" + to + "\"\r\n";
    };
    EXPECT_EQ(p.readFile("lib/rtolvane.bat"),
              "@setlocal EnableExtensions DisableDelayedExpansion\r\n@pushd \"%~dp0\"\r\n"
              "mkdir \"2025\"\r\nmkdir \"2025\\20250614\"\r\n" +
                  move("DCIM/100MSDCF/DSC00001.ARW", "2025\\20250614\\dsc00001.arw") +
                  move("DCIM/100MSDCF/DSC00001.JPG", "2025\\20250614\\dsc00001.jpg") +
                  move("DCIM/100MSDCF/DSC00001.XMP", "2025\\20250614\\dsc00001.xmp") + "mkdir \"2025\\20250615\"\r\n" +
                  move("DCIM/100MSDCF/DSC00002.JPG", "2025\\20250615\\dsc00002.jpg") +
                  move("DCIM/101MSDCF/DSC00003.JPG", "2025\\20250615\\dsc00003.jpg") + "mkdir \"2025\\20250616\"\r\n" +
                  move("DCIM/101MSDCF/DSC00004.MP4", "2025\\20250616\\dsc00004.mp4"));
    EXPECT_EQ(p.readFile("lib/tolvane.his"), importHistory());
    expectImported();
}

// Without -to each file is renamed in its own folder; -g keeps a raw file,
// its JPEG and its sidecar under one number, and the counter runs over the card.
TEST_F(TreeTest, EachFolderRenamedInPlaceWithGroupsAndOneCounter) {
    counterFile("7\n");
    p.input = "y\n";
    int fileSystemSyncs = 0;
    p.beforeCall = [&](Call call, const std::string&) { fileSystemSyncs += call == Call::SyncFileSystem; };
    RunResult r = run({"-q", "-tree", "-g", "-u", "p", "-n3", "-x", "card"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_GT(fileSystemSyncs, 0) << "the renames in the card's folders are never handed to the disk";
    p.beforeCall = nullptr;
    EXPECT_EQ(p.listing("card/DCIM/100MSDCF"),
              (std::vector<std::string>{"p007.arw", "p007.jpg", "p007.xmp", "p008.jpg"}));
    EXPECT_EQ(p.listing("card/DCIM/101MSDCF"), (std::vector<std::string>{"p009.jpg", "p010.mp4"}));
    EXPECT_EQ(p.readFile("number.nxt"), "11\r\n");
    EXPECT_EQ(p.readFile("card/rtolvane.bat"),
              "@setlocal EnableExtensions DisableDelayedExpansion\r\n@pushd \"%~dp0\"\r\n"
              "rename \"DCIM\\100MSDCF\\DSC00001.ARW\" \"p007.arw\"\r\n"
              "rename \"DCIM\\100MSDCF\\DSC00001.JPG\" \"p007.jpg\"\r\n"
              "rename \"DCIM\\100MSDCF\\DSC00001.XMP\" \"p007.xmp\"\r\n"
              "rename \"DCIM\\100MSDCF\\DSC00002.JPG\" \"p008.jpg\"\r\n"
              "rename \"DCIM\\101MSDCF\\DSC00003.JPG\" \"p009.jpg\"\r\n"
              "rename \"DCIM\\101MSDCF\\DSC00004.MP4\" \"p010.mp4\"\r\n");
    EXPECT_EQ(p.readFile("card/tolvane.his"),
              "=== 06/25/2003 at 18:40 ===\r\n"
              "move \"DCIM/100MSDCF/DSC00001.ARW\" \"DCIM/100MSDCF/p007.arw\"\r\n"
              "move \"DCIM/100MSDCF/DSC00001.JPG\" \"DCIM/100MSDCF/p007.jpg\"\r\n"
              "move \"DCIM/100MSDCF/DSC00001.XMP\" \"DCIM/100MSDCF/p007.xmp\"\r\n"
              "move \"DCIM/100MSDCF/DSC00002.JPG\" \"DCIM/100MSDCF/p008.jpg\"\r\n"
              "move \"DCIM/101MSDCF/DSC00003.JPG\" \"DCIM/101MSDCF/p009.jpg\"\r\n"
              "move \"DCIM/101MSDCF/DSC00004.MP4\" \"DCIM/101MSDCF/p010.mp4\"\r\n");
    expectUntouched();
    // And back, from the card's own history.
    EXPECT_EQ(run({"-noq", "-q", "-undo", "card"}).status, 0);
    EXPECT_EQ(p.listing("card/DCIM/100MSDCF"),
              (std::vector<std::string>{"DSC00001.ARW", "DSC00001.JPG", "DSC00001.XMP", "DSC00002.JPG"}));
    EXPECT_EQ(p.listing("card/DCIM/101MSDCF"), (std::vector<std::string>{"DSC00003.JPG", "DSC00004.MP4"}));
}

// The whole import put back, and the folders it made removed; one that holds
// a file added since stays.
TEST_F(TreeTest, AnImportUndoneLeavesTheLibraryAsItWas) {
    ASSERT_EQ(run(import({"-noq", "-q"})).status, 0);
    p.makeFile("lib/2025/20250615/mine.jpg", "mine");
    RunResult r = run({"-noq", "-undo", "lib"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    std::string notEmpty = reason(p, SystemError::Other, kNotEmpty);
    EXPECT_NE(r.transcript.find("1>Kept folder 2025/20250615: " + notEmpty + "\n"), std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("1>Removed folder 2025/20250614\n"), std::string::npos);
    EXPECT_NE(r.transcript.find("1>Kept folder 2025: " + notEmpty + "\n"), std::string::npos);
    EXPECT_NE(r.transcript.find("1>Renamed 2025/20250614/dsc00001.arw " + whole("DCIM/100MSDCF/DSC00001.ARW") + "\n"),
              std::string::npos);
    EXPECT_EQ(p.listing("card/DCIM/100MSDCF"),
              (std::vector<std::string>{"DSC00001.ARW", "DSC00001.JPG", "DSC00001.XMP", "DSC00002.JPG"}));
    EXPECT_EQ(p.listing("card/DCIM/101MSDCF"), (std::vector<std::string>{"DSC00003.JPG", "DSC00004.MP4"}));
    EXPECT_EQ(p.readFile("card/DCIM/101MSDCF/DSC00004.MP4"), "DCIM/101MSDCF/DSC00004.MP4");
    EXPECT_EQ(p.listing("lib"), (std::vector<std::string>{"2025", "tolvane.his"}));
    EXPECT_EQ(p.listing("lib/2025"), std::vector<std::string>{"20250615"});
    EXPECT_EQ(p.listing("lib/2025/20250615"), std::vector<std::string>{"mine.jpg"});
    expectUntouched();
}

// What stands in a destination folder's way stops the plan before anything
// is moved: a name taken there, a file or a link where a folder is to be.
TEST_F(TreeTest, WhatStandsInTheWayStopsThePlan) {
    struct Case {
        const char* title;
        std::function<void(TestPlatform&)> plant;
        const char* stop;
    };
    for (const Case& c : std::vector<Case> {
             {"taken", [](TestPlatform& p) { p.makeFile("lib/2025/20250614/dsc00001.jpg", "older"); },
              "1>STOP 2025/20250614/dsc00001.jpg already exists\n"},
                 {"file", [](TestPlatform& p) { p.makeFile("lib/2025", "a file"); },
                  "2>STOP, folder 2025 cannot be made: a file has its name\n"},
#if !defined(_WIN32)
                 {"link",
                  [](TestPlatform& p) {
                      fs::create_directory_symlink(p.root() + "/elsewhere", p.root() + "/lib/2025");
                  },
                  "2>STOP, folder 2025 cannot be made: a symbolic link has its name\n"},
#endif
         }) {
        SCOPED_TRACE(c.title);
        fs::remove_all(p.root() + "/lib");
        p.makeDirectory("lib");
        c.plant(p);
        p.input = "y\n";
        RunResult r = run(import({}));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.transcript.find(c.stop), std::string::npos) << r.transcript;
        EXPECT_EQ(r.transcript.find("OK to continue?"), std::string::npos);
        EXPECT_EQ(p.listing("card/DCIM/100MSDCF").size(), 4u);
        EXPECT_EQ(p.listing("elsewhere"), std::vector<std::string>{"DSC05555.JPG"});
        EXPECT_FALSE(p.has("lib/tolvane.his"));
    }
}

// Refusals before anything is listed: no trace of a listing, nothing written.
TEST_F(TreeTest, RefusesBeforeListingADestinationItCannotUse) {
    RunResult dots = run({"-tree", "-to", "lib", "-f", "yyyy", "-u", "/../", "-x", "card"});
    EXPECT_EQ(dots.transcript,
              "2>Cannot build folders from -u \"/../\": a part of the path would be \"..\"\nsleep 2\n");
    EXPECT_EQ(dots.status, 1);
    RunResult none = run({"-tree", "-to", "nowhere", "-x", "card"});
    EXPECT_EQ(none.transcript,
              "2>Cannot move into " + p.root() + "/nowhere: " + reason(p, SystemError::NotFound, kNoSuchFile) +
                  "\nsleep 2\n");
    RunResult inside = run({"-noq", "-tree", "-to", "card/DCIM", "-x", "card"});
    EXPECT_EQ(inside.transcript,
              "2>Cannot move into " + p.root() + "/card/DCIM: it is a folder of " + p.root() + "/card\nsleep 2\n");
    EXPECT_FALSE(p.has("lib/tolvane.his") || p.has("card/DCIM/tolvane.his"));
    EXPECT_EQ(p.listing("card/DCIM/100MSDCF").size(), 4u);
}

// Another run holds the card or the library: this one ends before it lists
// anything, naming the directory.
TEST_F(TreeTest, WaitsForNoOtherRunInTheCardOrTheLibrary) {
    p.directoryBusy = true;
    RunResult r = run(import({"-noq"}));
    EXPECT_EQ(r.transcript, "2>" + p.root() + "/card is in use by another run of tolvane; nothing renamed\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(p.has("lib/tolvane.his"));
}

TEST_F(TreeTest, RefusesADestinationOnAnotherFileSystem) {
    std::error_code e;
    fs::path other = fs::temp_directory_path() == "/dev/shm" ? "/tmp" : "/dev/shm";
    if (!fs::is_directory(other, e)) GTEST_SKIP() << "no second file system";
    fs::path lib = other / ("tolvane-tree-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directory(lib, e);
    FileStatus a, b;
    if (p.queryStatus("card", a) || p.queryStatus(lib.string(), b) || a.volume == b.volume) {
        fs::remove_all(lib, e);
        GTEST_SKIP() << "the temporary directory and " << other << " are one file system";
    }
    RunResult r = run({"-noq", "-tree", "-to", lib.string(), "-x", "card"});
    EXPECT_EQ(r.transcript,
              "2>Cannot move into " + lib.string() + ": it is on another file system than " + p.root() +
                  "/card (-copy copies the files there)\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_empty(lib));
    fs::remove_all(lib, e);
}

}  // namespace
}  // namespace tolvane::testing

namespace tolvane::testing {
namespace {

// -copy: the card left as it was, each copy proven and recorded; run again,
// what is there already is passed over and only a new picture is copied.
TEST_F(TreeTest, AnImportByCopiesRunTwiceCopiesOnlyWhatIsNew) {
    RunResult r = run(import({"-noq", "-copy"}));
    EXPECT_EQ(r.status, 0) << r.transcript;
    std::string expected;
    for (const char* line : kImportLines) expected += std::string("1>Copied ") + line + "\n";
    EXPECT_EQ(r.transcript, expected +
                                "1>Copied 6 pictures (156 B) in 0 s; 0 already in the library; 0 failed.\n"
                                "1>Every picture on the card is in the library.\nsleep 10\n");
    EXPECT_EQ(p.listing("lib/2025/20250614"),
              (std::vector<std::string>{"dsc00001.arw", "dsc00001.jpg", "dsc00001.xmp"}));
    EXPECT_EQ(p.readFile("lib/2025/20250616/dsc00004.mp4"), "DCIM/101MSDCF/DSC00004.MP4");
    EXPECT_EQ(p.listing("card/DCIM/100MSDCF"),
              (std::vector<std::string>{"DSC00001.ARW", "DSC00001.JPG", "DSC00001.XMP", "DSC00002.JPG"}));
    expectUntouched();
    std::string history = p.readFile("lib/tolvane.his");
    EXPECT_NE(history.find("copy \"" + whole("DCIM/100MSDCF/DSC00002.JPG") +
                           "\" \"2025/20250615/dsc00002.jpg\" 26 "),
              std::string::npos)
        << history;

    p.makeFile("card/DCIM/101MSDCF/DSC00005.JPG", "DCIM/101MSDCF/DSC00005.JPG", noonOf(2025, 6, 16));
    r = run(import({"-noq", "-copy"}));
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("1>Passed over DCIM/100MSDCF/DSC00001.ARW: already in 2025/20250614/dsc00001.arw\n"),
              std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("1>Copied DCIM/101MSDCF/DSC00005.JPG 2025/20250616/dsc00005.jpg\n"),
              std::string::npos);
    EXPECT_EQ(r.transcript.find("1>Copied DCIM/100MSDCF"), std::string::npos);
    const std::string summary = "1>Copied 1 picture (26 B) in 0 s; 6 already in the library; 0 failed.\n"
                                "1>Every picture on the card is in the library.\nsleep 10\n";
    EXPECT_EQ(r.transcript.substr(r.transcript.size() - summary.size()), summary);
    EXPECT_EQ(p.listing("lib/2025/20250616"), (std::vector<std::string>{"dsc00004.mp4", "dsc00005.jpg"}));
}

// A run again finds a picture wherever the library's record holds a copy of
// a source of its name and bytes: another name pattern, the second card of a
// dual-slot camera.  A recorded copy of the same bytes from a source of
// another name is another picture's; a file put in by hand counts only in
// the folder the new name goes to.
TEST_F(TreeTest, ARunAgainFindsWhatTheLibraryRecordHolds) {
    ASSERT_EQ(run(import({"-noq", "-q", "-copy"})).status, 0);
    fs::copy(p.root() + "/card", p.root() + "/card2", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Equal to DSC00001.XMP, dated into the folder its copy is in.
    p.makeFile("card2/DCIM/100MSDCF/DSC00009.XMP", "DCIM/100MSDCF/DSC00001.XMP", noonOf(2025, 6, 14));
    p.makeFile("card2/DCIM/101MSDCF/DSC00010.JPG", "by hand", noonOf(2025, 6, 16));
    p.makeFile("lib/2025/20250616/by_hand.jpg", "by hand");
    RunResult r = run({"-noq", "-copy", "-tree", "-to", "lib", "-f", "yyyy", "-u", "/", "-f", "yyyy", "-f", "mm",
                       "-f", "dd", "-u", "/x", "-c", "1", "8", "-x", "card2"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    std::string expected;
    for (const char* line : kImportLines) {
        std::string_view l = line;
        std::size_t blank = l.find(' ');
        expected += "1>Passed over " + std::string(l.substr(0, blank)) + ": already in " +
                    std::string(l.substr(blank + 1)) + "\n";
    }
    expected += "1>Passed over DCIM/101MSDCF/DSC00010.JPG: already in 2025/20250616/by_hand.jpg\n";
    expected += "1>Copied DCIM/100MSDCF/DSC00009.XMP 2025/20250614/xdsc00009.xmp\n";  // as its block ends
    expected += "1>Copied 1 picture (26 B) in 0 s; 7 already in the library; 0 failed.\n";
    expected += "1>Every picture on the card is in the library.\n";
    EXPECT_EQ(r.transcript, expected + "sleep 10\n");
}

// The undo of an import by copies removes each copy that holds what was
// recorded, keeps one changed since, and never touches the card.
TEST_F(TreeTest, AnImportByCopiesUndoneKeepsACopyChangedSince) {
    ASSERT_EQ(run(import({"-noq", "-q", "-copy"})).status, 0);
    p.makeFile("lib/2025/20250615/dsc00003.jpg", "edited in the library", noonOf(2025, 6, 15));
    RunResult r = run({"-noq", "-undo", "lib"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("1>Kept copy 2025/20250615/dsc00003.jpg: it changed since it was copied\n"),
              std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("1>Removed copy 2025/20250614/dsc00001.arw\n"), std::string::npos);
    EXPECT_NE(r.transcript.find("1>Removed folder 2025/20250614\n"), std::string::npos);
    EXPECT_EQ(p.listing("lib/2025"), std::vector<std::string>{"20250615"});
    EXPECT_EQ(p.listing("lib/2025/20250615"), std::vector<std::string>{"dsc00003.jpg"});
    EXPECT_EQ(p.listing("card/DCIM/100MSDCF"),
              (std::vector<std::string>{"DSC00001.ARW", "DSC00001.JPG", "DSC00001.XMP", "DSC00002.JPG"}));
    EXPECT_EQ(p.readFile("card/DCIM/101MSDCF/DSC00003.JPG"), "DCIM/101MSDCF/DSC00003.JPG");
    expectUntouched();

    // The removals are recorded: an undo of the undo copies those pictures
    // again from the card, verified, into the folders made again.
    r = run({"-noq", "-undo", "lib"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(p.listing("lib/2025"), (std::vector<std::string>{"20250614", "20250615", "20250616"}));
    EXPECT_EQ(p.readFile("lib/2025/20250614/dsc00001.arw"), "DCIM/100MSDCF/DSC00001.ARW");
    EXPECT_EQ(p.readFile("lib/2025/20250615/dsc00003.jpg"), "edited in the library");
    EXPECT_NE(p.readFile("lib/tolvane.his").find("\ncopy \"" + whole("DCIM/101MSDCF/DSC00004.MP4") +
                                                 "\" \"2025/20250616/dsc00004.mp4\" 26 "),
              std::string::npos);
    EXPECT_EQ(r.transcript.find("Passed over"), std::string::npos) << r.transcript;
}

// A library whose history cannot be read is no library to copy into: the
// run ends before it writes anything there.
TEST_F(TreeTest, AnUnreadableHistoryEndsTheImport) {
    p.makeFile("lib/tolvane.his", "=== 06/25/2003 at 18:40 ===\r\n");
    p.fail(Call::ReadBelow, 1);
    RunResult r = run(import({"-noq", "-copy"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.transcript, "2>Cannot copy into " + p.root() + "/lib: tolvane.his cannot be read: " +
                                reason(p, SystemError::Other, 0) + "\nsleep 2\n");
    EXPECT_EQ(p.listing("lib"), std::vector<std::string>{"tolvane.his"});
}

// A library whose history an older run wrote, with 64-bit sums: a run again
// finds its pictures by that record, and the undo checks each source by it.
TEST_F(TreeTest, AHistoryOfTheOldFormatIsTheRecordToo) {
    ASSERT_EQ(run(import({"-noq", "-q", "-copy"})).status, 0);
    std::string history = p.readFile("lib/tolvane.his"), old;
    for (std::size_t at = 0, end; at < history.size(); at = end + 1) {
        end = history.find('\n', at);
        std::string line = history.substr(at, end - at);
        std::size_t sum = line.find(" xxh128:"), name = line.find("\" \"");
        if (sum != std::string::npos) {
            std::string copy = p.readFile("lib/" + line.substr(name + 3, line.find('"', name + 3) - name - 3));
            DigestMaker legacy(Digest::Kind::Legacy64);
            legacy.add(reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size());
            line = line.substr(0, sum + 1) + digestText(legacy.value()) + "\r";
        }
        old += line + "\n";
    }
    p.makeFile("lib/tolvane.his", old);
    RunResult r = run(import({"-noq", "-copy"}));
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("1>Copied 0 pictures (0 B)"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("1>Passed over DCIM/101MSDCF/DSC00004.MP4: already in 2025/20250616/dsc00004.mp4\n"),
              std::string::npos);
    p.makeFile("card/DCIM/101MSDCF/DSC00004.MP4", "DCIM/101MSDCF/DSC00004.MPx", noonOf(2025, 6, 16));
    r = run({"-noq", "-undo", "lib"});
    EXPECT_EQ(r.status, 1) << r.transcript;
    EXPECT_NE(r.transcript.find("2>Kept copy 2025/20250616/dsc00004.mp4: its source " +
                                whole("DCIM/101MSDCF/DSC00004.MP4") + " has changed\n"),
              std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("1>Removed copy 2025/20250615/dsc00003.jpg\n"), std::string::npos);
}

// An undo never removes what may be the last copy: a copy whose source is no
// longer on the card, or has changed, is kept, said, and the run ends in error.
TEST_F(TreeTest, AnUndoKeepsACopyWhoseSourceIsNotAsRecorded) {
    ASSERT_EQ(run(import({"-noq", "-q", "-copy"})).status, 0);
    for (const char* gone : {"DSC00001.ARW", "DSC00001.JPG", "DSC00001.XMP"})
        fs::remove(p.root() + "/card/DCIM/100MSDCF/" + gone);
    p.makeFile("card/DCIM/100MSDCF/DSC00002.JPG", "DCIM/100MSDCF/DSC00002.JPX", noonOf(2025, 6, 15));  // same size
    RunResult r = run({"-noq", "-undo", "lib"});
    EXPECT_EQ(r.status, 1) << r.transcript;
    for (const char* kept : {"20250614/dsc00001.arw 100MSDCF/DSC00001.ARW", "20250614/dsc00001.jpg 100MSDCF/DSC00001.JPG",
                             "20250614/dsc00001.xmp 100MSDCF/DSC00001.XMP"}) {
        std::string_view k = kept;
        std::string line = "2>Kept copy 2025/" + std::string(k.substr(0, k.find(' '))) + ": its source " +
                           whole("DCIM/" + std::string(k.substr(k.find(' ') + 1))) + " is no longer on the card\n";
        EXPECT_NE(r.transcript.find(line), std::string::npos) << line << r.transcript;
    }
    EXPECT_NE(r.transcript.find("2>Kept copy 2025/20250615/dsc00002.jpg: its source " +
                                whole("DCIM/100MSDCF/DSC00002.JPG") + " has changed\n"),
              std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("1>Removed copy 2025/20250615/dsc00003.jpg\n"), std::string::npos);
    EXPECT_EQ(p.listing("lib/2025"), (std::vector<std::string>{"20250614", "20250615"}));
    EXPECT_EQ(p.listing("lib/2025/20250615"), std::vector<std::string>{"dsc00002.jpg"});
    EXPECT_EQ(p.readFile("lib/2025/20250615/dsc00002.jpg"), "DCIM/100MSDCF/DSC00002.JPG");
}

// A copy that fails is said, the run goes on with the others, and ends as
// a STOP does: exit status 1 and, under -noq, the pause of a STOP.
TEST_F(TreeTest, AnImportWithACopyFailedEndsInError) {
    struct Case {
        std::vector<std::string> head;
        const char* input;
        int pause;
    };
    int runs = 0;
    for (const Case& k : {Case{{"-noq"}, "", 20}, Case{{"-q"}, "y\n", 2}}) {
        SCOPED_TRACE(k.head[0]);
        fs::remove_all(p.root() + "/lib/2025");
        fs::remove(p.root() + "/lib/tolvane.his");
        p.input = k.input;
        p.fail(Call::CopyFile, ++runs, "DCIM/100MSDCF/DSC00002.JPG");  // the calls count across runs
        std::vector<std::string> args = k.head;
        args.push_back("-copy");
        RunResult r = run(import(args));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.transcript.find("FAILED, copy " + whole("DCIM/100MSDCF/DSC00002.JPG") + " " + p.root() +
                                    "/lib/2025/20250615/dsc00002.jpg: " + reason(p, SystemError::Other, 0) + "\n"),
                  std::string::npos)
            << r.transcript;
        EXPECT_TRUE(r.transcript.ends_with("sleep " + std::to_string(k.pause) + "\n")) << r.transcript;
        EXPECT_EQ(p.listing("lib/2025/20250615"), std::vector<std::string>{"dsc00003.jpg"});
        EXPECT_EQ(p.readFile("lib/2025/20250616/dsc00004.mp4"), "DCIM/101MSDCF/DSC00004.MP4");
        expectUntouched();
    }
}

// On a terminal the copies of the executing pass show how far they are, of
// what the plan counted (under -noq of every file with the prefix, those
// already there counted as they are passed over), on one line that -q
// leaves on and that is cleared before the run ends; elsewhere nothing of it.
// The summary counts what was copied and what was there, which -q does not list.
TEST_F(TreeTest, AnImportShowsItsProgressOnATerminalOnly) {
    p.beforeCall = [this](Call call, const std::string&) {
        if (call == Call::CopyFile) p.now += 1;  // each copy takes a second
    };
    auto status = [](int done, const std::string& rest) {
        return "\rCopying " + std::to_string(done) + " of 6 pictures, " + std::to_string(26 * done) + " of 156 B" +
               rest;
    };
    auto cleared = [](std::size_t width) { return "\r" + std::string(width, ' ') + "\r"; };
    const std::string all = "1>Copied 6 pictures (156 B) in 6 s; 0 already in the library; 0 failed.\n"
                            "1>Every picture on the card is in the library.\n";

    p.terminal = true;
    p.input = "y\n";
    RunResult r = run(import({"-q", "-copy"}));
    EXPECT_EQ(r.status, 0);
    std::string last = status(6, ", 26 B/s");  // written over a longer one
    EXPECT_EQ(r.transcript, "2>OK to continue?   " + status(1, ", 26 B/s, 0:05 left") +
                                status(2, ", 26 B/s, 0:04 left") + status(3, ", 26 B/s, 0:03 left") +
                                status(4, ", 26 B/s, 0:02 left") + status(5, ", 26 B/s, 0:01 left") + last +
                                std::string(11, ' ') + cleared(last.size() - 1) + " [no line end]\n" + all +
                                "sleep 2\n");

    fs::remove_all(p.root() + "/lib/2025/20250614");
    fs::remove_all(p.root() + "/lib/2025/20250616");
    fs::rename(p.root() + "/lib/2025/20250615/dsc00003.jpg", p.root() + "/lib/2025/20250615/kept.jpg");
    fs::remove(p.root() + "/lib/2025/20250615/dsc00002.jpg");
    r = run(import({"-noq", "-q", "-copy"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.transcript.find("Passed over"), std::string::npos) << r.transcript;
    // The one there already at once, then a copy a second.
    std::size_t first = r.transcript.find("2>" + status(1, "") + status(2, ", 52 B/s, 0:02 left"));
    last = status(6, ", 31 B/s");
    std::size_t end = r.transcript.find(last + std::string(11, ' ') + cleared(last.size() - 1) +
                                        " [no line end]\n1>Copied 5 pictures (130 B) in 5 s; 1 already in the "
                                        "library; 0 failed.\n1>Every picture on the card is in the library.\n"
                                        "sleep 10\n");
    EXPECT_EQ(first, 0u) << r.transcript;
    EXPECT_NE(end, std::string::npos) << r.transcript;

    p.terminal = false;
    fs::remove_all(p.root() + "/lib/2025");
    r = run(import({"-noq", "-q", "-copy"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.transcript, all + "sleep 10\n");
}

// Under -t and -r2 the executing pass carries out the moves as planned:
// copies too, the card left as it was.
TEST_F(TreeTest, AnExactPlanOfCopiesCopies) {
    counterFile("1\n");
    p.input = "y\ny\n";  // read on from run to run
    for (const char* order : {"-t", "-r2"}) {
        SCOPED_TRACE(order);
        fs::remove_all(p.root() + "/lib");
        p.makeDirectory("lib");
        RunResult r = run({order, "-q", "-copy", "-tree", "-to", "lib", "-f", "dd", "-u", "/dsc", "-n2", "-x", "card"});
        EXPECT_EQ(r.status, 0) << r.transcript;
        std::vector<std::string> copies;
        for (const auto& e : fs::recursive_directory_iterator(p.root() + "/lib"))  // the day folders
            if (e.is_regular_file() && e.path().parent_path() != p.root() + "/lib")
                copies.push_back(p.readFile(fs::relative(e.path(), p.root()).generic_string()));
        std::sort(copies.begin(), copies.end());
        EXPECT_EQ(copies, (std::vector<std::string>{"DCIM/100MSDCF/DSC00001.ARW", "DCIM/100MSDCF/DSC00001.JPG",
                                                     "DCIM/100MSDCF/DSC00001.XMP", "DCIM/100MSDCF/DSC00002.JPG",
                                                     "DCIM/101MSDCF/DSC00003.JPG", "DCIM/101MSDCF/DSC00004.MP4"}));
        EXPECT_EQ(p.listing("card/DCIM/100MSDCF").size(), 4u);
        EXPECT_EQ(p.listing("card/DCIM/101MSDCF").size(), 2u);
        expectUntouched();
    }
}

// Under -g a group run again is passed over when every member is in its
// folder already; with one member missing it is copied whole, under the
// name it is built now: a new number, or a STOP where that name is taken.
TEST_F(TreeTest, AGroupRunAgainIsPassedOverOnlyWhole) {
    auto args = [](std::vector<std::string> names) {
        std::vector<std::string> a = {"-noq", "-g", "-copy", "-tree", "-to", "lib", "-f", "yyyy", "-u", "/",
                                      "-f",   "yyyy", "-f", "mm", "-f", "dd", "-u", "/"};
        a.insert(a.end(), names.begin(), names.end());
        a.push_back("card");
        return a;
    };
    const std::vector<std::string> byOldName = {"-c", "1", "8", "-x"}, byNumber = {"-u", "p", "-n2", "-x"};
    const char* const group[] = {"DCIM/100MSDCF/DSC00001.ARW", "DCIM/100MSDCF/DSC00001.JPG",
                                 "DCIM/100MSDCF/DSC00001.XMP"};
    for (const std::vector<std::string>& names : {byOldName, byNumber}) {
        SCOPED_TRACE(names[1]);
        fs::remove_all(p.root() + "/lib/2025");
        fs::remove(p.root() + "/lib/tolvane.his");
        counterFile("1\n");
        ASSERT_EQ(run(args(names)).status, 0);
        std::string counter = p.readFile("number.nxt");
        const std::string day = "2025/20250614/", stem = names == byOldName ? "dsc00001" : "p01";
        RunResult r = run(args(names));
        EXPECT_EQ(r.status, 0);
        for (const char* member : group) {
            std::string to = day + stem + "." + lowered(fs::path(member).extension().string().substr(1));
            EXPECT_NE(r.transcript.find("1>Passed over " + std::string(member) + ": already in " + to + "\n"),
                      std::string::npos)
                << r.transcript;
        }
        EXPECT_EQ(r.transcript.find("1>Copied DCIM"), std::string::npos) << r.transcript;
        EXPECT_NE(r.transcript.find("1>Copied 0 pictures (0 B) in 0 s; 6 already in the library; 0 failed.\n"),
                  std::string::npos);
        EXPECT_EQ(p.readFile("number.nxt"), counter);  // no number taken

        fs::remove(p.root() + "/lib/" + day + stem + ".xmp");
        r = run(args(names));
        if (names == byOldName) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.transcript.find("1>STOP " + day + "dsc00001.arw already exists\n"), std::string::npos)
                << r.transcript;
            EXPECT_EQ(p.listing("lib/" + day), (std::vector<std::string>{"dsc00001.arw", "dsc00001.jpg"}));
        } else {
            EXPECT_EQ(r.status, 0);
            // p01 taken, the number falls back to the counter file's.
            EXPECT_NE(r.transcript.find("1>Copied DCIM/100MSDCF/DSC00001.ARW " + day + "p02.arw\n"), std::string::npos)
                << r.transcript;
            EXPECT_EQ(p.listing("lib/" + day),
                      (std::vector<std::string>{"p01.arw", "p01.jpg", "p02.arw", "p02.jpg", "p02.xmp"}));
        }
    }
}

// A copy's name taken in the library is found before the copy, as a
// rename's is: -r2 moves the day's number on past it, and elsewhere it is a
// STOP, as in the plan, not a copy failed.
TEST_F(TreeTest, ACopyWhoseNameIsTakenIsNumberedOnOrStops) {
    const std::vector<std::string> args = {"-noq", "-q", "-r2", "-copy", "-tree", "-to", "lib", "-f", "yyyy", "-f",
                                           "mm",   "-f", "dd",  "-u",    "/p",    "-n2", "-x",  "card"};
    ASSERT_EQ(run(args).status, 0);
    EXPECT_EQ(p.listing("lib/20250615"), (std::vector<std::string>{"p01.jpg", "p02.jpg"}));
    p.makeFile("card/DCIM/101MSDCF/DSC00005.JPG", "DCIM/101MSDCF/DSC00005.JPG", noonOf(2025, 6, 15));
    RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(p.listing("lib/20250615"), (std::vector<std::string>{"p01.jpg", "p02.jpg", "p03.jpg"}));

    fs::remove_all(p.root() + "/lib");
    p.makeFile("lib/2025/20250615/dsc00002.jpg", "edited in the library");
    r = run(import({"-noq", "-q", "-copy"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.transcript.find("1>STOP 2025/20250615/dsc00002.jpg already exists\n"), std::string::npos)
        << r.transcript;
    EXPECT_EQ(p.readFile("lib/2025/20250615/dsc00002.jpg"), "edited in the library");

    // A name an earlier copy of the same block is to take, not on disk yet,
    // is taken as well: the copies before it made, then the STOP.
    fs::remove_all(p.root() + "/lib");
    p.makeDirectory("lib");
    r = run({"-noq", "-copy", "-tree", "-to", "lib", "-f", "yyyy", "-u", "/p", "-x", "card"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.transcript, "1>Copied DCIM/100MSDCF/DSC00001.ARW 2025/p.arw\n"
                            "1>Copied DCIM/100MSDCF/DSC00001.JPG 2025/p.jpg\n"
                            "1>Copied DCIM/100MSDCF/DSC00001.XMP 2025/p.xmp\n"
                            "1>STOP 2025/p.jpg already exists\n"
                            "1>Copied 3 pictures (78 B) in 0 s; 0 already in the library; 0 failed.\nsleep 20\n");
    EXPECT_EQ(p.readFile("lib/2025/p.jpg"), "DCIM/100MSDCF/DSC00001.JPG");
}

// Under -r2 into a destination, a name the plan gave an earlier picture is
// taken for the later ones, and the number moves on past it.
TEST_F(TreeTest, AnExactPlanIntoADestinationTakesItsOwnNames) {
    p.input = "y\n";
    RunResult r = run({"-q", "-r2", "-tree", "-to", "lib", "-f", "yyyy", "-u", "/p", "-n2", "-x", "card"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(p.listing("lib/2025"), (std::vector<std::string>{"p01.arw", "p01.jpg", "p01.mp4", "p02.jpg", "p03.jpg",
                                                                "p03.xmp"}));
    EXPECT_EQ(p.readFile("lib/2025/p03.jpg"), "DCIM/101MSDCF/DSC00003.JPG");
}

// An interruption while a block of copies is carried out, as the next
// picture would not fit in it, ends the run with its STOP said.
TEST_F(TreeTest, AnInterruptionInAFullBlockOfCopiesIsSaid) {
    for (int i = 0; i < 1025; ++i) p.makeFile("card/DCIM/102MSDCF/DSC1" + std::to_string(10000 + i) + ".JPG", "x");
    int copies = 0;
    p.beforeCall = [&](Call call, const std::string&) {
        if (call == Call::CopyFile && ++copies == 3) p.interruptedBy = "SIGTERM";
    };
    RunResult r = run({"-noq", "-q", "-copy", "-tree", "-to", "lib", "-c", "1", "9", "-x", "card/DCIM/102MSDCF"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.transcript, "2>STOP, interrupted by SIGTERM: every copy done is in tolvane.his\n"
                            "1>Copied 3 pictures (3 B) in 0 s; 0 already in the library; 0 failed.\nsleep 20\n");
}

// A picture of no bytes is not "already in" the batch file, which is still
// empty while the plan is made, nor in the history.
TEST_F(TreeTest, APictureOfNoBytesIsCopiedBesideTheRunsOwnFiles) {
    p.makeFile("card/DCIM/101MSDCF/DSC00000.JPG", "");
    p.input = "y\n";
    RunResult r = run({"-q", "-copy", "-tree", "-to", "lib", "-c", "1", "8", "-x", "card"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(r.transcript.find("Passed over"), std::string::npos) << r.transcript;
    ASSERT_TRUE(p.has("lib/dsc00000.jpg"));
    EXPECT_EQ(p.readFile("lib/dsc00000.jpg"), "");
}

// The run's own files, in any folder of the card and any case, are no
// pictures, whatever the prefix: an in-place run left them there.
TEST_F(TreeTest, TheRunsOwnFilesAreNeverTaken) {
    for (const char* own : {"card/tolvane.his", "card/DCIM/100MSDCF/rtolvane.bat", "card/DCIM/101MSDCF/NUMBER.NXT",
                            "card/DCIM/101MSDCF/tolvane.his"})
        p.makeFile(own, own);
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copies" : "moves");
        const std::string lib = copy ? "lib" : "lib2";
        p.makeDirectory(lib);
        std::vector<std::string> args = {"-noq", "-q", "-tree", "-to", lib, "-s", "", "-u", "x", "-c", "1", "20", "card"};
        if (copy) args.insert(args.begin(), "-copy");
        RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.transcript;
        std::string history = p.readFile(lib + "/tolvane.his");
        for (const char* own : {"tolvane.his\"", "rtolvane.bat\"", "NUMBER.NXT\""})
            EXPECT_EQ(history.find(own), std::string::npos) << own << " taken: " << history;
        EXPECT_NE(history.find("MISC/info.txt"), std::string::npos) << "the prefix is empty";
        EXPECT_EQ(p.readFile("card/DCIM/101MSDCF/NUMBER.NXT"), "card/DCIM/101MSDCF/NUMBER.NXT");
    }
}

TEST_F(TreeTest, CopyNeedsADestination) {
    RunResult r = run({"-copy", "-noq", "card"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.transcript, "2>Option -copy needs -to DESTDIR\nsleep 2\n");
}

// More day folders than the moves keep open, from one folder of the card:
// a folder opened for a move is kept while that move needs it.
TEST(TreeFolders, MoreFoldersThanAreKeptOpen) {
    TestPlatform p;
    p.makeDirectory("lib");
    const int days = 40;
    for (int i = 0; i < days; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "card/DCIM/100MSDCF/DSC%05d.JPG", i);
        p.makeFile(path, path, noonOf(2025, 1 + i / 28, 1 + i % 28));
    }
    std::vector<std::string> argv{"tolvane", "-noq", "-q", "-nopause", "-tree", "-to", "lib", "-f", "yyyy", "-f",
                                  "mm",      "-f",   "dd", "-u",       "/",     "-c",  "1",   "8",  "-x",   "card"};
    EXPECT_EQ(runCommand(argv, p), 0) << p.transcript();
    EXPECT_EQ(p.transcript(), "");
    EXPECT_EQ(p.listing("lib").size(), static_cast<std::size_t>(days) + 1);  // and tolvane.his
    EXPECT_EQ(p.readFile("lib/20250212/dsc00039.jpg"), "card/DCIM/100MSDCF/DSC00039.JPG");
}

}  // namespace
}  // namespace tolvane::testing
