// The run: from the argument vector and a platform to an exit status.
#pragma once

#include <string>
#include <vector>

#include "base/state.h"
#include "platform/platform.h"

namespace tolvane {

// Runs the stages in order and returns how the run ends; prints, but does not pause.
Ending runStages(RunState& run, const std::vector<std::string>& args);

// A whole run: the stages, then the pause.  @returns the exit status.
int runCommand(const std::vector<std::string>& args, Platform& platform);

}  // namespace tolvane
