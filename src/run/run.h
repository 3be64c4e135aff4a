// The run: from the argument vector and a platform to an exit status.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tolvane {

// A whole run: the stages, then the pause.  @returns the exit status.
int runCommand(const std::vector<std::string>& args, Platform& platform);

}  // namespace tolvane
