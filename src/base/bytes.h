// Byte-string helpers shared by the option reader, the counter file and the
// passes.  Names are byte strings; only the letters A to Z have a case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

inline char lowerAZ(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerAZ(c);
    return out;
}

// Blank, tab, carriage return and line feed.
inline bool isDelimiter(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a decimal number from the start of `s` as "%u" does: white space
// skipped, an optional sign, then digits; anything after them is ignored.
// Values too large for any counter are held at a bound instead of wrapping.
// @returns false when no digit follows.
inline bool readUnsigned(std::string_view s, std::int64_t& value) {
    constexpr std::int64_t kBound = std::int64_t{1} << 40;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size() || s[i] < '0' || s[i] > '9') return false;
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        if (v < kBound) v = v * 10 + (s[i] - '0');
    value = negative ? -v : v;
    return true;
}

}  // namespace tolvane
