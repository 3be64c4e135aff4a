// -verify DIR: the library checks itself against its record, writing
// nothing into it, so that it runs on a library mounted read-only.
#pragma once

#include <string>

#include "base/values.h"
#include "platform/platform.h"

namespace tolvane {

// Waits for a run that holds DIR, then checks every file DIR's record holds.
// @returns status 0 only when every one is intact.
Ending verifyLibrary(Platform& platform, const std::string& dir);

}  // namespace tolvane
