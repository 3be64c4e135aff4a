#include "naming/compose.h"

#include "base/console.h"

namespace tolvane {

std::string runningLetters(std::int64_t nn, std::int64_t width) {
    char all[3] = {static_cast<char>('a' + nn / 676), static_cast<char>('a' + nn % 676 / 26),
                   static_cast<char>('a' + nn % 26)};
    std::int64_t n = width < 1 ? 0 : width > 3 ? 3 : width;
    return std::string(all + 3 - n, static_cast<std::size_t>(n));
}

namespace {

int datePartValue(const LocalTime& t, std::int64_t part) {
    switch (part) {
        case kYyyy: return t.year;
        case kYy: return t.year - 1900 > 99 ? t.year - 2000 : t.year - 1900;
        case kMm: return t.month;
        case kDd: return t.day;
        case kJjj: return t.yday;
    }
    return 0;
}

// "%0*lld" of `value`; the digits are written here, as this runs for every
// name, and only a negative value goes through the formatter.
std::string padded(std::int64_t value, std::int64_t width) {
    if (value < 0) return format("%0*lld", static_cast<int>(width), static_cast<long long>(value));
    char digits[32];
    char* end = digits + sizeof digits;
    char* at = end;
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    std::size_t shown = static_cast<std::size_t>(end - at);
    std::size_t zeros = width > 0 && static_cast<std::uint64_t>(width) > shown ? static_cast<std::size_t>(width) - shown : 0;
    std::string out(zeros, '0');
    out.append(at, shown);
    return out;
}

// Characters first to first + width - 1 of the name; a range the command
// line let through but that does not lie within the name gives nothing.
std::string_view characters(std::string_view lower, std::int64_t first, std::int64_t width) {
    if (first < 0 || width < 1 || static_cast<std::uint64_t>(first) >= lower.size()) return {};
    return lower.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(width));
}

// Whether the counter may give its value `nn`: three letters must stay
// letters, and the value the counter file then holds must stay valid (one
// more for letters, which count from 1 there).
Composed counterRefusal(const CounterState& c, const NameComponent& part) {
    if (part.kind == kLetters && part.width == 3 && c.nn >= kLettersEnd) return Composed::LettersExhausted;
    std::int64_t saved = c.nn + 1 + (part.kind == kLetters ? 1 : 0);
    return saved > kLargestCounter ? Composed::NumberTooLarge : Composed::Ok;
}

bool bareFileName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxName && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

Composed composeName(RunState& run, std::string_view lower, std::int64_t mtime) {
    CounterState& c = run.counter;
    c.newname.clear();
    c.newdate.clear();
    Composed result = Composed::Ok;
    LocalTime fileLocal;
    bool fileLocalRead = false;
    for (const NameComponent& part : run.components.entries) {
        switch (part.kind) {
            case kText: c.newname += part.text; break;
            case kChars: c.newname += characters(lower, part.first, part.width); break;
            case kNumber:
            case kLetters: {
                // A refused value is not used up, so the counter file stays valid.
                Composed refusal = counterRefusal(c, part);
                if (refusal != Composed::Ok) {
                    result = refusal;
                    break;
                }
                c.newname += part.kind == kNumber ? padded(c.nn, part.width) : runningLetters(c.nn, part.width);
                ++c.nn;
                break;
            }
            case kCurrentDate:
            case kFileDate: {
                const LocalTime* t = &run.startLocal;
                if (part.kind == kFileDate) {
                    if (!fileLocalRead && !run.platform.localTime(mtime, fileLocal)) fileLocal = LocalTime{};
                    fileLocalRead = true;
                    t = &fileLocal;
                }
                std::string piece = padded(datePartValue(*t, part.first), part.width);
                c.newname += piece;
                c.newdate += piece;
                break;
            }
        }
    }
    if (result == Composed::Ok && !bareFileName(c.newname)) result = Composed::BadName;
    return result;
}

}  // namespace tolvane
