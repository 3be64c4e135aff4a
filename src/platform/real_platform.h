// The real platform of the system being built for, as `RealPlatform`, so that
// the entry point and the tests construct it without knowing which it is.
#pragma once

#if defined(_WIN32)
#include "platform/win32_platform.h"
namespace tolvane {
using RealPlatform = Win32Platform;
}
#else
#include "platform/posix_platform.h"
namespace tolvane {
using RealPlatform = PosixPlatform;
}
#endif
