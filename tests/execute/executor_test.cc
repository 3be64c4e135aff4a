// The executor's first step for a move that carries the time its plan saw:
// a source modified since is not renamed.
#include <gtest/gtest.h>

#include "directory/passfiles.h"
#include "execute/executor.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

TEST(Executor, SourceModifiedSinceThePlanIsNotMoved) {
    constexpr std::int64_t kPlanned = 1056542400;
    for (std::int64_t mtime : {kPlanned, kPlanned + 1}) {
        SCOPED_TRACE(mtime);
        TestPlatform p;
        p.makeFile("card/DSC00007.JPG", "picture", mtime);
        ASSERT_EQ(p.changeDirectory("card"), Error{});
        Trace trace(p, {});
        PassFile history(p);
        ASSERT_EQ(history.openHistory("=== 06/25/2003 at 18:40 ==="), Error{});
        Executor executor(p, trace, history, true, nullptr);
        MoveGroup group;
        group.moves.push_back(Move{.from = "DSC00007.JPG",
                                   .to = "cm0041.jpg",
                                   .entry = kNoEntry,
                                   .recheck = {.status = true, .mtime = kPlanned},
                                   .carry = Carry::Rename});
        Outcome outcome = executor.carryOut(group, nullptr);
        history.close();
        bool unchanged = mtime == kPlanned;
        EXPECT_EQ(outcome.end, unchanged ? Executed::Done : Executed::Stopped);
        EXPECT_EQ(p.transcript(), unchanged ? "1>Renamed DSC00007.JPG cm0041.jpg\n"
                                            : "2>STOP, rename DSC00007.JPG cm0041.jpg differs from the confirmed plan\n");
        EXPECT_EQ(p.has("card/cm0041.jpg"), unchanged);
        EXPECT_EQ(p.readFile("card/tolvane.his"),
                  unchanged ? "=== 06/25/2003 at 18:40 ===\r\nrename DSC00007.JPG cm0041.jpg\r\n"
                            : "=== 06/25/2003 at 18:40 ===\r\n");
    }
}

}  // namespace
}  // namespace tolvane::testing
