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
    // A read error ends the file, as its end does.
    for (int n; !platform.readLine(file, line, sizeof line, n) && n > 0;) {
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
    int file = -1;
    if (Error e = platform.openLocked(kCounterFile, kCounterWaitSeconds, file)) {
        if (e.kind == SystemError::Busy) {
            say(platform, Stream::Err, "%s is in use by another run of tolvane; nothing %s\n", kCounterFile,
                held.copies ? "copied" : "renamed");
            return CounterFile::Busy;
        }
        say(platform, Stream::Err, "Could not open %s%s\n", kCounterFile, because(platform, e, held.reasons).c_str());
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

Error replaceValue(Platform& platform, HeldCounter& held, std::int64_t value) {
    if (held.file < 0) {
        // Written again after it was let go of: held again first.
        if (Error e = platform.openLocked(kCounterFile, kCounterWaitSeconds, held.file)) return e;
    }
    std::string line = format("%lld\n", static_cast<long long>(value));
    if (Error e = platform.replaceLocked(held.file, kCounterFile, line, held.folder)) return e;
    held.holds = value;
    held.unsynced = true;
    return {};
}

}  // namespace

bool counterWritable(Platform& platform, const HeldCounter& held) {
    Error e = platform.canRewrite(kCounterFile, held.folder);
    if (!e) return true;
    say(platform, Stream::Err, "Cannot write %s; nothing %s%s\n", kCounterFile, held.copies ? "copied" : "renamed",
        because(platform, e, held.reasons).c_str());
    return false;
}

bool keepCounterAhead(Platform& platform, HeldCounter& held, std::int64_t next) {
    if (held.blockFirst == 0) held.blockFirst = next;
    held.blockLast = std::max(held.blockLast, next);
    if (next <= held.holds) return true;
    // A second write within one block: the block uses more than the last.
    if (held.unsynced) held.ahead = std::min(held.ahead * 2, kLargestCounter);
    // A run killed from here on leaves a value past every number it used.
    std::int64_t value = next + std::min(held.ahead - 1, kLargestCounter - next);
    Error e = replaceValue(platform, held, std::max(next, value));
    if (!e) return true;
    say(platform, Stream::Err, "STOP, %s could not be written ahead of the next rename%s\n", kCounterFile,
        because(platform, e, held.reasons).c_str());
    return false;
}

Error syncCounterFile(Platform& platform, HeldCounter& held) {
    if (held.blockFirst != 0) held.ahead = std::max(kCounterBlock, 2 * (held.blockLast - held.blockFirst + 1));
    held.blockFirst = held.blockLast = 0;
    if (!held.unsynced) return {};
    Error e = platform.syncDirectory("", held.folder);
    if (!e) held.unsynced = false;
    return e;
}

void writeCounterFile(Platform& platform, const Trace& trace, HeldCounter& held, std::int64_t value) {
    trace.counterWrite(value);
    if (Error e = replaceValue(platform, held, value)) {
        say(platform, Stream::Err, "Could not write %s%s\n", kCounterFile, because(platform, e, held.reasons).c_str());
    } else if (Error e = syncCounterFile(platform, held)) {
        say(platform, Stream::Err, "Could not sync %s to the disk: %s\n", kCounterFile, platform.errorText(e).c_str());
    }
    // Another run may take it now, during this one's closing pause.
    releaseCounterFile(platform, held);
}

void releaseCounterFile(Platform& platform, HeldCounter& held) {
    if (held.file >= 0) platform.closeFile(held.file);
    // Makes a second release harmless, as when CounterLock is destroyed after writeCounterFile,
    // and tells replaceValue to take the lock again.
    held.file = -1;
}

}  // namespace tolvane
