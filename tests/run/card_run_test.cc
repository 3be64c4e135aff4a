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

// A new name the card holds in another case is caught in the plan where
// the file system folds case, even when it gives the file another identity
// under each spelling (exFAT through FUSE); where case does not fold, the
// name in the other case is another file and the new name is free.
TEST_F(RunTest, NameTakenInAnotherCaseIsCaughtInThePlan) {
    for (bool exfat : {true, false}) {
        SCOPED_TRACE(exfat ? "exFAT" : "case kept");
        TestPlatform t;
        if (exfat) t.playExfat();
        if (!exfat && !t.canHold({"cm0041.jpg", "CM0041.JPG"})) continue;
        for (const char* n : {"DSC00001.JPG", "DSC00002.JPG", "CM0041.JPG"}) t.makeFile(std::string("card/") + n, n);
        t.makeFile("number.nxt", "41\n");
        t.input = "y\n";
        int status = runCommand({"tolvane", "-u", "cm", "-n4", "-u", ".jpg", "card"}, t);
        if (exfat) {
            EXPECT_EQ(t.transcript(), "1>STOP cm0041.jpg already exists\nsleep 2\n");
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(t.has("card/DSC00001.JPG"));
        } else {
            EXPECT_EQ(status, 0) << t.transcript();
            EXPECT_EQ(t.readFile("card/cm0041.jpg"), "DSC00001.JPG");
        }
        EXPECT_EQ(t.readFile("card/CM0041.JPG"), "CM0041.JPG");
    }
}

}  // namespace
}  // namespace tolvane::testing
