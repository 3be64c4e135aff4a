// The small value types of a run that every layer above the platform speaks:
// the options, the name components and how a run ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

enum ComponentKind {
    kText = 0, kChars = 1, kNumber = 2, kCurrentDate = 3, kFileDate = 4, kLetters = 5,
    kExtension = 6,  // -x: the old name's extension, or a group member's own
    kCaptureDate = 7,  // -e: part of the date the picture was taken
};

enum DatePart { kNoDate = 0, kYyyy = 1, kYy = 2, kMm = 3, kDd = 4, kJjj = 5, kHh = 6, kMi = 7, kSs = 8 };

struct NameComponent {
    ComponentKind kind = kText;
    std::string text;         // kText
    std::int64_t first = 0;   // kChars: the first character, counting from 0
    std::int64_t width = 0;   // kChars: characters; counters and dates: digits or letters
    DatePart part = kNoDate;  // kCurrentDate, kFileDate and kCaptureDate
};

struct ComponentList {
    std::vector<NameComponent> entries;
    bool given = false;  // a component option dropped the defaults

    bool has(ComponentKind kind) const {
        for (const NameComponent& c : entries)
            if (c.kind == kind) return true;
        return false;
    }
};

// The running counter of the command line: none, a number or letters.
enum class CounterKind { None, Number, Letters };

// The -dbgN switches, by what each traces.
struct TraceSwitches {
    bool listing = false;      // -dbg1: the listing's size, the directories, each entry's time
    bool names = false;        // -dbg2: each name listed and each entry visited
    bool passes = false;       // -dbg3: the first slot, each pass's start, the answers, the counter written
    bool sorted = false;       // -dbg4: the sorted names
    bool collation = false;    // -dbg5: the collation table
    bool restarts = false;     // -dbg6: the counter's restarts and each existence test
    bool comparisons = false;  // -dbg8: each comparison of the sort
};

struct Options {
    std::string prefix = "dsc";
    bool noq = false;
    bool showlist = true;
    bool r1 = false;
    bool groups = false;  // -g: a raw file, its picture and their sidecars renamed as one
    bool tree = false;    // -tree: the files of the subfolders too
    std::string destination;  // -to: where the new names are made; empty for each file's own folder
    bool copy = false;        // -copy (with -to): each file copied there and proven, the card left as it was
    std::string backup;       // -backup (with -copy): a second copy of each file there, under the same path
    std::string dirpath;
    TraceSwitches trace;
    std::int64_t undo = 0;  // "-undo": the runs to put back, newest first; 0 for a run that builds names
    bool timeOrder = false;  // -t: the pictures taken in the order of the dates their names use
    bool r2 = false;         // -r2: a counter per day, after the numbers the folder holds for that day
    bool nopause = false;   // -nopause: no closing pause (scripts, cron jobs)
    // An option beyond the first set was given: each message of a failure
    // ends with the system's reason (the first set's messages stay as they were).
    bool reasons = false;
    bool watch = false;     // -watch: each card that is mounted imported, until a request to stop
    bool import = false;    // -import: a whole card copied into the library, each kind of picture by its type
    bool prefixGiven = false;  // -s was given; under -import it narrows what the card's types take
    std::string verify;     // -verify: the library to check against its record; nothing else is done
};

// How a run ends: its exit status and the pause before it ends.
struct Ending {
    int status = 0;
    int pause = 0;
};

inline constexpr int kNormalPause = 2;
inline constexpr int kUnattendedPause = 10;
inline constexpr int kStopUnattendedPause = 20;
inline constexpr int kCounterOpenPause = 5;

}  // namespace tolvane
