#include <string>
#include <vector>

#include "platform/real_platform.h"
#include "run/run.h"

#if defined(_WIN32)
// Windows hands over the command line in UTF-16; inside, it is UTF-8.
int wmain(int argc, wchar_t** argv) {
    tolvane::RealPlatform platform;
    return tolvane::runCommand(tolvane::utf8Arguments(argc, argv), platform);
}
#else
int main(int argc, char** argv) {
    tolvane::RealPlatform platform;
    platform.catchInterruptions();
    return tolvane::runCommand(std::vector<std::string>(argv, argv + argc), platform);
}
#endif
