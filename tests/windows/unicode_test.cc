// Names and paths in any script on Windows: a card of Latin, Greek,
// Cyrillic, CJK and emoji names in a directory whose path is longer than 260
// characters, renamed both ways with every file byte for byte; the batch file
// in the OEM code page; a lone surrogate; a letter-case variant beyond A to
// Z; a character range that would cut a character.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "platform/win32_platform.h"
#include "run_fixture.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

std::size_t characterCount(const std::string& utf8) {
    std::size_t n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

class UnicodeRun : public RunTest {
protected:
    // Changes into a directory whose card's full path is longer than 260
    // characters, with the counter file at 41.
    void SetUp() override {
        while (characterCount(p.root() + "/" + dir_) <= 270) dir_ += "Ελλάδα Россия 日本 😀 Zürich/";
        p.makeDirectory(dir_ + "card");
        p.makeFile(dir_ + "number.nxt", "41\n");
        ASSERT_EQ(p.changeDirectory(dir_), Error{});
    }
    void pictures(const std::vector<std::string>& names) {
        for (const std::string& n : names) p.makeFile(dir_ + "card/" + n, n, noonOf(2003, 6, 25));
    }
    std::string file(const std::string& name) const { return p.readFile(dir_ + name); }
    // The card's names, through the platform: the library's own listing
    // does not reach that far.
    std::vector<std::string> card() {
        std::vector<std::string> names;
        int d = openedDirectory(p, "card");
        EntryType type;
        for (const char* n; d >= 0 && !p.readDirectory(d, n, type) && n;)
            if (std::string(n) != "." && std::string(n) != "..") names.push_back(n);
        p.closeDirectory(d);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string historyHeader() {
        LocalTime t;
        p.localTime(p.now, t);
        char header[40];
        std::snprintf(header, sizeof header, "=== %02d/%02d/%04d at %02d:%02d ===\r\n", t.month, t.day, t.year, t.hour,
                      t.minute);
        return header;
    }

    std::string dir_;
};

const std::vector<std::string> kEveryScript = {"DSC_Zürich.jpg", "DSC_Ελλάδα.jpg", "DSC_Москва.jpg", "DSC_東京.jpg",
                                               "DSC_😀.jpg"};
const std::vector<std::string> kNamesArgs = {"-u", "Ωé_", "-n4", "-u", "_", "-c", "5", "99", "card"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.begin(), more.begin(), more.end());
    return args;
}

TEST_F(UnicodeRun, NoqRenamesEveryScriptInALongPath) {
    pictures(kEveryScript);
    ASSERT_GT(characterCount(p.root() + "/" + dir_ + "card"), 260u);
    RunResult r = run(with(kNamesArgs, {"-noq"}));
    const std::string renames =
        "rename DSC_Zürich.jpg Ωé_0041_zürich.jpg\n"
        "rename DSC_Ελλάδα.jpg Ωé_0042_Ελλάδα.jpg\n"
        "rename DSC_Москва.jpg Ωé_0043_Москва.jpg\n"
        "rename DSC_東京.jpg Ωé_0044_東京.jpg\n"
        "rename DSC_😀.jpg Ωé_0045_😀.jpg\n";
    std::string shown, history = historyHeader();
    for (std::size_t at = 0, end; (end = renames.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = renames.substr(at + 7, end - at - 7);
        shown += "1>Renamed " + line + "\n";
        history += "rename " + line + "\r\n";
    }
    EXPECT_EQ(r.transcript, shown + "sleep 10\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(file("card/tolvane.his"), history);
    EXPECT_EQ(file("number.nxt"), "46\r\n");
    EXPECT_EQ(file("card/Ωé_0044_東京.jpg"), "DSC_東京.jpg");
    EXPECT_EQ(card(), (std::vector<std::string>{"tolvane.his", "Ωé_0041_zürich.jpg", "Ωé_0042_Ελλάδα.jpg",
                                                "Ωé_0043_Москва.jpg", "Ωé_0044_東京.jpg", "Ωé_0045_😀.jpg"}));
}

// The command interpreter reads the batch file in the OEM code page: the
// names in it are in that code page, byte for byte (437 here).
TEST_F(UnicodeRun, TwoPassRenamesWhatTheOemCodePageHolds) {
    if (GetOEMCP() != 437) GTEST_SKIP() << "OEM code page " << GetOEMCP();
    pictures({"DSC_Zürich.jpg", "DSC_Σπα.jpg"});
    p.input = "y\n";
    RunResult r = run(kNamesArgs);
    EXPECT_EQ(r.transcript,
              "2>About to rename DSC_Zürich.jpg Ωé_0041_zürich.jpg\n"
              "2>About to rename DSC_Σπα.jpg Ωé_0042_Σπα.jpg\n"
              "2>OK to continue?    [no line end]\n"
              "1>Renamed DSC_Zürich.jpg Ωé_0041_zürich.jpg\n"
              "1>Renamed DSC_Σπα.jpg Ωé_0042_Σπα.jpg\n"
              "sleep 2\n");
    EXPECT_EQ(file("card/rtolvane.bat"),
              "rename \"DSC_Z\x81rich.jpg\" \"\xEA\x82_0041_z\x81rich.jpg\"\r\n"
              "rename \"DSC_\xE4\xE3\xE0.jpg\" \"\xEA\x82_0042_\xE4\xE3\xE0.jpg\"\r\n");
    EXPECT_EQ(file("card/tolvane.his"), historyHeader() +
                                            "rename DSC_Zürich.jpg Ωé_0041_zürich.jpg\r\n"
                                            "rename DSC_Σπα.jpg Ωé_0042_Σπα.jpg\r\n");
    EXPECT_EQ(file("number.nxt"), "43\r\n");
}

TEST_F(UnicodeRun, TwoPassStopsAtANameTheOemCodePageLacks) {
    if (GetOEMCP() != 437) GTEST_SKIP() << "OEM code page " << GetOEMCP();
    pictures({"DSC_Zürich.jpg", "DSC_Москва.jpg"});
    p.input = "y\n";
    RunResult r = run(kNamesArgs);
    EXPECT_EQ(r.transcript,
              "2>About to rename DSC_Zürich.jpg Ωé_0041_zürich.jpg\n"
              "2>STOP, rename DSC_Москва.jpg Ωé_0042_Москва.jpg cannot be written safely into rtolvane.bat\n"
              "sleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(file("number.nxt"), "43\r\n");
}

// A group member's name is checked against the OEM code page as a single
// entry's is, before any of the group reaches the batch file.
TEST_F(UnicodeRun, TwoPassStopsAtAGroupMemberTheOemCodePageLacks) {
    if (GetOEMCP() != 437) GTEST_SKIP() << "OEM code page " << GetOEMCP();
    pictures({"DSC_Москва.jpg", "DSC_Москва.xmp"});
    p.input = "y\n";
    RunResult r = run({"-g", "-u", "Ωé_", "-n4", "-x", "card"});
    EXPECT_EQ(r.transcript,
              "2>STOP, rename DSC_Москва.jpg Ωé_0041.jpg cannot be written safely into rtolvane.bat\n"
              "sleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(file("card/rtolvane.bat"), "");
}

// An undo puts such names back from the history as they were recorded, and
// stops its plan at one the batch file cannot carry in the OEM code page.
TEST_F(UnicodeRun, UndoPutsBackNamesInAnyScript) {
    pictures({"Ωé_0041_zürich.jpg", "日本 😀.jpg"});
    p.makeFile(dir_ + "card/tolvane.his", "=== 06/25/2003 at 18:40 ===\r\nrename DSC_Zürich.jpg Ωé_0041_zürich.jpg\r\n"
                                           "rename DSC 😀.jpg 日本 😀.jpg\r\n");
    RunResult r = run({"-undo", "-noq", "card"});
    EXPECT_EQ(r.transcript,
              "1>Renamed 日本 😀.jpg DSC 😀.jpg\n"
              "1>Renamed Ωé_0041_zürich.jpg DSC_Zürich.jpg\n"
              "sleep 10\n");
    EXPECT_EQ(card(), (std::vector<std::string>{"DSC 😀.jpg", "DSC_Zürich.jpg", "tolvane.his"}));
    EXPECT_EQ(file("card/DSC_Zürich.jpg"), "Ωé_0041_zürich.jpg");
    EXPECT_EQ(file("number.nxt"), "41\n");

    if (GetOEMCP() != 437) GTEST_SKIP() << "OEM code page " << GetOEMCP();
    pictures({"w_Москва.jpg"});
    p.makeFile(dir_ + "card/tolvane.his", "=== 06/25/2003 at 18:40 ===\r\nrename DSC_Москва.jpg w_Москва.jpg\r\n");
    p.input = "y\n";
    r = run({"-undo", "card"});
    EXPECT_EQ(r.transcript,
              "2>STOP, rename w_Москва.jpg DSC_Москва.jpg cannot be written safely into rtolvane.bat\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
}

// A name that is not UTF-16 (a lone surrogate) comes out of the listing with
// a '?', which no Windows name holds: it is passed over as one out of reach.
TEST_F(UnicodeRun, LoneSurrogateIsPassedOver) {
    EXPECT_EQ(utf8FromWide(L"a\xD83D\xDE00z"), "a😀z");
    EXPECT_EQ(utf8FromWide(L"a\xD800z\xDC00"), "a?z?");
    // Wine cannot make such a name: the listing of one is made up here.
    pictures({"DSC_1.jpg", "DSC_2.jpg"});
    SystemCalls& calls = p.systemCalls();
    auto listed = calls.readDirectory;
    calls.readDirectory = [&, real = listed, lone = std::string()](SystemHandle d, const char*& name,
                                                                     EntryType& type) mutable {
        SystemResult r = real(d, name, type);
        if (name && std::string(name) == "DSC_1.jpg") {
            lone = utf8FromWide(L"DSC_\xDC00.jpg");
            name = lone.c_str();
        }
        return r;
    };
    RunResult r = run({"-noq", "-u", "x", "-n2", "card"});
    EXPECT_EQ(r.transcript, "1>Renamed DSC_2.jpg x41\n1>No access to DSC_?.jpg\nsleep 10\n");
    calls.readDirectory = listed;
    EXPECT_EQ(card(), (std::vector<std::string>{"DSC_1.jpg", "tolvane.his", "x41"}));
}

// Windows folds letter case beyond A to Z: x_Äpfel.jpg is x_äpfel.jpg.
TEST_F(UnicodeRun, CaseVariantBeyondAsciiIsTaken) {
    pictures({"DSC_Äpfel.jpg"});
    p.makeFile(dir_ + "card/x_äpfel.jpg");
    RunResult r = run({"-noq", "-u", "x_", "-c", "5", "99", "card"});
    EXPECT_EQ(r.transcript, "1>STOP x_Äpfel.jpg already exists\nsleep 20\n");
    EXPECT_EQ(card(), (std::vector<std::string>{"DSC_Äpfel.jpg", "tolvane.his", "x_äpfel.jpg"}));
}

// "-c 1 6" would end inside the two bytes of ü: the piece ends before it.
TEST_F(UnicodeRun, CharacterRangeEndsBeforeACharacterItWouldCut) {
    pictures({"DSC_Zürich.jpg"});
    RunResult r = run({"-noq", "-c", "1", "6", "-u", ".jpg", "card"});
    EXPECT_EQ(r.transcript, "1>Renamed DSC_Zürich.jpg dsc_z.jpg\nsleep 10\n");
}

// The members of a group take the leader's characters by the same rule.
TEST_F(UnicodeRun, CharacterRangeOfAGroupEndsBeforeACharacterItWouldCut) {
    pictures({"DSC_Zürich.ARW", "DSC_Zürich.JPG"});
    RunResult r = run({"-noq", "-g", "-c", "1", "6", "-x", "card"});
    EXPECT_EQ(r.transcript,
              "1>Renamed DSC_Zürich.ARW dsc_z.arw\n1>Renamed DSC_Zürich.JPG dsc_z.jpg\nsleep 10\n");
}

}  // namespace
}  // namespace tolvane::testing
