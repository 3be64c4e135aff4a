#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/real_platform.h"
#include "run/run.h"

namespace {

// Memory can run out before the run can say so through the platform: while
// the platform itself or the argument list is being built.
int outOfMemory() {
    std::fputs(tolvane::kNoMemoryText, stderr);
    return 1;
}

}  // namespace

#if defined(_WIN32)
// Windows hands over the command line in UTF-16; inside, it is UTF-8.
int wmain(int argc, wchar_t** argv) {
    try {
        tolvane::RealPlatform platform;
        return tolvane::runCommand(tolvane::utf8Arguments(argc, argv), platform);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}
#else
int main(int argc, char** argv) {
    try {
        tolvane::RealPlatform platform;
        platform.catchInterruptions();
        return tolvane::runCommand(std::vector<std::string>(argv, argv + argc), platform);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}
#endif
