#include "execute/progress.h"

#include "base/console.h"

namespace tolvane {

// In binary units with one decimal: "512 B", "3.4 MiB".
std::string sizeText(double bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    // 1536 bytes become 1.5 KiB; past the last unit the number simply keeps growing.
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    return unit == 0 ? format("%.0f B", bytes) : format("%.1f %s", bytes, units[unit]);
}

namespace {

std::string durationText(std::int64_t seconds) {
    if (seconds >= 3600)
        return format("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return format("%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

}  // namespace

std::string progressText(const ProgressFigures& f) {
    std::string text = format("%s %llu of %llu %s, ", f.doing, static_cast<unsigned long long>(f.pictures),
                              static_cast<unsigned long long>(f.totalPictures), f.things);
    // One unit for both where they share it, to keep the line within a
    // narrow terminal's width.
    std::string done = sizeText(static_cast<double>(f.bytes)), total = sizeText(static_cast<double>(f.totalBytes));
    std::size_t unit = done.rfind(' ');
    if (done.compare(unit, std::string::npos, total, total.rfind(' '), std::string::npos) == 0) done.resize(unit);
    text += done + " of " + total;
    if (f.seconds <= 0 || f.bytes == 0) return text;
    double rate = static_cast<double>(f.bytes) / static_cast<double>(f.seconds);
    text += ", " + sizeText(rate) + "/s";
    if (f.totalBytes > f.bytes)
        text += ", " + durationText(static_cast<std::int64_t>(static_cast<double>(f.totalBytes - f.bytes) / rate + 0.5)) + " left";
    return text;
}

std::string summaryText(const CopySummary& s) {
    auto count = [](std::uint64_t n) { return static_cast<unsigned long long>(n); };
    return format("Copied %llu %s (%s) in %lld s; %llu already in the library; %llu failed.",
                  count(s.copied.pictures), s.copied.pictures == 1 ? "picture" : "pictures",
                  sizeText(static_cast<double>(s.copied.bytes)).c_str(), static_cast<long long>(s.seconds),
                  count(s.alreadyThere), count(s.failed));
}

void Progress::start(CopyTotals totals, const char* doing, const char* things) {
    figures_ = ProgressFigures{};
    figures_.doing = doing;
    figures_.things = things;
    figures_.totalPictures = totals.pictures;
    figures_.totalBytes = totals.bytes;
    start_ = p_.currentTime();
    shown_ = -1;
    started_ = true;
}

void Progress::advance(std::uint64_t bytes, std::uint64_t pictures) {
    if (!started_) return;
    figures_.pictures += pictures;
    figures_.bytes += bytes;
    std::int64_t now = p_.currentTime();
    if (now == shown_ || !p_.isTerminal(Stream::Err)) return;
    shown_ = now;
    figures_.seconds = now - start_;
    showStatus(p_, progressText(figures_));
}

void Progress::end() {
    if (started_) clearStatus(p_);
    started_ = false;
}

}  // namespace tolvane
