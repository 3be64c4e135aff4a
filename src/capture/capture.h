// The date a picture or movie was taken, read from the file's own bytes.
//
// A bounded reader over untrusted data: it reads a prefix of the file and,
// where a format keeps its metadata further on, a few small ranges found by
// seeking; it never reads the whole file, follows no offset twice and gives
// "absent" for anything malformed.  It depends on nothing but the standard
// library, so it reads through `ByteSource`, which the caller adapts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolvane {

// The bytes of one file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// The file's size in bytes.  @returns false when it cannot be learnt.
    virtual bool size(std::uint64_t& out) = 0;
    /// Reads up to `n` bytes at `offset` into `buf`.  @returns the number of
    /// bytes read (fewer only at the end of the file), or -1 on an error.
    virtual std::int64_t read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) = 0;
};

// A broken-down date as written in the file.
struct CaptureFields {
    int year = 0;    // 1 to 9999
    int month = 0;   // 1 to 12
    int day = 0;     // 1 to the month's last
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
    int second = 0;  // 0 to 59
};

struct CaptureDate {
    enum Kind {
        Absent,  // no date, or none that can be a real date
        Local,   // `fields` hold the camera's local time as written (EXIF)
        Utc,     // `utc` holds calendar seconds since 1970, UTC (a movie header)
    };
    Kind kind = Absent;
    CaptureFields fields;
    std::int64_t utc = 0;
};

inline constexpr std::size_t kModelMax = 64;   // bytes of the camera model kept
inline constexpr int kLargestOffset = 14 * 60;  // minutes from UTC that a recorded offset may be

// All that the reader learns of a file.
struct CaptureFacts {
    CaptureDate date;
    // Beside a Local date: its offset from UTC in minutes, east positive, as
    // the Exif offset tag of the same date records it ("+09:00" is 540).
    std::optional<int> offsetMinutes;
    // IFD0's Model, never the Make: the bytes before the first NUL, trailing
    // spaces dropped, at most kModelMax bytes; empty when there is none.
    std::string model;

    /// Whether the date is an instant: a movie header's UTC time, or an Exif
    /// time whose offset the file records.  Otherwise it is the camera's
    /// clock as written, in no known zone.
    bool instant() const {
        return date.kind == CaptureDate::Utc || (date.kind == CaptureDate::Local && offsetMinutes.has_value());
    }
};

// Which tag a date came from; reported for tests and tracing.
enum class CaptureTag { None, DateTimeOriginal, DateTimeDigitized, DateTime, MovieCreation };

inline constexpr std::size_t kCapturePrefix = 256 * 1024;  // read from the start at most

// Reads capture dates, one file at a time.  It keeps its buffers from file to
// file, so one reader serves a whole run without allocating per file.
class CaptureReader {
public:
    CaptureReader();
    /// The file's capture date: EXIF DateTimeOriginal, DateTimeDigitized or
    /// DateTime, in that order, or a movie header's creation time.
    CaptureDate read(ByteSource& src);
    /// The date as `read` gives it, the offset recorded beside that date
    /// (OffsetTimeOriginal, OffsetTimeDigitized or OffsetTime, by the date's
    /// tag) and the camera model.  `out` keeps its storage from file to file.
    void readFacts(ByteSource& src, CaptureFacts& out);
    /// The tag the last `read` took its date from.
    CaptureTag lastTag() const { return tag_; }

private:
    std::unique_ptr<std::uint8_t[]> prefix_;  // left uninitialised: a small file touches a page of it
    std::unique_ptr<std::uint8_t[]> far_;
    CaptureTag tag_ = CaptureTag::None;
    CaptureFacts facts_;  // what `read` reads into
};

// "YYYY:MM:DD HH:MM:SS" as EXIF writes it, any non-digit between the fields.
// @returns false for anything that is not a real date and time.
bool parseExifDate(const std::uint8_t* text, std::size_t n, CaptureFields& out);

// "+HH:MM" or "-HH:MM" as the Exif offset tags write it, at most 14 hours
// either way, into minutes east of UTC.  @returns false for anything else,
// such as the blank "   :  " of an unknown offset.
bool parseExifOffset(const std::uint8_t* text, std::size_t n, int& minutes);

// The UTC calendar fields of `t` seconds since 1970.
CaptureFields utcFields(std::int64_t t);

}  // namespace tolvane
