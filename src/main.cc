#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
    tolvane::PosixPlatform platform;
    return tolvane::runCommand(std::vector<std::string>(argv, argv + argc), platform);
}
