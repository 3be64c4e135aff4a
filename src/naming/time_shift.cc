#include "naming/time_shift.h"

#include <algorithm>

#include "capture/capture.h"

namespace tolvane {

namespace {

constexpr std::int64_t kFirstSecond = -62135596800;  // 0001-01-01 00:00:00
constexpr std::int64_t kLastSecond = 253402300799;   // 9999-12-31 23:59:59

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameLetter(char a, char b) { return lowered(a) == lowered(b); }

// A field of `min` to `max` digits, its value in `out`.
bool digits(std::string_view field, std::size_t min, std::size_t max, std::int64_t& out) {
    // An empty field fails here because callers pass a min of at least 1, and their max of at most
    // 5 digits keeps the value far from overflow.
    if (field.size() < min || field.size() > max) return false;
    out = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// Splits at each colon and keeps empty fields, so "1:" gives "1" and "", which the digit check
// then refuses. The views point into the caller's text.
std::vector<std::string_view> fields(std::string_view amount) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0;;) {
        std::size_t colon = amount.find(':', at);
        out.push_back(amount.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos) return out;
        at = colon + 1;
    }
}

// The signed seconds of "[+|-][D:]HH:MM[:SS]", or the reason it is none.
std::string shiftSeconds(std::string_view amount, std::int64_t& seconds) {
    if (amount.empty()) return "no amount of time";
    bool back = amount[0] == '-';
    if (amount[0] == '+' || amount[0] == '-') amount.remove_prefix(1);
    std::vector<std::string_view> f = fields(amount);
    if (f.size() < 2 || f.size() > 4) return "the amount is not [+|-][D:]HH:MM[:SS]";
    bool withDays = f.size() == 4;
    std::int64_t d = 0, h = 0, m = 0, s = 0;
    std::size_t at = 0;
    // The order of the tests moves `at` along the fields: with two fields it ends at 2, so the
    // seconds are not read and stay 0. "1:02:30" has no day field and gives 3750 seconds.
    if ((withDays && !digits(f[at++], 1, 5, d)) || !digits(f[at++], 1, 2, h) || !digits(f[at++], 2, 2, m) ||
        (at < f.size() && !digits(f[at], 2, 2, s)))
        return "the amount is not [+|-][D:]HH:MM[:SS]";
    if (withDays && h > 23) return "the hours are " + std::to_string(h) + ", past 23 after a day field";
    if (m > 59) return "the minutes are " + std::to_string(m) + ", past 59";
    if (s > 59) return "the seconds are " + std::to_string(s) + ", past 59";
    seconds = ((d * 24 + h) * 60 + m) * 60 + s;
    // The sign covers the whole amount, not just its first field: "-1:02:03:04" is -93784 seconds.
    if (back) seconds = -seconds;
    return {};
}

std::string invalid(const char* option, std::string_view text, const std::string& why) {
    return std::string("Invalid ") + option + " value \"" + std::string(text) + "\": " + why;
}

// Days since 1970-01-01 of a civil date, by 400-year eras from 0000-03-01.
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969
    // with era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is 719468, so the result is
    // 0.
    y -= m <= 2 ? 1 : 0;
    // Division truncates towards zero, so a negative year is lowered first to land in the era
    // below: -1 gives era -1, not 0.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The UTC fields of calendar seconds `t`, which must lie within years 1 to 9999.
LocalTime civilTime(std::int64_t t) {
    CaptureFields f = utcFields(t);
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // Counts from 1, with the leap day added only after February: 1 March 2024 is 59 + 1 + 1 = 61.
    int yday = before[f.month - 1] + f.day + (leap(f.year) && f.month > 2 ? 1 : 0);
    return {f.year, f.month, f.day, yday, f.hour, f.minute, f.second};
}

bool inYears(std::int64_t t) { return t >= kFirstSecond && t <= kLastSecond; }

}  // namespace

Parsed<TimeShift> parseShift(std::string_view text) {
    Parsed<TimeShift> out;
    std::size_t eq = text.rfind('=');
    std::string_view amount = eq == std::string_view::npos ? text : text.substr(eq + 1);
    if (eq == 0) return out.error = invalid("-shift", text, "the model before '=' is empty"), out;
    std::string why = shiftSeconds(amount, out.value.seconds);
    if (!why.empty()) return out.error = invalid("-shift", text, why), out;
    if (eq != std::string_view::npos) out.value.model = std::string(text.substr(0, eq));
    return out;
}

std::string ShiftList::add(std::string_view text) {
    Parsed<TimeShift> shift = parseShift(text);
    if (!shift.ok()) return shift.error;
    if (!shift.value.model.empty()) {
        byModel_.push_back(std::move(shift.value));
        byModelTexts_.emplace_back(text);
        matched_.push_back(false);
        return {};
    }
    if (others_)
        return invalid("-shift", text, "a shift without a model is given already (\"" + othersText_ + "\")");
    others_ = shift.value.seconds;
    othersText_ = std::string(text);
    return {};
}

std::int64_t ShiftList::secondsFor(std::string_view model) const {
    for (std::size_t i = 0; i < byModel_.size(); ++i) {
        const TimeShift& s = byModel_[i];
        if (std::search(model.begin(), model.end(), s.model.begin(), s.model.end(), sameLetter) == model.end())
            continue;
        matched_[i] = true;
        return s.seconds;
    }
    return others_.value_or(0);
}

std::vector<std::string> ShiftList::unmatched() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < byModel_.size(); ++i)
        if (!matched_[i]) out.push_back(byModelTexts_[i]);
    return out;
}

Parsed<TimeZone> parseTimeZone(std::string_view text) {
    Parsed<TimeZone> out;
    if (text.size() == 5 && std::equal(text.begin(), text.end(), "local", sameLetter)) {
        out.value.local = true;
        return out;
    }
    // The first character is dropped before it is known to be a sign; the test below checks it.
    // Empty text is passed whole because substr(1) would throw on it.
    std::vector<std::string_view> f = fields(text.empty() ? text : text.substr(1));
    std::int64_t h = 0, m = 0;
    if (text.empty() || (text[0] != '+' && text[0] != '-') || f.size() != 2 || !digits(f[0], 1, 2, h) ||
        !digits(f[1], 2, 2, m))
        return out.error = invalid("-tz", text, "the zone is not +HH:MM, -HH:MM or local"), out;
    if (m > 59) return out.error = invalid("-tz", text, "the minutes are " + std::to_string(m) + ", past 59"), out;
    // Checked on the total, so 14:00 (840 minutes) passes and 14:01 does not.
    if (h * 60 + m > kLargestZoneMinutes)
        return out.error = invalid("-tz", text, "the offset is beyond 14:00 either way"), out;
    out.value.offsetMinutes = static_cast<int>(text[0] == '-' ? -(h * 60 + m) : h * 60 + m);
    return out;
}

std::int64_t calendarSeconds(const LocalTime& t) {
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::int64_t instantOf(const LocalTime& written, int offsetMinutes) {
    return calendarSeconds(written) - std::int64_t{offsetMinutes} * 60;
}

bool atOffset(std::int64_t t, int offsetMinutes, LocalTime& out) {
    std::int64_t seen = t + std::int64_t{offsetMinutes} * 60;
    // The range applies to the time as seen at the offset, not to the instant itself, and is
    // checked before `out` is written.
    if (!inYears(seen)) return false;
    out = civilTime(seen);
    return true;
}

bool shiftTime(LocalTime& t, std::int64_t seconds) {
    // No two times within the years lie further apart than this span, so a larger shift must fail;
    // refusing it first also keeps the addition below from overflowing.
    if (seconds > kLastSecond - kFirstSecond || seconds < kFirstSecond - kLastSecond) return false;
    return atOffset(calendarSeconds(t) + seconds, 0, t);
}

bool convertOffset(LocalTime& written, int fromMinutes, int toMinutes) {
    // The instant stays the same, so only the difference of the offsets is added: from 0 to 120
    // minutes moves the fields 7200 seconds forwards.
    return shiftTime(written, (std::int64_t{toMinutes} - fromMinutes) * 60);
}

bool instantTime(Platform& p, std::int64_t t, std::int64_t shiftSeconds, const std::optional<TimeZone>& zone,
                 LocalTime& out) {
    bool fixed = zone && !zone->local;
    if (!fixed && shiftSeconds == 0) return p.localTime(t, out);
    // Both bounds are needed before the sum is formed, or an extreme `t` or shift could overflow
    // it.
    if (!inYears(t) || shiftSeconds > kLastSecond - kFirstSecond || shiftSeconds < kFirstSecond - kLastSecond)
        return false;
    std::int64_t moved = t + shiftSeconds;
    if (fixed) return atOffset(moved, zone->offsetMinutes, out);
    LocalTime seen;
    // The year is tested again after the platform call because the local offset can carry a time
    // near either end out of the range. `seen` keeps `out` untouched on failure.
    if (!inYears(moved) || !p.localTime(moved, seen) || seen.year < 1 || seen.year > 9999) return false;
    out = seen;
    return true;
}

bool writtenTime(Platform& p, const LocalTime& written, std::optional<int> offsetMinutes, std::int64_t shiftSeconds,
                 const std::optional<TimeZone>& zone, LocalTime& out) {
    // Written 10:00 at 120 minutes is the instant 08:00 UTC, which a zone of +09:00 shows as
    // 17:00. Without an offset the instant is unknown, so the zone is not applied.
    if (zone && offsetMinutes) return instantTime(p, instantOf(written, *offsetMinutes), shiftSeconds, zone, out);
    LocalTime moved = written;
    if (!shiftTime(moved, shiftSeconds)) return false;
    out = moved;
    return true;
}

}  // namespace tolvane
