#include <cstdio>
#include <cstdlib>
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

// To throw std::bad_alloc the C++ runtime needs memory of its own; in an
// address space so small that even its emergency pool could not be had at
// start, the throw would end the process without a word. This reserve is let
// go the first time memory runs out, so that the exception can be made and
// the run can say why it ends.
constexpr std::size_t kReserveBytes = 64 * 1024;
void* reserve = nullptr;

void releaseReserve() {
    std::free(reserve);
    reserve = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

bool setReserveAside() {
    reserve = std::malloc(kReserveBytes);
    if (reserve == nullptr) return false;
    std::set_new_handler(releaseReserve);
    return true;
}

}  // namespace

#if defined(_WIN32)
// Windows hands over the command line in UTF-16; inside, it is UTF-8.
int wmain(int argc, wchar_t** argv) {
    if (!setReserveAside()) return outOfMemory();
    try {
        tolvane::RealPlatform platform;
        return tolvane::runCommand(tolvane::utf8Arguments(argc, argv), platform);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}
#else
int main(int argc, char** argv) {
    if (!setReserveAside()) return outOfMemory();
    try {
        tolvane::RealPlatform platform;
        platform.catchInterruptions();
        return tolvane::runCommand(std::vector<std::string>(argv, argv + argc), platform);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}
#endif
