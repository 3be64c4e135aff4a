// The option reader over an argument vector made from the input: arguments
// are separated by NUL bytes, as no argument can hold one.  A counter file
// holding 41 lies in the working directory unless the first byte is odd.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "naming/counter.h"
#include "run/options.h"
#include "check.h"
#include "names.h"
#include "test_platform.h"

using namespace tolvane;

namespace {

std::vector<std::string> argumentsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args = splitAtNul(data, size);
    args.insert(args.begin(), "tolvane");
    return args;
}

// What the reader let through must be what the name builder expects.
void checkComponents(const CommandLine& line, std::int64_t counted) {
    int counters = 0;
    for (const NameComponent& c : line.components.entries) {
        switch (c.kind) {
            case kText: break;
            case kChars: break;  // any range; the builder clips it
            case kExtension: break;
            case kNumber:
                ++counters;
                check(c.width >= 2 && c.width <= 5);
                break;
            case kLetters:
                ++counters;
                check(c.width >= 1 && c.width <= 3);
                break;
            case kCurrentDate:
            case kFileDate:
            case kCaptureDate: check(c.part >= kYyyy && c.part <= kSs && c.width >= 2 && c.width <= 4); break;
            default: check(false);
        }
    }
    check(counters == (line.counter != CounterKind::None ? 1 : 0));
    if (line.counter != CounterKind::None) check(counted == (line.counter == CounterKind::Letters ? 40 : 41));
    check(!line.components.entries.empty());
    check(line.options.dirpath.size() <= 79);
    // Under -g only the extension keeps a group's members apart.
    if (line.options.groups) check(line.components.has(kExtension));
    // An undo builds no names: no option that builds them stood beside it.
    if (line.options.undo > 0)
        check(!line.components.given && line.counter == CounterKind::None && !line.options.r1 &&
              line.options.prefix == "dsc");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tolvane::testing::TestPlatform p;  // a fresh temporary directory each time
    if (size == 0 || data[0] % 2 == 0) p.makeFile("number.nxt", "41\n");
    CommandLine line = readCommandLine(argumentsOf(data, size));
    // The reader itself opens nothing and says nothing.
    check(p.out().empty() && p.err().empty() && p.sleeps().empty());
    // Then the stages as a run takes them: the counter file at a counter
    // option, then whatever ends the run.
    std::int64_t counted = 0;
    std::optional<Ending> end;
    {
        CounterLock lock(p);
        if (line.counter != CounterKind::None) end = lockCounter(p, "tolvane", line, lock.held, counted);
        if (!end && line.refusal) end = sayRefusal(p, "tolvane", *line.refusal);
    }
    // A run that goes on has said nothing yet; one that ends says why: on
    // standard output for --help and --version, which end it with status 0,
    // otherwise on standard error.
    if (!end) {
        check(p.out().empty() && p.err().empty() && p.sleeps().empty());
        checkComponents(line, counted);
        return 0;
    }
    check(p.out().empty() ? !p.err().empty() : p.err().empty() && end->status == 0);
    check(end->status == 0 ? end->pause == 0 : end->status == 1 && (end->pause == 2 || end->pause == 10));
    std::vector<int> sleeps = p.sleeps();
    check(sleeps.empty() || (sleeps == std::vector<int>{5} && end->pause == 2));
    return 0;
}
