#include "directory/capture_date.h"

namespace tolvane {

namespace {

// The reader's bytes: one file opened through the platform.
class PlatformBytes : public ByteSource {
public:
    PlatformBytes(Platform& p, int file) : p_(p), file_(file) {}
    bool size(std::uint64_t& out) override { return p_.byteSize(file_, out); }
    std::int64_t read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
        return p_.readBytes(file_, offset, buf, n);
    }

private:
    Platform& p_;
    int file_;
};

}  // namespace

int dayOfYear(int year, int month, int day) {
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return before[month - 1] + day + (leap && month > 2 ? 1 : 0);
}

bool readCaptureDate(Platform& p, CaptureReader& reader, const std::string& name, LocalTime& out) {
    int file = p.openBytes(name);
    if (file < 0) return false;
    PlatformBytes bytes(p, file);
    CaptureDate d = reader.read(bytes);
    p.closeBytes(file);
    switch (d.kind) {
        case CaptureDate::Absent: return false;
        // A time late in year 9999 UTC may fall in year 10000 here.
        case CaptureDate::Utc: return p.localTime(d.utc, out) && out.year <= 9999;
        case CaptureDate::Local: {
            const CaptureFields& f = d.fields;
            out = {f.year, f.month, f.day, dayOfYear(f.year, f.month, f.day), f.hour, f.minute, f.second};
            return true;
        }
    }
    return false;
}

}  // namespace tolvane
