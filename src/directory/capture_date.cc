#include "directory/capture_date.h"

namespace tolvane {

namespace {

// The reader's bytes: one file opened through the platform.
class PlatformBytes : public ByteSource {
public:
    PlatformBytes(Platform& p, int file) : p_(p), file_(file) {}
    bool size(std::uint64_t& out) override { return !p_.byteSize(file_, out); }
    std::int64_t read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
        std::size_t got = 0;
        return p_.readBytes(file_, offset, buf, n, got) ? -1 : static_cast<std::int64_t>(got);
    }

private:
    Platform& p_;
    int file_;
};

}  // namespace

int dayOfYear(int year, int month, int day) {
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // `month` must be 1 to 12, as it indexes the table. 14 June 2024 gives 151 + 14 + 1 = 166.
    return before[month - 1] + day + (leap && month > 2 ? 1 : 0);
}

bool readCaptureFacts(Platform& p, CaptureReader& reader, const std::string& name, CaptureFacts& out) {
    int file = -1;
    if (p.openBytes(name, file)) {
        out.date = CaptureDate{};
        out.offsetMinutes.reset();
        out.model.clear();
        return false;
    }
    PlatformBytes bytes(p, file);
    reader.readFacts(bytes, out);
    p.closeBytes(file);
    return true;
}

bool captureTime(Platform& p, const CaptureFacts& facts, std::int64_t shiftSeconds, const std::optional<TimeZone>& zone,
                 LocalTime& out) {
    const CaptureDate& d = facts.date;
    switch (d.kind) {
        case CaptureDate::Absent: return false;
        // A time late in year 9999 UTC may fall in year 10000 here.
        case CaptureDate::Utc: return instantTime(p, d.utc, shiftSeconds, zone, out) && out.year <= 9999;
        case CaptureDate::Local: {
            const CaptureFields& f = d.fields;
            LocalTime written{f.year, f.month, f.day, dayOfYear(f.year, f.month, f.day), f.hour, f.minute, f.second};
            return writtenTime(p, written, facts.offsetMinutes, shiftSeconds, zone, out);
        }
    }
    return false;
}

bool readCaptureDate(Platform& p, CaptureReader& reader, const std::string& name, LocalTime& out) {
    CaptureFacts facts;
    return readCaptureFacts(p, reader, name, facts) && captureTime(p, facts, 0, std::nullopt, out);
}

}  // namespace tolvane
