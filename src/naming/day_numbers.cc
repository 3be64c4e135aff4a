#include "naming/day_numbers.h"

#include <algorithm>

#include "naming/counter.h"

namespace tolvane {

namespace {

constexpr std::size_t kNumberDigits = 10;  // of the largest value the counter file holds

int largestOfTime(DatePart part) {
    switch (part) {
        case kHh: return 23;
        case kMi: return 59;
        case kSs: return 60;  // a leap second, where the platform gives one
        default: return -1;   // not a time of day
    }
}

bool isDate(ComponentKind kind) { return kind == kCurrentDate || kind == kFileDate || kind == kCaptureDate; }

void appendText(DayPattern& p, std::string_view text) {
    if (text.empty()) return;
    if (p.pieces.empty() || p.pieces.back().kind != DayPattern::Text) p.pieces.push_back({});
    p.pieces.back().text += text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits as `appendPadded` writes a value of `width`: exactly `width`
// digits, or more without a leading zero.
bool paddedDigits(std::string_view run, std::int64_t width) {
    std::size_t w = width < 1 ? 1 : static_cast<std::size_t>(width);
    return run.size() == w || (run.size() > w && run[0] != '0');
}

std::int64_t valueOf(std::string_view run) {
    std::int64_t v = 0;
    for (char c : run) v = v * 10 + (c - '0');
    return v;
}

// The value of `width` running letters, or -1 when the builder writes no such
// letters: only the first of three runs on past z (see runningLetters).
std::int64_t lettersValue(std::string_view s) {
    std::int64_t v = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        int top = s.size() == 3 && i == 0 ? static_cast<int>(kLettersEnd / 676) - 1 : 25;
        int k = static_cast<unsigned char>(s[i]) - 'a';
        if (k < 0 || k > top) return -1;
        v = v * 26 + k;
    }
    return v;
}

struct Matcher {
    const DayPattern& p;
    std::string_view name;
    std::optional<std::int64_t> best;

    bool restFits(std::size_t at) const {
        return at == name.size() || (p.anyExtension && name[at] == '.');
    }

    // Matches pieces from `i` at byte `at`, `value` the counter read so far.
    void match(std::size_t i, std::size_t at, std::optional<std::int64_t> value) {
        if (i == p.pieces.size()) {
            if (restFits(at) && value && (!best || *value > *best)) best = value;
            return;
        }
        const DayPattern::Piece& piece = p.pieces[i];
        std::string_view rest = name.substr(at);
        switch (piece.kind) {
            case DayPattern::Text:
                if (rest.substr(0, piece.text.size()) == piece.text) match(i + 1, at + piece.text.size(), value);
                return;
            case DayPattern::Letters: {
                std::size_t w = static_cast<std::size_t>(piece.width);
                std::int64_t v = rest.size() >= w ? lettersValue(rest.substr(0, w)) : -1;
                if (v >= 0) match(i + 1, at + w, v);
                return;
            }
            case DayPattern::Number:
            case DayPattern::TimeOfDay: digits(i, at, value);
        }
    }

    // Every length of digit run that the piece may take here.
    void digits(std::size_t i, std::size_t at, std::optional<std::int64_t> value) {
        const DayPattern::Piece& piece = p.pieces[i];
        std::size_t run = 0;
        while (at + run < name.size() && run < kNumberDigits && isDigit(name[at + run])) ++run;
        for (std::size_t n = 1; n <= run; ++n) {
            std::string_view s = name.substr(at, n);
            if (!paddedDigits(s, piece.width)) continue;
            std::int64_t v = valueOf(s);
            if (piece.kind == DayPattern::TimeOfDay) {
                if (v <= piece.largest) match(i + 1, at + n, value);
            } else if (v + 1 <= kLargestCounter) {  // the counter file must hold the value after it
                match(i + 1, at + n, v);
            }
        }
    }
};

}  // namespace

std::string_view DayPattern::prefix() const {
    return !pieces.empty() && pieces[0].kind == Text ? std::string_view(pieces[0].text) : std::string_view();
}

std::string DayPattern::key() const {
    std::string k(1, anyExtension ? 'x' : '-');
    for (const Piece& piece : pieces) {
        // The kind, then the text's length or the piece's width and largest
        // value, as fixed-size bytes, so no two patterns share a key.
        std::int64_t numbers[2] = {piece.kind == Text ? static_cast<std::int64_t>(piece.text.size()) : piece.width,
                                   piece.largest};
        k += static_cast<char>('0' + piece.kind);
        k.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
        k += piece.text;
    }
    return k;
}

DayPattern dayPattern(const ComponentList& components, const EntryFacts& entry, const LocalTime& start) {
    DayPattern p;
    p.pieces.reserve(components.entries.size());
    ComponentList one;
    one.entries.resize(1);
    std::size_t count = components.entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        const NameComponent& part = components.entries[i];
        if (part.kind == kExtension && i + 1 == count) {
            p.anyExtension = true;
        } else if (part.kind == kNumber || part.kind == kLetters) {
            p.pieces.push_back({part.kind == kNumber ? DayPattern::Number : DayPattern::Letters, {}, part.width, 0});
        } else if (isDate(part.kind) && largestOfTime(part.part) >= 0) {
            p.pieces.push_back({DayPattern::TimeOfDay, {}, part.width, largestOfTime(part.part)});
        } else if (part.kind == kText) {
            appendText(p, part.text);
        } else {
            one.entries[0] = part;
            Counter unused;
            appendText(p, buildName(one, entry, start, unused).name);
        }
    }
    return p;
}

std::optional<std::int64_t> counterIn(const DayPattern& pattern, std::string_view name) {
    Matcher m{pattern, name, std::nullopt};
    m.match(0, 0, std::nullopt);
    return m.best;
}

DayNumbers::DayNumbers(std::vector<std::string_view> folderNames) : sorted_(std::move(folderNames)) {
    std::sort(sorted_.begin(), sorted_.end());
    names_ = [this](std::string_view prefix, const std::function<void(std::string_view)>& visit) {
        for (auto it = std::lower_bound(sorted_.begin(), sorted_.end(), prefix);
             it != sorted_.end() && it->starts_with(prefix); ++it)
            visit(*it);
    };
}

std::optional<std::int64_t> DayNumbers::highest(const DayPattern& pattern) {
    std::string key = pattern.key();
    auto known = answered_.find(key);
    if (known != answered_.end()) return known->second;
    std::optional<std::int64_t> best;
    names_(pattern.prefix(), [&](std::string_view name) {
        std::optional<std::int64_t> v = counterIn(pattern, name);
        if (v && (!best || *v > *best)) best = v;
    });
    answered_.emplace(std::move(key), best);
    return best;
}

}  // namespace tolvane
