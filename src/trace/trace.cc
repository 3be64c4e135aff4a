#include "trace/trace.h"

#include "base/collation.h"
#include "base/console.h"

namespace tolvane {

namespace {

long long ll(std::int64_t v) { return static_cast<long long>(v); }

}  // namespace

#define TRACE(n, ...)                                              \
    do {                                                           \
        if (run.options.dbg[n]) say(run.platform, Stream::Out, __VA_ARGS__); \
    } while (0)

void traceR1Setup(RunState& run) {
    TRACE(6, "ff= 1, nnumb= 1, oldnnumb = %lld\n", ll(run.counter.oldnnumb));
}

void traceCollation(RunState& run, const CollationTable& table) {
    if (!run.options.dbg[5]) return;
    std::string dump;
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 16; ++col) dump += format("%02x ", table.weight[row * 16 + col]);
        dump += '\n';
    }
    run.platform.writeConsole(Stream::Out, dump);
}

void traceListedName(RunState& run, const char* name) { TRACE(2, "name1 = %s\n", name); }

void traceListingSize(RunState& run, std::size_t entries, std::size_t longest) {
    TRACE(1, "Entries = %d\tMaxLength = %d\t%s\n", static_cast<int>(entries), static_cast<int>(longest),
          run.options.DIRPATH.c_str());
    TRACE(1, "MAX_PATH = %d\n", kMaxPath);
}

void traceFirstSlot(RunState& run) {
    const NameBlock& b = run.names;
    const char* first = b.count > 0 ? b.slot(0) : "";
    TRACE(3, "BUF1 -\n%sLgh = %d  n1=%d  max1=%d\n", first, static_cast<int>(std::string_view(first).size()),
          b.count, static_cast<int>(b.width));
}

void traceComparison(RunState& run, int result, const char* a, const char* b) {
    if (result > 0)
        TRACE(8, "RTN=%d, C1=%s\tC2=%s\n", result, a, b);
    else if (result < 0)
        TRACE(8, "RTN=-%d, C1=%s\tC2=%s\n", -result, a, b);
    else
        TRACE(8, "RTN=0\tC1=%s\tC2=%s\n", a, b);
}

void traceSorted(RunState& run) {
    if (!run.options.dbg[4]) return;
    const NameBlock& b = run.names;
    say(run.platform, Stream::Out, "BUF1 - %d entries, Max1 = %d\n", b.count, static_cast<int>(b.width));
    for (const char* name : b.sorted) say(run.platform, Stream::Out, "%s\n", name);
}

void traceChangeDirectory(RunState& run, int problem) {
    TRACE(1, "ORGDIR = %s\nFIRSTDIR = %s\nPROBLEM = %d\n", run.ORGDIR.path.c_str(), run.options.DIRPATH.c_str(),
          problem);
}

void tracePassStart(RunState& run, int pass, std::int64_t nnBefore, bool fromOldnnumb) {
    TRACE(3, "Pass %d, reset nn (%lld) to %lld\n", pass, ll(nnBefore), ll(run.counter.nnumb));
    if (fromOldnnumb) TRACE(6, "Pass %d, nn=oldnnumb=%lld\n", pass, ll(run.counter.oldnnumb));
}

void traceEntryName(RunState& run, const std::string& name) { TRACE(2, "FNAME=%s\n", name.c_str()); }

void traceEntryTime(RunState& run, std::int64_t mtime, const std::string& name) {
    TRACE(1, "%lld %s\n", ll(mtime), name.c_str());
}

void traceFirstFileBuild(RunState& run) {
    const CounterState& c = run.counter;
    if (c.ff == kFallbackOpen)
        TRACE(6, "ff=1 new= %s old= %s newname= %s\n", c.newdate.c_str(), c.olddate.c_str(), c.newname.c_str());
}

void traceDateRestart(RunState& run) {
    TRACE(6, "olddate= %s nn=%lld TRYOLDN\n", run.counter.olddate.c_str(), ll(run.counter.nn));
}

void traceExistence(RunState& run) {
    if (!run.options.dbg[6]) return;
    const std::string& name = run.counter.newname;
    say(run.platform, Stream::Out, "STAT %s = %d\n", name.c_str(), run.platform.exists(name) ? 0 : -1);
}

void traceFallback(RunState& run) { TRACE(6, "RESTART nn/oldnnumb= %lld\n", ll(run.counter.oldnnumb)); }

void traceAnswer(RunState& run, int lgh, const char* answer) { TRACE(3, "lgh=%d, ANS=%s\n", lgh, answer); }

void traceCounterWrite(RunState& run, std::int64_t value) {
    TRACE(3, "Write %lld to number.nxt\n", ll(value));
}

}  // namespace tolvane
