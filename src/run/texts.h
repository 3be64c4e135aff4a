// The usage and help texts, both for standard error, and the list of options
// and the version, for standard output.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tolvane {

void printUsage(Platform& platform, const std::string& programName);
void printHelp(Platform& platform);
void printOptionList(Platform& platform, const std::string& programName);
void printVersion(Platform& platform);

}  // namespace tolvane
