// The command line: the options, the component list and what ends the run
// early; the counter file, taken at its own stage; the usage exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/values.h"
#include "naming/counter.h"
#include "naming/time_shift.h"
#include "platform/platform.h"

namespace tolvane {

// Why the arguments end the run: what is said when the run comes to it.
struct Refusal {
    enum class Then { Usage, End, Help, OptionList, Version };
    std::string text;      // for standard error; a "%s" in it stands for `argument`
    std::string argument;  // a word of the command line
    Then then = Then::Usage;
    Ending ending;
};

// What the arguments say: a value, read without a file opened.
struct CommandLine {
    Options options;
    ComponentList components;
    CounterKind counter = CounterKind::None;  // a counter option came before any refusal
    std::optional<Refusal> refusal;           // set when the arguments end the run
    ShiftList shifts;                         // -shift, in the order given
    std::optional<TimeZone> zone;             // -tz
};

// The last component of argument zero, A to Z lowered, extension kept.
std::string programNameOf(const std::string& argument0);

// Prints the usage text after whatever the caller printed; normal pause, status 1.
Ending usageExit(Platform& platform, const std::string& programName);

// Reads args[1] onwards, up to the first that ends the run.
CommandLine readCommandLine(const std::vector<std::string>& args);

// Says the refusal and what follows it (the usage text, the help...).
// @returns how the run ends.
Ending sayRefusal(Platform& platform, const std::string& programName, const Refusal& refusal);

// Opens and locks the counter file into `held`, its value as the counter
// of the command line counts into `counted`.  @returns the ending when it
// cannot be had.
std::optional<Ending> lockCounter(Platform& platform, const std::string& programName, const CommandLine& command,
                                  HeldCounter& held, std::int64_t& counted);

// The default components, "-u w0 -c 5 8 -u .jpg".
ComponentList defaultComponents();

// The name of an import: "-e yyyy -u / -e yyyy -u - -e mm -u - -e dd -u /
// -e yyyy -e mm -e dd -u _ -n4 -x".
ComponentList importComponents();

}  // namespace tolvane
