// The date a picture was taken, read from the file through the platform.
#pragma once

#include <string>

#include "capture/capture.h"
#include "platform/platform.h"

namespace tolvane {

// Reads the capture date of `name` in the working directory, in local time:
// EXIF dates as the camera wrote them, a movie header's UTC time broken down
// by the platform.  @returns false when the file holds no usable date or
// cannot be read.
bool readCaptureDate(Platform& p, CaptureReader& reader, const std::string& name, LocalTime& out);

// The day of the year, 1 to 366, of a date.
int dayOfYear(int year, int month, int day);

}  // namespace tolvane
