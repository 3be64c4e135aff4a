// The capture-date reader over any bytes: it stays inside them, reads a
// bounded amount, and whatever it returns is a real date, a bounded model
// and an offset within fourteen hours.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "capture/capture.h"
#include "check.h"

using namespace tolvane;

namespace {

class InputSource : public ByteSource {
public:
    InputSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool size(std::uint64_t& out) override {
        out = size_;
        return true;
    }
    std::int64_t read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
        if (offset >= size_) return 0;
        std::size_t got = n < size_ - offset ? n : static_cast<std::size_t>(size_ - offset);
        std::memcpy(buf, data_ + offset, got);
        bytesRead += got;
        ++reads;
        return static_cast<std::int64_t>(got);
    }
    std::uint64_t bytesRead = 0;
    int reads = 0;

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CaptureReader reader;
    static CaptureFacts facts;
    InputSource src(data, size);
    reader.readFacts(src, facts);
    const CaptureDate& d = facts.date;
    check(src.reads <= 2 + 32);
    check(src.bytesRead <= kCapturePrefix + 32 * 16 * 1024);
    if (d.kind == CaptureDate::Local) {
        CaptureFields f = d.fields;
        char text[20];
        std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                      f.second);
        CaptureFields again;
        check(parseExifDate(reinterpret_cast<const std::uint8_t*>(text), 19, again));
        check(std::memcmp(&again, &f, sizeof f) == 0);
    }
    if (d.kind == CaptureDate::Utc) {
        CaptureFields f = utcFields(d.utc);
        check(f.year >= 1904 && f.year <= 9999);
    }
    check((d.kind == CaptureDate::Absent) == (reader.lastTag() == CaptureTag::None));
    // An offset stands only beside an Exif date, within fourteen hours.
    if (facts.offsetMinutes) check(d.kind == CaptureDate::Local && *facts.offsetMinutes >= -kLargestOffset &&
                                   *facts.offsetMinutes <= kLargestOffset);
    check(facts.instant() == (d.kind == CaptureDate::Utc || facts.offsetMinutes.has_value()));
    check(facts.model.size() <= kModelMax && facts.model.find('\0') == std::string::npos);
    check(facts.model.empty() || facts.model.back() != ' ');
    // The plain entry point reads the same date from the same bytes.
    InputSource again(data, size);
    CaptureDate plain = reader.read(again);
    check(plain.kind == d.kind && plain.utc == d.utc && std::memcmp(&plain.fields, &d.fields, sizeof plain.fields) == 0);
    return 0;
}
