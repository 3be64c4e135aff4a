// The run: from the argument vector and a platform to an exit status.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tolvane {

// What a run says on standard error when memory runs out and it ends early.
inline constexpr const char* kNoMemoryText = "Not enough memory to go on; the run ends here\n";

// A whole run: the stages, then the pause.  @returns the exit status.
int runCommand(const std::vector<std::string>& args, Platform& platform);

}  // namespace tolvane
