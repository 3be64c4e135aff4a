#include "naming/counter.h"

#include "base/bytes.h"
#include "base/console.h"

namespace tolvane {

namespace {

enum class CounterRead { Value, Empty, Invalid };

// The first token of the first line that is neither blank nor a comment.
CounterRead readCounterValue(Platform& platform, int file, std::int64_t& value) {
    char line[80];
    int n;
    while ((n = platform.readLine(file, line, sizeof line)) > 0) {
        std::string_view rest(line, static_cast<size_t>(n));
        size_t start = 0;
        while (start < rest.size() && isDelimiter(rest[start])) ++start;
        if (start == rest.size() || rest[start] == '#') continue;
        size_t end = start;
        while (end < rest.size() && !isDelimiter(rest[end]) && rest[end] != '\0') ++end;
        value = 0;
        readUnsigned(rest.substr(start, end - start), value);
        return value >= 1 && value <= kLargestCounter ? CounterRead::Value : CounterRead::Invalid;
    }
    return CounterRead::Empty;
}

}  // namespace

CounterFile readCounterFile(Platform& platform, std::int64_t& value) {
    int file = platform.openFile(kCounterFile, FileMode::Read);
    if (file < 0) {
        say(platform, Stream::Err, "Could not open %s\n", kCounterFile);
        return CounterFile::Unopened;
    }
    CounterRead read = readCounterValue(platform, file, value);
    if (read != CounterRead::Value)
        say(platform, Stream::Err,
            read == CounterRead::Empty ? "Empty number.nxt file" : "Invalid number in number.nxt file\n");
    platform.closeFile(file);
    switch (read) {
        case CounterRead::Value: return CounterFile::Read;
        case CounterRead::Empty: return CounterFile::Empty;
        case CounterRead::Invalid: break;
    }
    return CounterFile::Invalid;
}

void writeCounterFile(Platform& platform, const Trace& trace, std::int64_t value, const WorkDir* base) {
    trace.counterWrite(value);
    std::string line = format("%lld\n", static_cast<long long>(value));
    // A file that opened has been emptied: when its write fails, write it
    // once more rather than leave an empty file that stops the next run.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int file = platform.openFile(kCounterFile, FileMode::Write, base);
        if (file < 0) break;
        bool written = platform.writeFile(file, line);
        if (platform.closeFile(file) && written) return;
    }
    say(platform, Stream::Err, "Could not write %s\n", kCounterFile);
}

}  // namespace tolvane
