// Console lines come out exactly as printf would make them, whichever way
// they are formatted.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/console.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

// The expected text comes from the C library itself. snprintf returns the full length even when it
// has to cut the text, so a case must stay below 2048 bytes for n to lie within buf; the longest
// here is 605.
std::string printed(const char* fmt, const char* a, const char* b) {
    char buf[2048];
    int n = std::snprintf(buf, sizeof buf, fmt, a, b);
    return std::string(buf, static_cast<std::size_t>(n));
}

TEST(Console, LinesMatchPrintf) {
    const std::string longName(600, 'x');  // longer than a line is formatted in at once
    struct Case {
        const char* fmt;
        const char* a;
        const char* b;
    } cases[] = {
        {"Renamed %s %s\n", "DSC00001.JPG", "w00001.jpg"},
        {"About to rename %s %s\n", "100% sure.jpg", ""},
        {"%s%s", "", ""},
        {"%%s is %s, 50%% %s\n", "kept", "done"},
        {"%s\n%s", longName.c_str(), "tail"},
        {"%-6s|%5s|\n", "ab", "cd"},
    };
    // A fresh platform for each case keeps earlier lines out of the comparison, and the empty
    // standard output shows that the line went to the requested stream alone.
    for (const Case& c : cases) {
        TestPlatform p;
        say(p, Stream::Err, c.fmt, c.a, c.b);
        EXPECT_EQ(p.err(), printed(c.fmt, c.a, c.b)) << c.fmt;
        EXPECT_EQ(p.out(), "");
    }
}

TEST(Console, NumbersGoThroughPrintf) {
    TestPlatform p;
    say(p, Stream::Out, "Argument %d is too long.\n", 12);
    // The LL suffix matches %lld; a plain int would not.
    say(p, Stream::Out, "STOP, running number %lld is too large for %s\n", 99999LL, "DSC1.JPG");
    EXPECT_EQ(p.out(), "Argument 12 is too long.\nSTOP, running number 99999 is too large for DSC1.JPG\n");
}

}  // namespace
}  // namespace tolvane::testing
