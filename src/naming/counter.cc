#include "naming/counter.h"

#include <algorithm>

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

CounterFile readCounterFile(Platform& platform, std::int64_t& value, HeldCounter& held) {
    bool busy = false;
    int file = platform.openLocked(kCounterFile, kCounterWaitSeconds, busy);
    if (file < 0) {
        if (busy) {
            say(platform, Stream::Err, "%s is in use by another run of tolvane; nothing %s\n", kCounterFile,
                held.copies ? "copied" : "renamed");
            return CounterFile::Busy;
        }
        say(platform, Stream::Err, "Could not open %s\n", kCounterFile);
        return CounterFile::Unopened;
    }
    CounterRead read = readCounterValue(platform, file, value);
    if (read != CounterRead::Value) {
        say(platform, Stream::Err,
            read == CounterRead::Empty ? "Empty number.nxt file" : "Invalid number in number.nxt file\n");
        platform.closeFile(file);
        return read == CounterRead::Empty ? CounterFile::Empty : CounterFile::Invalid;
    }
    // Kept open: the lock on it lasts until the value is written back.
    held.file = file;
    held.holds = value;
    return CounterFile::Read;
}

namespace {

bool replaceValue(Platform& platform, HeldCounter& held, std::int64_t value) {
    if (held.file < 0) {
        // Written again after it was let go of: held again first.
        bool busy;
        held.file = platform.openLocked(kCounterFile, kCounterWaitSeconds, busy);
        if (held.file < 0) return false;
    }
    std::string line = format("%lld\n", static_cast<long long>(value));
    if (!platform.replaceLocked(held.file, kCounterFile, line, held.folder)) return false;
    held.holds = value;
    held.unsynced = true;
    return true;
}

}  // namespace

bool counterWritable(Platform& platform, const HeldCounter& held) {
    if (platform.canRewrite(kCounterFile, held.folder)) return true;
    say(platform, Stream::Err, "Cannot write %s; nothing %s\n", kCounterFile, held.copies ? "copied" : "renamed");
    return false;
}

bool keepCounterAhead(Platform& platform, HeldCounter& held, std::int64_t next) {
    if (next <= held.holds) return true;
    // A run killed from here on leaves a value past every number it used.
    if (replaceValue(platform, held, std::max(next, std::min(next + kCounterBlock - 1, kLargestCounter)))) return true;
    say(platform, Stream::Err, "STOP, %s could not be written ahead of the next rename\n", kCounterFile);
    return false;
}

Error syncCounterFile(Platform& platform, HeldCounter& held) {
    if (!held.unsynced) return {};
    Error e = platform.syncDirectory("", held.folder);
    if (!e) held.unsynced = false;
    return e;
}

void writeCounterFile(Platform& platform, const Trace& trace, HeldCounter& held, std::int64_t value) {
    trace.counterWrite(value);
    if (!replaceValue(platform, held, value)) {
        say(platform, Stream::Err, "Could not write %s\n", kCounterFile);
    } else if (Error e = syncCounterFile(platform, held)) {
        say(platform, Stream::Err, "Could not sync %s to the disk: %s\n", kCounterFile, platform.errorText(e).c_str());
    }
    // Another run may take it now, during this one's closing pause.
    releaseCounterFile(platform, held);
}

void releaseCounterFile(Platform& platform, HeldCounter& held) {
    if (held.file >= 0) platform.closeFile(held.file);
    held.file = -1;
}

}  // namespace tolvane
