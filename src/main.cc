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

// Throwing bad_alloc takes memory too, from the runtime's own pool, which a
// small address space can leave without one: the first failure frees this
// reserve so that the exception can be made and the run can end as it should.
void* reserve = nullptr;
void freeReserve() {
    if (!reserve) throw std::bad_alloc();
    std::free(reserve);
    reserve = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

// @returns false when not even the reserve can be had.
bool keepReserve() {
    reserve = std::malloc(std::size_t{16} << 10);
    if (reserve) std::set_new_handler(freeReserve);
    return reserve != nullptr;
}

}  // namespace

#if defined(_WIN32)
// Windows hands over the command line in UTF-16; inside, it is UTF-8.
int wmain(int argc, wchar_t** argv) {
    if (!keepReserve()) return outOfMemory();
    try {
        tolvane::RealPlatform platform;
        return tolvane::runCommand(tolvane::utf8Arguments(argc, argv), platform);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}
#else
int main(int argc, char** argv) {
    if (!keepReserve()) return outOfMemory();
    try {
        tolvane::RealPlatform platform;
        platform.catchInterruptions();
        return tolvane::runCommand(std::vector<std::string>(argv, argv + argc), platform);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}
#endif
