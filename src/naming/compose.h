// Building each new name and its date key from the component list: a
// function of values, which calls nothing outside itself.
#pragma once

#include <cstdint>
#include <string>

#include "base/values.h"
#include "naming/restart.h"
#include "platform/platform.h"

namespace tolvane {

// What the name builder knows of an entry.  A component that needs another
// fact of the entry (a capture date, the old extension) reads it from a new
// field here, which the pass's first step fills.
struct EntryFacts {
    std::string lowerName;  // the old name, A to Z lowered
    LocalTime modified;     // its modification time in local time; zeros when it cannot be broken down
    std::string extension;  // -x: the old name's extension, A to Z lowered, or a group member's own
    LocalTime captured;     // the capture date, or else `modified`
    // The name is whole UTF-8 characters, as every name is on Windows: a
    // character range keeps only the characters that lie wholly inside it.
    bool wholeCharacters = kNamesAreCharacters;
};

enum class Composed {
    Ok,
    LettersExhausted,  // three running letters past "zzz" would leave the letters
    NumberTooLarge,    // the counter would pass the largest value the counter file holds
    BadName,           // not a bare file name: empty, too long, "/", NUL, "." or ".."
};

struct NewName {
    Composed result = Composed::Ok;
    std::string name;     // as far as it could be built when refused
    std::string dateKey;  // the date parts of the name, in order
};

inline constexpr std::int64_t kLettersEnd = 20280;  // 26 * 26 * 30: "{aa" onwards is no letter

// The new name of `entry` under `components`, with the current date parts
// from `start`; each counter component takes `counter.next` and advances it.
// A refused value is not used up, so the counter file stays valid.  With
// `folders` (a run into a destination) the name may be a path: '/' (and '\'
// on Windows) part its folders, each part a bare name.
NewName buildName(const ComponentList& components, const EntryFacts& entry, const LocalTime& start, Counter& counter,
                  bool folders = false);

// The letters of running-letters value `nn`, `width` 1 to 3.
std::string runningLetters(std::int64_t nn, std::int64_t width);

}  // namespace tolvane
