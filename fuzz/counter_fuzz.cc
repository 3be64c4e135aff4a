// The counter-file reader over any file content, against a plain model of
// the file's rules, and the write-back read again.  The first byte chooses
// running letters (odd) or a running number; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "naming/counter.h"
#include "check.h"
#include "test_platform.h"

using namespace tolvane;

namespace {

bool delimiter(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value the file holds, 0 when its first value line is not a valid
// number, -1 when it has none.  Lines are read in pieces of at most 79
// bytes, and a NUL byte ends a piece's text.
std::int64_t modelValue(std::string_view file) {
    std::size_t at = 0;
    while (at < file.size()) {
        std::size_t n = 0;
        while (n < 79 && at + n < file.size())
            if (file[at + n++] == '\n') break;
        std::string_view piece = file.substr(at, n);
        at += n;
        std::size_t i = 0;
        while (i < piece.size() && delimiter(piece[i])) ++i;
        if (i == piece.size() || piece[i] == '#') continue;
        while (i < piece.size() && (piece[i] == '\v' || piece[i] == '\f')) ++i;
        bool negative = i < piece.size() && piece[i] == '-';
        if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) ++i;
        std::int64_t v = 0;
        for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
            if (v <= kLargestCounter) v = v * 10 + (piece[i] - '0');
        return !negative && v >= 1 && v <= kLargestCounter ? v : 0;
    }
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tolvane::testing::TestPlatform p;
    if (size == 0) return 0;
    bool letters = data[0] % 2 == 1;
    std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    p.makeFile("number.nxt", file);
    p.events.clear();

    CounterKind kind = letters ? CounterKind::Letters : CounterKind::Number;
    std::int64_t value = 0;
    HeldCounter held;
    CounterFile read = readCounterFile(p, value, held);
    std::int64_t expected = modelValue(file);
    if (expected > 0) {
        check(read == CounterFile::Read && p.events.empty());
        check(value == expected);
    } else {
        check(read == (expected < 0 ? CounterFile::Empty : CounterFile::Invalid));
        check(p.err() == (expected < 0 ? "Empty number.nxt file" : "Invalid number in number.nxt file\n"));
        return 0;
    }

    // Written back as it was loaded, the file must give the same value again.
    writeCounterFile(p, Trace(p, {}), held, fileValueOf(countedFrom(value, kind), kind));
    check(p.err().empty() && held.file < 0);
    std::int64_t again = 0;
    check(readCounterFile(p, again, held) == CounterFile::Read && again == value);
    releaseCounterFile(p, held);
    return 0;
}
