// Whole undo runs over a card directory: the renames back through both
// passes, what each leaves in the batch file and the history, and every way
// an undo refuses to start.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "run_fixture.h"
#include "texts.h"

namespace tolvane::testing {
namespace {

using Names = std::vector<std::string>;

const std::string kQuestion = "2>OK to continue?    [no line end]\n";
const std::string kRunHeader = "=== 06/25/2003 at 18:40 ===\r\n";
const std::string kLaterHeader = "=== 06/26/2003 at 09:05 ===\r\n";
// The undo runs a day after the run it undoes.
const std::int64_t kUndoTime = 1056566400 + 24 * 3600;
const std::string kUndoHeader = "=== 06/26/2003 at 18:40 ===\r\n";

class Undo : public RunTest {
protected:
    Undo() { p.now = kUndoTime; }
    void history(const std::string& text) { p.makeFile("card/tolvane.his", text); }
    std::string contentOf(const std::string& name) { return p.readFile("card/" + name); }
    // Every file of the card and the content it holds.
    std::map<std::string, std::string> card() {
        std::map<std::string, std::string> files;
        for (const std::string& name : p.listing("card"))
            if (name != "old") files[name] = contentOf(name);
        return files;
    }
};

// A card as a run leaves it: its pictures under their new names and the
// history the run wrote.  The undo then runs on it.
struct UndoCase {
    const char* title;
    Names pictures;  // made with the content "content of NAME"
    std::string history;
    std::vector<std::string> args;
    std::string input;
    std::string transcript;
    int status;
    // Afterwards: each file with the name it was made as (empty for the
    // batch file and the history), the lines the undo added to the
    // history, and the batch file (none when empty).
    std::vector<std::pair<std::string, std::string>> after;
    std::string added;
    std::string batch;
};

void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.title; }

class Undoing : public Undo, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(Undoing, PutsBackWhatTheHistorySays) {
    const UndoCase& c = GetParam();
    if (!p.canHold(c.pictures)) GTEST_SKIP() << "the file system cannot hold these names";
    for (const std::string& name : c.pictures) picture(name);
    if (!c.history.empty()) history(c.history);
    p.input = c.input;
    RunResult r = run(c.args);
    EXPECT_EQ(r.transcript, c.transcript);
    EXPECT_EQ(r.status, c.status);
    Names listed;
    for (const auto& [name, madeAs] : c.after) {
        listed.push_back(name);
        if (!madeAs.empty()) { EXPECT_EQ(contentOf(name), "content of " + madeAs) << name; }
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(p.listing("card"), listed);
    if (!c.history.empty()) {
        std::string now = contentOf("tolvane.his");
        ASSERT_EQ(now.substr(0, c.history.size()), c.history);
        EXPECT_EQ(now.substr(c.history.size()), c.added);
    }
    if (!c.batch.empty()) { EXPECT_EQ(contentOf("rtolvane.bat"), c.batch); }
}

const std::string kWorkedExample = kRunHeader +
                                   "rename DSC00007.JPG cm0041.jpg\r\n"
                                   "rename dsc00009.jpg cm0042.jpg\r\n"
                                   "rename DSC00012.JPG cm0043.jpg\r\n";
const Names kWorkedPictures{"cm0041.jpg", "cm0042.jpg", "cm0043.jpg"};
const std::vector<std::pair<std::string, std::string>> kWorkedBack{
    {"DSC00007.JPG", "cm0041.jpg"}, {"dsc00009.jpg", "cm0042.jpg"}, {"DSC00012.JPG", "cm0043.jpg"}};
const std::string kWorkedPlan =
    "2>About to rename cm0043.jpg DSC00012.JPG\n"
    "2>About to rename cm0042.jpg dsc00009.jpg\n"
    "2>About to rename cm0041.jpg DSC00007.JPG\n";
const std::string kWorkedRenamed =
    "1>Renamed cm0043.jpg DSC00012.JPG\n"
    "1>Renamed cm0042.jpg dsc00009.jpg\n"
    "1>Renamed cm0041.jpg DSC00007.JPG\n";
const std::string kWorkedBatch =
    "rename \"cm0043.jpg\" \"DSC00012.JPG\"\r\n"
    "rename \"cm0042.jpg\" \"dsc00009.jpg\"\r\n"
    "rename \"cm0041.jpg\" \"DSC00007.JPG\"\r\n";
const std::string kWorkedAdded = kUndoHeader +
                                 "rename cm0043.jpg DSC00012.JPG\r\n"
                                 "rename cm0042.jpg dsc00009.jpg\r\n"
                                 "rename cm0041.jpg DSC00007.JPG\r\n";

std::vector<std::pair<std::string, std::string>> plus(std::vector<std::pair<std::string, std::string>> files,
                                                      const Names& records) {
    for (const std::string& name : records) files.emplace_back(name, "");
    return files;
}

const std::string kTwoPictures = kRunHeader + "rename DSC1.JPG w01.jpg\r\nrename DSC2.JPG w02.jpg\r\n";
const std::string kTwoRuns = kTwoPictures + kLaterHeader + "rename w01.jpg cm1.jpg\r\nrename w02.jpg cm2.jpg\r\n";
const std::string kBlanks = kRunHeader + "rename DSC 1.JPG new dsc 1.jpg\r\n";
const std::string kNoUndo = "2>Cannot undo: ";

INSTANTIATE_TEST_SUITE_P(
    Undo, Undoing,
    ::testing::Values(
        UndoCase{"last_run_two_passes", kWorkedPictures, kWorkedExample, {"-undo", "card"}, "y\n",
                 kWorkedPlan + kQuestion + kWorkedRenamed + "sleep 2\n", 0,
                 plus(kWorkedBack, {"rtolvane.bat", "tolvane.his"}), kWorkedAdded, kWorkedBatch},
        UndoCase{"last_run_noq", kWorkedPictures, kWorkedExample, {"card", "-undo", "-noq"}, "",
                 kWorkedRenamed + "sleep 10\n", 0, plus(kWorkedBack, {"tolvane.his"}), kWorkedAdded, ""},
        UndoCase{"quiet", kWorkedPictures, kWorkedExample, {"-q", "-undo", "card"}, "y\n", kQuestion + "sleep 2\n", 0,
                 plus(kWorkedBack, {"rtolvane.bat", "tolvane.his"}), kWorkedAdded, kWorkedBatch},
        UndoCase{"answered_no",
                 kWorkedPictures,
                 kWorkedExample,
                 {"-undo", "card"},
                 "n\n",
                 kWorkedPlan + kQuestion + "1>Nothing Renamed\n1>Rename commands left in rtolvane.bat\nsleep 2\n",
                 0,
                 {{"cm0041.jpg", "cm0041.jpg"}, {"cm0042.jpg", "cm0042.jpg"}, {"cm0043.jpg", "cm0043.jpg"},
                  {"rtolvane.bat", ""}, {"tolvane.his", ""}},
                 "",
                 kWorkedBatch},
        // The second rename back needs a name that only the first one frees:
        // the plan counts the renames before it as done.
        UndoCase{"two_runs",
                 {"cm1.jpg", "cm2.jpg"},
                 kTwoRuns,
                 {"-undo", "2", "card"},
                 "y\n",
                 "2>About to rename cm2.jpg w02.jpg\n2>About to rename cm1.jpg w01.jpg\n"
                 "2>About to rename w02.jpg DSC2.JPG\n2>About to rename w01.jpg DSC1.JPG\n" +
                     kQuestion +
                     "1>Renamed cm2.jpg w02.jpg\n1>Renamed cm1.jpg w01.jpg\n"
                     "1>Renamed w02.jpg DSC2.JPG\n1>Renamed w01.jpg DSC1.JPG\nsleep 2\n",
                 0,
                 {{"DSC1.JPG", "cm1.jpg"}, {"DSC2.JPG", "cm2.jpg"}, {"rtolvane.bat", ""}, {"tolvane.his", ""}},
                 kUndoHeader +
                     "rename cm2.jpg w02.jpg\r\nrename cm1.jpg w01.jpg\r\n"
                     "rename w02.jpg DSC2.JPG\r\nrename w01.jpg DSC1.JPG\r\n",
                 "rename \"cm2.jpg\" \"w02.jpg\"\r\nrename \"cm1.jpg\" \"w01.jpg\"\r\n"
                 "rename \"w02.jpg\" \"DSC2.JPG\"\r\nrename \"w01.jpg\" \"DSC1.JPG\"\r\n"},
        UndoCase{"only_the_last_of_two_runs",
                 {"cm1.jpg", "cm2.jpg"},
                 kTwoRuns,
                 {"-undo", "1", "-noq", "card"},
                 "",
                 "1>Renamed cm2.jpg w02.jpg\n1>Renamed cm1.jpg w01.jpg\nsleep 10\n",
                 0,
                 {{"w01.jpg", "cm1.jpg"}, {"w02.jpg", "cm2.jpg"}, {"tolvane.his", ""}},
                 kUndoHeader + "rename cm2.jpg w02.jpg\r\nrename cm1.jpg w01.jpg\r\n",
                 ""},
        // A run that stopped at its second picture recorded only the first.
        UndoCase{"run_that_stopped",
                 {"same.jpg", "DSC2.JPG"},
                 kRunHeader + "rename DSC1.JPG same.jpg\r\n",
                 {"-undo", "-noq", "card"},
                 "",
                 "1>Renamed same.jpg DSC1.JPG\nsleep 10\n",
                 0,
                 {{"DSC1.JPG", "same.jpg"}, {"DSC2.JPG", "DSC2.JPG"}, {"tolvane.his", ""}},
                 kUndoHeader + "rename same.jpg DSC1.JPG\r\n",
                 ""},
        UndoCase{"names_with_blanks_read_by_the_directory",
                 {"new dsc 1.jpg"},
                 kBlanks,
                 {"-undo", "card"},
                 "y\n",
                 "2>About to rename new dsc 1.jpg DSC 1.JPG\n" + kQuestion +
                     "1>Renamed new dsc 1.jpg DSC 1.JPG\nsleep 2\n",
                 0,
                 {{"DSC 1.JPG", "new dsc 1.jpg"}, {"rtolvane.bat", ""}, {"tolvane.his", ""}},
                 kUndoHeader + "rename new dsc 1.jpg DSC 1.JPG\r\n",
                 "rename \"new dsc 1.jpg\" \"DSC 1.JPG\"\r\n"},
        UndoCase{"names_with_blanks_read_two_ways",
                 {"new dsc 1.jpg", "1.jpg"},
                 kBlanks,
                 {"-undo", "-noq", "card"},
                 "",
                 kNoUndo +
                     "line 2 of tolvane.his fits the directory in more than one way: "
                     "rename DSC 1.JPG new dsc 1.jpg\nsleep 2\n",
                 1,
                 {{"new dsc 1.jpg", "new dsc 1.jpg"}, {"1.jpg", "1.jpg"}, {"tolvane.his", ""}},
                 "",
                 ""},
        UndoCase{"names_with_blanks_gone",
                 {},
                 kBlanks,
                 {"-undo", "card"},
                 "y\n",
                 kNoUndo + "line 2 of tolvane.his fits no names in the directory: rename DSC 1.JPG new dsc 1.jpg\n"
                           "sleep 2\n",
                 1,
                 {{"tolvane.his", ""}},
                 "",
                 ""},
        // A name taken since is never replaced; the renames before it stay done and recorded.
        UndoCase{"old_name_taken_noq",
                 {"w01.jpg", "w02.jpg", "DSC1.JPG"},
                 kTwoPictures,
                 {"-undo", "-noq", "card"},
                 "",
                 "1>Renamed w02.jpg DSC2.JPG\n1>STOP DSC1.JPG already exists\nsleep 20\n",
                 1,
                 {{"DSC1.JPG", "DSC1.JPG"}, {"DSC2.JPG", "w02.jpg"}, {"w01.jpg", "w01.jpg"}, {"tolvane.his", ""}},
                 kUndoHeader + "rename w02.jpg DSC2.JPG\r\n",
                 ""},
        UndoCase{"old_name_taken_stops_the_plan",
                 {"w01.jpg", "w02.jpg", "DSC1.JPG"},
                 kTwoPictures,
                 {"-undo", "card"},
                 "y\n",
                 "2>About to rename w02.jpg DSC2.JPG\n1>STOP DSC1.JPG already exists\nsleep 2\n",
                 1,
                 {{"DSC1.JPG", "DSC1.JPG"}, {"w01.jpg", "w01.jpg"}, {"w02.jpg", "w02.jpg"}, {"rtolvane.bat", ""},
                  {"tolvane.his", ""}},
                 "",
                 "rename \"w02.jpg\" \"DSC2.JPG\"\r\n"},
        // Listed once, in the plan; the executing pass renames only what was planned.
        UndoCase{"new_name_gone",
                 {"w02.jpg"},
                 kTwoPictures,
                 {"-undo", "card"},
                 "y\n",
                 "2>About to rename w02.jpg DSC2.JPG\n1>No access to w01.jpg\n" + kQuestion +
                     "1>Renamed w02.jpg DSC2.JPG\nsleep 2\n",
                 0,
                 {{"DSC2.JPG", "w02.jpg"}, {"rtolvane.bat", ""}, {"tolvane.his", ""}},
                 kUndoHeader + "rename w02.jpg DSC2.JPG\r\n",
                 "rename \"w02.jpg\" \"DSC2.JPG\"\r\n"},
        UndoCase{"new_name_gone_noq",
                 {"w01.jpg"},
                 kTwoPictures,
                 {"-undo", "-noq", "card"},
                 "",
                 "1>No access to w02.jpg\n1>Renamed w01.jpg DSC1.JPG\nsleep 10\n",
                 0,
                 {{"DSC1.JPG", "w01.jpg"}, {"tolvane.his", ""}},
                 kUndoHeader + "rename w01.jpg DSC1.JPG\r\n",
                 ""},
        // A run that renamed nothing is no run to undo: the one before it is undone.
        UndoCase{"header_alone_passed_over", {"w01.jpg"}, kTwoPictures + kLaterHeader, {"-undo", "-noq", "card"}, "",
                 "1>No access to w02.jpg\n1>Renamed w01.jpg DSC1.JPG\nsleep 10\n", 0,
                 {{"DSC1.JPG", "w01.jpg"}, {"tolvane.his", ""}}, kUndoHeader + "rename w01.jpg DSC1.JPG\r\n", ""},
        UndoCase{"traced", {"w01.jpg"}, kRunHeader + "rename DSC1.JPG w01.jpg\r\n",
                 {"-undo", "-noq", "-dbg2", "-dbg6", "card"}, "",
                 "1>FNAME=w01.jpg\n1>STAT DSC1.JPG = -1\n1>Renamed w01.jpg DSC1.JPG\nsleep 10\n", 0,
                 {{"DSC1.JPG", "w01.jpg"}, {"tolvane.his", ""}}, kUndoHeader + "rename w01.jpg DSC1.JPG\r\n", ""},
        // Histories that cannot be undone: nothing is renamed or written.
        UndoCase{"empty_history", {"w01.jpg"}, "\r\n", {"-undo", "card"}, "y\n",
                 kNoUndo + "tolvane.his holds no run\nsleep 2\n", 1, {{"w01.jpg", "w01.jpg"}, {"tolvane.his", ""}},
                 "", ""},
        UndoCase{"fewer_runs_than_asked", {"cm1.jpg"}, kTwoRuns, {"-undo", "3", "card"}, "y\n",
                 "2>Cannot undo 3 runs: tolvane.his holds 2\nsleep 2\n", 1,
                 {{"cm1.jpg", "cm1.jpg"}, {"tolvane.his", ""}}, "", ""},
        UndoCase{"line_not_a_rename", {"w01.jpg"}, kTwoPictures + "renamed w02.jpg\r\n", {"-undo", "-noq", "card"}, "",
                 kNoUndo + "line 4 of tolvane.his is not a rename: renamed w02.jpg\nsleep 2\n", 1,
                 {{"w01.jpg", "w01.jpg"}, {"tolvane.his", ""}}, "", ""},
        UndoCase{"name_that_leaves_the_directory", {"w01.jpg"}, kRunHeader + "rename ../DSC1.JPG w01.jpg\r\n",
                 {"-undo", "-noq", "card"}, "",
                 kNoUndo + "line 2 of tolvane.his is not a rename: rename ../DSC1.JPG w01.jpg\nsleep 2\n", 1,
                 {{"w01.jpg", "w01.jpg"}, {"tolvane.his", ""}}, "", ""},
        UndoCase{"no_history", {"w01.jpg"}, "", {"-undo", "card"}, "y\n",
                 kNoUndo + "there is no tolvane.his in card\nsleep 2\n", 1, {{"w01.jpg", "w01.jpg"}}, "", ""}),
    [](const auto& info) { return std::string(info.param.title); });

// The whole round: a run, then its undo, brings back every name and every
// content byte for byte; number.nxt keeps the value the run left.
TEST_F(Undo, RunThenUndoBringsBackEveryName) {
    for (bool twoPass : {true, false}) {
        SCOPED_TRACE(twoPass ? "two passes" : "-noq");
        p.now = 1056566400;
        counterFile("41\n");
        for (const char* name : {"DSC00012.JPG", "DSC00007.JPG", "dsc00009.jpg", "notes.txt", "DSC 0013.JPG"})
            picture(name);
        std::map<std::string, std::string> before = card();
        p.input = "y\n";
        ASSERT_EQ(run({"-u", "cm", "-n4", "-u", ".jpg", "card", "-noq"}).status, 0);
        p.now = kUndoTime;
        std::vector<std::string> undo{"-undo", "card"};
        if (!twoPass) undo.push_back("-noq");
        RunResult r = run(undo);
        EXPECT_EQ(r.status, 0) << r.transcript;
        std::map<std::string, std::string> after = card();
        EXPECT_EQ(after.erase("tolvane.his"), 1u);
        after.erase("rtolvane.bat");
        EXPECT_EQ(after, before);
        EXPECT_EQ(p.readFile("number.nxt"), "45\r\n");
        for (const std::string& name : p.listing("card")) std::remove((p.root() + "/card/" + name).c_str());
    }
}

#if !defined(_WIN32)
// On POSIX a backslash is a byte of a name: a run may give it, and the undo
// reads it back from the history as the run wrote it.
TEST_F(Undo, NameWithABackslashIsRenamedAndUndone) {
    p.now = 1056566400;
    picture("DSC00007.JPG");
    ASSERT_EQ(run({"card", "-u", "x\\", "-c", "5", "8", "-u", ".jpg", "-noq"}).status, 0);
    EXPECT_EQ(p.listing("card"), (Names{"tolvane.his", "x\\0007.jpg"}));
    p.now = kUndoTime;
    RunResult r = run({"-undo", "card", "-noq"});
    EXPECT_EQ(r.transcript, "1>Renamed x\\0007.jpg DSC00007.JPG\nsleep 10\n");
    EXPECT_EQ(p.listing("card"), (Names{"DSC00007.JPG", "tolvane.his"}));
    EXPECT_EQ(contentOf("DSC00007.JPG"), "content of DSC00007.JPG");
}
#endif

// An undo is a run of its own in the history, so it can be undone in turn.
TEST_F(Undo, UndoOfAnUndoRenamesAsTheRunDid) {
    picture("w01.jpg");
    picture("w02.jpg");
    history(kTwoPictures);
    ASSERT_EQ(run({"-undo", "-noq", "card"}).status, 0);
    p.now += 60;
    RunResult r = run({"-undo", "-noq", "card"});
    EXPECT_EQ(r.transcript, "1>Renamed DSC1.JPG w01.jpg\n1>Renamed DSC2.JPG w02.jpg\nsleep 10\n");
    EXPECT_EQ(p.listing("card"), (Names{"tolvane.his", "w01.jpg", "w02.jpg"}));
    EXPECT_EQ(contentOf("w01.jpg"), "content of w01.jpg");
    EXPECT_EQ(contentOf("tolvane.his"), kTwoPictures + kUndoHeader +
                                            "rename w02.jpg DSC2.JPG\r\nrename w01.jpg DSC1.JPG\r\n"
                                            "=== 06/26/2003 at 18:41 ===\r\n"
                                            "rename DSC1.JPG w01.jpg\r\nrename DSC2.JPG w02.jpg\r\n");
}

// A read error cuts the history short: what is left would make an older run
// look like the last one, so nothing is undone.
TEST_F(Undo, HistoryCutByAReadErrorIsNotUndone) {
    std::string older = kRunHeader;
    for (int i = 0; i < 300; ++i) older += "rename DSC" + std::to_string(i) + ".JPG w" + std::to_string(i) + ".jpg\r\n";
    ASSERT_GT(older.size(), 4096u);
    history(older + kTwoPictures);
    picture("w01.jpg");
    picture("w02.jpg");
    p.fail(SystemCall::Read, 2);
    RunResult r = run({"-undo", "-noq", "card"});
    EXPECT_EQ(r.transcript, kNoUndo + "tolvane.his cannot be read: Input/output error\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(p.listing("card"), (Names{"tolvane.his", "w01.jpg", "w02.jpg"}));
}

// Options that build or choose names have no meaning in an undo.
struct RefusedCase {
    const char* title;
    std::vector<std::string> args;
    std::string transcript;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.title; }

class Refused : public Undo, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, EndTheRunBeforeTheHistoryIsRead) {
    const RefusedCase& c = GetParam();
    counterFile("7\n");
    picture("w01.jpg");
    history(kTwoPictures);
    RunResult r = run(c.args);
    EXPECT_EQ(r.transcript, c.transcript);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(p.listing("card"), (Names{"tolvane.his", "w01.jpg"}));
    EXPECT_EQ(contentOf("tolvane.his"), kTwoPictures);
    EXPECT_EQ(p.readFile("number.nxt"), "7\n");
}

INSTANTIATE_TEST_SUITE_P(
    Undo, Refused,
    ::testing::Values(
        RefusedCase{"component_after", {"-undo", "card", "-u", "x"}, "2>Option -u cannot be used with -undo\nsleep 2\n"},
        RefusedCase{"counter_before", {"-n4", "-undo", "card"}, "2>Option -n4 cannot be used with -undo\nsleep 2\n"},
        RefusedCase{"characters", {"-c", "1", "4", "-undo", "card"}, "2>Option -c cannot be used with -undo\nsleep 2\n"},
        RefusedCase{"prefix", {"-undo", "-s", "w0", "card"}, "2>Option -s cannot be used with -undo\nsleep 2\n"},
        RefusedCase{"restart", {"-undo", "-r1", "card"}, "2>Option -r1 cannot be used with -undo\nsleep 2\n"},
        RefusedCase{"groups", {"-g", "-undo", "card"}, "2>Option -g cannot be used with -undo\nsleep 2\n"},
        RefusedCase{"extension", {"-undo", "-x", "card"}, "2>Option -x cannot be used with -undo\nsleep 2\n"},
        RefusedCase{"capture_date", {"-undo", "-e", "yyyy", "card"}, "2>Option -e cannot be used with -undo\nsleep 2\n"},
        RefusedCase{"count_of_zero", {"-undo", "0", "card"}, "2>Invalid # after -undo option.\n" + usageTranscript() + "sleep 2\n"},
        RefusedCase{"count_too_large", {"-undo", "99999999999999999999", "card"},
                    "2>Invalid # after -undo option.\n" + usageTranscript() + "sleep 2\n"}),
    [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace tolvane::testing
