// Moving the times that names use: the values of -shift and -tz, and the
// civil-time arithmetic on LocalTime they need.  Everything here is a
// function of values, except that the local zone asks the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tolvane {

inline constexpr std::int64_t kLargestShiftDays = 99999;
inline constexpr int kLargestZoneMinutes = 14 * 60;

// One -shift value: move the times of the pictures whose camera model holds
// `model` (every picture no model matched, when it is empty) by `seconds`.
struct TimeShift {
    std::string model;  // as given; compared without regard to A to Z case
    std::int64_t seconds = 0;
};

// A parsed option value, or the message that says why the text is none.
template <class T>
struct Parsed {
    T value{};
    std::string error;  // empty when `value` holds; one line, without its newline
    bool ok() const { return error.empty(); }
};

// Reads "[MODEL=][+|-][D:]HH:MM[:SS]", the text of one -shift.  The model
// is everything before the last '=' and may not be empty.  The amount has
// two fields (HH:MM), three (HH:MM:SS) or four (D:HH:MM:SS), no sign
// meaning forwards.  D is 1 to 5 digits (at most kLargestShiftDays); HH is 1
// or 2 digits, at most 23 after a day field and at most 99 without one;
// MM and SS are 2 digits, at most 59.  The message names the whole text.
Parsed<TimeShift> parseShift(std::string_view text);

// The -shift values of a run, in the order given.
class ShiftList {
public:
    /// Adds the text of one -shift.  @returns an empty string, or the
    /// message naming the text: a bad value, or a second shift without a
    /// model.
    std::string add(std::string_view text);

    /// The seconds by which to move the times of a picture whose camera model
    /// is `model` (empty when it has none): those of the first shift, in the
    /// order given, whose model is contained in it without regard to A to Z
    /// case; else those of the shift without a model; else 0.
    std::int64_t secondsFor(std::string_view model) const;

    bool empty() const { return byModel_.empty() && !others_; }
    /// Whether a shift names a model, so that a picture's model must be read.
    bool byModel() const { return !byModel_.empty(); }

    /// The texts of the shifts with a model that `secondsFor` has given
    /// for no picture so far (a mistyped model), in the order given.
    std::vector<std::string> unmatched() const;

private:
    std::vector<TimeShift> byModel_;
    std::vector<std::string> byModelTexts_;
    mutable std::vector<bool> matched_;  // per shift of byModel_: whether a picture's model held it
    std::optional<std::int64_t> others_;
    std::string othersText_;  // the text that gave `others_`, for the message of a second one
};

// The zone of -tz: a fixed offset from UTC, or the system's local zone.
struct TimeZone {
    bool local = false;
    int offsetMinutes = 0;  // east of UTC; when not `local`
};

// Reads "+HH:MM", "-HH:MM" (HH 1 or 2 digits, MM 2 digits, at most 59, the
// whole at most kLargestZoneMinutes either way) or "local" (A to Z in any
// case).  The message names the text.
Parsed<TimeZone> parseTimeZone(std::string_view text);

// ---- civil time ------------------------------------------------------------

// The seconds since 1970-01-01 00:00:00 of `t`'s fields read as UTC (its
// `yday` is not read).  A second of 60 counts as the next minute's first.
std::int64_t calendarSeconds(const LocalTime& t);

// The instant, in calendar seconds, of `written` read at `offsetMinutes`
// east of UTC: "10:00 at +02:00" is 08:00 UTC.
std::int64_t instantOf(const LocalTime& written, int offsetMinutes);

// The fields of the instant `t` seen at `offsetMinutes` east of UTC, `yday`
// included.  @returns false, leaving `out` alone, when the year would leave
// 1 to 9999.
bool atOffset(std::int64_t t, int offsetMinutes, LocalTime& out);

// Moves `t` by `seconds`, either way, across days, months and years, with
// `yday` made right.  @returns false, leaving `t` alone, when the year would
// leave 1 to 9999.
bool shiftTime(LocalTime& t, std::int64_t seconds);

// `written` at `fromMinutes` as it reads at `toMinutes`.  @returns false as
// shiftTime does.
bool convertOffset(LocalTime& written, int fromMinutes, int toMinutes);

// ---- the time a name uses --------------------------------------------------

// The instant `t` (a movie's UTC time, a file's modification time) moved by
// `shiftSeconds` and seen in `zone`, or in the local zone without one (as
// every run without -tz sees it).  Unmoved and not in a fixed zone it is
// exactly `p.localTime(t, out)`, so a caller keeps its checks of today.
// @returns false when the platform cannot break it down or the year would
// leave 1 to 9999.
bool instantTime(Platform& p, std::int64_t t, std::int64_t shiftSeconds, const std::optional<TimeZone>& zone,
                 LocalTime& out);

// A capture time as the file writes it, moved by `shiftSeconds`.  With an
// offset and a zone it is an instant, seen in that zone; otherwise it is kept
// as written (only moved).  @returns false as instantTime does.
bool writtenTime(Platform& p, const LocalTime& written, std::optional<int> offsetMinutes, std::int64_t shiftSeconds,
                 const std::optional<TimeZone>& zone, LocalTime& out);

}  // namespace tolvane
