// The per-day counter's start: the highest counter value that the names
// already in the destination folder hold for a day.  A name counts for the
// name being built when it equals it except for the counter's digits (or
// letters) and the time-of-day parts (hh, mi, ss of any date kind), which
// may differ; when the name ends with the extension component it is compared
// without its extension, so a raw file and its picture count once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/values.h"
#include "naming/compose.h"
#include "platform/platform.h"

namespace tolvane {

// The name being built with its counter and time-of-day parts left open.
struct DayPattern {
    enum Kind { Text, Number, Letters, TimeOfDay };
    struct Piece {
        Kind kind = Text;
        std::string text;        // Text: fixed bytes, as the builder writes them
        std::int64_t width = 0;  // Number, Letters, TimeOfDay: as the component gives it
        int largest = 0;         // TimeOfDay: 23 for hours, 59 for minutes, 60 for seconds
    };
    std::vector<Piece> pieces;  // neighbouring fixed parts joined into one Text
    bool anyExtension = false;  // the last component is -x: the name may go on with "." and anything

    /// The fixed text before the first open piece: every name that counts starts with it.
    std::string_view prefix() const;
    /// A text that is the same for two patterns exactly when they match the same names.
    std::string key() const;
};

// The pattern of the name that `components` build for `entry`, with the
// current date parts from `start`, as buildName renders each fixed part.
DayPattern dayPattern(const ComponentList& components, const EntryFacts& entry, const LocalTime& start);

// The counter value `name` holds when it fits `pattern`, as the counter
// counts it (letters from 0, "a" being 0): a value that the builder would
// write there, so "007" for -n3 but not "07" nor "0007", and none past what
// the counter file can hold.  The highest when several readings fit.
std::optional<std::int64_t> counterIn(const DayPattern& pattern, std::string_view name);

// The names of one destination folder that start with a prefix, each handed
// to the visitor: where the names are kept is the caller's business.
using NamesWithPrefix =
    std::function<void(std::string_view prefix, const std::function<void(std::string_view)>& visit)>;

// The per-day question over the names of one destination folder.  Each
// pattern is answered once, from the names that start with its prefix.  A
// planner asks once for each day key, at the day's first picture, and counts
// on from there itself.
class DayNumbers {
public:
    /// Over names the caller finds by prefix; `names` must outlive this.
    explicit DayNumbers(NamesWithPrefix names) : names_(std::move(names)) {}
    /// Over a list of names, sorted here; the bytes they show must outlive this.
    explicit DayNumbers(std::vector<std::string_view> folderNames);
    DayNumbers(const DayNumbers&) = delete;  // the second constructor's finder points here
    DayNumbers& operator=(const DayNumbers&) = delete;

    /// The highest counter value a folder name holds for `pattern`, as
    /// `counterIn` reads it; none when no name counts.
    std::optional<std::int64_t> highest(const DayPattern& pattern);

    /// `highest` of the pattern of the name being built for `entry`.
    std::optional<std::int64_t> highest(const ComponentList& components, const EntryFacts& entry,
                                        const LocalTime& start) {
        return highest(dayPattern(components, entry, start));
    }

private:
    NamesWithPrefix names_;
    std::vector<std::string_view> sorted_;  // the list of the second constructor, sorted by bytes
    std::unordered_map<std::string, std::optional<std::int64_t>> answered_;
};

}  // namespace tolvane
