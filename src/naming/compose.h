// Building each new name and its date key from the component list.
#pragma once

#include <string_view>

#include "base/state.h"
#include "naming/counter.h"

namespace tolvane {

enum class Composed {
    Ok,
    LettersExhausted,  // three running letters past "zzz" would leave the letters
    NumberTooLarge,    // the counter would pass the largest value the counter file holds
    BadName,           // not a bare file name: empty, too long, "/", NUL, "." or ".."
};

inline constexpr std::size_t kMaxName = 255;
inline constexpr std::int64_t kLettersEnd = 20280;  // 26 * 26 * 30: "{aa" onwards is no letter

// Sets `newname` and `newdate` for the entry with lowercased name `lower` and
// modification time `mtime`, advancing `nn` at a counter component.
Composed composeName(RunState& run, std::string_view lower, std::int64_t mtime);

// The letters of running-letters value `nn`, `width` 1 to 3.
std::string runningLetters(std::int64_t nn, std::int64_t width);

}  // namespace tolvane
