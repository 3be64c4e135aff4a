// The capture date as a run takes it: a movie's UTC time in the local zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "directory/capture_date.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

std::string be32(std::uint64_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string box(const std::string& type, const std::string& body) { return be32(8 + body.size()) + type + body; }

// A movie whose header (version 1) was made at `utc`, in calendar seconds.
std::string movieMadeAt(std::uint64_t utc) {
    std::uint64_t since1904 = utc + 2082844800;
    std::string created = be32(since1904 >> 32) + be32(since1904 & 0xffffffff);
    std::string mvhd = box("mvhd", "\x01" + std::string(3, '\0') + created + std::string(104, '\0'));
    return box("ftyp", "isom" + std::string(4, '\0') + "isom") + box("moov", mvhd);
}

// The tests run in UTC; this one in Tokyo's time, nine hours ahead.
struct TokyoTime {
    TokyoTime() { setZone("JST-9"); }
    ~TokyoTime() { setZone("UTC0"); }
    static void setZone(const char* zone) {
#if defined(_WIN32)
        _putenv_s("TZ", zone);
        _tzset();
#else
        setenv("TZ", zone, 1);
        tzset();
#endif
    }
};

TEST(CaptureDate, MovieTimeInLocalTimeWithinYear9999) {
    TestPlatform p;
    TokyoTime tokyo;
    p.makeFile("june.mov", movieMadeAt(1718379012));  // 2024-06-14 15:30:12 UTC
    p.makeFile("last.mov", movieMadeAt(253402300799));  // 9999-12-31 23:59:59 UTC
    CaptureReader reader;
    LocalTime t;
    ASSERT_TRUE(readCaptureDate(p, reader, "june.mov", t));
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{2024, 6, 15, 0, 30, 12}));
    EXPECT_FALSE(readCaptureDate(p, reader, "last.mov", t)) << "year " << t.year;
}

}  // namespace
}  // namespace tolvane::testing
