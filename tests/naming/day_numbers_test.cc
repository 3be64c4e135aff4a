// The per-day counter's start: which folder names count for the name being
// built, and the value each holds at the counter's place.
#include <gtest/gtest.h>

#include "base/console.h"
#include "naming/counter.h"
#include "naming/day_numbers.h"
#include "naming/groups.h"
#include "run/options.h"
#include "run_fixture.h"

namespace tolvane::testing {
namespace {

// DSC0001.JPG, modified at noon on 15 July 2003, taken at 19:02:11 on 10 August 2025.
EntryFacts picture(TestPlatform& p) {
    EntryFacts facts;
    facts.lowerName = "dsc0001.jpg";
    p.localTime(noonOf(2003, 7, 15), facts.modified);
    facts.extension = extensionOf(facts.lowerName);
    // The fourth field is the day of the year: 212 days up to the end of July and 10 more give
    // 222. It has to be changed along with the date.
    facts.captured = {2025, 8, 10, 222, 19, 2, 11};
    return facts;
}

// The views point into the strings of `names`, so that vector must outlive them and must not be
// changed meanwhile.
std::vector<std::string_view> viewsOf(const std::vector<std::string>& names) {
    return {names.begin(), names.end()};
}

const LocalTime kStart = {2026, 12, 19, 353, 5, 30, 0};  // today, for -d

struct DayCase {
    const char* title;
    std::vector<std::string> options;
    std::vector<std::string> folder;
    std::int64_t highest;  // -1: no name counts
};

void PrintTo(const DayCase& c, std::ostream* os) { *os << c.title; }

class DayNumbersCase : public ::testing::TestWithParam<DayCase> {};

TEST_P(DayNumbersCase, HighestOfTheDay) {
    const DayCase& c = GetParam();
    TestPlatform p;
    DayNumbers numbers(viewsOf(c.folder));
    std::optional<std::int64_t> got = numbers.highest(componentsOf(c.options), picture(p), kStart);
    // No counter is negative, so -1 can stand for "no name counts" without hiding a real 0.
    EXPECT_EQ(got.value_or(-1), c.highest);
}

// With the picture above and counter 7 this builds "20250810_190211_07.jpg"; the 2 in -n2 is a
// least width, so 100 is written with three digits.
const std::vector<std::string> kStamp = {"-e", "yyyy", "-e", "mm", "-e", "dd", "-u", "_", "-e", "hh",
                                         "-e", "mi",   "-e", "ss", "-u", "_",  "-n2", "-x"};

// Only what the builder could have written counts: 07 but not 7 or 007, hours to 23, minutes to
// 59, seconds to 60. With the counter before hh and mi, "202508101231530" loses the date in front
// and 1530 behind, which leaves 123. Letters count in base 26, so "zy" is 25 * 26 + 24 = 674. The
// first of three letters may run on past 'z': '{' is 26, one above "zzz", and '~' is 29, the last
// one allowed.
INSTANTIATE_TEST_SUITE_P(
    Folders, DayNumbersCase,
    ::testing::Values(
        DayCase{"time_of_day_may_differ", kStamp, {"20250810_190211_07.jpg", "20250810_000000_03.jpg"}, 7},
        DayCase{"any_extension_or_none",
                kStamp,
                {"20250810_190211_07.jpg", "20250810_190211_07.arw", "20250810_101010_08.jpg.xmp",
                 "20250810_235960_09"},
                9},
        DayCase{"other_days_and_names_do_not_count",
                kStamp,
                {"20250811_190211_50.jpg", "20250809_190211_51.jpg", "x20250810_190211_52.jpg",
                 "20250810_190211_53x.jpg", "20250810-190211_54.jpg", "20250810_190211__55.jpg"},
                -1},
        DayCase{"only_numbers_the_builder_writes",
                kStamp,
                {"20250810_190211_7.jpg", "20250810_190211_007.jpg", "20250810_240000_60.jpg",
                 "20250810_196000_61.jpg", "20250810_1902_62.jpg", "20250810_190211_2147483647.jpg"},
                -1},
        DayCase{"a_wider_value_is_written_whole", kStamp, {"20250810_190211_100.jpg", "20250810_190211_99.jpg"}, 100},
        DayCase{"without_x_the_extension_is_fixed_text",
                {"-e", "yyyy", "-e", "mm", "-e", "dd", "-u", "_", "-n3", "-u", ".jpg"},
                {"20250810_001.jpg", "20250810_005.JPG", "20250810_006.arw", "20250810_007.jpg.xmp"},
                1},
        DayCase{"letters", {"-u", "p", "-e", "mm", "-e", "dd", "-a2", "-x"},
                {"p0810ab.jpg", "p0810zy.jpg", "p0810Zz.jpg", "p0810a.jpg", "p0810aaa.jpg"}, 25 * 26 + 24},
        DayCase{"three_letters_run_on_past_z", {"-u", "p", "-a3", "-x"}, {"p{aa.jpg", "pzzz.jpg"}, 26 * 676},
        DayCase{"three_letters_end_where_the_builder_stops", {"-u", "p", "-a3", "-x"}, {"p~zz.jpg", "p\x7f" "aa.jpg"},
                29 * 676 + 675},
        DayCase{"counter_before_the_time_of_day",
                {"-e", "yyyy", "-e", "mm", "-e", "dd", "-n2", "-e", "hh", "-e", "mi", "-x"},
                {"20250810121530.jpg", "202508101231530.jpg", "2025081012315.jpg"},
                123},
        DayCase{"old_name_characters_and_todays_date_are_fixed",
                {"-c", "1", "3", "-d", "yyyy", "-u", "_", "-n3", "-x"},
                {"dsc2026_004.jpg", "img2026_009.jpg", "dsc2025_010.jpg"},
                4},
        DayCase{"file_date_and_its_hour",
                {"-f", "yyyy", "-f", "mm", "-f", "dd", "-u", "_", "-f", "hh", "-n2", "-x"},
                {"20030715_0905.jpg", "20030715_2303.jpg", "20030716_0999.jpg"},
                5},
        DayCase{"x_not_last_is_the_pictures_extension",
                {"-e", "yyyy", "-x", "-u", "_", "-n2"},
                {"2025.jpg_04", "2025.arw_05", "2025.jpg_06.jpg"},
                4}),
    [](const auto& info) { return std::string(info.param.title); });

// Every value and time the builder writes is read back from the name it
// built, whatever stands beside the counter.
TEST(DayNumbers, ReadsBackWhatTheBuilderWrites) {
    TestPlatform p;
    // The third list has digits on both sides of the counter: value 1 at 07:05:60 gives
    // "0700001760", read back by taking off "07" in front and "760" behind.
    const std::vector<std::vector<std::string>> lists = {
        kStamp,
        {"-e", "yyyy", "-e", "mm", "-e", "dd", "-n3", "-e", "hh", "-e", "mi", "-e", "ss", "-x"},
        {"-e", "hh", "-n5", "-u", "7", "-e", "ss"},
        {"-n2"},
    };
    // The values lie on both sides of a change in width, such as 9 and 10 or 99999 and 123456,
    // where padding ends and the number grows longer.
    const std::int64_t values[] = {0, 1, 9, 10, 99, 100, 12345, 99999, 123456, kLargestCounter - 1};
    const LocalTime times[] = {{2025, 8, 10, 222, 0, 0, 0}, {2025, 8, 10, 222, 23, 59, 59}, {2025, 8, 10, 222, 7, 5, 60}};
    for (const auto& options : lists) {
        ComponentList components = componentsOf(options);
        EntryFacts facts = picture(p);
        // Made once, before the time is changed below: one pattern has to fit every time of its
        // day, so the entries of `times` must stay on the picture's date, 10 August 2025.
        DayPattern pattern = dayPattern(components, facts, kStart);
        for (const LocalTime& t : times) {
            facts.captured = t;
            for (std::int64_t v : values) {
                // A new Counter for each value, so nothing buildName may have left in the last one
                // reaches this name.
                Counter c;
                c.next = v;
                NewName built = buildName(components, facts, kStart, c);
                EXPECT_EQ(counterIn(pattern, built.name).value_or(-1), v) << built.name;
            }
        }
    }
    for (const char* option : {"-a1", "-a2", "-a3"}) {
        ComponentList components = componentsOf({"-u", "x", option, "-x"});
        DayPattern pattern = dayPattern(components, picture(p), kStart);
        // One and two letters start again at 'a' after 26 and 676 values, so the name holds only
        // the remainder: 675 under -a1 is written as 25 and 676 under -a2 as 0.
        std::int64_t period = option[2] == '1' ? 26 : option[2] == '2' ? 676 : kLettersEnd;
        for (std::int64_t v : std::initializer_list<std::int64_t>{0, 1, 25, 26, 675, 676, 17575, 17576, kLettersEnd - 1}) {
            Counter c;
            c.next = v;
            NewName built = buildName(components, picture(p), kStart, c);
            EXPECT_EQ(counterIn(pattern, built.name).value_or(-1), v % period) << built.name;
        }
    }
}

// One folder, several days and two patterns of one day: each is answered
// from its own names, the second time from what the first found.
TEST(DayNumbers, ManyDaysOneFolder) {
    TestPlatform p;
    ComponentList stamp = componentsOf(kStamp);
    std::vector<std::string> folder;
    // Day d gets the numbers 1 to d, so its highest equals the day itself and an answer taken from
    // another day's names shows at once.
    for (int day = 1; day <= 28; ++day)
        for (int n = 1; n <= day; ++n)
            folder.push_back(format("202508%02d_120000_%02d.jpg", day, n));
    folder.push_back("dsc0001.jpg");
    DayNumbers numbers(viewsOf(folder));
    EntryFacts facts = picture(p);
    // The days are asked out of order and 10 comes twice, so an answer that depended on the
    // previous question would fail.
    for (int day : {10, 3, 28, 10}) {
        facts.captured.day = day;
        EXPECT_EQ(numbers.highest(stamp, facts, kStart).value_or(-1), day) << day;
    }
    // A day without names gives no value, not 0, even after other days were found.
    facts.captured.day = 29;
    EXPECT_FALSE(numbers.highest(stamp, facts, kStart));
    facts.captured.day = 10;
    ComponentList letters = componentsOf({"-e", "yyyy", "-e", "mm", "-e", "dd", "-u", "_", "-e", "hh", "-e", "mi",
                                             "-e", "ss", "-u", "_", "-a2", "-x"});
    // The names start with the same "20250810_", but "05" is not two letters; the 10 found for the
    // number pattern must not be given here.
    EXPECT_FALSE(numbers.highest(letters, facts, kStart));  // the same prefix, another pattern
}

}  // namespace
}  // namespace tolvane::testing
