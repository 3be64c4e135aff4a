// Whole runs with -g and -x over cards of raw files, JPEGs and sidecars:
// one number and one date per group, each member with its own extension,
// and a group that moves whole or not at all.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "run_fixture.h"
#include "texts.h"

namespace tolvane::testing {
namespace {

using Names = std::vector<std::string>;
using Rename = std::pair<std::string, std::string>;  // old name, new name

const std::string kQuestion = "2>OK to continue?    [no line end]\n";
const std::string kHeader = "=== 06/25/2003 at 18:40 ===\r\n";

std::string batchLines(const std::vector<Rename>& renames) {
    std::string s;
    for (const auto& [from, to] : renames) s += "rename \"" + from + "\" \"" + to + "\"\r\n";
    return s;
}

std::string historyLines(const std::vector<Rename>& renames) {
    std::string s;
    for (const auto& [from, to] : renames) s += "rename " + from + " " + to + "\r\n";
    return s;
}

std::string shown(const char* what, const std::vector<Rename>& renames) {
    std::string s;
    for (const auto& [from, to] : renames) s += std::string(what) + from + " " + to + "\n";
    return s;
}

class GroupRun : public RunTest {
protected:
    std::string contentOf(const std::string& name) { return p.readFile("card/" + name); }

    // Runs `args` with -noq added, or as a two-pass run answered yes.
    RunResult runIn(bool twoPass, std::vector<std::string> args) {
        p.input = "y\n";
        if (!twoPass) args.push_back("-noq");
        return run(args);
    }
};

struct CardCase {
    const char* title;
    std::vector<std::pair<std::string, int>> pictures;  // name, day of March 2003
    Names others;                                        // files already in the card, not renamed
    const char* counter;
    std::vector<std::string> args;
    std::vector<Rename> renames;  // in the order they are planned and done
    std::string counterAfter;
};

void PrintTo(const CardCase& c, std::ostream* os) { *os << c.title; }

class Cards : public GroupRun, public ::testing::WithParamInterface<std::tuple<CardCase, bool>> {};

TEST_P(Cards, RenameEachGroupUnderOneNumber) {
    auto [c, twoPass] = GetParam();
    counterFile(c.counter);
    for (const auto& [name, day] : c.pictures) picture(name, noonOf(2003, 3, day));
    for (const std::string& name : c.others) picture(name);
    RunResult r = runIn(twoPass, c.args);
    std::string expected = twoPass ? shown("2>About to rename ", c.renames) + kQuestion : "";
    expected += shown("1>Renamed ", c.renames) + (twoPass ? "sleep 2\n" : "sleep 10\n");
    EXPECT_EQ(r.transcript, expected);
    EXPECT_EQ(r.status, 0);
    Names after = c.others;
    for (const auto& [from, to] : c.renames) {
        after.push_back(to);
        EXPECT_EQ(contentOf(to), "content of " + from);
    }
    after.push_back("tolvane.his");
    if (twoPass) after.push_back("rtolvane.bat");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(p.listing("card"), after);
    if (twoPass) { EXPECT_EQ(contentOf("rtolvane.bat"), batchLines(c.renames)); }
    EXPECT_EQ(contentOf("tolvane.his"), kHeader + historyLines(c.renames));
    EXPECT_EQ(p.readFile("number.nxt"), c.counterAfter);
}

const std::vector<std::string> kNumbered{"-g", "-u", "img_", "-n4", "-x", "card"};
const std::vector<std::string> kDated{"-g", "-f", "mm", "-f", "dd", "-u", "_", "-n3", "-x", "card"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Directory, Cards,
    ::testing::Combine(
        ::testing::Values(
            CardCase{"pairs_with_and_without_xmp",
                     {{"DSC00042.ARW", 5}, {"DSC00042.JPG", 5}, {"DSC00042.XMP", 5}, {"DSC00043.ARW", 5},
                      {"DSC00043.JPG", 5}},
                     {"notes.txt"},
                     "41\n",
                     kNumbered,
                     {{"DSC00042.ARW", "img_0041.arw"},
                      {"DSC00042.JPG", "img_0041.jpg"},
                      {"DSC00042.XMP", "img_0041.xmp"},
                      {"DSC00043.ARW", "img_0042.arw"},
                      {"DSC00043.JPG", "img_0042.jpg"}},
                     "43\r\n"},
            CardCase{"lone_raw_and_lone_jpeg",
                     {{"DSC00044.ARW", 5}, {"DSC00045.JPG", 5}},
                     {},
                     "41\n",
                     kNumbered,
                     {{"DSC00044.ARW", "img_0041.arw"}, {"DSC00045.JPG", "img_0042.jpg"}},
                     "43\r\n"},
            CardCase{"mixed_case",
                     {{"DSC1.jpg", 5}, {"DSC1.ARW", 5}, {"dsc2.JPG", 5}},
                     {},
                     "41\n",
                     kNumbered,
                     {{"DSC1.ARW", "img_0041.arw"}, {"DSC1.jpg", "img_0041.jpg"}, {"dsc2.JPG", "img_0042.jpg"}},
                     "43\r\n"},
            CardCase{"sidecar_of_the_whole_file",
                     {{"DSC1.ARW", 5}, {"DSC1.ARW.xmp", 5}, {"DSC1.JPG", 5}},
                     {},
                     "41\n",
                     kNumbered,
                     {{"DSC1.ARW", "img_0041.arw"}, {"DSC1.ARW.xmp", "img_0041.arw.xmp"}, {"DSC1.JPG", "img_0041.jpg"}},
                     "42\r\n"},
            // DSC1.B.JPG sorts between the members of DSC1: the group is renamed at its first member.
            CardCase{"members_apart_in_the_sort",
                     {{"DSC1.ARW", 5}, {"DSC1.B.JPG", 5}, {"DSC1.JPG", 5}},
                     {},
                     "41\n",
                     kNumbered,
                     {{"DSC1.ARW", "img_0041.arw"}, {"DSC1.JPG", "img_0041.jpg"}, {"DSC1.B.JPG", "img_0042.jpg"}},
                     "43\r\n"},
            // The raw file of DSC1 was written after midnight: the JPEG's date counts for both.
            CardCase{"pair_split_across_a_date_change",
                     {{"DSC1.ARW", 6}, {"DSC1.JPG", 5}, {"DSC2.ARW", 6}, {"DSC2.JPG", 6}},
                     {},
                     "50\n",
                     with({"-r1"}, kDated),
                     {{"DSC1.ARW", "0305_001.arw"},
                      {"DSC1.JPG", "0305_001.jpg"},
                      {"DSC2.ARW", "0306_001.arw"},
                      {"DSC2.JPG", "0306_001.jpg"}},
                     "2\r\n"},
            // Only the JPEG's name is taken, and the whole group falls back to the counter file.
            CardCase{"collision_fallback_taken_by_a_group",
                     {{"DSC5.ARW", 5}, {"DSC5.JPG", 5}, {"DSC6.JPG", 5}},
                     {"p0305_001.jpg"},
                     "3\n",
                     with({"-r1", "-u", "p"}, kDated),
                     {{"DSC5.ARW", "p0305_003.arw"}, {"DSC5.JPG", "p0305_003.jpg"}, {"DSC6.JPG", "p0305_004.jpg"}},
                     "5\r\n"},
            // Without -g each file is its own group; -x still gives its extension.
            CardCase{"extension_without_groups",
                     {{"DSC1.ARW", 5}, {"DSC1.ARW.xmp", 5}, {"DSC1.JPG", 5}, {"DSC2", 5}},
                     {},
                     "41\n",
                     {"-u", "img_", "-n4", "-x", "card"},
                     {{"DSC1.ARW", "img_0041.arw"},
                      {"DSC1.ARW.xmp", "img_0042.xmp"},
                      {"DSC1.JPG", "img_0043.jpg"},
                      {"DSC2", "img_0044"}},
                     "45\r\n"}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).title) + (std::get<1>(info.param) ? "_two_pass" : "_noq");
    });

class EitherMode : public GroupRun, public ::testing::WithParamInterface<bool> {};

TEST_P(EitherMode, MemberNameTakenStopsBeforeAnyMemberMoves) {
    bool twoPass = GetParam();
    counterFile("41\n");
    for (const char* name : {"DSC1.ARW", "DSC1.JPG", "DSC1.XMP"}) picture(name);
    picture("img_0041.jpg");
    RunResult r = runIn(twoPass, kNumbered);
    EXPECT_EQ(r.transcript, std::string("1>STOP img_0041.jpg already exists\n") + (twoPass ? "sleep 2\n" : "sleep 20\n"));
    EXPECT_EQ(r.status, 1);
    Names after{"DSC1.ARW", "DSC1.JPG", "DSC1.XMP", "img_0041.jpg", twoPass ? "rtolvane.bat" : "tolvane.his"};
    std::sort(after.begin(), after.end());
    EXPECT_EQ(p.listing("card"), after);
    if (twoPass) { EXPECT_EQ(contentOf("rtolvane.bat"), ""); }
    else { EXPECT_EQ(contentOf("tolvane.his"), kHeader); }
    EXPECT_EQ(p.readFile("number.nxt"), "42\r\n");
}

TEST_P(EitherMode, FailedMemberRenameBringsTheGroupBack) {
    bool twoPass = GetParam();
    counterFile("41\n");
    for (const char* name : {"DSC1.ARW", "DSC1.JPG", "DSC1.XMP", "DSC2.JPG"}) picture(name);
    p.fail(Call::Rename, 1, "DSC1.XMP");
    RunResult r = runIn(twoPass, kNumbered);
    std::vector<Rename> group{{"DSC1.ARW", "img_0041.arw"}, {"DSC1.JPG", "img_0041.jpg"}, {"DSC1.XMP", "img_0041.xmp"}};
    std::vector<Rename> done{group[0], group[1]};
    std::vector<Rename> undone{{"img_0041.jpg", "DSC1.JPG"}, {"img_0041.arw", "DSC1.ARW"}};
    std::string expected;
    if (twoPass) {
        group.push_back({"DSC2.JPG", "img_0042.jpg"});
        expected = shown("2>About to rename ", group) + kQuestion;
    }
    expected += shown("1>Renamed ", done) + shown("1>Renamed back ", undone) +
                "2>STOP, rename DSC1.XMP img_0041.xmp FAILED: Input/output error\n" + (twoPass ? "sleep 2\n" : "sleep 20\n");
    EXPECT_EQ(r.transcript, expected);
    EXPECT_EQ(r.status, 1);
    Names after{"DSC1.ARW", "DSC1.JPG", "DSC1.XMP", "DSC2.JPG", "tolvane.his"};
    if (twoPass) after.push_back("rtolvane.bat");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(p.listing("card"), after);
    for (const char* name : {"DSC1.ARW", "DSC1.JPG"}) EXPECT_EQ(contentOf(name), std::string("content of ") + name);
    if (twoPass) { EXPECT_EQ(contentOf("rtolvane.bat"), batchLines(group)); }
    EXPECT_EQ(contentOf("tolvane.his"), kHeader + historyLines(done) + historyLines(undone));
    EXPECT_EQ(p.readFile("number.nxt"), "42\r\n");
}

// -q hides the lists, not what a failure left: the renames back are shown.
TEST_F(GroupRun, RenamesBackAreShownUnderQ) {
    counterFile("41\n");
    for (const char* name : {"DSC1.ARW", "DSC1.JPG", "DSC1.XMP"}) picture(name);
    p.fail(Call::Rename, 1, "DSC1.XMP");
    std::vector<std::string> args = kNumbered;
    args.push_back("-q");
    RunResult r = runIn(false, args);
    EXPECT_EQ(r.transcript,
              "1>Renamed back img_0041.jpg DSC1.JPG\n1>Renamed back img_0041.arw DSC1.ARW\n"
              "2>STOP, rename DSC1.XMP img_0041.xmp FAILED: Input/output error\nsleep 20\n");
    EXPECT_EQ(r.status, 1);
}

// Members whose extensions differ only in case would get one name under any
// number: the run says so and stops before anything moves, fall-back or not.
TEST_P(EitherMode, MembersThatWouldShareANameStop) {
    if (!p.canHold({"DSC1.jpg", "dsc1.JPG"})) GTEST_SKIP() << "names that differ in case only are one name here";
    bool twoPass = GetParam();
    counterFile("41\n");
    for (const char* name : {"DSC1.jpg", "dsc1.JPG", "DSC2.JPG"}) picture(name);
    std::vector<std::string> args = kNumbered;
    args.push_back("-r1");
    RunResult r = runIn(twoPass, args);
    EXPECT_EQ(r.transcript, std::string("2>STOP, DSC1.jpg and dsc1.JPG would both be renamed img_0001.jpg\n") +
                                (twoPass ? "sleep 2\n" : "sleep 20\n"));
    EXPECT_EQ(r.status, 1);
    for (const char* name : {"DSC1.jpg", "dsc1.JPG", "DSC2.JPG"}) EXPECT_EQ(contentOf(name), std::string("content of ") + name);
}

// The history line of a member's rename is lost: the group goes back whole,
// that member's rename back unrecorded, since its own line may be missing.
TEST_F(GroupRun, UnrecordedMemberRenameBringsTheGroupBack) {
    counterFile("41\n");
    for (const char* name : {"DSC1.ARW", "DSC1.JPG", "DSC1.XMP"}) picture(name);
    p.fail(Call::WriteFile, 3);  // the header, DSC1.ARW's line, DSC1.JPG's line
    RunResult r = runIn(false, kNumbered);
    EXPECT_EQ(r.transcript,
              "1>Renamed DSC1.ARW img_0041.arw\n1>Renamed DSC1.JPG img_0041.jpg\n"
              "1>Renamed back img_0041.jpg DSC1.JPG\n1>Renamed back img_0041.arw DSC1.ARW\n"
              "2>STOP, rename DSC1.JPG img_0041.jpg could not be recorded in tolvane.his and was undone: Input/output error\n"
              "sleep 20\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(p.listing("card"), (Names{"DSC1.ARW", "DSC1.JPG", "DSC1.XMP", "tolvane.his"}));
    EXPECT_EQ(contentOf("tolvane.his"), kHeader + "rename DSC1.ARW img_0041.arw\r\nrename img_0041.arw DSC1.ARW\r\n");
}

// A member that cannot be read passes its group over: the others stay with it.
TEST_F(GroupRun, UnreadableMemberPassesItsGroupOver) {
    counterFile("41\n");
    for (const char* name : {"DSC1.ARW", "DSC1.JPG", "DSC2.JPG"}) picture(name);
    p.makeDirectory("card/DSC2.d");
    p.fail(Call::QueryStatus, 1, "DSC1.JPG");
    RunResult r = runIn(false, kNumbered);
    EXPECT_EQ(r.transcript, "1>No access to DSC1.JPG\n1>Renamed DSC2.JPG img_0041.jpg\nsleep 10\n");
    EXPECT_EQ(p.listing("card"), (Names{"DSC1.ARW", "DSC1.JPG", "DSC2.d", "img_0041.jpg", "tolvane.his"}));
}

// The capture date is the leading member's too: the raw file, taken on
// another day by its own clock, and the sidecar, which has none, are named
// after the JPEG.
TEST_F(GroupRun, CaptureDateComesFromThePicture) {
    auto corpus = [](const std::string& name) {
        std::ifstream in(std::string(TOLVANE_CAPTURE_CORPUS) + "/" + name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    counterFile("41\n");
    p.makeFile("card/DSC1.ARW", corpus("arw.arw"));           // 2024:10:03 06:30:00
    p.makeFile("card/DSC1.JPG", corpus("jpeg_original.jpg"));  // 2025:06:14 15:30:12
    p.makeFile("card/DSC1.XMP", "<x:xmpmeta/>");
    RunResult r = runIn(false, {"-g", "-e", "yyyy", "-e", "mm", "-e", "dd", "-u", "_", "-n2", "-x", "card"});
    EXPECT_EQ(r.transcript,
              "1>Renamed DSC1.ARW 20250614_41.arw\n1>Renamed DSC1.JPG 20250614_41.jpg\n"
              "1>Renamed DSC1.XMP 20250614_41.xmp\nsleep 10\n");
}

// Without -x every member would get one name: refused before the directory is read.
TEST_P(EitherMode, GroupsWithoutExtensionAreRefused) {
    picture("DSC1.ARW");
    picture("DSC1.JPG");
    RunResult r = runIn(GetParam(), {"-g", "-u", "img_", "-c", "4", "8", "card"});
    EXPECT_EQ(r.transcript, "2>-g needs -x in the name, or the files of a group would all get the same name.\n" +
                                usageTranscript() + "sleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(p.listing("card"), (Names{"DSC1.ARW", "DSC1.JPG"}));
    EXPECT_EQ(p.calls(Call::OpenDirectory), 0);
}

INSTANTIATE_TEST_SUITE_P(Directory, EitherMode, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "two_pass" : "noq"); });

}  // namespace
}  // namespace tolvane::testing
