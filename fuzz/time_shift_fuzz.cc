// The -shift and -tz readers over any text, and the civil-time arithmetic
// over any time and amount: a value read is in range and reads back from its
// plain form, and a time moved and moved back is the time again.
#include <cstdint>
#include <cstdio>
#include <string>

#include "check.h"
#include "names.h"
#include "naming/time_shift.h"

using namespace tolvane;

namespace {

std::string plainShift(std::int64_t seconds) {
    std::int64_t a = seconds < 0 ? -seconds : seconds;
    char text[48];
    std::snprintf(text, sizeof text, "%c%lld:%02lld:%02lld:%02lld", seconds < 0 ? '-' : '+',
                  static_cast<long long>(a / 86400), static_cast<long long>(a / 3600 % 24),
                  static_cast<long long>(a / 60 % 60), static_cast<long long>(a % 60));
    return text;
}

void checkShift(const std::string& text) {
    Parsed<TimeShift> s = parseShift(text);
    if (!s.ok()) return check(s.error.find(text) != std::string::npos);
    std::int64_t a = s.value.seconds < 0 ? -s.value.seconds : s.value.seconds;
    check(a <= (kLargestShiftDays * 24 + 23) * 3600 + 59 * 60 + 59);
    Parsed<TimeShift> again = parseShift(plainShift(s.value.seconds));
    check(again.ok() && again.value.seconds == s.value.seconds);
}

void checkZone(const std::string& text) {
    Parsed<TimeZone> z = parseTimeZone(text);
    if (z.ok() && !z.value.local)
        check(z.value.offsetMinutes >= -kLargestZoneMinutes && z.value.offsetMinutes <= kLargestZoneMinutes);
}

// The time of the first bytes, within years 1 to 9999, moved by the next.
void checkArithmetic(const std::string& bytes) {
    if (bytes.size() < 16) return;
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    LocalTime t{1 + (at(0) << 8 | at(1)) % 9999, 1 + at(2) % 12, 1, 0, at(4) % 24, at(5) % 60, at(6) % 60};
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0);
    t.day = 1 + at(3) % (t.month == 2 && !leap ? 28 : days[t.month - 1]);
    std::int64_t seconds = 0;
    for (std::size_t i = 8; i < 16; ++i) seconds = seconds << 8 | at(i);
    seconds %= 400LL * 366 * 86400 * 30;  // either way, past every year now and then
    LocalTime moved = t;
    if (!shiftTime(moved, seconds)) return check(moved.year == t.year && moved.day == t.day);
    check(moved.year >= 1 && moved.year <= 9999 && moved.yday >= 1 && moved.yday <= 366);
    check(calendarSeconds(moved) - calendarSeconds(t) == seconds);
    LocalTime back = moved;
    check(shiftTime(back, -seconds));
    check(back.year == t.year && back.month == t.month && back.day == t.day && back.hour == t.hour &&
          back.minute == t.minute && back.second == t.second);
    LocalTime seen;
    check(atOffset(calendarSeconds(t), 0, seen) && seen.yday >= 1 && seen.yday <= 366);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts = splitAtNul(data, size);
    ShiftList list;
    for (const std::string& part : parts) {
        checkShift(part);
        checkZone(part);
        std::string error = list.add(part);
        check(error.empty() || error.find(part) != std::string::npos);
    }
    list.secondsFor(parts.back());
    checkArithmetic(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
