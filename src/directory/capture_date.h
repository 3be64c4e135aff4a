// The date a picture was taken, read from the file through the platform.
#pragma once

#include <string>

#include "capture/capture.h"
#include "naming/time_shift.h"
#include "platform/platform.h"

namespace tolvane {

// Reads the capture date of `name` in the working directory, in local time:
// EXIF dates as the camera wrote them, a movie header's UTC time broken down
// by the platform.  @returns false when the file holds no usable date or
// cannot be read.
bool readCaptureDate(Platform& p, CaptureReader& reader, const std::string& name, LocalTime& out);

// Reads all the reader learns of `name` in the working directory into
// `out`: its date, the offset beside it, its camera model.  @returns false,
// `out` holding no date and no model, when the file cannot be opened.
bool readCaptureFacts(Platform& p, CaptureReader& reader, const std::string& name, CaptureFacts& out);

// The time a name uses of a picture's capture date: moved by `shiftSeconds`;
// an instant (a movie's UTC time, an Exif time with its offset) seen in
// `zone`, or in the local zone without one; a time without an offset kept as
// written.  @returns false when there is no date or it leaves years 1 to 9999.
bool captureTime(Platform& p, const CaptureFacts& facts, std::int64_t shiftSeconds,
                 const std::optional<TimeZone>& zone, LocalTime& out);

// The day of the year, 1 to 366, of a date.
int dayOfYear(int year, int month, int day);

}  // namespace tolvane
