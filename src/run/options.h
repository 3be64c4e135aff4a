// The command line: `RunOptions`, the `ComponentList` and the usage exit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/state.h"

namespace tolvane {

// The last component of argument zero, A to Z lowered, extension kept.
std::string programNameOf(const std::string& argument0);

// Prints the usage text after whatever the caller printed; normal pause, status 1.
Ending usageExit(RunState& run);

// Reads args[1] onwards into the run's options and components, loading the
// counter file at a counter option.  @returns an ending when the run must end.
std::optional<Ending> readCommandLine(const std::vector<std::string>& args, RunState& run);

// The default components, "-u w0 -c 5 8 -u .jpg".
ComponentList defaultComponents();

}  // namespace tolvane
