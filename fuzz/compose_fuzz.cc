// Name building over any old name and any component list the option reader
// can make, and the batch-file line for the pair.  Whatever the names hold, a
// line the planning pass would write must keep both names inside their
// quotation marks: read back, it gives exactly the two names again.  And the
// per-day pattern of the entry reads the counter back from the name.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "check.h"
#include "directory/passfiles.h"
#include "base/names.h"
#include "naming/compose.h"
#include "naming/counter.h"
#include "naming/day_numbers.h"
#include "naming/groups.h"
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
    static const int digits[] = {0, 4, 2, 2, 2, 3, 2, 2, 2};
    std::uint8_t b = in.byte();
    switch (b % 7) {
        case kText: {
            std::string t = in.text(in.byte() % 20);
            t.erase(std::remove(t.begin(), t.end(), '\0'), t.end());  // no argument holds a NUL
            return {kText, t};
        }
        case kChars: {
            std::int64_t a = static_cast<std::int32_t>(in.number(4)), z = static_cast<std::int32_t>(in.number(4));
            return {kChars, "", a - 1, z - a + 1};
        }
        case kNumber: return {kNumber, "", 0, 2 + b / 7 % 4};
        case kLetters: return {kLetters, "", 0, 1 + b / 7 % 3};
        case kExtension: return {kExtension, ""};
        default: {  // the current date, the file's date or the capture date
            int part = 1 + b / 8 % 8;
            ComponentKind kind = b % 8 == 3 ? kCurrentDate : b % 8 == 4 ? kFileDate : kCaptureDate;
            return {kind, "", 0, digits[part], static_cast<DatePart>(part)};
        }
    }
}

// The values after which the running letters of `components` start again.
std::int64_t lettersPeriod(const ComponentList& components) {
    for (const NameComponent& c : components.entries)
        if (c.kind == kLetters) return c.width == 1 ? 26 : c.width == 2 ? 676 : kLettersEnd;
    return 1;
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
    LocalTime start;
    p.localTime(p.now, start);
    ComponentList components;
    int count = in.byte() % 12;
    bool letters = false;
    bool counted = false;  // the option reader takes one counter option at most
    for (int i = 0; i < count; ++i) {
        NameComponent c = componentFrom(in);
        if (c.kind == kNumber || c.kind == kLetters) {
            if (counted) continue;
            counted = true;
            letters = c.kind == kLetters;
        }
        components.entries.push_back(c);
    }
    Counter counter;
    counter.next = in.number(4) & 0x7fffffff;
    std::int64_t mtime = in.number(8);
    std::int64_t captured = in.number(8);
    std::string name = in.text(in.size);

    EntryFacts facts;
    facts.lowerName = lowered(name);
    facts.extension = extensionOf(name);
    if (!p.localTime(mtime, facts.modified)) facts.modified = LocalTime{};
    if (!p.localTime(captured, facts.captured)) facts.captured = LocalTime{};
    std::int64_t used = counter.next;
    NewName built = buildName(components, facts, start, counter);
    const std::string& newname = built.name;
    if (built.result != Composed::Ok) return 0;
    if (counted) {
        // Letters of one or two wrap, as the name shows them; a name may read
        // as a higher value too, never as a lower one.
        std::int64_t shown = letters ? used % lettersPeriod(components) : used;
        DayPattern pattern = dayPattern(components, facts, start);
        std::optional<std::int64_t> read = counterIn(pattern, newname);
        check(read && *read >= shown);
        // Any other name reads as nothing or as a value the counter may take.
        std::optional<std::int64_t> other = counterIn(pattern, name);
        check(!other || (*other >= 0 && *other < kLargestCounter));
    }
    check(!newname.empty() && newname.size() <= kMaxName && newname != "." && newname != "..");
    check(newname.find('/') == std::string::npos && newname.find('\0') == std::string::npos);
    // The value written back must be one the counter file can hold.
    check(counter.next + (letters ? 1 : 0) <= kLargestCounter);

    if (!batchSafe(name + newname)) return 0;
    PassFile file(p);
    check(!file.openBatch());
    file.recordMove(name, newname);
    file.close();
    checkBatchLine(p.readFile(kBatchFile), name, newname);
    return 0;
}
