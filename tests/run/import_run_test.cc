// -import: a whole card into the library by one command, the library it
// finds, and the endings of a run that copies.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_fixture.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr int kNoSuchFile = 2;  // ERROR_FILE_NOT_FOUND
#else
constexpr int kNoSuchFile = ENOENT;
#endif

struct CardFile {
    const char* path;
    std::int64_t mtime;  // no capture date in these bytes: the time names use
};

const std::int64_t kDay14 = noonOf(2025, 6, 14), kDay15 = noonOf(2025, 6, 15);

// Two cameras on one card: a Canon (IMG_, MVI_ with its thumbnail, raw and
// JPEG pairs, a burst of one second, a thumbnail without a partner, its
// catalogue) and a Nikon (DSC_ with a sidecar in lower case); the camera's
// system folder and a dot folder.
const CardFile kCard[] = {
    {"DCIM/100CANON/IMG_0001.CR3", kDay14 - 7200}, {"DCIM/100CANON/IMG_0001.JPG", kDay14 - 7200},
    {"DCIM/100CANON/MVI_0002.MOV", kDay14 - 3600}, {"DCIM/100CANON/MVI_0002.THM", kDay14 - 3600},
    {"DCIM/100CANON/IMG_0003.JPG", kDay14},        {"DCIM/100CANON/IMG_0004.JPG", kDay14},
    {"DCIM/100CANON/IMG_0099.THM", kDay14},        {"DCIM/CANONMSC/M0100.CTG", kDay14},
    {"DCIM/101NIKON/DSC_0001.NEF", kDay14 - 9000}, {"DCIM/101NIKON/DSC_0001.xmp", kDay14 - 9000},
    {"DCIM/101NIKON/DSC_0002.JPG", kDay15},        {"MISC/AUTPRINT.JPG", kDay14},
    {".Trashes/IMG_0005.JPG", kDay14},
};

// Where each picture taken must be, in the order taken, per day.
const std::pair<const char*, const char*> kImported[] = {
    {"DCIM/101NIKON/DSC_0001.NEF", "2025/2025-06-14/20250614_0001.nef"},
    {"DCIM/101NIKON/DSC_0001.xmp", "2025/2025-06-14/20250614_0001.xmp"},
    {"DCIM/100CANON/IMG_0001.CR3", "2025/2025-06-14/20250614_0002.cr3"},
    {"DCIM/100CANON/IMG_0001.JPG", "2025/2025-06-14/20250614_0002.jpg"},
    {"DCIM/100CANON/MVI_0002.MOV", "2025/2025-06-14/20250614_0003.mov"},
    {"DCIM/100CANON/MVI_0002.THM", "2025/2025-06-14/20250614_0003.thm"},
    {"DCIM/100CANON/IMG_0003.JPG", "2025/2025-06-14/20250614_0004.jpg"},
    {"DCIM/100CANON/IMG_0004.JPG", "2025/2025-06-14/20250614_0005.jpg"},
    {"DCIM/101NIKON/DSC_0002.JPG", "2025/2025-06-15/20250615_0001.jpg"},
};

class ImportTest : public RunTest {
protected:
    void SetUp() override {
        for (const CardFile& f : kCard) p.makeFile(std::string("card/") + f.path, f.path, f.mtime);
        p.makeDirectory("lib");
    }

    std::string whole(const std::string& path) const { return p.root() + "/" + path; }

    // The library holds every picture taken under its place, byte for
    // byte, and nothing else but the run's own files.
    void expectLibrary(const std::string& lib) {
        std::size_t files = 0;
        for (auto& [from, to] : kImported) {
            EXPECT_EQ(p.readFile(lib + "/" + to), from) << to;
            ++files;
        }
        std::size_t found = 0;
        for (auto& e : fs::recursive_directory_iterator(p.root() + "/" + lib))
            if (e.is_regular_file() && e.path().filename() != "tolvane.his" && e.path().filename() != "rtolvane.bat")
                ++found;
        EXPECT_EQ(found, files);
    }
};

const char* const kAllThere = "1>Every picture on the card is in the library.\n";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Both modes: the card by its one command, then again, which copies
// nothing; no pause either time.
TEST_F(ImportTest, TakesEveryPictureByTypeInTheOrderTakenThenNothingAgain) {
    for (bool noq : {true, false}) {
        SCOPED_TRACE(noq ? "-noq" : "two passes");
        fs::remove_all(p.root() + "/lib");
        p.makeDirectory("lib");
        std::vector<std::string> args{"-import", "-to", "lib", "card"};
        if (noq) args.insert(args.begin(), "-noq");
        p.input = "y\n";
        RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.transcript;
        expectLibrary("lib");
        EXPECT_EQ(r.transcript.rfind("1>Importing " + whole("card") + " into " + whole("lib") + " (given by -to)\n",
                                     0),
                  0u)
            << r.transcript;
        for (auto& [from, to] : kImported)
            EXPECT_NE(r.transcript.find(std::string("1>Copied ") + from + " " + to + "\n"), std::string::npos);
        std::string summary = "1>Copied 9 pictures (234 B) in 0 s; 0 already in the library; 0 failed.\n";
        EXPECT_TRUE(endsWith(r.transcript, summary + kAllThere)) << r.transcript;
        EXPECT_TRUE(p.sleeps().empty());

        p.input = "y\n";
        r = run(args);
        EXPECT_EQ(r.status, 0) << r.transcript;
        EXPECT_EQ(r.transcript.find("1>Copied DCIM"), std::string::npos);
        EXPECT_NE(r.transcript.find("1>Passed over DCIM/100CANON/IMG_0003.JPG: already in "
                                    "2025/2025-06-14/20250614_0004.jpg\n"),
                  std::string::npos);
        summary = "1>Copied 0 pictures (0 B) in 0 s; 9 already in the library; 0 failed.\n";
        EXPECT_TRUE(endsWith(r.transcript, summary + kAllThere)) << r.transcript;
        expectLibrary("lib");
    }
    EXPECT_EQ(p.readFile("card/DCIM/100CANON/IMG_0099.THM"), "DCIM/100CANON/IMG_0099.THM");
}

// -s narrows what the types take; a name of the command line replaces the
// import's own, the extension kept.
TEST_F(ImportTest, PrefixNarrowsAndAGivenNameReplacesTheDefault) {
    RunResult r = run({"-import", "-noq", "-q", "-s", "dsc_", "-to", "lib", "-e", "mm", "-e", "dd", "-u", "_", "-n3",
                       "card"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(p.listing("lib"), (std::vector<std::string>{"0614_001.nef", "0614_001.xmp", "0615_001.jpg",
                                                          "tolvane.his"}));
}

// The library: -to, else $TOLVANE_LIBRARY, else XDG_PICTURES_DIR of
// user-dirs.dirs, else ~/Pictures (made for a new user); the first line
// says which and why.
TEST_F(ImportTest, FindsTheLibraryAndSaysWhy) {
    struct Case {
        const char* name;
        std::vector<std::string> to;
        std::map<std::string, std::string> env;  // values below the temporary directory
        const char* userDirs;                    // the line of home/.config/user-dirs.dirs, if any
        const char* library;
        std::string why;
    };
    const std::string userDirs = "XDG_PICTURES_DIR of " + whole("home/.config/user-dirs.dirs");
    const Case cases[] = {
        {"-to first", {"-to", "lib"}, {{"TOLVANE_LIBRARY", "env"}}, nullptr, "lib", "given by -to"},
        {"environment", {}, {{"TOLVANE_LIBRARY", "env"}, {"HOME", "home"}}, "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n",
         "env", "from TOLVANE_LIBRARY"},
        {"user-dirs", {}, {{"HOME", "home"}}, "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Fotos\"\n",
         "home/Fotos", userDirs},
        {"home", {}, {{"HOME", "home"}}, "XDG_PICTURES_DIR=\"$HOME\"\n", "home/Pictures",
         "the Pictures folder of your home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* dir : {"lib", "env", "home"}) fs::remove_all(p.root() + "/" + dir);
        for (const char* dir : {"lib", "env", "home/Fotos"}) p.makeDirectory(dir);
        if (c.userDirs) p.makeFile("home/.config/user-dirs.dirs", c.userDirs);
        p.env.clear();
        for (auto& [name, value] : c.env) p.env[name] = whole(value);
        std::vector<std::string> args{"-import", "-noq", "-q"};
        args.insert(args.end(), c.to.begin(), c.to.end());
        args.push_back("card");
        RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.transcript;
        EXPECT_EQ(r.transcript.rfind("1>Importing " + whole("card") + " into " + whole(c.library) + " (" + c.why +
                                         ")\n",
                                     0),
                  0u)
            << r.transcript;
        expectLibrary(c.library);
    }
}

// Before the question: a library without room for the plan's bytes ends
// the run, nothing copied and nothing asked.
TEST_F(ImportTest, ALibraryTooSmallEndsTheRunBeforeTheQuestion) {
    p.freeBytes = 100;
    p.input = "y\n";
    RunResult r = run({"-import", "-q", "-to", "lib", "card"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.transcript.substr(r.transcript.find("2>Not enough")),
              "2>Not enough room in " + whole("lib") + ": the copies need 234 B, 100 B is free; nothing copied\n");
    EXPECT_EQ(p.listing("lib"), std::vector<std::string>{"rtolvane.bat"});
    EXPECT_EQ(p.input, "y\n");
    p.freeBytes = 234;
    EXPECT_EQ(run({"-import", "-q", "-to", "lib", "card"}).status, 0);
}

// The end of input at the question: no answer for a run that copies
// (status 1), the answer no for a plain rename (as ever); n is a no.
TEST_F(ImportTest, EndOfInputAtTheQuestionOfACopyIsNoAnswer) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string ending;
        int status;
    };
    p.makeFile("flat/DSC00001.JPG");
    const Case cases[] = {
        {{"-import", "-q", "-to", "lib", "card"}, "",
         "2>OK to continue?   \n2>No answer: nothing copied\n1>Copy commands left in rtolvane.bat\n", 1},
        {{"-tree", "-copy", "-q", "-to", "lib", "-x", "card"}, "",
         "2>OK to continue?   \n2>No answer: nothing copied\n1>Copy commands left in rtolvane.bat\nsleep 2\n", 1},
        {{"-import", "-q", "-to", "lib", "card"}, "n\n",
         "2>OK to continue?    [no line end]\n1>Nothing copied\n1>Copy commands left in rtolvane.bat\n", 0},
        {{"-q", "flat"}, "",
         "2>OK to continue?    [no line end]\n1>Nothing Renamed\n1>Rename commands left in rtolvane.bat\nsleep 2\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.input);
        p.input = c.input;
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(endsWith(r.transcript, c.ending)) << r.transcript;
        EXPECT_FALSE(p.has("lib/2025"));
    }
}

// -nopause counts wherever it stands, also after what ends the run early.
TEST_F(ImportTest, NopauseLastOnTheLineTakesEveryPauseOff) {
    const std::vector<std::string> lines[] = {
        {"-e", "yyyymmdd", "-nopause"},
        {"-bogus", "card", "-nopause"},
        {"-g", "-u", "a", "card", "-nopause"},
        {"-noq", "-q", "-s", "nothing", "card", "-nopause"},
    };
    for (const std::vector<std::string>& args : lines) {
        SCOPED_TRACE(args.front());
        RunResult r = run(args);
        EXPECT_TRUE(p.sleeps().empty()) << r.transcript;
    }
}

// Where a run copies, its texts say so, with whole paths.
TEST_F(ImportTest, TheWordsOfACopy) {
    p.makeFile("number.nxt", "41\n");
    const std::vector<std::string> copy{"-tree", "-copy", "-to", "lib", "-n3", "-x", "card"};
    p.counterBusy = true;
    EXPECT_EQ(run(copy).transcript, "2>number.nxt is in use by another run of tolvane; nothing copied\nsleep 10\n");
    p.counterBusy = false;
    p.directoryBusy = true;
    EXPECT_EQ(run(copy).transcript,
              "2>" + whole("card") + " is in use by another run of tolvane; nothing copied\nsleep 2\n");
    p.directoryBusy = false;
    RunResult r = run({"-import", "-to", "nowhere", "card"});
    EXPECT_EQ(r.transcript, "1>Importing " + whole("card") + " into " + whole("nowhere") + " (given by -to)\n" +
                                "2>Cannot copy into " + whole("nowhere") + ": " +
                                p.errorText({SystemError::NotFound, kNoSuchFile}) + "\n");
    EXPECT_EQ(r.status, 1);
}

// A missing card is said by its whole path and the system's reason, with
// no usage text; so is a card that is a file.
TEST_F(ImportTest, AMissingCardIsSaidWithoutTheUsage) {
    RunResult r = run({"-import", "nocard"});
    EXPECT_EQ(r.transcript,
              "2>No card at " + whole("nocard") + ": " + p.errorText({SystemError::NotFound, kNoSuchFile}) + "\n");
    EXPECT_EQ(r.status, 1);
    p.makeFile("file.jpg");
    r = run({"-import", "file.jpg"});
    EXPECT_EQ(r.transcript, "2>No card at " + whole("file.jpg") + ": it is not a folder\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace tolvane::testing
