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
        EXPECT_EQ(r.transcript, "2>card is in use by another run of tolvane; nothing renamed\nsleep 2\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(p.listing("card"), (std::vector<std::string>{"DSC00001.JPG"}));
        EXPECT_EQ(p.readFile("number.nxt"), "5\n");
        EXPECT_EQ(p.calls(Call::OpenDirectory), 0);
    }
    RunResult undo = run({"-undo", "card"});
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.transcript, "2>card is in use by another run of tolvane; nothing renamed\nsleep 2\n");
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

// A name with a line end cannot be one history line: it is passed over,
// said once a run with the name escaped, and the run goes on with the next
// number; so is a group with such a member, and an entry whose new name
// would hold a line end.
TEST_F(RunTest, NameWithALineEndIsPassedOver) {
    if (!p.canHold({"DSC0\n002.JPG", "DSC00003.ARW\r"})) GTEST_SKIP() << "the file system cannot hold these names";
    for (const char* n : {"DSC00001.JPG", "DSC0\n002.JPG", "DSC00003.JPG", "DSC00003.ARW\r"}) picture(n);
    counterFile("41\n");
    const std::string passed = " a name with a line end cannot be recorded in tolvane.his\n";
    p.input = "y\n";
    RunResult r = run({"-u", "cm", "-n4", "-u", ".jpg", "card"});
    EXPECT_EQ(r.transcript, "2>Passed over DSC0\\n002.JPG:" + passed +
                                "2>About to rename DSC00001.JPG cm0041.jpg\n"
                                "2>Passed over DSC00003.ARW\\r:" + passed +
                                "2>About to rename DSC00003.JPG cm0042.jpg\n"
                                "2>OK to continue?    [no line end]\n"
                                "1>Renamed DSC00001.JPG cm0041.jpg\n1>Renamed DSC00003.JPG cm0042.jpg\nsleep 2\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.readFile("number.nxt"), "43\r\n");
    EXPECT_EQ(p.listing("card"), (std::vector<std::string>{"DSC0\n002.JPG", "DSC00003.ARW\r", "cm0041.jpg",
                                                           "cm0042.jpg", "rtolvane.bat", "tolvane.his"}));

    // Under -g the group goes with its member; a new name with a line end.
    picture("DSC00005.JPG");
    picture("DSC00005.XM\nP");
    picture("DSC00007.JPG");
    r = run({"-noq", "-g", "-s", "dsc0000", "-u", "cm", "-n4", "-x", "card"});
    EXPECT_EQ(r.transcript, "2>Passed over DSC00003.ARW\\r:" + passed + "2>Passed over DSC00005.XM\\nP:" + passed +
                                "1>Renamed DSC00007.JPG cm0043.jpg\nsleep 10\n");
    r = run({"-noq", "-s", "dsc00005.jpg", "-u", "a\nb", "card"});
    EXPECT_EQ(r.transcript, "2>Passed over DSC00005.JPG: its new name a\\nb has a line end, which cannot be "
                            "recorded in tolvane.his\nsleep 10\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(p.has("card/DSC00005.JPG"));
}

// -nopause: each ending as it is without it, byte for byte, but for its
// pauses (a missing counter file's pause before the usage text too).
TEST(Nopause, EveryEndingAsWithoutItButThePause) {
    const std::vector<std::vector<std::string>> cases = {
        {"-noq", "-u", "cm", "-n4", "card"},       // renamed at once
        {"-u", "cm", "-n4", "card"},               // two passes, answered y
        {"-noq", "-n4", "card", "-u", "w"},        // no number.nxt
        {"-noq", "-c", "1", "3", "card"},          // STOP: the name is taken
        {"card", "-bogus"},                        // the usage text
    };
    for (const auto& args : cases) {
        std::string plain;
        for (bool nopause : {false, true}) {
            SCOPED_TRACE(args[0] + " " + args[1] + (nopause ? " -nopause" : ""));
            TestPlatform t;
            t.makeFile("card/DSC00001.JPG", "1");
            t.makeFile("card/DSC00002.JPG", "2");
            if (args[1] != "-n4") t.makeFile("number.nxt", "41\n");
            t.input = "y\n";
            std::vector<std::string> argv{"tolvane"};
            if (nopause) argv.push_back("-nopause");
            argv.insert(argv.end(), args.begin(), args.end());
            std::string ended = std::to_string(runCommand(argv, t)) + "\n";
            for (const std::string& name : t.listing("card")) ended += name + "\n";
            if (!nopause) {
                EXPECT_NE(t.transcript().find("sleep "), std::string::npos);
                std::string lines = t.transcript();
                for (std::size_t at = 0, end; at < lines.size(); at = end + 1) {
                    end = lines.find('\n', at);
                    if (lines.compare(at, 6, "sleep ") != 0) plain += lines.substr(at, end - at + 1);
                }
                plain += ended;
            } else {
                EXPECT_EQ(t.transcript() + ended, plain);
            }
        }
    }
}

// A failure the system gives a reason for: a run with an option beyond the
// first set ends its message with the reason; the first set's command lines
// say it as they always did.
TEST(Reasons, FailuresSayWhyInRunsWithLaterOptions) {
    struct Case {
        std::vector<std::string> args;
        Call call;
        const char* name;
        const char* said;  // the whole line of standard error
    };
    const Case cases[] = {
        {{"-undo", "card"}, Call::OpenFile, "rtolvane.bat", "2>Cannot open rtolvane.bat: WHY\n"},
        {{"card"}, Call::OpenFile, "rtolvane.bat", "2>Cannot open rtolvane.bat\n"},
        {{"-noq", "-tz", "local", "-u", "p", "card"}, Call::Rename, "DSC00001.JPG",
         "2>STOP, rename DSC00001.JPG p FAILED: WHY\n"},
        {{"-noq", "-u", "p", "card"}, Call::Rename, "DSC00001.JPG", "2>STOP, rename DSC00001.JPG p FAILED\n"},
        {{"-noq", "-tz", "local", "-u", "p", "-n2", "card"}, Call::OpenLocked, "number.nxt",
         "2>Could not open number.nxt: WHY\n"},
        {{"-noq", "-tz", "local", "-u", "p", "card"}, Call::WriteFile, "", "2>Cannot open tolvane.his: WHY\n"},
        {{"-noq", "-nopause", "-u", "p", "card"}, Call::WriteFile, "", "2>Cannot open tolvane.his\n"},
        {{"-noq", "-u", "p", "card"}, Call::WriteFile, "", "2>Cannot open tolvane.his\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        TestPlatform t;
        t.makeFile("card/DSC00001.JPG", "1");
        t.makeFile("card/tolvane.his", "=== 06/24/2003 at 09:00 ===\r\nrename old.jpg DSC00001.JPG\r\n");
        t.makeFile("number.nxt", "41\n");
        t.faultError = {SystemError::Other, EROFS};
        t.fail(c.call, 1, c.name);
        std::vector<std::string> argv{"tolvane"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(runCommand(argv, t), 1);
        // The system's own text for it (on Windows that of the code's own number).
        std::string said = c.said;
        if (std::size_t at = said.find("WHY"); at != std::string::npos) said.replace(at, 3, t.errorText(t.faultError));
        std::string err = t.transcript();
        EXPECT_NE(("\n" + err).find("\n" + said), std::string::npos) << err;
        EXPECT_TRUE(t.has("card/DSC00001.JPG"));
    }
}

}  // namespace
}  // namespace tolvane::testing
