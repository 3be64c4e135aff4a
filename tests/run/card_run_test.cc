// A run on a card: one run at a time, odd names passed over, the case
// probe, -nopause, and records that are synced before they are relied on.
#include <gtest/gtest.h>

#include "run/run.h"
#include "run_fixture.h"

namespace tolvane::testing {
namespace {

// Another run holds the card: this one waits, then ends before it lists
// anything, naming the directory; nothing is written in it.
TEST_F(RunTest, CardHeldByAnotherRunEndsBeforeTheListing) {
    picture("DSC00001.JPG");
    counterFile("5\n");
    p.directoryBusy = true;
    for (const char* mode : {"-noq", "-q"}) {
        SCOPED_TRACE(mode);
        RunResult r = run({mode, "-n2", "card"});
        EXPECT_EQ(r.transcript,
                  "2>Another run of tolvane is using card (waited 5 seconds); nothing renamed\nsleep 10\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(p.listing("card"), (std::vector<std::string>{"DSC00001.JPG"}));
        EXPECT_EQ(p.readFile("number.nxt"), "5\n");
        EXPECT_EQ(p.calls(Call::OpenDirectory), 0);
    }
    RunResult undo = run({"-undo", "card"});
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.transcript.rfind("2>Another run of tolvane is using card", 0), 0u) << undo.transcript;
}

// Where the file system keeps no locks, or the lock fails, the run goes
// on without one; the lock is let go of at the end, for the next run.
TEST_F(RunTest, CardLockThatCannotBeHadIsGoneWithout) {
    picture("DSC00001.JPG");
    p.fail(Call::LockDirectory, 1);
    EXPECT_EQ(run({"-noq", "-q", "card"}).transcript, "sleep 10\n");
    EXPECT_TRUE(p.has("card/w00001.jpg"));
    picture("DSC00002.JPG");
    EXPECT_EQ(run({"-noq", "-q", "-s", "dsc00002", "card"}).status, 0);
    EXPECT_EQ(run({"-noq", "-q", "-s", "nothing", "card"}).status, 0);
    EXPECT_EQ(p.calls(Call::LockDirectory), 3);
}

}  // namespace
}  // namespace tolvane::testing
