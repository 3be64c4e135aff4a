// Every way a run ends: message, stream, usage text, pause and exit status.
#include <gtest/gtest.h>

#include "run/run.h"
#include "run_fixture.h"
#include "texts.h"

namespace tolvane::testing {
namespace {

// Drives complete runs through run() against the fixture's platform p and compares one text
// transcript, the exit status and the files left behind. In that transcript "1>" marks standard
// output, "2>" standard error and "sleep N" a pause, so a single string comparison also fixes the
// order of messages and waits. The table covers runs that rename nothing; the separate tests cover
// failed opens, the counter file and interruptions. Pictures, counter content, typed input and
// planned failures must be set on p before run() is called, and p keeps its files from one run to
// the next within a test.
const std::string kUsage = usageTranscript();

// One row of the table. The title serves as the test's name too, so it must be unique and hold
// only letters, digits and underscores.
struct EndingCase {
    const char* title;
    std::vector<std::string> args;
    const char* counter;  // content of number.nxt, or nullptr for none
    std::string transcript;
    int status;
};

// GoogleTest finds this by argument-dependent lookup and prints the title in failure reports
// instead of the raw bytes of the struct.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.title; }

class Endings : public RunTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(Endings, EndAsTheTableSays) {
    const EndingCase& c = GetParam();
    picture("DSC00001.JPG");
    if (c.counter) counterFile(c.counter);
    RunResult r = run(c.args);
    EXPECT_EQ(r.transcript, c.transcript);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(p.readFile("card/DSC00001.JPG"), "content of DSC00001.JPG");
    // None of the endings in the table may advance the counter, not even answer_no, which has
    // already shown number 41 as 0041 in its plan.
    if (c.counter) { EXPECT_EQ(p.readFile("number.nxt"), c.counter); }
}

// One character over the longest argument accepted, which is 79.
const std::string k80(80, 'x');
const std::string k79(79, 'x');

// Arguments are counted from 1 after the program name: in too_long, -s is 1 and its value 2, yet
// the message names 3. Errors in the arguments show the usage text and pause 2 seconds; a counter
// file that cannot be opened pauses 5 seconds before that, and one with bad content pauses 10 and
// shows no usage. The answer_no row supplies no input, and a question left without a yes still
// ends with status 0.
INSTANTIATE_TEST_SUITE_P(
    BeforeThePasses, Endings,
    ::testing::Values(
        EndingCase{"no_arguments", {}, nullptr, kUsage + "sleep 2\n", 1},
        EndingCase{"too_long", {"-s", k80, k80}, nullptr, "2>Argument 3 is too long.\n" + kUsage + "sleep 2\n", 1},
        EndingCase{"too_long_dirpath", {"-q", k80}, nullptr, "2>Argument 2 is too long.\n" + kUsage + "sleep 2\n", 1},
        EndingCase{"help", {"-help", "-bogus"}, nullptr, onStandardError(kHelpText), 0},
        EndingCase{"missing_value", {"card", "-u"}, nullptr, "2>No # specified after -u option.\n" + kUsage + "sleep 2\n", 1},
        EndingCase{"unknown_option", {"-dbg7", "card"}, nullptr, "2>Invalid Option:  -dbg7\n" + kUsage + "sleep 2\n", 1},
        EndingCase{"second_dirpath", {"card", "other"}, nullptr, "2>Invalid option:  other\n" + kUsage + "sleep 2\n", 1},
        EndingCase{"second_counter", {"-n4", "-a2", "card"}, "7\n",
                   "2>Invalid -a2, -n option already specified.\n" + kUsage + "sleep 2\n", 1},
        EndingCase{"counter_unopened", {"card", "-n4"}, nullptr,
                   "2>Could not open number.nxt\nsleep 5\n" + kUsage + "sleep 2\n", 1},
        EndingCase{"counter_empty", {"card", "-n4"}, "# nothing\n\n",
                   "2>Empty number.nxt file [no line end]\nsleep 10\n", 1},
        EndingCase{"counter_invalid", {"card", "-a1", "-noq"}, "0\n", "2>Invalid number in number.nxt file\nsleep 10\n", 1},
        EndingCase{"bad_date_part", {"-noq", "-d", "YYYY", "card"}, nullptr,
                   "2>Invalid -d date component:  YYYY\nsleep 10\n", 1},
        EndingCase{"unlisted_directory", {"nowhere"}, nullptr,
                   "2>Cannot open directory: nowhere\n" + kUsage + "sleep 2\n", 1},
        EndingCase{"no_dirpath", {"-noq"}, nullptr, "1>Directory does NOT exist:  \n" + kUsage + "sleep 2\n", 1},
        EndingCase{"answer_no", {"card", "-n4"}, "41\n",
                   "2>About to rename DSC00001.JPG 0041\n"
                   "2>OK to continue?    [no line end]\n"
                   "1>Nothing Renamed\n1>Rename commands left in rtolvane.bat\nsleep 2\n", 0}),
    [](const auto& info) { return std::string(info.param.title); });

// --help and --version: on standard output, status 0 and no pause, read in
// turn with the other arguments as -help is.
TEST_F(RunTest, OptionListAndVersion) {
    RunResult help = run({"card", "--help", "-bogus"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.transcript.rfind("1>Usage:  tolvane  [ OPTIONS ]  DIRPATH\n", 0), 0u) << help.transcript;
    for (const char* word : {"-s STRING", "-noq", "-q", "-nopause", "-undo [N]", "-u STRING", "-c A B", "-n2 ... -n5",
                             "-a1 ... -a3", "-d XX", "-f XX", "-e XX", "-x", "-r1", "-g", "-t", "-r2", "-shift [M=]T",
                             "-tz ZONE", "-tree", "-to DESTDIR", "-copy", "-import", "-dbgN", "-help", "--help, -h",
                             "--version"})
        EXPECT_NE(help.transcript.find(std::string("1>  ") + word + " "), std::string::npos) << word;
    std::size_t at = 0;
    for (const char* group : {"Naming", "Card and library", "Import", "Undo and verify", "Run control"}) {
        std::size_t title = help.transcript.find(std::string("1>") + group + ":\n");
        EXPECT_GT(title, at) << group;
        at = title;
    }
    EXPECT_EQ(run({"-h"}).transcript, help.transcript);
    EXPECT_EQ(help.transcript.find("2>"), std::string::npos);
    EXPECT_EQ(help.transcript.find("sleep"), std::string::npos);

    RunResult version = run({"--version", "card"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.transcript, "1>tolvane 1.0.0\n");
    EXPECT_EQ(run({"-bogus", "--version"}).transcript, "2>Invalid Option:  -bogus\n" + kUsage + "sleep 2\n");
    EXPECT_EQ(run({"-u", "--version", "-help"}).transcript, onStandardError(kHelpText));
}

TEST_F(RunTest, CounterFileIsWrittenOnlyWithACounterOption) {
    picture("DSC00001.JPG");
    counterFile("# comment\n3\n");
    EXPECT_EQ(run({"-noq", "-q", "card"}).status, 0);
    EXPECT_EQ(p.readFile("number.nxt"), "# comment\n3\n");
    picture("DSC00002.JPG");
    // The 3 becomes the letter c under -a1. Only one number is used, as -s narrows the run to the
    // second picture, and rewriting the file drops its comment line.
    EXPECT_EQ(run({"-noq", "-q", "-s", "dsc00002", "-a1", "card"}).status, 0);
    EXPECT_EQ(p.readFile("number.nxt"), "4\r\n");
    EXPECT_TRUE(p.has("card/c"));
}

TEST_F(RunTest, AnArgumentOf79CharactersIsAccepted) {
    picture("DSC00001.JPG");
    RunResult r = run({"-noq", "-s", "x", std::string(79, 'd'), "card"});
    // The complaint falls on card as a second directory, which shows that the 79 characters before
    // it were taken as the first.
    EXPECT_EQ(r.transcript, "2>Invalid option:  card\n" + kUsage + "sleep 2\n");
}

TEST_F(RunTest, ProgramNameIsLastComponentLowered) {
    // The list holds just the program name, so the run has no arguments and prints its usage text.
    // The extension stays part of the name.
    std::vector<std::string> argv{"C:\\Tools\\TolVane.EXE"};
    runCommand(argv, p);
    EXPECT_EQ(p.transcript(), usageTranscript("tolvane.exe") + "sleep 2\n");
}

// Endings that open files in the target directory: the file cannot be opened.
TEST_F(RunTest, BatchFileThatCannotBeOpened) {
    picture("DSC00001.JPG");
    // Makes the first attempt to open this file fail; it has to be set before the run.
    p.fail(Call::OpenFile, 1, "rtolvane.bat");
    RunResult r = run({"card"});
    EXPECT_EQ(r.transcript, "2>Cannot open rtolvane.bat\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(RunTest, HistoryFileThatCannotBeOpenedUnderNoq) {
    picture("DSC00001.JPG");
    counterFile("5\n");
    p.fail(Call::OpenFile, 1, "tolvane.his");
    RunResult r = run({"-noq", "-n2", "card"});
    EXPECT_EQ(r.transcript, "2>Cannot open tolvane.his\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    // The history is opened before the counter is moved on and before the first rename, so a
    // failure here leaves both the number and the picture as they were.
    EXPECT_EQ(p.readFile("number.nxt"), "5\n");
    EXPECT_TRUE(p.has("card/DSC00001.JPG"));
}

TEST_F(RunTest, HistoryFileThatCannotBeOpenedAfterYes) {
    picture("DSC00001.JPG");
    p.fail(Call::OpenFile, 1, "tolvane.his");
    p.input = "y\n";
    RunResult r = run({"card", "-q"});
    // The question ends without a line break, so the error continues on its line and gets no
    // stream mark of its own.
    EXPECT_EQ(r.transcript, "2>OK to continue?   Cannot open tolvane.his\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    // The planning pass wrote the batch file before the question was asked, and it stays behind
    // when the executing pass cannot start.
    EXPECT_EQ(p.readFile("card/rtolvane.bat"), "rename \"DSC00001.JPG\" \"w00001.jpg\"\r\n");
    EXPECT_TRUE(p.has("card/DSC00001.JPG"));
}

TEST_F(RunTest, NormalEndPausesTwoSecondsOrTenUnderNoq) {
    picture("DSC00001.JPG");
    p.input = "y\n";
    EXPECT_EQ(run({"-q", "card"}).transcript, "2>OK to continue?    [no line end]\nsleep 2\n");
    picture("DSC00002.JPG");
    // No new input is needed, since -noq asks no question.
    RunResult r = run({"-q", "-noq", "card"});
    EXPECT_EQ(r.transcript, "sleep 10\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(RunTest, StopPausesTwoSecondsOrTwentyUnderNoq) {
    picture("DSC00001.JPG");
    // This is the name DSC00001.JPG would be given, so the run meets a collision.
    picture("w00001.jpg");
    RunResult r = run({"card"});
    EXPECT_EQ(r.transcript, "1>STOP w00001.jpg already exists\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    // The first run renamed nothing, so the same collision is met again, now with the longer
    // pause.
    r = run({"card", "-noq"});
    EXPECT_EQ(r.transcript, "1>STOP w00001.jpg already exists\nsleep 20\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(RunTest, CounterIsWrittenWhereItWasReadEvenWhenTheWayBackFails) {
    picture("DSC00001.JPG");
    counterFile("5\n");
    // With the return to the starting directory failing, a counter written by a plain relative
    // name would land in card; the last check rules that out.
    p.fail(Call::RestoreWorkingDirectory);
    RunResult r = run({"-noq", "-q", "-n2", "card"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.readFile("number.nxt"), "6\r\n");
    EXPECT_FALSE(p.has("card/number.nxt"));
}

// Another run holds the counter file: this one gives up before listing,
// without touching it.
TEST_F(RunTest, CounterHeldByAnotherRunEndsBeforeAnything) {
    picture("DSC00001.JPG");
    counterFile("5\n");
    p.counterBusy = true;
    RunResult r = run({"-noq", "-q", "-n2", "card"});
    EXPECT_EQ(r.transcript, "2>number.nxt is in use by another run of tolvane; nothing renamed\nsleep 10\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(p.has("card/DSC00001.JPG"));
    EXPECT_EQ(p.readFile("number.nxt"), "5\n");
}

// Kept ahead: 32 numbers past the first before the first rename, twice as
// far at a second write within one block, and after a block as far again
// as twice the numbers it used; the exact next value at the finish.  Two runs
// one after the other share no number.
TEST_F(RunTest, CounterIsKeptAheadOfTheRenames) {
    for (int i = 1; i <= 100; ++i) picture("DSC" + std::to_string(100 + i) + ".JPG");
    counterFile("5\n");
    std::vector<std::string> written;  // number.nxt before each rename, when it changed
    int renames = 0;
    p.beforeCall = [&](Call call, const std::string&) {
        if (call != Call::Rename) return;
        std::string now = p.readFile("number.nxt");
        if (written.empty() || written.back() != now) written.push_back(now);
        if (++renames == 50) ++p.now;  // the first block: numbers 5 to 54
    };
    RunResult r = run({"-noq", "-q", "-n3", "card"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    // 5 to 36; 37 to 100; after the block of 50, 101 to 200.
    EXPECT_EQ(written, (std::vector<std::string>{"37\r\n", "101\r\n", "201\r\n"}));
    EXPECT_EQ(p.readFile("number.nxt"), "105\r\n");
}

// A request to stop ends the pass before the next entry, with the rename in
// flight done and recorded, through the finish; at the question it renames nothing.
TEST_F(RunTest, StopRequestEndsThePassThroughTheFinish) {
    for (const char* n : {"DSC1.JPG", "DSC2.JPG", "DSC3.JPG"}) picture(n);
    counterFile("5\n");
    int renames = 0;
    p.beforeCall = [&](Call call, const std::string&) {
        // The request arrives as the second rename begins; that rename still completes, and
        // DSC3.JPG is left for the second half of the test.
        if (call == Call::Rename && ++renames == 2) p.interruptedBy = "SIGTERM";
    };
    RunResult r = run({"-noq", "-u", "p", "-n2", "card"});
    EXPECT_EQ(r.transcript, "1>Renamed DSC1.JPG p05\n1>Renamed DSC2.JPG p06\n"
                            "2>STOP, interrupted by SIGTERM: every rename done is in tolvane.his\nsleep 20\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(p.readFile("card/tolvane.his").find("rename DSC2.JPG p06\r\n"), std::string::npos);
    // Numbers 5 and 6 were used, so the finish still writes the exact next value after an
    // interruption.
    EXPECT_EQ(p.readFile("number.nxt"), "7\r\n");

    // The request stays set on p until cleared, and would otherwise stop the next run as well.
    p.interruptedBy = nullptr;
    p.beforeCall = [&](Call call, const std::string&) {
        if (call == Call::ReadInput) p.interruptedBy = "SIGINT";  // while the question waits
    };
    RunResult asked = run({"card"});
    // Unlike the failed history open, an interruption first ends the question's line, so the STOP
    // message starts on a line of its own.
    EXPECT_EQ(asked.transcript, "2>About to rename DSC3.JPG w0.jpg.jpg\n2>OK to continue?   \n"
                                "2>STOP, interrupted by SIGINT: nothing renamed\nsleep 2\n");
    EXPECT_EQ(asked.status, 1);
    EXPECT_TRUE(p.has("card/DSC3.JPG"));
}

}  // namespace
}  // namespace tolvane::testing
