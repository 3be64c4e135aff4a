#include "run_fixture.h"

#include <chrono>

#include "run/options.h"
#include "run/run.h"

namespace tolvane::testing {

RunResult RunTest::run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/local/bin/tolvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    p.events.clear();
    int status = runCommand(argv, p);
    return {status, p.transcript()};
}

ComponentList componentsOf(const std::vector<std::string>& options) {
    std::vector<std::string> args{"tolvane"};
    args.insert(args.end(), options.begin(), options.end());
    CommandLine line = readCommandLine(args);
    EXPECT_FALSE(line.refusal);
    return line.components;
}

std::int64_t noonOf(int year, int month, int day) {
    using namespace std::chrono;
    sys_days d = year_month_day{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                std::chrono::day(static_cast<unsigned>(day))};
    // 12 * 3600 adds 43200 seconds, so 2 January 1970 gives 129600.
    return duration_cast<seconds>(d.time_since_epoch()).count() + 12 * 3600;
}

}  // namespace tolvane::testing
