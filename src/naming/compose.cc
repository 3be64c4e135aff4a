#include "naming/compose.h"

#include "base/console.h"
#include "base/names.h"
#include "naming/counter.h"
#include "naming/folder_parts.h"

namespace tolvane {

std::string runningLetters(std::int64_t nn, std::int64_t width) {
    char all[3] = {static_cast<char>('a' + nn / 676), static_cast<char>('a' + nn % 676 / 26),
                   static_cast<char>('a' + nn % 26)};
    std::int64_t n = width < 1 ? 0 : width > 3 ? 3 : width;
    return std::string(all + 3 - n, static_cast<std::size_t>(n));
}

namespace {

int datePartValue(const LocalTime& t, DatePart part) {
    switch (part) {
        case kYyyy: return t.year;
        case kYy: return t.year - 1900 > 99 ? t.year - 2000 : t.year - 1900;
        case kMm: return t.month;
        case kDd: return t.day;
        case kJjj: return t.yday;
        case kHh: return t.hour;
        case kMi: return t.minute;
        case kSs: return t.second;
        case kNoDate: break;
    }
    return 0;
}

// Appends "%0*lld" of `value` to `out`; the digits are written here, as
// this runs for every name, and only a negative value goes through the
// formatter.
void appendPadded(std::string& out, std::int64_t value, std::int64_t width) {
    if (value < 0) {
        out += format("%0*lld", static_cast<int>(width), static_cast<long long>(value));
        return;
    }
    char digits[32];
    char* end = digits + sizeof digits;
    char* at = end;
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    std::size_t shown = static_cast<std::size_t>(end - at);
    std::size_t zeros =
        width > 0 && static_cast<std::uint64_t>(width) > shown ? static_cast<std::size_t>(width) - shown : 0;
    out.append(zeros, '0').append(at, shown);
}

bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters first to first + width - 1 of the name; a range the command
// line let through but that does not lie within the name gives nothing.
// With `whole`, a UTF-8 sequence that the range would cut in two is left out.
std::string_view characters(std::string_view lower, std::int64_t first, std::int64_t width, bool whole) {
    if (first < 0 || width < 1 || static_cast<std::uint64_t>(first) >= lower.size()) return {};
    std::size_t at = static_cast<std::size_t>(first);
    std::size_t end = static_cast<std::uint64_t>(width) < lower.size() - at ? at + static_cast<std::size_t>(width)
                                                                             : lower.size();
    if (whole) {
        while (at < end && continuesCharacter(lower[at])) ++at;
        if (end < lower.size() && continuesCharacter(lower[end]))
            while (end > at && continuesCharacter(lower[end])) --end;
    }
    return lower.substr(at, end - at);
}

// Whether the counter may give its value `nn`: three letters must stay
// letters, and the value the counter file then holds must stay valid (one
// more for letters, which count from 1 there).
Composed counterRefusal(std::int64_t nn, const NameComponent& part) {
    if (part.kind == kLetters && part.width == 3 && nn >= kLettersEnd) return Composed::LettersExhausted;
    std::int64_t saved = nn + 1 + (part.kind == kLetters ? 1 : 0);
    return saved > kLargestCounter ? Composed::NumberTooLarge : Composed::Ok;
}

}  // namespace

NewName buildName(const ComponentList& components, const EntryFacts& entry, const LocalTime& start, Counter& counter,
                  bool folders) {
    NewName out;
    // Room for any usual name at once, as this runs for every entry.
    out.name.reserve(64);
    for (const NameComponent& part : components.entries) {
        switch (part.kind) {
            case kText: out.name += part.text; break;
            case kChars: out.name += characters(entry.lowerName, part.first, part.width, entry.wholeCharacters); break;
            case kExtension: out.name += entry.extension; break;
            case kNumber:
            case kLetters: {
                Composed refusal = counterRefusal(counter.next, part);
                if (refusal != Composed::Ok) {
                    out.result = refusal;
                    break;
                }
                if (part.kind == kNumber)
                    appendPadded(out.name, counter.next, part.width);
                else
                    out.name += runningLetters(counter.next, part.width);
                ++counter.next;
                break;
            }
            case kCurrentDate:
            case kFileDate:
            case kCaptureDate: {
                const LocalTime& t = part.kind == kFileDate ? entry.modified : part.kind == kCaptureDate ? entry.captured : start;
                std::size_t from = out.name.size();
                appendPadded(out.name, datePartValue(t, part.part), part.width);
                out.dateKey.append(out.name, from);
                break;
            }
        }
    }
    // A name that makes folders is a path below the destination, its parts joined by '/'.
    if (folders) out.name = withForwardSlashes(std::move(out.name));
    if (out.result == Composed::Ok && !(folders ? isRelativePath(out.name) : isBareName(out.name)))
        out.result = Composed::BadName;
    return out;
}

}  // namespace tolvane
