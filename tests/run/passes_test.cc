// Whole runs over a card directory: the passes, the restart rules, the
// question, and what every STOP leaves behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_fixture.h"

namespace tolvane::testing {
namespace {

using Names = std::vector<std::string>;

const std::string kQuestion = "2>OK to continue?    [no line end]\n";
const std::string kHeader = "=== 06/25/2003 at 18:40 ===\r\n";

class Passes : public RunTest {
protected:
    void workedExampleCard() {
        counterFile("41\n");
        picture("DSC00012.JPG");
        picture("DSC00007.JPG");
        picture("dsc00009.jpg");
        picture("notes.txt");
        p.makeDirectory("card/old");
        picture(".hidden");
    }
    // The content a file was made with, wherever it is now.
    std::string contentOf(const std::string& path) { return p.readFile("card/" + path); }
};

TEST_F(Passes, WorkedExampleAnsweredYes) {
    workedExampleCard();
    p.input = "y\n";
    RunResult r = run({"-u", "cm", "-n4", "-u", ".jpg", "card"});
    EXPECT_EQ(r.transcript,
              "2>About to rename DSC00007.JPG cm0041.jpg\n"
              "2>About to rename dsc00009.jpg cm0042.jpg\n"
              "2>About to rename DSC00012.JPG cm0043.jpg\n" +
                  kQuestion +
                  "1>Renamed DSC00007.JPG cm0041.jpg\n"
                  "1>Renamed dsc00009.jpg cm0042.jpg\n"
                  "1>Renamed DSC00012.JPG cm0043.jpg\n"
                  "sleep 2\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.listing("card"), (Names{".hidden", "cm0041.jpg", "cm0042.jpg", "cm0043.jpg", "notes.txt", "old",
                                        "rtolvane.bat", "tolvane.his"}));
    EXPECT_EQ(contentOf("cm0041.jpg"), "content of DSC00007.JPG");
    EXPECT_EQ(contentOf("cm0043.jpg"), "content of DSC00012.JPG");
    EXPECT_EQ(contentOf("rtolvane.bat"),
              "rename \"DSC00007.JPG\" \"cm0041.jpg\"\r\n"
              "rename \"dsc00009.jpg\" \"cm0042.jpg\"\r\n"
              "rename \"DSC00012.JPG\" \"cm0043.jpg\"\r\n");
    EXPECT_EQ(contentOf("tolvane.his"), kHeader +
                                            "rename DSC00007.JPG cm0041.jpg\r\n"
                                            "rename dsc00009.jpg cm0042.jpg\r\n"
                                            "rename DSC00012.JPG cm0043.jpg\r\n");
    EXPECT_EQ(p.readFile("number.nxt"), "44\r\n");
}

TEST_F(Passes, WorkedExampleAnsweredNo) {
    workedExampleCard();
    p.input = "n\n";
    RunResult r = run({"-u", "cm", "-n4", "-u", ".jpg", "card"});
    EXPECT_EQ(r.transcript.substr(r.transcript.find("2>OK")),
              kQuestion + "1>Nothing Renamed\n1>Rename commands left in rtolvane.bat\nsleep 2\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.listing("card"),
              (Names{".hidden", "DSC00007.JPG", "DSC00012.JPG", "dsc00009.jpg", "notes.txt", "old", "rtolvane.bat"}));
    EXPECT_EQ(p.readFile("number.nxt"), "41\n");
    std::string plan = contentOf("rtolvane.bat");
    EXPECT_EQ(std::count(plan.begin(), plan.end(), '\n'), 3);
}

TEST_F(Passes, WorkedExampleUnderNoq) {
    workedExampleCard();
    RunResult r = run({"-u", "cm", "-n4", "-u", ".jpg", "card", "-noq"});
    EXPECT_EQ(r.transcript,
              "1>Renamed DSC00007.JPG cm0041.jpg\n"
              "1>Renamed dsc00009.jpg cm0042.jpg\n"
              "1>Renamed DSC00012.JPG cm0043.jpg\n"
              "sleep 10\n");
    EXPECT_FALSE(p.has("card/rtolvane.bat"));
    EXPECT_EQ(contentOf("tolvane.his"), kHeader +
                                            "rename DSC00007.JPG cm0041.jpg\r\n"
                                            "rename dsc00009.jpg cm0042.jpg\r\n"
                                            "rename DSC00012.JPG cm0043.jpg\r\n");
    EXPECT_EQ(p.readFile("number.nxt"), "44\r\n");
}

// The counter restart rules, each case run under -noq and as a two-pass run
// answered yes: both must rename to the same names, and the executing pass
// must carry out exactly the plan.
struct RestartCase {
    const char* title;
    std::vector<std::pair<std::string, int>> pictures;  // name, day of March 2003
    Names others;                                        // files already in the card
    const char* counter;
    std::vector<std::string> args;
    Names renamedTo;  // in order of the sorted pictures; the rest keep their names
    std::string counterAfter;
    int status = 0;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.title; }

const std::vector<std::string> kDated{"-f", "mm", "-f", "dd", "-u", "_", "-n3", "-u", ".jpg", "card"};
const std::vector<std::pair<std::string, int>> kFour{
    {"DSC0001.JPG", 5}, {"DSC0002.JPG", 5}, {"DSC0003.JPG", 6}, {"DSC0004.JPG", 6}};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Restart : public Passes, public ::testing::WithParamInterface<std::tuple<RestartCase, bool>> {};

TEST_P(Restart, RenamesAsTheRulesSay) {
    auto [c, twoPass] = GetParam();
    counterFile(c.counter);
    for (const auto& [name, day] : c.pictures) picture(name, noonOf(2003, 3, day));
    for (const std::string& name : c.others) picture(name);
    p.input = "y\n";
    std::vector<std::string> args = c.args;
    args.push_back("-q");
    if (!twoPass) args.push_back("-noq");
    RunResult r = run(args);
    EXPECT_EQ(r.status, c.status) << r.transcript;
    Names expected = c.others;
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
        if (i < c.renamedTo.size()) {
            expected.push_back(c.renamedTo[i]);
            EXPECT_EQ(contentOf(c.renamedTo[i]), "content of " + c.pictures[i].first);
        } else {
            expected.push_back(c.pictures[i].first);
        }
    }
    if (twoPass) expected.push_back("rtolvane.bat");
    if (!twoPass || c.status == 0) expected.push_back("tolvane.his");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(p.listing("card"), expected) << r.transcript;
    EXPECT_EQ(p.readFile("number.nxt"), c.counterAfter);
    if (twoPass && c.status == 0) {
        std::string plan = contentOf("rtolvane.bat"), done = contentOf("tolvane.his").substr(kHeader.size());
        std::erase(plan, '"');
        EXPECT_EQ(plan, done);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, Restart,
    ::testing::Combine(
        ::testing::Values(
            RestartCase{"without_r1", kFour, {}, "50\n", kDated,
                        {"0305_050.jpg", "0305_051.jpg", "0306_001.jpg", "0306_002.jpg"}, "3\r\n"},
            RestartCase{"with_r1", kFour, {}, "50\n", with({"-r1"}, kDated),
                        {"0305_001.jpg", "0305_002.jpg", "0306_001.jpg", "0306_002.jpg"}, "3\r\n"},
            RestartCase{"r1_first_two_only", {{"DSC0001.JPG", 5}, {"DSC0002.JPG", 5}}, {}, "50\n",
                        with({"-r1"}, kDated), {"0305_001.jpg", "0305_002.jpg"}, "3\r\n"},
            RestartCase{"r1_later_batch_falls_back",
                        {{"DSC0005.JPG", 5}, {"DSC0006.JPG", 5}},
                        {"p0305_001.jpg", "p0305_002.jpg"},
                        "3\n",
                        with({"-r1", "-u", "p"}, kDated),
                        {"p0305_003.jpg", "p0305_004.jpg"},
                        "5\r\n"},
            RestartCase{"r1_fallback_taken_too",
                        {{"DSC0005.JPG", 5}, {"DSC0006.JPG", 5}},
                        {"p0305_001.jpg", "p0305_002.jpg"},
                        "1\n",
                        with({"-r1", "-u", "p"}, kDated),
                        {},
                        "2\r\n",
                        1},
            RestartCase{"r1_earlier_names_sort_first",
                        {{"DSC0005.JPG", 5}, {"DSC0006.JPG", 5}},
                        {"0305_001.jpg", "0305_002.jpg"},
                        "3\n",
                        with({"-r1"}, kDated),
                        {},
                        "2\r\n",
                        1},
            RestartCase{"file_before_the_pictures", kFour, {"a.txt"}, "50\n", kDated,
                        {"0305_001.jpg", "0305_002.jpg", "0306_001.jpg", "0306_002.jpg"}, "3\r\n"},
            RestartCase{"r1_with_letters", kFour, {}, "50\n",
                        {"-r1", "-f", "mm", "-f", "dd", "-a1", "-u", ".jpg", "card"},
                        {"0305b.jpg", "0305c.jpg", "0306a.jpg", "0306b.jpg"}, "3\r\n"},
            RestartCase{"no_date_runs_on", kFour, {}, "50\n", {"-n3", "-u", ".jpg", "card"},
                        {"050.jpg", "051.jpg", "052.jpg", "053.jpg"}, "54\r\n"},
            RestartCase{"r1_no_date_starts_at_one", kFour, {}, "50\n", {"-r1", "-a2", "-u", ".jpg", "card"},
                        {"ab.jpg", "ac.jpg", "ad.jpg", "ae.jpg"}, "6\r\n"},
            RestartCase{"current_date_only", kFour, {}, "7\n", {"-d", "yy", "-n2", "card"},
                        {"0307", "0308", "0309", "0310"}, "11\r\n"},
            RestartCase{"taken_first_name_stops_without_r1", kFour, {"p0305_050.jpg"}, "50\n", with({"-u", "p"}, kDated), {},
                        "51\r\n", 1}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).title) + (std::get<1>(info.param) ? "_two_pass" : "_noq");
    });

TEST_F(Passes, R1WithoutCounterFallsBackOnceAndStops) {
    picture("DSC1.JPG");
    picture("x.jpg");
    RunResult r = run({"-r1", "-u", "x.jpg", "card", "-noq"});
    EXPECT_EQ(r.transcript, "1>STOP x.jpg already exists\nsleep 20\n");
    EXPECT_FALSE(p.has("number.nxt"));
}

// The answer loop: what each input means, and what the console shows.
struct AnswerCase {
    const char* title;
    std::string input;
    bool yes;
    int complaints;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.title; }

class Answers : public Passes, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, AreJudgedByTheirFirstCharacter) {
    const AnswerCase& c = GetParam();
    picture("DSC00001.JPG");
    p.input = c.input;
    RunResult r = run({"card", "-q"});
    std::string complaints;
    for (int i = 0; i < c.complaints; ++i) complaints += "Please answer Yes (y) or No (n):  ";
    std::string expected = "2>OK to continue?   " + complaints + " [no line end]\n";
    expected += c.yes ? "sleep 2\n" : "1>Nothing Renamed\n1>Rename commands left in rtolvane.bat\nsleep 2\n";
    EXPECT_EQ(r.transcript, expected);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.has("card/w00001.jpg"), c.yes);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, Answers,
    ::testing::Values(AnswerCase{"y", "y\n", true, 0}, AnswerCase{"Yup", "Yup\n", true, 0},
                      AnswerCase{"blanks_before", " \t y\n", true, 0}, AnswerCase{"Nope", "Nope\n", false, 0},
                      AnswerCase{"empty_line_read_again", "\n\ny\n", true, 0},
                      AnswerCase{"line_of_blanks", "   \nY\n", true, 1}, AnswerCase{"ok", "ok\nn\n", false, 1},
                      AnswerCase{"long_line_in_pieces", std::string(79, ' ') + std::string(79, 'k') + "y\n", true, 2},
                      AnswerCase{"crlf", "y\r\n", true, 0}, AnswerCase{"end_of_input", "", false, 0},
                      AnswerCase{"end_after_empty_line", "\n", false, 0},
                      AnswerCase{"end_after_complaint", "what\n", false, 1},
                      AnswerCase{"lone_y_without_line_end", "y", true, 0},
                      AnswerCase{"lone_n_without_line_end", "\nn", false, 0}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(Passes, ReadErrorAtTheQuestionIsNo) {
    picture("DSC00001.JPG");
    p.input = "y\n";
    p.fail(Call::ReadInput);
    EXPECT_EQ(run({"card"}).status, 0);
    EXPECT_TRUE(p.has("card/DSC00001.JPG"));
}

TEST_F(Passes, NothingMatchingStillAsksAndYesWritesTheHeaderAlone) {
    picture("notes.txt");
    p.makeDirectory("card/DSC-folder");
    p.input = "y\n";
    RunResult r = run({"card"});
    EXPECT_EQ(r.transcript, kQuestion + "sleep 2\n");
    EXPECT_EQ(contentOf("rtolvane.bat"), "");
    EXPECT_EQ(contentOf("tolvane.his"), kHeader);
}

TEST_F(Passes, TwoEntriesWithTheSameNewNameStopAtTheSecondRename) {
    picture("DSC1.JPG");
    picture("DSC2.JPG");
    p.input = "y\n";
    RunResult r = run({"-u", "same.jpg", "card"});
    EXPECT_EQ(r.transcript,
              "2>About to rename DSC1.JPG same.jpg\n2>About to rename DSC2.JPG same.jpg\n" + kQuestion +
                  "1>Renamed DSC1.JPG same.jpg\n1>STOP same.jpg already exists\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(contentOf("same.jpg"), "content of DSC1.JPG");
    EXPECT_EQ(contentOf("DSC2.JPG"), "content of DSC2.JPG");
    EXPECT_EQ(contentOf("tolvane.his"), kHeader + "rename DSC1.JPG same.jpg\r\n");
}

TEST_F(Passes, NameTakenBySubdirectoryStopsThePlanWithTheCounterMovedOn) {
    counterFile("5\n");
    picture("DSC1.JPG");
    picture("DSC2.JPG");
    p.makeDirectory("card/06");
    RunResult r = run({"-n2", "card"});
    EXPECT_EQ(r.transcript, "2>About to rename DSC1.JPG 05\n1>STOP 06 already exists\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(contentOf("rtolvane.bat"), "rename \"DSC1.JPG\" \"05\"\r\n");
    EXPECT_FALSE(p.has("card/tolvane.his"));
    EXPECT_EQ(p.readFile("number.nxt"), "7\r\n");
}

TEST_F(Passes, NewNameThatIsTheOldNameExists) {
    picture("dsc1.jpg");
    EXPECT_EQ(run({"-c", "1", "8", "-noq", "card"}).transcript, "1>STOP dsc1.jpg already exists\nsleep 20\n");
}

TEST_F(Passes, FailedRenameStopsAndKeepsWhatWasDone) {
    counterFile("1\n");
    for (const char* n : {"DSC1.JPG", "DSC2.JPG", "DSC3.JPG"}) picture(n);
    p.fail(Call::Rename, 2);
    RunResult r = run({"-noq", "-n2", "card"});
    EXPECT_EQ(r.transcript, "1>Renamed DSC1.JPG 01\n2>STOP, rename DSC2.JPG 02 FAILED\nsleep 20\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(contentOf("tolvane.his"), kHeader + "rename DSC1.JPG 01\r\n");
    EXPECT_EQ(p.listing("card"), (Names{"01", "DSC2.JPG", "DSC3.JPG", "tolvane.his"}));
    EXPECT_EQ(p.readFile("number.nxt"), "3\r\n");
}

TEST_F(Passes, NameTakenBetweenPlanAndRenameIsNeverReplaced) {
    picture("DSC1.JPG");
    picture("DSC2.JPG");
    p.input = "y\n";
    p.beforeCall = [&](Call call, const std::string& name) {
        if (call == Call::Rename && name == "DSC2.JPG") p.makeFile("card/w02.jpg", "intruder");
    };
    RunResult r = run({"-q", "card", "-u", "w0", "-c", "4", "4", "-u", ".jpg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.transcript.find("1>STOP w02.jpg already exists\n"), std::string::npos) << r.transcript;
    EXPECT_EQ(contentOf("w02.jpg"), "intruder");
    EXPECT_EQ(contentOf("DSC2.JPG"), "content of DSC2.JPG");
}

// The executing pass renames to the confirmed names themselves: a picture
// whose date changed while the question waited would get a name nobody
// confirmed, so the run stops there.
TEST_F(Passes, NameThatChangedSinceThePlanStopsTheRun) {
    picture("DSC1.JPG", noonOf(2003, 3, 5));
    picture("DSC2.JPG", noonOf(2003, 3, 5));
    p.input = "y\n";
    p.beforeCall = [&](Call call, const std::string&) {
        if (call == Call::ReadInput) p.makeFile("card/DSC2.JPG", "content of DSC2.JPG", noonOf(2003, 3, 6));
    };
    RunResult r = run({"-f", "mm", "-f", "dd", "-c", "4", "4", "-u", ".jpg", "card"});
    EXPECT_EQ(r.transcript, "2>About to rename DSC1.JPG 03051.jpg\n2>About to rename DSC2.JPG 03052.jpg\n" + kQuestion +
                                "1>Renamed DSC1.JPG 03051.jpg\n"
                                "2>STOP, rename DSC2.JPG 03062.jpg differs from the confirmed plan\n"
                                "sleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(p.listing("card"), (Names{"03051.jpg", "DSC2.JPG", "rtolvane.bat", "tolvane.his"}));
    EXPECT_EQ(contentOf("tolvane.his"), kHeader + "rename DSC1.JPG 03051.jpg\r\n");
}

struct VanishCase {
    const char* title;
    Call when;  // the call before which DSC1.JPG goes
    std::vector<std::string> args;
    const char* renamed;  // the new name of DSC2.JPG
};
void PrintTo(const VanishCase& c, std::ostream* os) { *os << c.title; }

class Vanished : public Passes, public ::testing::WithParamInterface<VanishCase> {};

// An entry gone since the listing is passed over as if never built, whether
// its status query or (with no time needed, under -noq) its rename tells.
TEST_P(Vanished, EntryIsPassedOverWithoutItsNumber) {
    const VanishCase& c = GetParam();
    counterFile("41\n");
    picture("DSC1.JPG", noonOf(2003, 6, 25));
    picture("DSC2.JPG", noonOf(2003, 6, 25));
    p.beforeCall = [&](Call call, const std::string& name) {
        if (call == c.when && name == "DSC1.JPG") std::filesystem::remove(p.root() + "/card/DSC1.JPG");
    };
    RunResult r = run(c.args);
    EXPECT_EQ(r.transcript, "1>No access to DSC1.JPG\n1>Renamed DSC2.JPG " + std::string(c.renamed) + "\nsleep 10\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(contentOf(c.renamed), "content of DSC2.JPG");
}

// A file without the prefix counts as the first file under -r1; under -noq
// its status still tells that it has gone, as no rename of it would.
TEST_F(Passes, UnmatchedEntryThatVanishedIsSaidSoUnderNoq) {
    counterFile("41\n");
    picture("a1.txt");
    picture("DSC1.JPG");
    p.beforeCall = [&](Call call, const std::string& name) {
        if (call == Call::QueryStatus && name == "a1.txt") std::filesystem::remove(p.root() + "/card/a1.txt");
    };
    RunResult r = run({"-noq", "card", "-r1", "-u", "cm", "-n2", "-u", ".jpg"});
    EXPECT_EQ(r.transcript, "1>No access to a1.txt\n1>Renamed DSC1.JPG cm01.jpg\nsleep 10\n");
}

INSTANTIATE_TEST_SUITE_P(
    Passes, Vanished,
    ::testing::Values(VanishCase{"at_the_rename", Call::Rename, {"-noq", "card", "-u", "cm", "-n2", "-u", ".jpg"}, "cm41.jpg"},
                      VanishCase{"at_the_status_query", Call::QueryStatus,
                                 {"-noq", "card", "-u", "cm", "-n2", "-f", "yy", "-u", ".jpg"}, "cm4103.jpg"},
                      VanishCase{"first_under_r1", Call::Rename, {"-noq", "card", "-r1", "-u", "cm", "-n2", "-u", ".jpg"},
                                 "cm01.jpg"}),
    [](const auto& info) { return std::string(info.param.title); });

struct RefusalCase {
    const char* title;
    std::string picture;  // sorts after DSC0.JPG
    std::vector<std::string> args;
    std::string plan;     // the new name of DSC0.JPG
    const char* counter;  // number.nxt before and after, or nullptr
    const char* counterAfter;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.title; }

class Refusals : public Passes, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, StopBeforeAnythingIsWrittenForTheEntry) {
    const RefusalCase& c = GetParam();
    if (!p.canHold({c.picture})) GTEST_SKIP() << "the file system cannot hold this name";
    if (c.counter) counterFile(c.counter);
    picture("DSC0.JPG");
    picture(c.picture);
    RunResult r = run(c.args);
    EXPECT_EQ(r.transcript, "2>About to rename DSC0.JPG " + c.plan + "\n" + c.message + "sleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(contentOf("rtolvane.bat"), "rename \"DSC0.JPG\" \"" + c.plan + "\"\r\n");
    EXPECT_TRUE(p.has("card/" + c.picture));
    if (c.counter) { EXPECT_EQ(p.readFile("number.nxt"), c.counterAfter); }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, Refusals,
    ::testing::Values(
        RefusalCase{"quote_in_old_name", "DSC1\".JPG", {"card", "-c", "9", "9", "-u", "first.jpg"}, "first.jpg",
                    nullptr, nullptr, "2>STOP, rename DSC1\".JPG gfirst.jpg cannot be written safely into rtolvane.bat\n"},
        RefusalCase{"empty_name", "DSC1", {"card", "-c", "5", "9"}, ".jpg", nullptr, nullptr,
                    "2>STOP, cannot rename DSC1: \"\" is not a valid file name\n"},
        RefusalCase{"letters_exhausted", "DSC1.JPG", {"card", "-a3", "-c", "9", "9", "-u", ".jpg"}, "~zz.jpg", "20280\n",
                    "20281\r\n", "2>STOP, no running letters left for DSC1.JPG\n"},
        RefusalCase{"number_too_large", "DSC1.JPG", {"card", "-c", "9", "9", "-u", "n", "-n5"}, "n2147483646",
                    "2147483646\n", "2147483647\r\n", "2>STOP, running number 2147483647 is too large for DSC1.JPG\n"},
        RefusalCase{"letters_too_large", "DSC1.JPG", {"card", "-c", "9", "9", "-u", "n", "-a1"}, "nv", "2147483646\n",
                    "2147483647\r\n", "2>STOP, running number 2147483647 is too large for DSC1.JPG\n"}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(Passes, UnsafeBatchNamesAreRenamedUnderNoq) {
    if (!p.canHold({"DSC\"1\".JPG"})) GTEST_SKIP() << "no file name holds a quotation mark here";
    picture("DSC\"1\".JPG");
    RunResult r = run({"-noq", "card", "-c", "1", "20"});
    EXPECT_EQ(r.transcript, "1>Renamed DSC\"1\".JPG dsc\"1\".jpg\nsleep 10\n");
}

}  // namespace
}  // namespace tolvane::testing
