/*
 * Turns events of a run into text on standard output, each kind guarded by its own debug switch.
 * Simple formatted lines go through TRACE, which tests the switch and then passes the format to
 * say(); the methods that loop or query the platform test the switch themselves and return early.
 * With a switch off, its text is not built. Nothing is remembered between calls, so the methods
 * need no order among themselves.
 */
#include "trace/trace.h"

#include "base/console.h"

namespace tolvane {

namespace {

// %lld expects a long long, but std::int64_t is plain long on some platforms, and variadic
// arguments are not converted to fit the format.
long long ll(std::int64_t v) { return static_cast<long long>(v); }

}  // namespace

// The arguments sit inside the if, so they are evaluated only when the switch is on. The do/while
// makes the macro one statement, which lets comparison() use it unbraced between if and else.
#define TRACE(on, ...)                                        \
    do {                                                      \
        if (on_.on) say(platform_, Stream::Out, __VA_ARGS__); \
    } while (0)

void Trace::r1Setup(std::int64_t fallback) const {
    TRACE(restarts, "ff= 1, nnumb= 1, oldnnumb = %lld\n", ll(fallback));
}

void Trace::collation(const CollationTable& table) const {
    if (!on_.collation) return;
    std::string dump;
    for (int row = 0; row < 16; ++row) {
        // Row and column are the high and low hex digit of the byte: row 4, column 1 shows the
        // weight of byte 65.
        for (int col = 0; col < 16; ++col) dump += format("%02x ", table.weight[row * 16 + col]);
        dump += '\n';
    }
    platform_.writeConsole(Stream::Out, dump);
}

void Trace::listedName(const char* name) const { TRACE(names, "name1 = %s\n", name); }

void Trace::listingSize(std::size_t entries, std::size_t longest, const std::string& dirpath) const {
    TRACE(listing, "Entries = %d\tMaxLength = %d\t%s\n", static_cast<int>(entries), static_cast<int>(longest),
          dirpath.c_str());
    TRACE(listing, "MAX_PATH = %d\n", kMaxPath);
}

void Trace::firstSlot(const char* first, int count, std::size_t width) const {
    TRACE(passes, "BUF1 -\n%sLgh = %d  n1=%d  max1=%d\n", first, static_cast<int>(std::string_view(first).size()),
          count, static_cast<int>(width));
}

void Trace::comparison(int result, const char* a, const char* b) const {
    // The minus sign is part of the second format, so the value is negated first: -3 prints as
    // RTN=-3, not RTN=--3.
    if (result > 0)
        TRACE(comparisons, "RTN=%d, C1=%s\tC2=%s\n", result, a, b);
    else if (result < 0)
        TRACE(comparisons, "RTN=-%d, C1=%s\tC2=%s\n", -result, a, b);
    else
        TRACE(comparisons, "RTN=0\tC1=%s\tC2=%s\n", a, b);
}

void Trace::sorted(const std::vector<const char*>& names, std::size_t width) const {
    if (!on_.sorted) return;
    say(platform_, Stream::Out, "BUF1 - %d entries, Max1 = %d\n", static_cast<int>(names.size()),
        static_cast<int>(width));
    for (const char* name : names) say(platform_, Stream::Out, "%s\n", name);
}

void Trace::changeDirectory(const std::string& orgdir, const std::string& dirpath, int problem) const {
    TRACE(listing, "ORGDIR = %s\nFIRSTDIR = %s\nPROBLEM = %d\n", orgdir.c_str(), dirpath.c_str(), problem);
}

void Trace::passStart(int pass, std::int64_t before, std::int64_t start, bool fromFallback,
                      std::int64_t fallback) const {
    TRACE(passes, "Pass %d, reset nn (%lld) to %lld\n", pass, ll(before), ll(start));
    // This second line hangs on the restarts switch, so it can appear without the first.
    if (fromFallback) TRACE(restarts, "Pass %d, nn=oldnnumb=%lld\n", pass, ll(fallback));
}

void Trace::entryName(const std::string& name) const { TRACE(names, "FNAME=%s\n", name.c_str()); }

void Trace::entryTime(std::int64_t mtime, const std::string& name) const {
    TRACE(listing, "%lld %s\n", ll(mtime), name.c_str());
}

void Trace::firstFileBuild(const std::string& newDate, const std::string& oldDate, const std::string& newName) const {
    TRACE(restarts, "ff=1 new= %s old= %s newname= %s\n", newDate.c_str(), oldDate.c_str(), newName.c_str());
}

void Trace::dateRestart(const std::string& oldDate, std::int64_t next) const {
    TRACE(restarts, "olddate= %s nn=%lld TRYOLDN\n", oldDate.c_str(), ll(next));
}

void Trace::existence(const std::string& newName) const {
    if (!on_.restarts) return;
    // Prints 0 for a name that exists and -1 for one that does not, as stat() returns them.
    say(platform_, Stream::Out, "STAT %s = %d\n", newName.c_str(), platform_.exists(newName) ? 0 : -1);
}

void Trace::fallback(std::int64_t fallback) const { TRACE(restarts, "RESTART nn/oldnnumb= %lld\n", ll(fallback)); }

void Trace::answer(int length, const char* answer) const { TRACE(passes, "lgh=%d, ANS=%s\n", length, answer); }

void Trace::counterWrite(std::int64_t value) const { TRACE(passes, "Write %lld to number.nxt\n", ll(value)); }

}  // namespace tolvane
