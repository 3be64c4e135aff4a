// Name composition: every kind of component, the date key and the refusals.
#include <gtest/gtest.h>

#include "naming/compose.h"
#include "naming/groups.h"
#include "run/options.h"
#include "run_fixture.h"

namespace tolvane::testing {
namespace {

// One row of the table below: the options and facts that go in, then the name, the date key and
// the counter that must come out.
struct ComposeCase {
    const char* title;
    // Words as on the command line. The range of "-c" counts from 1 and includes both ends: 5 to
    // 12 of "dsc12.jpg" starts at the "2" and stops at the end of the name, giving "2.jpg".
    std::vector<std::string> options;  // component options
    std::string name;                  // old name, any case
    // The counter before the name is built. Letters write it in base 26 with "a" as 0: 27 is 1 *
    // 26 + 1, so "-a2" gives "bb".
    std::int64_t nn;
    std::int64_t mtime;
    // `newdate` is the text of the date components alone, joined in their order: "030715_050.jpg"
    // has the key "030715". It is empty when no component is a date.
    std::string newname, newdate;
    // One more than `nn` when a number or letters were used, and equal to `nn` when there were
    // none or the name was refused for its number.
    std::int64_t nnAfter;
    Composed result = Composed::Ok;
};

// GoogleTest finds this by the type's namespace and prints the title for a failing case instead of
// the raw bytes of the struct.
void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.title; }

class Compose : public ::testing::TestWithParam<ComposeCase> {};

// The facts of an entry named `name` (any case) modified at `mtime` and
// taken at 15:30:12 on 14 June 2025, the 165th day.
EntryFacts factsOf(TestPlatform& p, const std::string& name, std::int64_t mtime) {
    EntryFacts facts;
    // Only ASCII capitals are lowered; other bytes, such as those of a UTF-8 sequence, pass
    // unchanged.
    for (char ch : name) facts.lowerName += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    p.localTime(mtime, facts.modified);
    facts.extension = extensionOf(name);
    // Year, month, day, day of the year, hour, minute, second. The day of the year is given, not
    // worked out: 151 days to the end of May and 14 make 165.
    facts.captured = {2025, 6, 14, 165, 15, 30, 12};
    return facts;
}

TEST_P(Compose, BuildsNameAndKey) {
    const ComposeCase& c = GetParam();
    TestPlatform p;
    p.makeFile("number.nxt", "1\n");
    std::vector<std::string> args{"tolvane"};
    // The program's name goes first, as in argv, and the options of the case follow it.
    args.insert(args.end(), c.options.begin(), c.options.end());
    CommandLine line = readCommandLine(args);
    ASSERT_FALSE(line.refusal);
    LocalTime start;
    // The run's own moment is fixed, so "-d" parts do not depend on the clock: 25 June 2003 is day
    // 176, hence "200317625" for year, day of year and day.
    p.localTime(noonOf(2003, 6, 25), start);
    Counter counter;
    counter.next = c.nn;
    NewName built = buildName(line.components, factsOf(p, c.name, c.mtime), start, counter);
    EXPECT_EQ(built.result, c.result);
    // A name refused as BadName is still handed back as composed, for instance "../x", so it is
    // compared too. For the refusals over numbers and letters only the result, the key and the
    // counter are checked.
    if (c.result == Composed::Ok || c.result == Composed::BadName) { EXPECT_EQ(built.name, c.newname); }
    EXPECT_EQ(built.dateKey, c.newdate);
    EXPECT_EQ(counter.next, c.nnAfter);
}

// Noon gives the time parts of these dates known values: "-f hh" and "-f mi" make "1200".
const std::int64_t kJuly15 = noonOf(2003, 7, 15);
const std::int64_t kFeb1 = noonOf(2003, 2, 1);

// One and two letters wrap, at 26 and 676, but three do not: from 17576 (26 * 26 * 26) the first
// letter runs on past "z" through the ASCII characters up to "~". That makes 30 first characters,
// so 30 * 676 = 20280 is the first number refused. The last number "-n" takes is 2147483646, which
// leaves the counter at 2147483647, the largest 32-bit signed value. A name may have 255 bytes;
// 256 are refused.
INSTANTIATE_TEST_SUITE_P(
    Naming, Compose,
    ::testing::Values(
        ComposeCase{"defaults", {}, "DSC01234.JPG", 0, 0, "w01234.jpg", "", 0},
        ComposeCase{"extension_from_the_last_dot", {"-u", "img", "-x"}, "DSC1.ARW.Xmp", 0, 0, "img.xmp", "", 0},
        ComposeCase{"no_extension_without_a_dot", {"-u", "img", "-x"}, "DSC1", 0, 0, "img", "", 0},
        ComposeCase{"number", {"-u", "cm", "-n4", "-u", ".jpg"}, "DSC1.JPG", 7, 0, "cm0007.jpg", "", 8},
        ComposeCase{"file_date_and_number", {"-f", "yy", "-f", "mm", "-f", "dd", "-u", "_", "-n3", "-u", ".jpg"},
                    "DSC1.JPG", 50, kJuly15, "030715_050.jpg", "030715", 51},
        ComposeCase{"letters_and_day_of_year", {"-u", "img", "-a2", "-f", "jjj", "-u", ".jpg"}, "DSC1.JPG", 27, kFeb1,
                    "imgbb032.jpg", "032", 28},
        ComposeCase{"both_date_kinds_in_order", {"-d", "yy", "-f", "mm"}, "x", 0, kJuly15, "0307", "0307", 0},
        ComposeCase{"capture_date_and_time_of_a_burst",
                    {"-e", "yyyy", "-e", "mm", "-e", "dd", "-u", "_", "-e", "hh", "-e", "mi", "-e", "ss", "-u", "_",
                     "-n2", "-u", ".jpg"},
                    "DSC1.JPG", 1, kJuly15, "20250614_153012_01.jpg", "20250614153012", 2},
        ComposeCase{"capture_and_file_dates_apart", {"-e", "yy", "-f", "yy", "-e", "jjj"}, "x", 0, kJuly15, "2503165",
                    "2503165", 0},
        ComposeCase{"time_of_day_of_the_file_and_now", {"-f", "hh", "-f", "mi", "-u", "-", "-d", "ss"}, "x", 0, kJuly15,
                    "1200-00", "120000", 0},
        ComposeCase{"current_date_parts", {"-d", "yyyy", "-d", "jjj", "-d", "dd"}, "x", 0, 0, "200317625", "200317625", 0},
        ComposeCase{"range_past_the_end", {"-c", "5", "12"}, "DSC12.JPG", 0, 0, "2.jpg", "", 0},
        ComposeCase{"range_just_after_the_end", {"-u", "a", "-c", "13", "14"}, "DSC01234.JPG", 0, 0, "a", "", 0},
        ComposeCase{"range_from_zero_is_empty", {"-u", "a", "-c", "0", "3"}, "DSC01234.JPG", 0, 0, "a", "", 0},
        ComposeCase{"range_backwards_is_empty", {"-u", "a", "-c", "5", "2"}, "DSC01234.JPG", 0, 0, "a", "", 0},
        ComposeCase{"range_far_beyond_is_empty", {"-u", "a", "-c", "99", "120"}, "DSC0.JPG", 0, 0, "a", "", 0},
        ComposeCase{"huge_range_start", {"-u", "a", "-c", "4294967296", "4294967297"}, "DSC0.JPG", 0, 0, "a", "", 0},
        ComposeCase{"case_of_text_kept", {"-u", "IMG_", "-c", "1", "3"}, "DSC1.JPG", 0, 0, "IMG_dsc", "", 0},
        ComposeCase{"number_wider_than_width", {"-n2"}, "x", 100, 0, "100", "", 101},
        ComposeCase{"number_zero", {"-n3"}, "x", 0, 0, "000", "", 1},
        ComposeCase{"number_negative_as_printf", {"-n4"}, "x", -5, 0, "-005", "", -4},
        ComposeCase{"one_letter_wraps", {"-a1"}, "x", 26, 0, "a", "", 27},
        ComposeCase{"two_letters_wrap", {"-a2"}, "x", 676, 0, "aa", "", 677},
        ComposeCase{"three_letters_do_not", {"-a3"}, "x", 676, 0, "baa", "", 677},
        ComposeCase{"three_letters_past_zzz", {"-a3"}, "x", 17576, 0, "{aa", "", 17577},
        ComposeCase{"three_letters_last", {"-a3"}, "x", 20279, 0, "~zz", "", 20280},
        ComposeCase{"three_letters_exhausted", {"-a3"}, "x", 20280, 0, "", "", 20280, Composed::LettersExhausted},
        ComposeCase{"largest_number_refused", {"-n5"}, "x", 2147483647, 0, "", "", 2147483647, Composed::NumberTooLarge},
        ComposeCase{"last_usable_number", {"-n5"}, "x", 2147483646, 0, "2147483646", "", 2147483647},
        // Letters are kept in the counter file one up, so they stop one earlier.
        ComposeCase{"largest_letters_refused", {"-a1"}, "x", 2147483646, 0, "", "", 2147483646, Composed::NumberTooLarge},
        ComposeCase{"last_usable_letters", {"-a2"}, "x", 2147483645, 0, "yv", "", 2147483646},
        ComposeCase{"empty_name", {"-c", "20", "30"}, "DSC1.JPG", 0, 0, "", "", 0, Composed::BadName},
        ComposeCase{"slash", {"-u", "../x"}, "DSC1.JPG", 0, 0, "../x", "", 0, Composed::BadName},
        ComposeCase{"dot_dot", {"-u", ".", "-u", "."}, "DSC1.JPG", 0, 0, "..", "", 0, Composed::BadName},
        ComposeCase{"too_long", {"-c", "1", "255", "-u", "x"}, std::string(255, 'd'), 0, 0, std::string(255, 'd') + "x",
                    "", 0, Composed::BadName},
        ComposeCase{"longest", {"-c", "1", "255"}, std::string(255, 'D'), 0, 0, std::string(255, 'd'), "", 0}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(Naming, DayOfYearOfLastDayAndYearsFrom2000) {
    TestPlatform p;
    ComponentList list;
    list.entries = {{kFileDate, "", 0, 3, kJjj}, {kText, "-"}, {kFileDate, "", 0, 2, kYy}};
    Counter counter;
    // The run's moment can stay blank and one counter can serve all calls, since the list holds
    // only file dates and text.
    auto nameOn = [&](std::int64_t mtime) {
        return buildName(list, factsOf(p, "x", mtime), LocalTime{}, counter).name;
    };
    EXPECT_EQ(nameOn(noonOf(2004, 12, 31)), "366-04");
    EXPECT_EQ(nameOn(noonOf(2003, 12, 31)), "365-03");
    // Years before 2000 show their last two digits, later ones their distance from 2000. So 1999
    // gives "99", and 2100 gives "100", wider than two digits, not "00".
    EXPECT_EQ(nameOn(noonOf(1999, 12, 31)), "365-99");
    EXPECT_EQ(nameOn(noonOf(2100, 1, 1)), "001-100");
}

// "-c" counts bytes.  Where names are whole characters a range that would
// cut a UTF-8 sequence keeps only the characters wholly inside it; elsewhere
// the bytes are kept as they are.
TEST(Naming, CharacterRangeAndUtf8Sequences) {
    struct Case {
        const char* first;
        const char* last;
        std::string bytes, whole;
    };
    // d s c _ z \xc3\xbc r i c h ; then the four bytes of an emoji.
    const std::string name = "dsc_z\xc3\xbcrich\xf0\x9f\x98\x80.jpg";
    const Case cases[] = {
        {"5", "6", "z\xc3", "z"},                 // ends inside the two-byte sequence
        {"5", "7", "z\xc3\xbc", "z\xc3\xbc"},      // ends after it
        {"7", "8", "\xbcr", "r"},                 // starts inside it
        {"12", "14", "\xf0\x9f\x98", ""},          // three of the emoji's four bytes
        {"11", "16", "h\xf0\x9f\x98\x80.", "h\xf0\x9f\x98\x80."},
        {"13", "30", "\x9f\x98\x80.jpg", ".jpg"},  // starts inside, runs past the end
    };
    TestPlatform p;
    p.makeFile("number.nxt", "1\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("-c ") + c.first + " " + c.last);
        // The leading "x" keeps the name from being empty where a range leaves no whole character,
        // as 12 to 14 does; an empty name would be refused.
        CommandLine line = readCommandLine({"tolvane", "-u", "x", "-c", c.first, c.last});
        ASSERT_FALSE(line.refusal);
        EntryFacts facts;
        facts.lowerName = name;
        facts.wholeCharacters = false;
        Counter counter;
        EXPECT_EQ(buildName(line.components, facts, LocalTime{}, counter).name, "x" + c.bytes);
        // Only this flag changes between the two calls, so any difference in the name comes from
        // trimming the range to whole characters.
        facts.wholeCharacters = true;
        EXPECT_EQ(buildName(line.components, facts, LocalTime{}, counter).name, "x" + c.whole);
    }
}

}  // namespace
}  // namespace tolvane::testing
