// Names and counter files made to break the command: names that could leave
// the batch file's quotation marks, names of the command's own files, a
// directory or a dangling link under the new name, and counter files of
// binary bytes, NUL bytes, megabyte lines and numbers beyond 32 bits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "base/bytes.h"
#include "card_check.h"
#include "run_fixture.h"

namespace tolvane::testing {
namespace {

// The 128 byte values from 128 to 255, each once. The counter is an int because a char cannot
// reach the end value 256. With "DSC" in front they make a name of 131 bytes, well within the
// length limit, so that case turns on the byte values alone.
std::string highBytes() {
    std::string s;
    for (int c = 128; c < 256; ++c) s += static_cast<char>(c);
    return s;
}

// A batch file reads "%%" as one literal percent sign, so every sign of a name is doubled there:
// DSC%1%.JPG becomes DSC%%1%%.JPG. Signs that already stand in pairs are doubled too, so "%%"
// becomes "%%%%".
std::string doubledPercent(const std::string& name) {
    std::string s;
    for (char c : name) s += c == '%' ? std::string("%%") : std::string(1, c);
    return s;
}

struct Hostile {
    const char* title;
    std::string name;
    bool quotable;  // can stand inside the batch file's quotation marks
};
// GoogleTest finds this through the argument's type and prints the title in its messages instead
// of the raw bytes of the name.
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.title; }

const std::vector<Hostile> kHostileNames = {
    {"blanks", "DSC 1 2.JPG", true},
    {"percent", "DSC%1%.JPG", true},
    {"variable", "DSC%%PATH%%.JPG", true},
    {"quotes", "DSC\"1\".JPG", false},
    {"quoted_command", "DSC\" & del *.* & \".JPG", false},
    {"carriage_return", "DSC\r1.JPG", false},
    {"line_feed", "DSC\n1.JPG", false},
    {"second_command_line", "DSC\r\nrename x y.JPG", false},
    {"tab", "DSC\t1.JPG", false},
    {"control_bytes", "DSC\x01\x1f.JPG", false},
    {"command_characters", "DSC&del *.*|x>y<z^.JPG", true},
    {"bytes_128_to_255", "DSC" + highBytes(), true},
    {"255_bytes", "DSC" + std::string(252, 'x'), true},  // the new name is one too long
    {"254_bytes", "DSC" + std::string(251, 'x'), true},  // the new name is the longest there is
};

class HostileName : public RunTest, public ::testing::WithParamInterface<std::tuple<Hostile, bool>> {};

// The new name is "x" and the whole old name, lowered, so every hostile byte
// reaches both names of the batch line.
TEST_P(HostileName, NothingLostAndNoLineLeavesItsQuotes) {
    const auto& [hostile, noq] = GetParam();
    const std::string& name = hostile.name;
    picture(name);
    picture("DSC00001.JPG");
    // Each old name with its content. The contents differ, so a picture can be recognised by what
    // it holds, whatever its name has become.
    Originals originals = {{name, "content of " + name}, {"DSC00001.JPG", "content of DSC00001.JPG"}};
    std::string newName = "x" + lowered(name);
    // The limit is in bytes and applies to the new name, which is one longer than the old: 254
    // bytes become 255 and pass, 255 become 256 and do not.
    bool usable = newName.size() <= 255;
    bool quotable = hostile.quotable;
    p.input = "y\n";
    std::vector<std::string> args{"card", "-u", "x", "-c", "1", "300"};
    if (noq) args.push_back("-noq");
    RunResult r = run(args);

    std::set<Rename> done = renamesDone(p.root() + "/card", originals);
    // A line end in a name would split its history line in two: the name is
    // passed over and the run goes on.
    bool oneLine = name.find_first_of("\r\n") == std::string::npos;
    // Quotability counts only in the two-pass mode, where the name has to go through the batch
    // file. The tab name is therefore renamed with -noq and refused without it, while a name with
    // a line end is renamed in neither mode.
    bool renamed = usable && oneLine && (noq || quotable);
    // The condition groups as (renamed || !oneLine) ? 0 : 1. Passing over a name with a line end
    // still counts as success; a name that is too long or cannot be quoted ends the run with
    // status 1.
    EXPECT_EQ(r.status, renamed || !oneLine ? 0 : 1) << r.transcript;
    EXPECT_EQ(done.count({name, newName}), renamed ? 1u : 0u);
    // The ordinary picture shows that the run really went on after passing over the hostile name.
    if (!oneLine) {
        EXPECT_EQ(done.count({"DSC00001.JPG", "xdsc00001.jpg"}), 1u);
    }
    if (!usable) {
        EXPECT_NE(r.transcript.find("is not a valid file name"), std::string::npos) << r.transcript;
    } else if (!oneLine) {
        EXPECT_NE(r.transcript.find(": a name with a line end cannot be recorded in tolvane.his\n"), std::string::npos)
            << r.transcript;
    } else if (!renamed) {
        EXPECT_NE(r.transcript.find("cannot be written safely into rtolvane.bat\n"), std::string::npos)
            << r.transcript;
    }
    // A name that broke out of its quotation marks would leave a line that is no rename pair, or
    // one whose old name was never in the card. The ASSERT has to come first, since an empty pair
    // must not be dereferenced.
    for (const std::string& line : crlfLines(p.readFile("card/rtolvane.bat"))) {
        std::optional<Rename> pair = batchLine(line);
        ASSERT_TRUE(pair) << line;
        EXPECT_TRUE(originals.count(pair->first)) << line;
    }
    // The exact line is checked as well, with both names doubled: for DSC%1%.JPG it is rename
    // "DSC%%1%%.JPG" "xdsc%%1%%.jpg".
    if (renamed && !noq) {
        std::vector<std::string> lines = crlfLines(p.readFile("card/rtolvane.bat"));
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), "rename \"" + doubledPercent(name) + "\" \"" +
                                                              doubledPercent(newName) + "\"") != lines.end());
    }
    // The history holds the names bare, without quotation marks or doubled percent signs, and ends
    // its lines in CR LF. The conversion runs over the whole line, so a line feed inside a name is
    // expanded too, and the text that must be absent is the split record itself.
    std::string recordLine = "rename " + name + " " + newName + "\n", stored;
    for (char c : recordLine) stored += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(p.readFile("card/tolvane.his").find(stored) != std::string::npos, renamed);
}

INSTANTIATE_TEST_SUITE_P(Reliability, HostileName,
                         ::testing::Combine(::testing::ValuesIn(kHostileNames), ::testing::Bool()),
                         [](const auto& info) {
                             // These strings become part of the test names, so titles may hold
                             // only letters, digits and underscores and must differ from each
                             // other.
                             return std::string(std::get<0>(info.param).title) +
                                    (std::get<1>(info.param) ? "_noq" : "_two_pass");
                         });

// One run on a card that holds or receives a name the command uses itself. Only the files listed
// in "after" are compared; others in the card are not looked at.
struct SpecialCase {
    const char* title;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> before;   // files in card
    std::vector<std::pair<std::string, std::string>> after;    // files in card afterwards
    int status;
    std::string says;  // a line of the transcript
};
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.title; }

class SpecialNames : public RunTest, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialNames, OwnFileNamesAreNamesLikeAnyOther) {
    const SpecialCase& c = GetParam();
    for (const auto& [name, content] : c.before) p.makeFile("card/" + name, content);
    // This counter file is in the working directory, apart from any number.nxt in the card, which
    // is just a picture to be renamed.
    counterFile("5\n");
    p.input = "y\n";
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.transcript;
    EXPECT_NE(r.transcript.find(c.says), std::string::npos) << r.transcript;
    for (const auto& [name, content] : c.after) EXPECT_EQ(p.readFile("card/" + name), content) << name;
    // Only the case with -n2 takes a number: 5 goes into c05 and 6 is written back with CR LF. In
    // the others the file must still be "5\n" byte for byte, and the bare line feed shows that it
    // was not rewritten.
    bool counter = std::find(c.args.begin(), c.args.end(), "-n2") != c.args.end();
    EXPECT_EQ(p.readFile("number.nxt"), counter ? "6\r\n" : "5\n");
}

const std::string kPlan = "rename \"DSC1.JPG\" \"x\"\r\n";

// The first three cases put only DSC1.JPG in the card, so the name that "already exists" is a file
// the command made itself. In the two-pass history case the batch file stays behind with its
// planned line. When the history is renamed while in use, the record of that rename must end up in
// the file under its new name.
INSTANTIATE_TEST_SUITE_P(
    Reliability, SpecialNames,
    ::testing::Values(
        SpecialCase{"new_name_is_the_batch_file", {"card", "-u", "rtolvane.bat"}, {{"DSC1.JPG", "1"}},
                    {{"DSC1.JPG", "1"}}, 1, "1>STOP rtolvane.bat already exists\n"},
        SpecialCase{"new_name_is_the_history_noq", {"-noq", "card", "-u", "tolvane.his"}, {{"DSC1.JPG", "1"}},
                    {{"DSC1.JPG", "1"}}, 1, "1>STOP tolvane.his already exists\n"},
        SpecialCase{"new_name_is_the_history_two_pass", {"card", "-u", "tolvane.his"}, {{"DSC1.JPG", "1"}},
                    {{"DSC1.JPG", "1"}, {"rtolvane.bat", "rename \"DSC1.JPG\" \"tolvane.his\"\r\n"}}, 1,
                    "1>STOP tolvane.his already exists\n"},
        SpecialCase{"new_name_is_the_counter_file", {"-noq", "card", "-u", "number.nxt"}, {{"DSC1.JPG", "1"}},
                    {{"number.nxt", "1"}}, 0, "1>Renamed DSC1.JPG number.nxt\n"},
        SpecialCase{"old_batch_file_renamed", {"-noq", "card", "-s", "rtolvane", "-u", "old.bat"},
                    {{"rtolvane.bat", kPlan}}, {{"old.bat", kPlan}}, 0, "1>Renamed rtolvane.bat old.bat\n"},
        SpecialCase{"open_history_renamed", {"-noq", "card", "-s", "tolvane", "-u", "old.his"},
                    {{"tolvane.his", "earlier\r\n"}},
                    {{"old.his", "earlier\r\n=== 06/25/2003 at 18:40 ===\r\nrename tolvane.his old.his\r\n"}}, 0,
                    "1>Renamed tolvane.his old.his\n"},
        SpecialCase{"counter_file_in_the_target", {"-noq", "card", "-s", "number", "-u", "c", "-n2"},
                    {{"number.nxt", "a file"}}, {{"c05", "a file"}}, 0, "1>Renamed number.nxt c05\n"}),
    [](const auto& info) { return std::string(info.param.title); });

class TakenNewName : public RunTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

// Nothing may replace a directory or a link that stands under the new name,
// even a link that leads nowhere.
TEST_P(TakenNewName, StopsAndLeavesBothAlone) {
    const auto& [link, noq] = GetParam();
    picture("DSC00001.JPG");
    // The link's target does not exist, so a check that follows links would report the name as
    // free, and a plain rename would then replace the link without an error.
    if (link)
        ASSERT_EQ(symlink("nowhere", (p.root() + "/card/w00001.jpg").c_str()), 0);
    else
        p.makeDirectory("card/w00001.jpg/inside");
    p.input = "y\n";
    RunResult r = run(noq ? std::vector<std::string>{"-noq", "card"} : std::vector<std::string>{"card"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.transcript.find("1>STOP w00001.jpg already exists\n"), std::string::npos) << r.transcript;
    EXPECT_EQ(p.readFile("card/DSC00001.JPG"), "content of DSC00001.JPG");
    if (link) {
        // readlink adds no closing NUL, so the buffer starts zeroed and its last byte is held
        // back. The result 7 is the length of "nowhere".
        char target[16] = {};
        EXPECT_EQ(readlink((p.root() + "/card/w00001.jpg").c_str(), target, sizeof target - 1), 7);
        EXPECT_STREQ(target, "nowhere");
    } else {
        EXPECT_TRUE(p.has("card/w00001.jpg/inside"));
    }
}

INSTANTIATE_TEST_SUITE_P(Reliability, TakenNewName, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "dangling_link" : "directory") +
                                    (std::get<1>(info.param) ? "_noq" : "_two_pass");
                         });

struct CounterCase {
    const char* title;
    std::string content;
    std::int64_t value;   // the value read, or 0 when the run ends at the file
    std::string message;  // the ending when it does
};
void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.title; }

class HostileCounter : public RunTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(HostileCounter, UsableValueOrNothingRenamed) {
    const CounterCase& c = GetParam();
    counterFile(c.content);
    picture("DSC1.JPG");
    RunResult r = run({"-noq", "-q", "-n5", "card"});
    // A value of 0 marks a file that must be refused. The transcript is compared whole, so nothing
    // else may be printed, and both the picture and the counter file must be unchanged.
    if (c.value == 0) {
        EXPECT_EQ(r.transcript, c.message + "sleep 10\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(p.has("card/DSC1.JPG"));
        EXPECT_EQ(p.readFile("number.nxt"), c.content);
        return;
    }
    EXPECT_EQ(r.status, 0) << r.transcript;
    // Five digits are a minimum width: 41 gives 00041, while 2147483646 keeps its ten digits,
    // which fit in the buffer with the closing NUL. The name has no prefix or extension.
    char name[16];
    std::snprintf(name, sizeof name, "%05lld", static_cast<long long>(c.value));
    EXPECT_EQ(p.readFile(std::string("card/") + name), "content of DSC1.JPG");
    // The file then holds the next number to use: 42 after 41, and 2147483647, the highest signed
    // 32-bit value, after the largest case.
    EXPECT_EQ(p.readFile("number.nxt"), std::to_string(c.value + 1) + "\r\n");
}

const std::string kInvalid = "2>Invalid number in number.nxt file\n";
const std::string kMegabyte(1 << 20, '#');

// The byte order mark is a literal of its own because its last hex escape would otherwise swallow
// the digits 41. The NUL cases pass a length, since a string built from the bare literal would end
// at the first NUL. 4294967337 is 2^32 + 41, so a reader that cut it to 32 bits would accept it as
// 41. The blanks number 79 * 13300 = 1050700, just over a megabyte. A bad first line is refused
// even when a good 41 follows it.
INSTANTIATE_TEST_SUITE_P(
    Reliability, HostileCounter,
    ::testing::Values(
        CounterCase{"binary_bytes", "\x01\x02\xfe\xff\x80\n41\n", 0, kInvalid},
        CounterCase{"byte_order_mark", "\xef\xbb\xbf" "41\n", 0, kInvalid},
        CounterCase{"nul_bytes_first", std::string("\0\0\0\n41\n", 7), 0, kInvalid},
        CounterCase{"nul_bytes_after_the_number", std::string("41\0\0\0junk\n", 11), 41, ""},
        CounterCase{"megabyte_comment_line", kMegabyte + "\n41\n", 41, ""},
        CounterCase{"megabyte_comment_of_words", "#" + std::string(1 << 20, 'w') + "\n41\n", 0, kInvalid},
        CounterCase{"megabyte_of_digits", std::string(1 << 20, '7') + "\n", 0, kInvalid},
        CounterCase{"megabyte_of_blanks", std::string(79 * 13300, ' ') + "41\n", 41, ""},
        CounterCase{"no_line_end", "41", 41, ""},
        CounterCase{"line_ends_only", "\r\r\n\r\n\n", 0, "2>Empty number.nxt file [no line end]\n"},
        CounterCase{"wraps_to_41_in_32_bits", "4294967337\n", 0, kInvalid},
        CounterCase{"far_beyond_64_bits", "99999999999999999999999999999999\n", 0, kInvalid},
        CounterCase{"largest", "2147483646\n", 2147483646, ""}),
    [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace tolvane::testing
