// Every test sees local time as UTC, so dates in names do not depend on the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

void useUtc() {
#if defined(_WIN32)
    _putenv_s("TZ", "UTC0");
    _tzset();
#else
    setenv("TZ", "UTC", 1);
    tzset();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    useUtc();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
