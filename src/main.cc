#include <string>
#include <vector>

#include "platform/real_platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
    tolvane::RealPlatform platform;
    return tolvane::runCommand(std::vector<std::string>(argv, argv + argc), platform);
}
