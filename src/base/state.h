// The records of one run: options, components, counter state, the name
// block and the open pass file.  Made at the start of a run and passed by
// reference, so that two runs in one process never see each other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tolvane {

enum ComponentKind { kText = 0, kChars = 1, kNumber = 2, kCurrentDate = 3, kFileDate = 4, kLetters = 5 };

enum DatePart { kYyyy = 1, kYy = 2, kMm = 3, kDd = 4, kJjj = 5 };

struct NameComponent {
    ComponentKind kind = kText;
    std::string text;     // kText
    std::int64_t first = 0;  // kChars: start, from 0; date kinds: DatePart
    std::int64_t width = 0;  // kChars: characters; counters and dates: digits or letters
};

struct ComponentList {
    std::vector<NameComponent> entries;
    bool given = false;  // a component option dropped the defaults
};

struct RunOptions {
    std::string prefix = "dsc";
    bool noq = false;
    bool showlist = true;
    bool r1 = false;
    std::string DIRPATH;
    bool dbg[9] = {};  // dbg[1] to dbg[6] and dbg[8]
};

// How a run ends: its exit status and the pause before it ends.
struct Ending {
    int status = 0;
    int pause = 0;
};

enum FirstFileState { kNoFileYet = 0, kFallbackOpen = 1, kFallbackTaken = 2, kFileDone = 3 };

struct CounterState {
    bool given = false;    // a counter option was accepted
    bool letters = false;  // ... and it was a letters option
    std::int64_t nnumb = 0;
    std::int64_t oldnnumb = 0;
    std::int64_t nn = 0;
    std::int64_t nnstart = 1;
    int ff = kNoFileYet;
    std::string newname, newdate, olddate;
};

// All names of the target directory but those beginning with ".", in one
// allocation of equal-width slots; `sorted` gives their order.
struct NameBlock {
    std::unique_ptr<char[]> storage;
    std::size_t width = 0;     // slot width: longest name seen + 1
    std::size_t capacity = 0;  // slots allocated
    int count = 0;             // names copied
    std::vector<const char*> sorted;

    const char* slot(int i) const { return storage.get() + static_cast<std::size_t>(i) * width; }
};

inline constexpr int kNormalPause = 2;
inline constexpr int kUnattendedPause = 10;
inline constexpr int kStopUnattendedPause = 20;
inline constexpr int kCounterOpenPause = 5;

struct RunState {
    explicit RunState(Platform& p) : platform(p) {}

    Platform& platform;
    std::string programName;
    RunOptions options;
    ComponentList components;
    CounterState counter;
    std::int64_t startTime = 0;
    LocalTime startLocal;
    std::string historyHeader;
    std::string lowerPrefix;
    NameBlock names;
    // Two-pass run: a key of each sorted slot's planned new name, 0 for none.
    // Four bytes a slot rather than the name keeps a large card's plan small.
    std::vector<std::uint32_t> plan;
    std::string renameLine;  // the buffer of every batch and history line
    int listing = -1;   // the open directory enumeration
    int passFile = -1;  // the batch or history file of the pass in progress
    bool passFileIsBatch = false;
    WorkDir ORGDIR;
    int unattendedPause = kUnattendedPause;
};

}  // namespace tolvane
