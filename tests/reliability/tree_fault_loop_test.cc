// A card into a dated library (-tree -to), with every platform call and
// every raw call failing in turn.  Whatever fails: every picture is in
// exactly one place with its bytes, the history in the library says where
// each one went (one move at most said to be unrecorded), every folder the
// run made is recorded, and the undo then puts the card back whole and
// removes the folders again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "directory/move_lines.h"
#include "run/run.h"
#include "run_fixture.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, int> kCard = {
    {"DCIM/100MSDCF/DSC00001.ARW", 14}, {"DCIM/100MSDCF/DSC00001.JPG", 14}, {"DCIM/100MSDCF/DSC00002.JPG", 15},
    {"DCIM/101MSDCF/DSC00003.JPG", 15}, {"DCIM/101MSDCF/DSC00004.MP4", 16}, {"MISC/info.txt", 14},
};
const std::string kOldHistory = "=== 06/24/2003 at 09:00 ===\r\nfolder \"2024\"\r\n";

struct TreeScenario {
    const char* title;
    bool noq;
};
void PrintTo(const TreeScenario& s, std::ostream* os) { *os << s.title; }

struct Outcome {
    int status;
    std::string transcript;
};

Outcome importWithFault(const TreeScenario& s, TestPlatform& p) {
    for (const auto& [path, day] : kCard) p.makeFile("card/" + path, path, noonOf(2025, 6, day));
    p.makeFile("lib/tolvane.his", kOldHistory);
    p.makeDirectory("lib/2024");
    p.input = "y\n";
    std::vector<std::string> argv{"tolvane", "-tree", "-to", "lib", "-f", "yyyy", "-u", "/",   "-f",
                                  "dd",      "-u",    "/",   "-c",  "1",  "8",    "-x", "card"};
    if (s.noq) argv.insert(argv.begin() + 1, "-noq");
    return {runCommand(argv, p), p.transcript()};
}

// Where each picture is, by its content: a path under the test's root.
std::map<std::string, std::string> whereEach(const TestPlatform& p) {
    std::map<std::string, std::string> at;
    for (const auto& e : fs::recursive_directory_iterator(p.root())) {
        if (!e.is_regular_file() || e.path().filename() == "tolvane.his" || e.path().filename() == "rtolvane.bat")
            continue;
        std::string path = fs::relative(e.path(), p.root()).generic_string();
        std::string content = p.readFile(path);
        EXPECT_TRUE(kCard.count(content)) << "a file no run made: " << path;
        EXPECT_TRUE(at.emplace(content, path).second) << content << " is held twice";
    }
    return at;
}

// The moves and folders of the history after the old block.
void readRecords(const TestPlatform& p, std::vector<MoveRecord>& moves, std::set<std::string>& folders) {
    std::string history = p.has("lib/tolvane.his") ? p.readFile("lib/tolvane.his") : kOldHistory;
    ASSERT_EQ(history.substr(0, kOldHistory.size()), kOldHistory);
    std::istringstream lines(history.substr(kOldHistory.size()));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.starts_with("===")) continue;
        MoveRecord r;
        ASSERT_TRUE(readMoveRecord(line, r)) << line;
        if (r.kind == MoveRecord::Kind::Folder)
            folders.insert(r.to);
        else
            moves.push_back(r);
    }
}

void checkAfterImport(const Outcome& o, TestPlatform& p) {
    SCOPED_TRACE(o.transcript);
    EXPECT_TRUE(o.status == 0 || o.status == 1);
    ASSERT_FALSE(p.events.empty());
    EXPECT_EQ(p.events.back().kind, ConsoleEvent::Sleep) << "every ending pauses";
    std::map<std::string, std::string> at = whereEach(p);
    EXPECT_EQ(at.size(), kCard.size()) << "a picture is gone";
    std::vector<MoveRecord> moves;
    std::set<std::string> folders;
    readRecords(p, moves, folders);
    // The records replayed over the card give where each picture is, but
    // for one move that the console says may have missed its line.
    std::map<std::string, std::string> expected;
    for (const auto& [path, day] : kCard) expected[path] = "card/" + path;
    std::string cardRoot = p.root() + "/card/";
    for (const MoveRecord& m : moves) {
        ASSERT_TRUE(m.from.starts_with(cardRoot)) << m.from;
        std::string original = m.from.substr(cardRoot.size());
        EXPECT_EQ(expected[original], "card/" + original) << "moved twice: " << original;
        expected[original] = "lib/" + m.to;
    }
    int unrecorded = 0;
    for (const auto& [content, path] : at)
        if (expected[content] != path) {
            ++unrecorded;
            EXPECT_NE(o.transcript.find("was done but could not be recorded"), std::string::npos)
                << content << " is at " << path << " without its line";
        }
    EXPECT_LE(unrecorded, 1);
    // Every folder made is recorded, but one the console says was not.
    for (const auto& e : fs::recursive_directory_iterator(p.root() + "/lib")) {
        if (!e.is_directory()) continue;
        std::string folder = fs::relative(e.path(), p.root() + "/lib").generic_string();
        if (folder == "2024" || folders.count(folder)) continue;
        EXPECT_NE(o.transcript.find("STOP, folder " + folder + " was made but could not be recorded"),
                  std::string::npos)
            << "folder " << folder << " made without its line";
    }
}

// The undo, without faults, puts back what the history records and
// removes the folders it made that are left empty.
void checkUndo(TestPlatform& p) {
    p.clearFaults();
    // A working directory the run could not change back to is left behind.
    fs::current_path(p.root());
    std::string before = p.transcript();
    p.events.clear();
    EXPECT_EQ(runCommand({"tolvane", "-noq", "-undo", "lib"}, p), 0) << p.transcript();
    std::map<std::string, std::string> at = whereEach(p);
    // A move or a folder without its line is not the undo's to put back.
    if (before.find("could not be recorded") != std::string::npos) return;
    for (const auto& [content, path] : at) EXPECT_EQ(path, "card/" + content) << p.transcript();
    const std::set<std::string> own = {"2024", "rtolvane.bat", "tolvane.his"};
    for (const auto& e : fs::directory_iterator(p.root() + "/lib"))
        EXPECT_TRUE(own.count(e.path().filename().string())) << "left after the undo: " << e.path().filename();
}

class TreeFaultLoop : public ::testing::TestWithParam<TreeScenario> {};

TEST_P(TreeFaultLoop, EachCallFailsOnceInTurn) {
    const TreeScenario& s = GetParam();
    int counts[kCallKinds];
    {
        TestPlatform clean;
        Outcome o = importWithFault(s, clean);
        ASSERT_EQ(o.status, 0) << o.transcript;
        checkAfterImport(o, clean);
        for (int k = 0; k < kCallKinds; ++k) counts[k] = clean.calls(static_cast<Call>(k));
        checkUndo(clean);
    }
    for (int k = 0; k < kCallKinds; ++k)
        for (int nth = 1; nth <= counts[k]; ++nth) {
            SCOPED_TRACE(std::string(callName(static_cast<Call>(k))) + " #" + std::to_string(nth));
            TestPlatform p;
            p.fail(static_cast<Call>(k), nth);
            checkAfterImport(importWithFault(s, p), p);
            checkUndo(p);
        }
}

TEST_P(TreeFaultLoop, EachRawCallFailsOnceInTurn) {
    const TreeScenario& s = GetParam();
    int counts[kSystemCallKinds];
    {
        TestPlatform clean;
        ASSERT_EQ(importWithFault(s, clean).status, 0);
        for (int k = 0; k < kSystemCallKinds; ++k) counts[k] = clean.calls(static_cast<SystemCall>(k));
    }
    EXPECT_GT(counts[static_cast<int>(SystemCall::MakeDirectoryBelow)], 0);
    for (int k = 0; k < kSystemCallKinds; ++k)
        for (int nth = 1; nth <= counts[k]; ++nth) {
            SCOPED_TRACE(std::string(systemCallName(static_cast<SystemCall>(k))) + " #" + std::to_string(nth));
            TestPlatform p;
            p.fail(static_cast<SystemCall>(k), nth, SystemFault::Fail);
            checkAfterImport(importWithFault(s, p), p);
            checkUndo(p);
        }
}

INSTANTIATE_TEST_SUITE_P(Reliability, TreeFaultLoop,
                         ::testing::Values(TreeScenario{"two_pass", false}, TreeScenario{"noq", true}),
                         [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace tolvane::testing
