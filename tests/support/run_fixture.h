// A whole run in-process over the test platform's temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/values.h"
#include "test_platform.h"

namespace tolvane::testing {

struct RunResult {
    int status = -1;
    std::string transcript;  // as TestPlatform::transcript
};

class RunTest : public ::testing::Test {
protected:
    // Runs "tolvane" with `args` (argument zero added) and @returns its exit status and
    // the transcript of this run alone.
    RunResult run(const std::vector<std::string>& args);

    // A file in the target directory "card", modified at `mtime` (calendar seconds, UTC).
    void picture(const std::string& name, std::int64_t mtime = 0) { p.makeFile("card/" + name, "content of " + name, mtime); }
    void counterFile(const std::string& content) { p.makeFile("number.nxt", content); }

    TestPlatform p;
};

// The name components of a command line of `options`, which must be accepted.
ComponentList componentsOf(const std::vector<std::string>& options);

// Calendar seconds at noon UTC of a day.
std::int64_t noonOf(int year, int month, int day);

}  // namespace tolvane::testing
