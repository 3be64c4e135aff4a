// Reading "number.nxt": comments, tokens, the valid range and the failures.
#include <gtest/gtest.h>

#include "naming/counter.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

// Runs the counter file code on a TestPlatform that holds "number.nxt" in place of a real folder
// and records messages as a transcript. Each CounterCase is one file content with either the value
// it must load or the exact message it must cause. The later tests follow one HeldCounter from
// readCounterFile, which fills it, through keepCounterAhead to writeCounterFile or
// releaseCounterFile, and compare the file's bytes after the steps that may write.
struct CounterCase {
    const char* title;
    std::string content;
    std::int64_t value;      // loaded, when `message` is empty
    std::string message;     // the failure's transcript
};

void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.title; }

const std::string kInvalid = "2>Invalid number in number.nxt file\n";
// Also picks the expected result in the test below: a case with this message must give Empty, one
// with another message Invalid.
const std::string kEmpty = "2>Empty number.nxt file [no line end]\n";

class Load : public ::testing::TestWithParam<CounterCase> {};

TEST_P(Load, ReadsTheFirstValueLine) {
    const CounterCase& c = GetParam();
    TestPlatform p;
    p.makeFile("number.nxt", c.content);
    std::int64_t value = 0;
    HeldCounter held;
    CounterFile read = readCounterFile(p, value, held);
    if (c.message.empty()) {
        // Stops here on a failed read, so that the starting 0 is not compared as if it had been
        // loaded.
        ASSERT_EQ(read, CounterFile::Read) << p.transcript();
        EXPECT_EQ(value, c.value);
    } else {
        EXPECT_EQ(read, c.message == kEmpty ? CounterFile::Empty : CounterFile::Invalid);
        EXPECT_EQ(p.transcript(), c.message);
    }
}

// The long comments show that a line is taken in pieces of 79 characters. '#' and 78 letters fill
// one piece, so the "12" behind them starts the next and is the value; with 80 letters "cc" is
// left over, which is no number, and the 5 below is not reached. 4294967297 is 2^32 + 1 and would
// pass as 1 if cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Counter, Load,
    ::testing::Values(
        CounterCase{"comment_blank_value", "# the next picture\n\n120 pictures so far\n", 120, ""},
        CounterCase{"letters_behind", "50abc\n", 50, ""},
        CounterCase{"plus_sign", "+50\n", 50, ""},
        CounterCase{"blanks_and_comment_after", "  \t 50 # fifty\n", 50, ""},
        CounterCase{"hash_comment_token", "#50\n60\n", 60, ""},
        CounterCase{"first_value_only", "7\n9\n", 7, ""},
        CounterCase{"crlf_no_end", "8\r\n", 8, ""},
        CounterCase{"largest", "2147483647", 2147483647, ""},
        CounterCase{"letters", "abc\n", 0, kInvalid},
        CounterCase{"zero", "0\n", 0, kInvalid},
        CounterCase{"negative", "-5\n", 0, kInvalid},
        CounterCase{"one_too_many", "2147483648\n", 0, kInvalid},
        CounterCase{"huge", "99999999999999999999999999\n", 0, kInvalid},
        CounterCase{"wraps_to_one_as_unsigned", "4294967297\n", 0, kInvalid},
        CounterCase{"long_comment_continues_with_word", "#" + std::string(80, 'c') + "\n5\n", 0, kInvalid},
        CounterCase{"long_comment_continues_with_number", "#" + std::string(78, 'c') + "12\n5\n", 12, ""},
        CounterCase{"empty", "", 0, kEmpty},
        CounterCase{"comments_only", "# one\n\n   \n#two\n", 0, kEmpty}),
    [](const auto& info) { return std::string(info.param.title); });

// The file may not hold 0, as the "zero" case shows, so the first letter value, 0, is stored as 1;
// numbers are stored as they are.
TEST(Counter, LettersAreKeptOneUp) {
    EXPECT_EQ(countedFrom(1, CounterKind::Letters), 0);
    EXPECT_EQ(fileValueOf(0, CounterKind::Letters), 1);
    EXPECT_EQ(countedFrom(1, CounterKind::Number), 1);
    EXPECT_EQ(fileValueOf(44, CounterKind::Number), 44);
}

TEST(Counter, WriteReplacesTheFileWithOneLine) {
    TestPlatform p;
    p.makeFile("number.nxt", "# comment\n3\n");
    HeldCounter held;
    std::int64_t value = 0;
    ASSERT_EQ(readCounterFile(p, value, held), CounterFile::Read);
    writeCounterFile(p, Trace(p, {}), held, 44);
    // The comment line is gone and the line end is CR LF, whatever the file had before.
    EXPECT_EQ(p.readFile("number.nxt"), "44\r\n");
    EXPECT_EQ(held.file, -1) << "let go of once written back";
    EXPECT_EQ(readCounterFile(p, value, held), CounterFile::Read);
    EXPECT_EQ(value, 44);
}

// Held from reading until written back: a second reader finds it busy and
// says so; it is kept a block ahead of the numbers used.
TEST(Counter, HeldAndKeptAhead) {
    TestPlatform p;
    p.makeFile("number.nxt", "5\n");
    HeldCounter held;
    std::int64_t value = 0;
    ASSERT_EQ(readCounterFile(p, value, held), CounterFile::Read);
    HeldCounter other;
    // The flag plays the other run; a second HeldCounter takes the refused read, so the first
    // stays as it was.
    p.counterBusy = true;
    EXPECT_EQ(readCounterFile(p, value, other), CounterFile::Busy);
    EXPECT_EQ(p.transcript(), "2>number.nxt is in use by another run of tolvane; nothing renamed\n");
    p.counterBusy = false;
    EXPECT_TRUE(keepCounterAhead(p, held, 5));
    EXPECT_EQ(p.readFile("number.nxt"), "5\n") << "nothing used yet";
    // 6 is past the 5 in the file, so the file moves to 37, 32 above its old value, and the
    // numbers up to there need no further write.
    EXPECT_TRUE(keepCounterAhead(p, held, 6));
    EXPECT_EQ(p.readFile("number.nxt"), "37\r\n");
    // 37 is still covered by the file, so the count of replacements stays at 1.
    EXPECT_TRUE(keepCounterAhead(p, held, 37));
    EXPECT_EQ(p.calls(Call::ReplaceLocked), 1);
    // A block on top of the largest value would leave the valid range, so the file stops at
    // 2147483647, which can still be read.
    EXPECT_TRUE(keepCounterAhead(p, held, kLargestCounter));
    EXPECT_EQ(p.readFile("number.nxt"), "2147483647\r\n");
    releaseCounterFile(p, held);
}

}  // namespace
}  // namespace tolvane::testing
