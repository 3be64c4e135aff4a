// The executor's contract, group by group: a source modified since the plan
// is not renamed; a group whose name is taken, whose move back fails or
// whose move cannot be recorded goes back as far as it can, each move back
// recorded and said, and what is left is what the history says.  (A copy
// whose read-back differs: tests/execute/copy_test.cc.)
#include <gtest/gtest.h>

#include <algorithm>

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

struct Rollback {
    const char* what;
    int moves;              // of DSC1.JPG to a.jpg, DSC2.JPG to b.jpg, DSC3.JPG to c.jpg
    bool cTaken;            // c.jpg is there before the group
    Call call;              // the call made to fail, once
    int nth;
    const char* name;
    bool reasons;           // the executor says the system's reasons
    Executed end;
    std::string transcript;
    const char* records;    // the history's lines after its header, between '|'
    std::vector<std::string> left;  // the card's names afterwards, less the history
};

TEST(Executor, GroupGoesBackAsFarAsItCan) {
    const std::string a = "1>Renamed DSC1.JPG a.jpg\n", b = "1>Renamed DSC2.JPG b.jpg\n";
    const std::string aBack = "1>Renamed back a.jpg DSC1.JPG\n", bBack = "1>Renamed back b.jpg DSC2.JPG\n";
    const Rollback cases[] = {
        {"a taken name rolls the group back", 3, true, Call::LocalTime, 1, "", false, Executed::Taken,
         a + b + bBack + aBack, "rename DSC1.JPG a.jpg|rename DSC2.JPG b.jpg|rename b.jpg DSC2.JPG|rename a.jpg DSC1.JPG",
         {"DSC1.JPG", "DSC2.JPG", "DSC3.JPG", "c.jpg"}},
        {"a move back that fails stops the run, the others still go back", 3, true, Call::Rename, 1, "b.jpg", false,
         Executed::Stopped,
         a + b + "2>STOP, b.jpg could not be renamed back to DSC2.JPG\n" + aBack + "1>STOP c.jpg already exists\n",
         "rename DSC1.JPG a.jpg|rename DSC2.JPG b.jpg|rename a.jpg DSC1.JPG", {"DSC1.JPG", "DSC3.JPG", "b.jpg", "c.jpg"}},
        {"a move that cannot be recorded is undone with its group", 3, false, Call::WriteFile, 3, "", true,
         Executed::Stopped,
         a + b + bBack + aBack +
             "2>STOP, rename DSC2.JPG b.jpg could not be recorded in tolvane.his and was undone: WHY\n",
         "rename DSC1.JPG a.jpg|rename a.jpg DSC1.JPG", {"DSC1.JPG", "DSC2.JPG", "DSC3.JPG"}},
        {"a lone move that cannot be recorded stays, said", 1, false, Call::WriteFile, 2, "", false, Executed::Stopped,
         a + "2>STOP, rename DSC1.JPG a.jpg was done but could not be recorded in tolvane.his\n", "",
         {"DSC2.JPG", "DSC3.JPG", "a.jpg"}},
    };
    for (const Rollback& c : cases) {
        SCOPED_TRACE(c.what);
        TestPlatform p;
        for (int i = 1; i <= 3; ++i) p.makeFile("card/DSC" + std::to_string(i) + ".JPG", std::to_string(i));
        if (c.cTaken) p.makeFile("card/c.jpg", "other");
        ASSERT_EQ(p.changeDirectory("card"), Error{});
        Trace trace(p, {});
        PassFile history(p);
        ASSERT_EQ(history.openHistory("=== 06/25/2003 at 18:40 ==="), Error{});
        p.faultError = {SystemError::Other, EROFS};
        p.fail(c.call, c.nth, c.name);
        Executor executor(p, trace, history, true, nullptr);
        executor.giveReasons(c.reasons);
        MoveGroup group;
        for (int i = 1; i <= c.moves; ++i)
            group.moves.push_back(Move{.from = "DSC" + std::to_string(i) + ".JPG",
                                       .to = std::string(1, static_cast<char>('a' + i - 1)) + ".jpg",
                                       .entry = kNoEntry,
                                       .recheck = {.status = true, .mtime = std::nullopt},
                                       .carry = Carry::Rename});
        Outcome outcome = executor.carryOut(group, nullptr);
        history.close();
        EXPECT_EQ(outcome.end, c.end);
        if (c.end == Executed::Taken) {
            EXPECT_EQ(outcome.at, 2u);
        }
        std::string transcript = c.transcript;  // WHY: the system's text for the fault
        if (std::size_t at = transcript.find("WHY"); at != std::string::npos)
            transcript.replace(at, 3, p.errorText(p.faultError));
        EXPECT_EQ(p.transcript(), transcript);
        std::string records = c.records;
        for (std::size_t at; (at = records.find('|')) != std::string::npos;) records.replace(at, 1, "\r\n");
        EXPECT_EQ(p.readFile("card/tolvane.his"),
                  "=== 06/25/2003 at 18:40 ===\r\n" + records + (records.empty() ? "" : "\r\n"));
        std::vector<std::string> left = p.listing("card");
        left.erase(std::remove(left.begin(), left.end(), "tolvane.his"), left.end());
        EXPECT_EQ(left, c.left);
        // No picture lost: each still holds its bytes under one name.
        std::string bytes;
        for (const std::string& name : left)
            if (name != "c.jpg") bytes += p.readFile("card/" + name);
        std::sort(bytes.begin(), bytes.end());
        EXPECT_EQ(bytes, "123");
    }
}

// Each kind of act is planned by its own carrier: the table holds a row for
// every Carry, in its place.
TEST(Executor, EachCarryIsPlannedByItsCarrier) {
    struct NoneInUse final : NamesInUse {
        bool inUse(const std::string&) const override { return false; }
    };
    const struct {
        Carry carry;
        const char* from;
        const char* transcript;
    } cases[] = {
        {Carry::Rename, "DSC1.JPG", "2>About to rename DSC1.JPG a.jpg\n"},
        {Carry::Copy, "DSC1.JPG", "2>About to copy DSC1.JPG a.jpg\n"},
        {Carry::RemoveFolder, "2003", "2>About to remove folder 2003 if it is left empty\n"},
        {Carry::RemoveCopy, "a.jpg", "2>About to remove copy a.jpg if it is unchanged\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transcript);
        TestPlatform p;
        p.makeFile("card/DSC1.JPG", "1");
        ASSERT_EQ(p.changeDirectory("card"), Error{});
        Trace trace(p, {});
        PassFile batch(p);
        ASSERT_EQ(batch.openBatch(), Error{});
        Executor executor(p, trace, batch, true, nullptr);
        MoveGroup group;
        group.moves.push_back(Move{.from = c.from, .to = "a.jpg", .entry = kNoEntry, .recheck = {}, .carry = c.carry});
        EXPECT_EQ(executor.plan(group, NoneInUse{}).end, Executed::Done);
        EXPECT_EQ(p.transcript(), c.transcript);
    }
}

}  // namespace
}  // namespace tolvane::testing
