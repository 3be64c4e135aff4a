// The executing pass carries out the plan as it is where the system vouches
// that no entry changed since the listing, and builds every name again
// where it cannot: both ways end alike, byte for byte, whatever the
// directory holds and whatever changes while the question waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "run/run.h"
#include "run_fixture.h"

namespace tolvane::testing {
namespace {

struct Case {
    const char* title;
    std::vector<std::string> args;
    // What the card holds besides DSC00007.JPG, DSC00009.JPG and DSC00012.JPG.
    std::vector<std::string> more = {};
    // Done to the card while the question waits, below "card/".
    std::function<void(const std::string& card)> atQuestion = {};
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.title; }

// What a run leaves: its transcript and status, the card, the counter.
struct Ending {
    RunResult result;
    std::vector<std::string> card;
    std::string history, counter;
};

Ending runWith(const Case& c, bool watched) {
    TestPlatform p;
    p.unwatched = !watched;
    p.makeFile("number.nxt", "41\n");
    for (const char* name : {"DSC00007.JPG", "DSC00009.JPG", "DSC00012.JPG"}) p.makeFile(std::string("card/") + name, name);
    for (const std::string& name : c.more) {
        if (name.back() == '/')
            p.makeDirectory("card/" + name.substr(0, name.size() - 1));
        else
            p.makeFile("card/" + name, name);
    }
    p.input = "y\n";
    std::string card = p.root() + "/card/";
    p.beforeCall = [&](Call call, const std::string&) {
        if (call == Call::ReadInput && c.atQuestion) c.atQuestion(card);
    };
    std::vector<std::string> argv{"tolvane"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Ending e;
    e.result.status = runCommand(argv, p);
    e.result.transcript = p.transcript();
    e.card = p.listing("card");
    if (std::filesystem::exists(card + "tolvane.his")) e.history = p.readFile("card/tolvane.his");
    e.counter = p.readFile("number.nxt");
    return e;
}

class AsPlanned : public ::testing::TestWithParam<Case> {};

TEST_P(AsPlanned, EndsAsABuildAgainDoes) {
    Ending watched = runWith(GetParam(), true), rebuilt = runWith(GetParam(), false);
    EXPECT_EQ(watched.result.transcript, rebuilt.result.transcript);
    EXPECT_NE(watched.result.transcript.find("OK to continue?"), std::string::npos) << watched.result.transcript;
    EXPECT_EQ(watched.result.status, rebuilt.result.status);
    EXPECT_EQ(watched.card, rebuilt.card);
    EXPECT_EQ(watched.history, rebuilt.history);
    EXPECT_EQ(watched.counter, rebuilt.counter);
}

void touch(const std::string& path) { std::ofstream(path, std::ios::app) << "x"; }

INSTANTIATE_TEST_SUITE_P(
    Run, AsPlanned,
    ::testing::Values(
        Case{"counter", {"-u", "cm", "-n4", "-u", ".jpg", "card"}, {"notes.txt", "dsc00010.jpg", "old/", "DSC0old/"}},
        Case{"letters_and_old_name", {"-s", "DSC000", "-u", "p", "-a2", "-c", "7", "8", "card"}},
        Case{"groups", {"-g", "-u", "cm", "-n4", "-x", "card"}, {"DSC00007.ARW", "DSC00009.XMP", "DSC00012.JPG.xmp"}},
        Case{"quiet", {"-q", "-u", "cm", "-n4", "card"}},
        Case{"gone_at_the_question",
             {"-u", "cm", "-n4", "card"},
             {},
             [](const std::string& card) { std::filesystem::remove(card + "DSC00009.JPG"); }},
        Case{"name_taken_at_the_question",
             {"-u", "cm", "-n4", "card"},
             {},
             [](const std::string& card) { touch(card + "cm0043"); }},
        Case{"group_member_made_at_the_question",
             {"-g", "-u", "cm", "-n4", "-x", "card"},
             {},
             [](const std::string& card) { touch(card + "DSC00009.ARW"); }},
        Case{"folder_in_a_file_place_at_the_question",
             {"-u", "cm", "-n4", "card"},
             {},
             [](const std::string& card) {
                 std::filesystem::remove(card + "DSC00009.JPG");
                 std::filesystem::create_directory(card + "DSC00009.JPG");
             }},
        Case{"written_at_the_question",
             {"-u", "cm", "-n4", "card"},
             {},
             [](const std::string& card) { touch(card + "DSC00012.JPG"); }}),
    [](const auto& info) { return std::string(info.param.title); });

// The run's own files written meanwhile do not count as a change: a plain
// two-pass run makes no status query of its sources.
// Whether the test's folder can be watched: not on Windows, nor on a
// network or overlay file system, where every name is built again.
bool watchable(TestPlatform& p) {
    int dir = -1, watch = -1;
    if (p.openDirectory("", dir)) return false;
    bool can = !p.watchEntries(dir, watch);
    p.endWatch(watch);
    p.closeDirectory(dir);
    return can;
}

TEST_F(RunTest, APlainTwoPassRunAsksNoSourceAgain) {
    if (!watchable(p)) GTEST_SKIP() << "no watch of a directory's entries here: every name is built again";
    counterFile("41\n");
    picture("DSC00007.JPG");
    picture("DSC00009.JPG");
    p.makeFile("card/tolvane.his", "");
    int queries = 0;
    p.beforeCall = [&](Call call, const std::string& name) {
        if (call == Call::QueryStatus && name.rfind("DSC", 0) == 0) ++queries;
    };
    p.input = "y\n";
    RunResult r = run({"-q", "-u", "cm", "-n4", "card"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(queries, 0);
    EXPECT_EQ(p.listing("card"), (std::vector<std::string>{"cm0041", "cm0042", "rtolvane.bat", "tolvane.his"}));
}

}  // namespace
}  // namespace tolvane::testing
