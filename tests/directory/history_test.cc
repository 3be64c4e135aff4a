// The history read back for an undo: which blocks, in which order, and how
// a line whose names hold blanks is read against the directory.
#include <gtest/gtest.h>

#include <set>

#include "directory/copy_lines.h"
#include "directory/history.h"

namespace tolvane {
namespace {

using Names = std::set<std::string>;

// Feeds history text to the reader and checks the renames that undo it: last line first and with
// the names swapped, so "rename a b" comes back as b to a. A block is a header and the renames
// under it, and each header here takes one line, which the expected line numbers count. A line
// whose names hold blanks can be split in several ways; the names in the directory, as changed by
// the renames back already planned, decide which split is meant. In the cases below a fault leaves
// no renames at all.
const std::string kFirst = "=== 06/25/2003 at 18:40 ===\r\n";
const std::string kSecond = "=== 06/26/2003 at 09:05 ===\r\n";

struct HistoryCase {
    const char* title;
    std::string text;
    // Blocks to undo, counted from the end of the text; a block without renames does not count.
    std::size_t wanted;
    // May stay empty where each line splits in one way only: such a line is taken without its new
    // name being there.
    Names there;  // what the directory holds
    std::vector<std::string> renames;  // "FROM>TO@LINE", in the order to do them
    // Fault, line, text of that line, and blocks found; the last is set only for TooFewBlocks. An
    // empty value stands for no fault.
    HistoryProblem problem;
};

void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.title; }

class Reading : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(Reading, GivesTheRenamesBackOrTheFault) {
    const HistoryCase& c = GetParam();
    RenamesBack out;
    HistoryProblem problem =
        readHistory(c.text, c.wanted, [&](const std::string& name) { return c.there.count(name) > 0; }, out);
    std::vector<std::string> got;
    for (std::size_t k = 0; k < out.size(); ++k) {
        RenameBack r = out[k];
        got.push_back(r.from + ">" + r.to + "@" + std::to_string(r.line));
    }
    EXPECT_EQ(got, c.renames);
    EXPECT_EQ(problem.fault, c.problem.fault);
    EXPECT_EQ(problem.line, c.problem.line);
    EXPECT_EQ(problem.text, c.problem.text);
    EXPECT_EQ(problem.blocks, c.problem.blocks);
}

const std::string kTwoRuns = kFirst + "rename DSC1.JPG w01.jpg\r\nrename DSC2.JPG w02.jpg\r\n" + kSecond +
                             "rename w01.jpg cm1.jpg\r\nrename w02.jpg cm2.jpg\r\n";

#if defined(_WIN32)
const HistoryCase kBackslashCase{"backslash_parts_a_path", kFirst + "rename a sub\\b\r\n", 1, {}, {},
                                 {HistoryFault::Unparsed, 2, "rename a sub\\b", 0}};
#else
// A name a run may give on POSIX, as "-u 'x\'" gives.
const HistoryCase kBackslashCase{"backslash_in_a_name", kFirst + "rename a sub\\b\r\n", 1, {"sub\\b"}, {"sub\\b>a@2"}, {}};
#endif

// A split fits when its new name is there and its old name is free. "rename a b c" is either a to
// "b c" or "a b" to c: with c, "b c" and a all there, the first is out because a is taken, which
// leaves c back to "a b". With only d there, undoing "rename c d" first puts c in place, and the
// earlier line can then be read. In line_too_long, "rename a " is 9 characters, so the text
// reported is cut at kLongestHistoryLine + 1.
INSTANTIATE_TEST_SUITE_P(
    History, Reading,
    ::testing::Values(
        HistoryCase{"last_block_from_its_end", kTwoRuns, 1, {}, {"cm2.jpg>w02.jpg@6", "cm1.jpg>w01.jpg@5"}, {}},
        HistoryCase{"two_blocks_newest_first",
                    kTwoRuns,
                    2,
                    {},
                    {"cm2.jpg>w02.jpg@6", "cm1.jpg>w01.jpg@5", "w02.jpg>DSC2.JPG@3", "w01.jpg>DSC1.JPG@2"},
                    {}},
        HistoryCase{"line_feeds_alone_and_no_last_line_end", "=== 01/02/2003 at 03:04 ===\nrename a b\nrename c d", 1,
                    {}, {"d>c@3", "b>a@2"}, {}},
        // A run that renamed nothing leaves a header alone: no run to undo.
        HistoryCase{"header_alone_passed_over", kTwoRuns + kFirst, 1, {}, {"cm2.jpg>w02.jpg@6", "cm1.jpg>w01.jpg@5"}, {}},
        HistoryCase{"two_wanted_across_an_empty_block", kFirst + "rename a b\r\n" + kSecond + kFirst + "rename c d\r\n", 2,
                    {}, {"d>c@5", "b>a@2"}, {}},
        HistoryCase{"empty_blocks_count_for_nothing", kTwoRuns + kFirst + kSecond, 3, {}, {},
                    {HistoryFault::TooFewBlocks, 0, "", 2}},
        HistoryCase{"only_empty_blocks", kFirst + "\r\n" + kSecond, 1, {}, {}, {HistoryFault::NoBlock, 0, "", 0}},
        HistoryCase{"empty_lines_passed_over_lines_counted", kFirst + "rename a b\r\n\r\n\nrename c d\r\n\r\n", 1, {},
                    {"d>c@5", "b>a@2"}, {}},
        HistoryCase{"name_longer_than_a_run_gives", kFirst + "rename " + std::string(256, 'a') + " b\r\n", 1, {}, {},
                    {HistoryFault::Unparsed, 2, "rename " + std::string(256, 'a') + " b", 0}},
        HistoryCase{"empty", "", 1, {}, {}, {HistoryFault::NoBlock, 0, "", 0}},
        HistoryCase{"no_header", "rename a b\r\n", 1, {}, {}, {HistoryFault::NoBlock, 0, "", 0}},
        HistoryCase{"fewer_blocks_than_asked", kTwoRuns, 3, {}, {}, {HistoryFault::TooFewBlocks, 0, "", 2}},
        HistoryCase{"not_a_rename", kFirst + "rename a b\r\nmove c d\r\nrename e f\r\n", 1, {}, {},
                    {HistoryFault::Unparsed, 3, "move c d", 0}},
        HistoryCase{"junk_outside_the_blocks_undone", "notes\r\n" + kFirst + "rename a b\r\n", 1, {}, {"b>a@3"}, {}},
        HistoryCase{"one_name", kFirst + "rename a\r\n", 1, {}, {}, {HistoryFault::Unparsed, 2, "rename a", 0}},
        HistoryCase{"header_of_another_shape", "=== 6/25/2003 at 18:40 ===\r\nrename a b\r\n", 1, {}, {},
                    {HistoryFault::NoBlock, 0, "", 0}},
        HistoryCase{"old_name_a_path", kFirst + "rename ../a b\r\n", 1, {}, {}, {HistoryFault::Unparsed, 2, "rename ../a b", 0}},
        HistoryCase{"new_name_a_path", kFirst + "rename a sub/b\r\n", 1, {}, {},
                    {HistoryFault::Unparsed, 2, "rename a sub/b", 0}},
        kBackslashCase,
        HistoryCase{"dot_dot", kFirst + "rename .. b\r\n", 1, {}, {}, {HistoryFault::Unparsed, 2, "rename .. b", 0}},
        HistoryCase{"blank_in_the_new_name", kFirst + "rename a b c\r\n", 1, {"b c"}, {"b c>a@2"}, {}},
        HistoryCase{"blank_in_the_old_name", kFirst + "rename a b c\r\n", 1, {"c"}, {"c>a b@2"}, {}},
        HistoryCase{"old_name_taken_rules_a_reading_out", kFirst + "rename a b c\r\n", 1, {"c", "b c", "a"},
                    {"c>a b@2"}, {}},
        HistoryCase{"blanks_no_reading_fits", kFirst + "rename x\r\nrename a b c\r\n", 1, {}, {},
                    {HistoryFault::NoFit, 3, "rename a b c", 0}},
        HistoryCase{"blanks_two_readings_fit", kFirst + "rename a b c\r\n", 1, {"c", "b c"}, {},
                    {HistoryFault::ManyFits, 2, "rename a b c", 0}},
        HistoryCase{"blanks_read_after_the_renames_before_them",
                    kFirst + "rename a b c\r\n" + kSecond + "rename c d\r\n",
                    2,
                    {"d"},
                    {"d>c@4", "c>a b@2"},
                    {}},
        HistoryCase{"trailing_blank_in_a_name", kFirst + "rename a  b\r\n", 1, {"b"}, {"b>a @2"}, {}},
        HistoryCase{"line_too_long", kFirst + "rename a " + std::string(3000, 'b') + "\r\n", 1, {}, {},
                    {HistoryFault::Unparsed, 2, "rename a " + std::string(kLongestHistoryLine + 1 - 9, 'b'), 0}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(History, PiecesOfAnySizeReadAsTheWhole) {
    std::string text = kTwoRuns + kFirst + "rename x " + std::string(3000, 'y') + "\r\nrename p q";
    for (std::size_t piece : {1, 2, 79, 4096}) {
        HistoryReader reader(2);
        for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(std::string_view(text).substr(at, piece));
        RenamesBack out;
        HistoryProblem problem = reader.finish([](const std::string&) { return false; }, out);
        EXPECT_EQ(problem.fault, HistoryFault::Unparsed) << piece;
        EXPECT_EQ(problem.line, 8u) << piece;
    }
}

// A long chain of names with blanks: each reading rests on the one before,
// so the planned names must hold every name the chain touched.
TEST(History, LongChainOfBlankNamesIsReadThroughThePlan) {
    std::string text = kFirst;
    const int links = 3000;
    for (int i = 0; i < links; ++i) text += "rename f " + std::to_string(i) + " f " + std::to_string(i + 1) + "\r\n";
    RenamesBack out;
    std::string last = "f " + std::to_string(links);
    HistoryProblem problem = readHistory(text, 1, [&](const std::string& name) { return name == last; }, out);
    ASSERT_EQ(problem.fault, HistoryFault::None) << problem.line;
    ASSERT_EQ(out.size(), static_cast<std::size_t>(links));
    EXPECT_EQ(out.from(0), last);
    EXPECT_EQ(out.to(out.size() - 1), "f 0");
}

// A copy's facts stay with its line when older blocks are let go, and
// names that fill several blocks of bytes read back whole.
TEST(History, CopiesAndLongBlocksKeptWithTheirLines) {
    auto copyLine = [](int i) {
        return historyCopyLine(CopyRecord{"/card/DSC" + std::to_string(i) + ".JPG", "lib/" + std::to_string(i) + ".jpg",
                                          std::uint64_t(1000 + i), 1700000000 + i,
                                          Digest{Digest::Kind::Xxh128, 7, std::uint64_t(0xabc0 + i)}});
    };
    std::string text;
    const int lines = 3000;
    for (int block = 0; block < 3; ++block) {
        text += kFirst + copyLine(block);
        for (int i = 0; i < lines; ++i) text += "rename " + std::string(200, 'a' + block) + std::to_string(i) + " n" + std::to_string(i) + "\r\n";
    }
    for (std::size_t wanted : {1, 2}) {
        RenamesBack out;
        ASSERT_EQ(readHistory(text, wanted, [](const std::string&) { return false; }, out).fault, HistoryFault::None);
        ASSERT_EQ(out.size(), wanted * (lines + 1));
        for (std::size_t block = 0; block < wanted; ++block) {
            std::size_t last = (block + 1) * (lines + 1) - 1;  // the block's copy, undone last
            RenameBack copy = out[last];
            int run = 2 - static_cast<int>(block);
            ASSERT_EQ(copy.kind, RenameBack::Kind::Copy);
            EXPECT_EQ(copy.from, "lib/" + std::to_string(run) + ".jpg");
            EXPECT_EQ(copy.copy.size, std::uint64_t(1000 + run));
            EXPECT_EQ(copy.copy.checksum, (Digest{Digest::Kind::Xxh128, 7, std::uint64_t(0xabc0 + run)}));
            EXPECT_EQ(out.to(last - 1), std::string(200, 'a' + run) + "0");
            EXPECT_EQ(out.from(block * (lines + 1)), "n" + std::to_string(lines - 1));
        }
    }
}

TEST(History, PlannedNamesAnswerFromThePlanThenTheDirectory) {
    // To be done: a back to b, then b back to c.
    RenamesBack renames;
    ExistsNow there = [](const std::string& name) { return name == "a" || name == "z"; };
    ASSERT_EQ(readHistory(kFirst + "rename c b\r\nrename b a\r\n", 1, there, renames).fault, HistoryFault::None);
    PlannedNames planned(renames, there);
    planned.done(0);
    EXPECT_FALSE(planned.exists("a"));
    EXPECT_TRUE(planned.exists("b"));
    EXPECT_TRUE(planned.exists("z"));
    planned.done(1);
    EXPECT_FALSE(planned.exists("b"));
    EXPECT_TRUE(planned.exists("c"));
}

}  // namespace
}  // namespace tolvane
