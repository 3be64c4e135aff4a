// The values of -shift and -tz, and the civil-time arithmetic under them.
#include <gtest/gtest.h>

#include <cstdio>

#include "naming/time_shift.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

std::string shown(const LocalTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d #%d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.yday);
    return text;
}

// "YYYY-MM-DD HH:MM:SS" into a LocalTime; its yday is left 0, which nothing here reads.
LocalTime at(const char* text) {
    LocalTime t;
    std::sscanf(text, "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    return t;
}

struct ShiftText {
    const char* text;
    const char* model;
    std::int64_t seconds;
};

TEST(TimeShift, ParsesEveryForm) {
    const ShiftText cases[] = {
        {"1:00", "", 3600},
        {"+01:30", "", 5400},
        {"-0:45", "", -2700},
        {"+1:02:03", "", 3723},
        {"-2:23:59:59", "", -(2 * 86400 + 23 * 3600 + 59 * 60 + 59)},
        {"99:59", "", 99 * 3600 + 59 * 60},  // hours alone may pass a day
        {"0:00", "", 0},
        {"Canon EOS R5=+1:00", "Canon EOS R5", 3600},
        {"a=b=-0:30", "a=b", -1800},  // the amount follows the last '='
        {"99999:0:00:00", "", 99999LL * 86400},
    };
    for (const ShiftText& c : cases) {
        Parsed<TimeShift> p = parseShift(c.text);
        ASSERT_TRUE(p.ok()) << c.text << ": " << p.error;
        EXPECT_EQ(p.value.model, c.model) << c.text;
        EXPECT_EQ(p.value.seconds, c.seconds) << c.text;
    }
}

TEST(TimeShift, RefusesBadValuesByName) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Invalid -shift value \"\": no amount of time"},
        {"X=", "Invalid -shift value \"X=\": no amount of time"},
        {"=+1:00", "Invalid -shift value \"=+1:00\": the model before '=' is empty"},
        {"+1:60", "Invalid -shift value \"+1:60\": the minutes are 60, past 59"},
        {"1:00:60", "Invalid -shift value \"1:00:60\": the seconds are 60, past 59"},
        {"1:24:00:00", "Invalid -shift value \"1:24:00:00\": the hours are 24, past 23 after a day field"},
        {"100:00", "Invalid -shift value \"100:00\": the amount is not [+|-][D:]HH:MM[:SS]"},
        {"one hour", "Invalid -shift value \"one hour\": the amount is not [+|-][D:]HH:MM[:SS]"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(parseShift(text).error, message) << text;
    // The rest only for being refused.
    for (const char* text : {"1", "+", "1:0", "1:000", "1:00:00:00:00", "+-1:00", "1:00 ", " 1:00", "1::00",
                             "X=1:0x", "100000:00:00:00", "1.5:00"})
        EXPECT_FALSE(parseShift(text).ok()) << text;
}

TEST(TimeShift, FirstMatchingModelThenTheOneWithout) {
    ShiftList list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.secondsFor("Canon EOS R5"), 0);  // none given: every time kept
    ASSERT_EQ(list.add("eos=+1:00"), "");
    ASSERT_EQ(list.add("-0:30"), "");
    ASSERT_EQ(list.add("EOS R5=+2:00"), "");  // behind a model that matches first
    ASSERT_EQ(list.add("iPhone=-1:00"), "");
    EXPECT_EQ(list.add("+3:00"), "Invalid -shift value \"+3:00\": a shift without a model is given already (\"-0:30\")");
    EXPECT_EQ(list.add("X=1:60"), "Invalid -shift value \"X=1:60\": the minutes are 60, past 59");
    EXPECT_EQ(list.secondsFor("Canon EOS R5"), 3600);
    EXPECT_EQ(list.secondsFor("IPHONE 15 PRO"), -3600);  // A to Z in any case
    EXPECT_EQ(list.secondsFor("NIKON Z 6_2"), -1800);     // no model matched
    EXPECT_EQ(list.secondsFor(""), -1800);                // no model in the file
    EXPECT_EQ(list.secondsFor("EO"), -1800);              // the model given must lie within the picture's

    ShiftList models;
    ASSERT_EQ(models.add("nikon=1:00"), "");
    EXPECT_EQ(models.secondsFor("Canon"), 0);  // matching none keeps the time
}

TEST(TimeZones, ParsesAndRefuses) {
    const std::pair<const char*, int> good[] = {{"+02:00", 120}, {"-9:30", -570}, {"+14:00", 840},
                                                {"-14:00", -840}, {"+00:00", 0},  {"+05:45", 345}};
    for (const auto& [text, minutes] : good) {
        Parsed<TimeZone> z = parseTimeZone(text);
        ASSERT_TRUE(z.ok()) << text << ": " << z.error;
        EXPECT_FALSE(z.value.local);
        EXPECT_EQ(z.value.offsetMinutes, minutes) << text;
    }
    EXPECT_TRUE(parseTimeZone("local").value.local);
    EXPECT_TRUE(parseTimeZone("Local").value.local);
    EXPECT_EQ(parseTimeZone("+14:01").error, "Invalid -tz value \"+14:01\": the offset is beyond 14:00 either way");
    EXPECT_EQ(parseTimeZone("+02:75").error, "Invalid -tz value \"+02:75\": the minutes are 75, past 59");
    EXPECT_EQ(parseTimeZone("02:00").error, "Invalid -tz value \"02:00\": the zone is not +HH:MM, -HH:MM or local");
    for (const char* text : {"", "+", "+2", "+2:0", "+123:00", "UTC", "locale", "+02:00:00", "-15:00"})
        EXPECT_FALSE(parseTimeZone(text).ok()) << text;
}

struct ShiftCase {
    const char* from;
    std::int64_t seconds;
    const char* to;  // with its day of the year
};

TEST(CivilTime, ShiftsAcrossDaysMonthsAndYears) {
    const ShiftCase cases[] = {
        {"2025-08-10 23:30:00", 3600, "2025-08-11 00:30:00 #223"},       // past midnight
        {"2025-08-11 00:30:00", -3600, "2025-08-10 23:30:00 #222"},      // and back
        {"2025-01-31 23:00:00", 7200, "2025-02-01 01:00:00 #32"},        // a month's end
        {"2025-03-01 00:10:00", -900, "2025-02-28 23:55:00 #59"},        // back over February
        {"2024-02-28 23:00:00", 3600, "2024-02-29 00:00:00 #60"},        // into a leap day
        {"2024-02-29 12:00:00", 86400, "2024-03-01 12:00:00 #61"},       // out of it
        {"2024-03-01 00:00:00", -1, "2024-02-29 23:59:59 #60"},          // back into it
        {"2025-12-31 23:59:59", 1, "2026-01-01 00:00:00 #1"},            // a year's end
        {"2026-01-01 00:00:00", -1, "2025-12-31 23:59:59 #365"},         // and back
        {"2024-12-31 22:00:00", 0, "2024-12-31 22:00:00 #366"},          // unmoved, yday made right
        {"2000-01-01 00:00:00", 9132LL * 86400, "2025-01-01 00:00:00 #1"},  // a clock left at its default
        {"1969-12-31 23:00:00", 7200, "1970-01-01 01:00:00 #1"},          // across 1970
        {"2025-06-30 23:59:60", 0, "2025-07-01 00:00:00 #182"},          // a leap second
    };
    for (const ShiftCase& c : cases) {
        LocalTime t = at(c.from);
        ASSERT_TRUE(shiftTime(t, c.seconds)) << c.from;
        EXPECT_EQ(shown(t), c.to) << c.from << " by " << c.seconds;
    }
    // Out of years 1 to 9999: refused, the time left alone.
    for (auto [from, seconds] : {std::pair{"9999-12-31 23:00:00", 3600LL}, std::pair{"0001-01-01 00:00:00", -1LL},
                                 std::pair{"2025-01-01 00:00:00", 400LL * 366 * 86400 * 100}}) {
        LocalTime t = at(from);
        EXPECT_FALSE(shiftTime(t, seconds)) << from;
        EXPECT_EQ(t.year, at(from).year);
    }
}

TEST(CivilTime, OffsetsAndInstants) {
    LocalTime written = at("2025-08-10 01:30:00");
    EXPECT_EQ(instantOf(written, 120), calendarSeconds(at("2025-08-09 23:30:00")));
    EXPECT_EQ(instantOf(written, -570), calendarSeconds(at("2025-08-10 11:00:00")));
    EXPECT_EQ(calendarSeconds(at("1970-01-01 00:00:00")), 0);
    EXPECT_EQ(calendarSeconds(at("2000-02-29 00:00:00")), 951782400);

    LocalTime seen;
    ASSERT_TRUE(atOffset(instantOf(written, 120), -300, seen));  // +02:00 read at -05:00
    EXPECT_EQ(shown(seen), "2025-08-09 18:30:00 #221");
    LocalTime t = at("2025-12-31 20:00:00");
    ASSERT_TRUE(convertOffset(t, -300, 540));  // New York evening, Tokyo next morning
    EXPECT_EQ(shown(t), "2026-01-01 10:00:00 #1");
    EXPECT_FALSE(atOffset(calendarSeconds(at("9999-12-31 23:00:00")), 120, seen));
}

// The time a name uses: an instant is moved, then seen in the zone; a
// written time without an offset is only moved; the local zone is the platform's.
TEST(CivilTime, TheTimeANameUses) {
    TestPlatform p;
    LocalTime written = at("2025-08-10 23:30:00"), out;
    std::optional<TimeZone> utc = TimeZone{false, 0}, local = TimeZone{true, 0}, none;

    ASSERT_TRUE(writtenTime(p, written, 120, 3600, utc, out));
    EXPECT_EQ(shown(out), "2025-08-10 22:30:00 #222");
    ASSERT_TRUE(writtenTime(p, written, 120, 0, none, out));  // no -tz: as written
    EXPECT_EQ(shown(out), "2025-08-10 23:30:00 #222");
    ASSERT_TRUE(writtenTime(p, written, std::nullopt, 3600, utc, out));  // no offset: kept as written, moved
    EXPECT_EQ(shown(out), "2025-08-11 00:30:00 #223");

    std::int64_t instant = instantOf(written, 120);
    LocalTime expected;
    ASSERT_TRUE(p.localTime(instant + 60, expected));
    ASSERT_TRUE(writtenTime(p, written, 120, 60, local, out));
    EXPECT_EQ(shown(out), shown(expected));
    ASSERT_TRUE(instantTime(p, instant, 60, none, out));  // a file date without -tz: the platform's, moved
    EXPECT_EQ(shown(out), shown(expected));
    ASSERT_TRUE(instantTime(p, instant, -86400, TimeZone{false, -600}, out));
    EXPECT_EQ(shown(out), "2025-08-09 11:30:00 #221");
}

}  // namespace
}  // namespace tolvane::testing
