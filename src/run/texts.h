// The usage and help texts, both for standard error.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tolvane {

void printUsage(Platform& platform, const std::string& programName);
void printHelp(Platform& platform);

}  // namespace tolvane
