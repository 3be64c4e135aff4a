// The option reader: values, the component-list rule and the errors.
#include <gtest/gtest.h>

#include "run/options.h"
#include "test_platform.h"
#include "texts.h"

namespace tolvane::testing {
namespace {

// The command line read, and its first stages as a run takes them: the
// counter file at a counter option, then whatever ends the run.
struct Read {
    // Filled by readCommandLine before anything touches the platform; it records a bad option in
    // refusal and prints nothing itself.
    CommandLine line;
    // Stays 0 when no counter option is given or when -r2 makes the constructor skip the counter
    // file.
    std::int64_t counterValue = 0;
    // Empty as long as the run could go on; otherwise the status and pause of the first stage that
    // ended it.
    std::optional<Ending> end;
    explicit Read(TestPlatform& p, std::vector<std::string> args) {
        // The reader expects the program's name in front, as in argv, so tests leave it out of
        // their lists. Arguments therefore count from 1: the first one a test gives is argument 1.
        args.insert(args.begin(), "tolvane");
        line = readCommandLine(args);
        // Local to the constructor, so one test can build several Read objects on the same
        // platform one after another, each with a lock of its own.
        CounterLock lock(p);
        // -r2 leaves the counter file alone.
        if (line.counter != CounterKind::None && !line.options.r2)
            end = lockCounter(p, "tolvane", line, lock.held, counterValue);
        // Comes after the counter stage and only if that stage ended nothing. A line with both a
        // counter option and an error needs a readable number.nxt for its refusal to be the ending
        // seen.
        if (!end && line.refusal) end = sayRefusal(p, "tolvane", *line.refusal);
    }
};

// Each component as kind:text:first character or date part:width.
std::string describe(const ComponentList& list) {
    // Each component ends with a space, the last one too, so the expected strings must end with
    // one.
    std::string s;
    for (const NameComponent& c : list.entries) {
        // The three date kinds carry a date part in place of a first character; the third field
        // shows whichever of the two the kind uses.
        bool date = c.kind == kCurrentDate || c.kind == kFileDate || c.kind == kCaptureDate;
        std::int64_t first = date ? static_cast<std::int64_t>(c.part) : c.first;
        s += std::to_string(c.kind) + ":" + c.text + ":" + std::to_string(first) + ":" + std::to_string(c.width) + " ";
    }
    return s;
}

// One command line that must be accepted, and the component list it gives in the notation of
// describe.
struct ComponentCase {
    std::vector<std::string> args;
    std::string components;
};

// Cuts each argument to 20 characters so that the 200-character one among the error cases does not
// flood the test names and failure output.
void printArguments(const std::vector<std::string>& args, std::ostream* os) {
    for (const std::string& a : args) *os << a.substr(0, 20) << ' ';
}

// GoogleTest finds this by the argument's type, so it must stay in the namespace of ComponentCase.
void PrintTo(const ComponentCase& c, std::ostream* os) { printArguments(c.args, os); }

class Components : public ::testing::TestWithParam<ComponentCase> {};

// The counter file is there for the cases with -n or -a, which load it while being read. The
// transcript is shown on failure because it holds the message that ended the reading.
TEST_P(Components, FollowTheListRule) {
    TestPlatform p;
    p.makeFile("number.nxt", "7\n");
    Read r(p, GetParam().args);
    ASSERT_FALSE(r.end) << p.transcript();
    EXPECT_EQ(describe(r.line.components), GetParam().components);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Components,
    ::testing::Values(
        ComponentCase{{"card"}, "0:w0:0:0 1::4:4 0:.jpg:0:0 "},
        ComponentCase{{"-s", "img", "-q", "-noq", "-r1", "-dbg8", "card"}, "0:w0:0:0 1::4:4 0:.jpg:0:0 "},
        ComponentCase{{"-u", "cm", "-n4", "-u", ".jpg"}, "0:cm:0:0 2::0:4 0:.jpg:0:0 "},
        ComponentCase{{"card", "-u", "x"}, "0:x:0:0 "},
        ComponentCase{{"-g", "-u", "img", "-n4", "-x"}, "0:img:0:0 2::0:4 6::0:0 "},
        ComponentCase{{"-u", "-help"}, "0:-help:0:0 "},
        ComponentCase{{"-c", " 8x", "+12"}, "1::7:5 "},
        ComponentCase{{"-c", "0", "3", "-c", "9", "2"}, "1::-1:4 1::8:-6 "},
        ComponentCase{{"-f", "yy", "-d", "mm", "-f", "dd", "-d", "yyyy", "-f", "jjj"},
                      "4::2:2 3::3:2 4::4:2 3::1:4 4::5:3 "},
        ComponentCase{{"-e", "yyyy", "-e", "jjj", "-e", "hh", "-f", "mi", "-d", "ss", "-e", "yy"},
                      "7::1:4 7::5:3 7::6:2 4::7:2 3::8:2 7::2:2 "},
        ComponentCase{{"-a3", "-u", "a-very-long-text-beyond-15"}, "5::0:3 0:a-very-long-text-beyond-15:0:0 "},
        // -import: its own name, or the one given with the extension kept.
        ComponentCase{{"-import", "card"},
                      "7::1:4 0:/:0:0 7::1:4 0:-:0:0 7::3:2 0:-:0:0 7::4:2 0:/:0:0 7::1:4 7::3:2 7::4:2 0:_:0:0 "
                      "2::0:4 6::0:0 "},
        ComponentCase{{"-e", "yyyy", "-n3", "-import", "card"}, "7::1:4 2::0:3 6::0:0 "},
        ComponentCase{{"-u", "1", "-u", "2", "-u", "3", "-u", "4", "-u", "5", "-u", "6", "-u", "7", "-u", "8", "-u", "9"},
                      "0:1:0:0 0:2:0:0 0:3:0:0 0:4:0:0 0:5:0:0 0:6:0:0 0:7:0:0 0:8:0:0 0:9:0:0 "}));

TEST(Options, ValuesAreTakenWhateverTheyLookLike) {
    TestPlatform p;
    Read r(p, {"-s", "-q", "", "card", "-dbg1", "-dbg1"});
    ASSERT_FALSE(r.end);
    EXPECT_EQ(r.line.options.prefix, "-q");
    // Still true because -q was used up as the value of -s and not read a second time as the
    // option that silences the Renamed lines.
    EXPECT_TRUE(r.line.options.showlist);
    EXPECT_EQ(r.line.options.dirpath, "card");  // an empty argument left DIRPATH empty
    EXPECT_TRUE(r.line.options.trace.listing);
}

TEST(Options, CounterOptionsLoadAtOnce) {
    TestPlatform p;
    p.makeFile("number.nxt", "50\n");
    Read numbers(p, {"-n3"});
    EXPECT_EQ(numbers.line.counter, CounterKind::Number);
    EXPECT_EQ(numbers.counterValue, 50);
    Read letters(p, {"-a2"});
    EXPECT_EQ(letters.line.counter, CounterKind::Letters);
    // Letters are loaded one lower than the number in the file, 50 giving 49, while -n takes it
    // unchanged.
    EXPECT_EQ(letters.counterValue, 49);
    Read none(p, {"-u", "x"});
    EXPECT_EQ(none.line.counter, CounterKind::None);
}

// A command line that is refused, and what is said. The Errors cases give the message as the
// transcript has it, with "2>" and the line end; the time-value cases give the bare text and the
// test adds both.
struct ErrorCase {
    std::vector<std::string> args;
    std::string message;  // before the usage text
};

void PrintTo(const ErrorCase& c, std::ostream* os) { printArguments(c.args, os); }

class Errors : public ::testing::TestWithParam<ErrorCase> {};

// With number.nxt present the counter stage succeeds, so cases such as -n4 -a2 reach their own
// refusal instead of ending on a missing counter file.
TEST_P(Errors, EndThroughTheUsageExit) {
    TestPlatform p;
    p.makeFile("number.nxt", "7\n");
    Read r(p, GetParam().args);
    ASSERT_TRUE(r.end);
    EXPECT_EQ(r.end->status, 1);
    EXPECT_EQ(r.end->pause, 2);
    EXPECT_EQ(p.transcript(), GetParam().message + usageTranscript());
}

INSTANTIATE_TEST_SUITE_P(
    Options, Errors,
    ::testing::Values(ErrorCase{{"-c", "5"}, "2>Second # not specified after -c option.\n"},
                      ErrorCase{{"-c"}, "2>No # specified after -c option.\n"},
                      ErrorCase{{"-c", "x", "8"}, "2>Invalid # after -c option.\n"},
                      ErrorCase{{"-c", "5", "x"}, "2>Invalid second # after -c option.\n"},
                      ErrorCase{{"-c", "-", "8"}, "2>Invalid # after -c option.\n"},
                      ErrorCase{{"-s"}, "2>No # specified after -s option.\n"},
                      ErrorCase{{"-d"}, "2>No # specified after -d option.\n"},
                      ErrorCase{{"-f"}, "2>No # specified after -f option.\n"},
                      ErrorCase{{"-e"}, "2>No # specified after -e option.\n"},
                      ErrorCase{{"-E", "yyyy"}, "2>Invalid Option:  -E\n"},
                      ErrorCase{{"-n4", "-a2"}, "2>Invalid -a2, -n option already specified.\n"},
                      ErrorCase{{"-n4", "-n4"}, "2>Invalid -n4, -n option already specified.\n"},
                      ErrorCase{{"-HELP"}, "2>Invalid Option:  -HELP\n"},
                      ErrorCase{{"-n1"}, "2>Invalid Option:  -n1\n"},
                      ErrorCase{{"-a4"}, "2>Invalid Option:  -a4\n"},
                      ErrorCase{{"-"}, "2>Invalid Option:  -\n"},
                      ErrorCase{{"-dbg7"}, "2>Invalid Option:  -dbg7\n"},
                      ErrorCase{{"a", "b"}, "2>Invalid option:  b\n"},
                      ErrorCase{{"-g", "-n4", "card"},
                                "2>-g needs -x in the name, or the files of a group would all get the same name.\n"},
                      ErrorCase{{"-u", std::string(200, 'u'), std::string(80, 'x')}, "2>Argument 3 is too long.\n"},
                      ErrorCase{{"-n3", "-shift"}, "2>No value specified after -shift option.\n"},
                      ErrorCase{{"-tz"}, "2>No value specified after -tz option.\n"},
                      ErrorCase{{"-verify"}, "2>No directory specified after -verify option.\n"}));

// The values of -shift and -tz, and what -r2 needs, end the run with a
// message that names them, before anything is listed.
TEST(Options, BadTimeValuesAndPerDayCounterEndWithoutUsage) {
    const ErrorCase cases[] = {
        {{"-shift", "1:24:00:00"}, "Invalid -shift value \"1:24:00:00\": the hours are 24, past 23 after a day field"},
        {{"-shift", "=+1:00"}, "Invalid -shift value \"=+1:00\": the model before '=' is empty"},
        {{"-shift", "Z 6="}, "Invalid -shift value \"Z 6=\": no amount of time"},
        {{"-shift", "%s=1h"}, "Invalid -shift value \"%s=1h\": the amount is not [+|-][D:]HH:MM[:SS]"},
        {{"-shift", "+1:00", "-shift", "-0:30"},
         "Invalid -shift value \"-0:30\": a shift without a model is given already (\"+1:00\")"},
        {{"-tz", "+14:30"}, "Invalid -tz value \"+14:30\": the offset is beyond 14:00 either way"},
        {{"-tz", "UTC"}, "Invalid -tz value \"UTC\": the zone is not +HH:MM, -HH:MM or local"},
        {{"-tz", "local", "-tz", "+01:00"}, "Invalid -tz value \"+01:00\": a zone is given already"},
        {{"-r2", "-e", "dd", "card"}, "-r2 needs a counter in the name (-n2 to -n5 or -a1 to -a3)"},
        {{"-r2", "-n3", "-r1", "card"}, "Option -r1 cannot be used with -r2"},
        {{"-import", "-e", "dd", "card"}, "-import needs a counter in the name (-n2 to -n5 or -a1 to -a3)"},
        {{"-import", "-r1", "card"}, "Option -r1 cannot be used with -import"},
        {{"-undo", "-import"}, "Option -import cannot be used with -undo"},
        {{"-undo", "-t"}, "Option -t cannot be used with -undo"},
        {{"-shift", "+1:00", "-undo"}, "Option -shift cannot be used with -undo"},
        {{"-verify", "lib", "-tree"}, "Option -tree cannot be used with -verify"},
        {{"-e", "dd", "-verify", "lib"}, "Option -e cannot be used with -verify"},
        {{"-undo", "-verify", "lib"}, "Option -undo cannot be used with -verify"},
        {{"-verify", "lib", "-watch"}, "Option -watch cannot be used with -verify"},
        {{"-verify", "lib", "card"}, "Option -verify takes no other directory: card"},
    };
    for (const ErrorCase& c : cases) {
        TestPlatform p;
        Read r(p, c.args);
        ASSERT_TRUE(r.end) << c.message;
        EXPECT_EQ(r.end->status, 1);
        EXPECT_EQ(r.end->pause, 2);
        EXPECT_EQ(p.transcript(), "2>" + c.message + "\n");
    }
}

// The new options read as values, each in any order.
TEST(Options, TimeOptionsAreRead) {
    TestPlatform p;
    Read r(p, {"-t", "-shift", "Z 6=+1:00", "-shift", "-0:30", "-tz", "-03:30", "card"});
    ASSERT_FALSE(r.end) << p.transcript();
    EXPECT_TRUE(r.line.options.timeOrder);
    // "Z 6" matches as a part of the full model name and gives one hour, 3600 seconds. The other
    // camera matches no model and falls to the shift without one, 30 minutes back.
    EXPECT_EQ(r.line.shifts.secondsFor("NIKON Z 6"), 3600);
    EXPECT_EQ(r.line.shifts.secondsFor("ILCE-7M4"), -1800);
    ASSERT_TRUE(r.line.zone);
    // The sign covers the minutes as well: -(3 * 60 + 30) = -210, not -180 + 30.
    EXPECT_EQ(r.line.zone->offsetMinutes, -210);
}

// The time-of-day words are new for all three date options; every other word
// that was refused still is, in any case.
TEST(Options, BadDatePartEndsWithoutUsage) {
    // In the first case the bad word ends the reading before -help is reached. The empty word is
    // refused like the others, leaving nothing after the two spaces of the message.
    const std::vector<std::string> cases[] = {
        {"-f", "Mm", "-help"}, {"-d", "YYYY"}, {"-e", "HH"}, {"-f", "m"}, {"-e", "hhmm"}, {"-d", "sec"}, {"-e", ""},
    };
    for (const std::vector<std::string>& args : cases) {
        TestPlatform p;
        Read r(p, args);
        ASSERT_TRUE(r.end) << args[1];
        EXPECT_EQ(r.end->status, 1);
        // Longer than the pause of 2 after the other refusals tested here.
        EXPECT_EQ(r.end->pause, 10);
        EXPECT_EQ(p.transcript(), "2>Invalid -" + args[0].substr(1) + " date component:  " + args[1] + "\n");
    }
}

TEST(Options, ErrorBeforeHelpWinsAndHelpStopsTheReading) {
    TestPlatform p;
    Read error(p, {"-y", "-help"});
    EXPECT_EQ(error.end->status, 1);
    // Drops the output of the first reading, which would otherwise stand before the help text in
    // the comparison below.
    p.events.clear();
    Read help(p, {"-help", "-y"});
    // The unknown -y after -help is not reported: the ending is a success without a pause, and the
    // help text is all that is said.
    EXPECT_EQ(help.end->status, 0);
    EXPECT_EQ(help.end->pause, 0);
    EXPECT_EQ(p.err(), kHelpText);
}

}  // namespace
}  // namespace tolvane::testing
