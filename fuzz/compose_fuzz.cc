// Name building over any old name and any component list the option reader
// can make, and the batch-file line for the pair.  Whatever the names hold, a
// line the planning pass would write must keep both names inside their
// quotation marks: read back, it gives exactly the two names again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "check.h"
#include "directory/passfiles.h"
#include "naming/compose.h"
#include "test_platform.h"

using namespace tolvane;

namespace {

// Takes bytes from the front of the input; zeros once it runs out.
struct Input {
    const std::uint8_t* data;
    std::size_t size;

    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::int64_t number(int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | byte();
        return static_cast<std::int64_t>(v);
    }
    std::string text(std::size_t n) {
        n = std::min(n, size);
        std::string s(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return s;
    }
};

NameComponent componentFrom(Input& in) {
    static const int digits[] = {0, 4, 2, 2, 2, 3};
    std::uint8_t b = in.byte();
    switch (b % 6) {
        case kText: {
            std::string t = in.text(in.byte() % 20);
            t.erase(std::remove(t.begin(), t.end(), '\0'), t.end());  // no argument holds a NUL
            return {kText, t, 0, 0};
        }
        case kChars: {
            std::int64_t a = static_cast<std::int32_t>(in.number(4)), z = static_cast<std::int32_t>(in.number(4));
            return {kChars, "", a - 1, z - a + 1};
        }
        case kNumber: return {kNumber, "", 0, 2 + b / 6 % 4};
        case kLetters: return {kLetters, "", 0, 1 + b / 6 % 3};
        default: {
            int part = 1 + b / 6 % 5;
            return {b % 6 == 3 ? kCurrentDate : kFileDate, "", part, digits[part]};
        }
    }
}

// One quoted name of a batch line from `at`, its doubled percent signs made single.
bool unquote(std::string_view line, std::size_t& at, std::string& name) {
    if (at >= line.size() || line[at++] != '"') return false;
    for (; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') return ++at, true;
        if (c == '%' && (++at == line.size() || line[at] != '%')) return false;
        name += c;
    }
    return false;
}

void checkBatchLine(const std::string& line, const std::string& from, const std::string& to) {
    const std::string start = "rename ";
    check(line.compare(0, start.size(), start) == 0);
    std::size_t at = start.size();
    std::string a, b;
    check(unquote(line, at, a));
    check(at < line.size() && line[at++] == ' ');
    check(unquote(line, at, b));
    check(line.substr(at) == "\r\n");
    check(a == from && b == to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tolvane::testing::TestPlatform p;
    Input in{data, size};
    RunState run(p);
    run.startTime = p.now;
    p.localTime(run.startTime, run.startLocal);
    int count = in.byte() % 12;
    bool letters = false;
    bool counter = false;  // the option reader takes one counter option at most
    for (int i = 0; i < count; ++i) {
        NameComponent c = componentFrom(in);
        if (c.kind == kNumber || c.kind == kLetters) {
            if (counter) continue;
            counter = true;
            letters = c.kind == kLetters;
        }
        run.components.entries.push_back(c);
    }
    std::int64_t nn = in.number(4) & 0x7fffffff;
    run.counter.nn = nn;
    std::int64_t mtime = in.number(8);
    std::string name = in.text(in.size);

    Composed built = composeName(run, lowered(name), mtime);
    const std::string& newname = run.counter.newname;
    if (built != Composed::Ok) return 0;
    check(!newname.empty() && newname.size() <= kMaxName && newname != "." && newname != "..");
    check(newname.find('/') == std::string::npos && newname.find('\0') == std::string::npos);
    // The value written back must be one the counter file can hold.
    check(run.counter.nn + (letters ? 1 : 0) <= kLargestCounter);

    if (!batchSafe(name + newname)) return 0;
    check(openBatchFile(run));
    writeRenameLine(run, name, newname);
    closePassFile(run);
    checkBatchLine(p.readFile(kBatchFile), name, newname);
    return 0;
}
