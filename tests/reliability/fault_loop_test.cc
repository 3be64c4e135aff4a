// Every platform call a run makes fails in turn, one occurrence at a time,
// over a two-pass run and -noq runs.  Whatever fails, the run ends with a
// message and status, every picture is still there exactly once, the history
// lists exactly the renames done and the counter file holds a usable value.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "card_check.h"
#include "run/run.h"
#include "run_fixture.h"
#include "test_platform.h"
#include "texts.h"

namespace tolvane::testing {
namespace {

const Originals kPictures = {
    {"DSC00007.JPG", "picture 7"}, {"dsc00009.jpg", "picture 9"}, {"DSC00012.JPG", "picture 12"},
    {"notes.txt", "notes"},        {".hidden", "hidden"},         {"x25_01.jpg", "taken"},
};
// A card of raw files, JPEGs and sidecars for -g: each group must be renamed
// whole under one number, or not at all.
const Originals kGroupCard = {
    {"DSC00007.ARW", "raw 7"},       {"DSC00007.JPG", "picture 7"},         {"DSC00007.XMP", "sidecar 7"},
    {"dsc00009.jpg", "picture 9"},   {"DSC00012.ARW", "raw 12"},            {"DSC00012.ARW.xmp", "sidecar of raw 12"},
    {"DSC00012.JPG", "picture 12"},  {"notes.txt", "notes"},                {".hidden", "hidden"},
    {"x25_01.jpg", "taken"},
};
const std::vector<std::vector<std::string>> kGroupsOfTheCard = {
    {"DSC00007.ARW", "DSC00007.JPG", "DSC00007.XMP"},
    {"dsc00009.jpg"},
    {"DSC00012.ARW", "DSC00012.ARW.xmp", "DSC00012.JPG"},
};
const std::string kOldHistory = "=== 06/24/2003 at 09:00 ===\r\nrename DSC00001.JPG cm0040.jpg\r\n";
constexpr std::int64_t kCounterBefore = 41;
// An undo starts from the card as a run left it, that run last in the history.
const Originals kRenamedPictures = {
    {"cm0041.jpg", "picture 7"}, {"cm0042.jpg", "picture 9"}, {"cm0043.jpg", "picture 12"},
    {"notes.txt", "notes"},      {".hidden", "hidden"},       {"x25_01.jpg", "taken"},
};
const std::string kUndoneRun = kOldHistory +
                               "=== 06/25/2003 at 18:40 ===\r\nrename DSC00007.JPG cm0041.jpg\r\n"
                               "rename dsc00009.jpg cm0042.jpg\r\nrename DSC00012.JPG cm0043.jpg\r\n";

struct Scenario {
    const char* title;
    std::vector<std::string> args;
    std::string input;
    bool groups = false;  // over kGroupCard, with -g
    bool undo = false;    // over kRenamedPictures, with kUndoneRun in the history

    const Originals& card() const { return groups ? kGroupCard : undo ? kRenamedPictures : kPictures; }
    const std::string& history() const { return undo ? kUndoneRun : kOldHistory; }
    std::size_t renames() const { return groups ? 7 : 3; }
};
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.title; }

// Every line a run may print here, the usage text aside; the second group
// are the endings that must come with exit status 1.  A run with an option
// beyond the first set ends each message of a failure with the reason.
const std::regex kLine(
    "(?:[12]>(About to rename|Renamed|Renamed back) \\S+ \\S+|"
    "1>No access to \\S+|1>Nothing Renamed|1>Rename commands left in rtolvane.bat|2>Could not write number.nxt|"
    "2>No capture date in \\S+, its modification time is used|2>Could not sync number.nxt to the disk: [^\\n]+|"
    "sleep \\d+)(?:: [^\\n]+)?");
const std::regex kErrorLine(
    "(?:1>STOP \\S+ already exists|2>STOP, rename \\S+ \\S+ FAILED|"
    "2>STOP, rename (\\S+) (\\S+) was done but could not be recorded in tolvane.his|"
    "2>STOP, rename (\\S+) (\\S+) could not be recorded in tolvane.his and was undone|"
    "2>Cannot open (rtolvane.bat|tolvane.his|directory: card)|1>Directory does NOT exist:  card|"
    "2>Cannot save the working directory to write number.nxt back|2>STOP, rename \\S+ \\S+ differs from the confirmed plan|"
    "2>STOP, rename \\S+ \\S+ could not be written into rtolvane.bat|2>STOP, rtolvane.bat could not be written|"
    "2>Could not open number.nxt|2>Empty number.nxt file \\[no line end\\]|2>Invalid number in number.nxt file|"
    "2>Cannot undo: tolvane.his cannot be read|2>Cannot undo: there is no tolvane.his in card|"
    "2>STOP, number.nxt could not be written ahead of the next rename|2>Cannot write number.nxt; nothing renamed|"
    "2>number.nxt is in use by another run of tolvane; nothing renamed|"
    "2>STOP, (?:tolvane.his|number.nxt|the renames in the target directory) could not be synced to the disk: [^\\n]+)"
    "(?:: [^\\n]+)?");

struct Outcome {
    int status;
    std::string transcript;
};

Outcome runWithFault(const Scenario& s, TestPlatform& p) {
    p.makeFile("number.nxt", std::to_string(kCounterBefore) + "\n");
    for (const auto& [name, content] : s.card()) p.makeFile("card/" + name, content, noonOf(2003, 6, 25));
    p.makeFile("card/tolvane.his", s.history());
    p.makeDirectory("card/old");
    p.input = s.input;
    std::vector<std::string> argv{"tolvane"};
    argv.insert(argv.end(), s.args.begin(), s.args.end());
    int status = runCommand(argv, p);
    return {status, p.transcript()};
}

// The checks that hold whatever failed.
void checkAfterRun(const Outcome& o, TestPlatform& p, const Scenario& s) {
    auto has = [&](const char* option) { return std::find(s.args.begin(), s.args.end(), option) != s.args.end(); };
    bool quiet = has("-q");
    SCOPED_TRACE(o.transcript);
    EXPECT_TRUE(o.status == 0 || o.status == 1);
    std::string transcript = o.transcript;
    std::string usage = onStandardError(usageText());
    if (std::size_t at = transcript.find(usage); at != std::string::npos) transcript.erase(at, usage.size());

    std::set<Rename> shown;
    std::vector<Rename> unrecorded;    // done, but their lines may be missing from the history
    std::optional<Rename> undoneUnrecorded;  // undone, and its line may be in the history
    int stops = 0;
    std::istringstream lines(transcript);
    for (std::string line; std::getline(lines, line);) {
        // What follows the question on standard error continues its line.
        for (const std::string ask : {"2>OK to continue?   ", "2>Please answer Yes (y) or No (n):  "}) {
            if (line.rfind(ask, 0) != 0) continue;
            line = "2>" + line.substr(ask.size());
            if (line == "2> [no line end]") line.clear();
        }
        if (line.empty()) continue;
        std::smatch m;
        if (std::regex_match(line, m, kErrorLine)) {
            if (m[1].matched) {
                unrecorded.push_back({m[1], m[2]});
            } else {
                ++stops;
                if (m[3].matched) undoneUnrecorded = Rename{m[3], m[4]};
            }
        } else if (!std::regex_match(line, kLine)) {
            ADD_FAILURE() << "unexpected line: " << line;
        }
        if (line.rfind("1>Renamed back ", 0) == 0) {
            std::size_t blank = line.find(' ', 15);
            EXPECT_EQ(shown.erase({line.substr(blank + 1), line.substr(15, blank - 15)}), 1u)
                << "renamed back without having been renamed: " << line;
        } else if (line.rfind("1>Renamed ", 0) == 0) {
            std::size_t blank = line.find(' ', 10);
            shown.insert({line.substr(10, blank - 10), line.substr(blank + 1)});
        }
    }
    // One line says what stopped the run: a STOP, or a rename that could not
    // be recorded; a group renamed back after a STOP may add the renames back
    // that the history could not take either.
    int endings = stops > 0 ? stops : std::min<int>(static_cast<int>(unrecorded.size()), 1);
    EXPECT_EQ(endings, o.status == 1 ? 1 : 0) << "the ending must say what stopped the run";
    if (!s.groups || stops == 0) { EXPECT_LE(unrecorded.size(), 1u); }
    ASSERT_FALSE(p.events.empty());
    EXPECT_EQ(p.events.back().kind, ConsoleEvent::Sleep) << "every ending pauses";

    std::set<Rename> done = renamesDone(p.root() + "/card", s.card());
    if (!quiet) { EXPECT_EQ(shown, done) << "each rename done is shown, and no other"; }
    EXPECT_TRUE(p.has("card/old"));

    std::string history = p.readFile("card/tolvane.his");
    ASSERT_EQ(history.substr(0, s.history().size()), s.history());
    std::vector<Rename> listed = historyRenames(history.substr(s.history().size()));
    EXPECT_EQ(std::set<Rename>(listed.begin(), listed.end()).size(), listed.size()) << "a rename listed twice";
    // The history, and the renames said to be missing from it, replayed in
    // turn over the card's names must give what the card shows: a group
    // renamed back is a rename and its rename back.
    std::vector<Rename> replay;
    for (const Rename& r : listed)
        if (r != undoneUnrecorded) replay.push_back(r);
    for (const Rename& r : unrecorded)
        if (std::find(listed.begin(), listed.end(), r) == listed.end()) replay.push_back(r);
    std::map<std::string, std::string> originOf;  // each name now, to the original it holds
    for (const auto& [name, content] : s.card()) originOf[name] = name;
    for (const auto& [from, to] : replay) {
        auto at = originOf.find(from);
        if (at == originOf.end() || originOf.count(to)) {
            ADD_FAILURE() << "the history renames what is not there, or onto a name in use: " << from << " " << to;
            continue;
        }
        originOf[to] = at->second;
        originOf.erase(at);
    }
    std::set<Rename> recorded;
    for (const auto& [name, origin] : originOf)
        if (name != origin) recorded.insert({origin, name});
    EXPECT_EQ(recorded, done) << "the history lists exactly the renames done";

    // Under -g a group is renamed whole or not at all, all of it under one
    // name with each member's own extension.
    std::size_t numbersUsed = done.size();
    if (s.groups) {
        std::map<std::string, std::string> renamedTo(done.begin(), done.end());
        numbersUsed = 0;
        for (const std::vector<std::string>& group : kGroupsOfTheCard) {
            std::set<std::string> names;
            std::size_t renamed = 0;
            for (const std::string& member : group) {
                auto to = renamedTo.find(member);
                if (to == renamedTo.end()) continue;
                ++renamed;
                std::string extension = member.substr(member.find('.'));
                for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                EXPECT_TRUE(to->second.ends_with(extension)) << to->second;
                names.insert(to->second.substr(0, to->second.size() - extension.size()));
            }
            EXPECT_TRUE(renamed == 0 || renamed == group.size()) << "a group half renamed: " << group.front();
            EXPECT_LE(names.size(), 1u) << "a group under two names: " << group.front();
            numbersUsed += renamed > 0;
        }
    }

    // A two-pass run renames only what it planned and the user confirmed.
    std::set<Rename> planned;
    for (const std::string& line : crlfLines(p.readFile("card/rtolvane.bat"))) {
        std::optional<Rename> pair = batchLine(line);
        EXPECT_TRUE(pair) << line;
        if (pair) planned.insert(*pair);
    }
    if (p.has("card/rtolvane.bat")) {
        for (const Rename& r : done) EXPECT_TRUE(planned.count(r)) << "renamed without a plan: " << r.first;
    }

    std::string counter = p.readFile("number.nxt");
    std::int64_t value = std::atoll(counter.c_str());
    EXPECT_TRUE(counter == std::to_string(value) + "\r\n" || counter == std::to_string(value) + "\n") << counter;
    EXPECT_LE(value, 2147483647);
    // The counter file is never behind a number used: it is kept ahead while
    // renaming, and keeps that value when the last write fails.
    if (s.undo) {
        EXPECT_EQ(counter, std::to_string(kCounterBefore) + "\n") << "an undo leaves number.nxt alone";
    } else if (has("-r2")) {
        EXPECT_EQ(counter, std::to_string(kCounterBefore) + "\n") << "-r2 leaves number.nxt alone";
    } else if (has("-r1")) {
        EXPECT_GE(value, 1);  // restarted for each date
    } else {
        EXPECT_GE(value, kCounterBefore + static_cast<std::int64_t>(numbersUsed)) << "a number used would come again";
    }
}

class FaultLoop : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultLoop, EachCallFailsOnceInTurn) {
    const Scenario& s = GetParam();
    int counts[kCallKinds];
    {
        TestPlatform clean;
        Outcome o = runWithFault(s, clean);
        ASSERT_EQ(o.status, 0) << o.transcript;
        ASSERT_EQ(renamesDone(clean.root() + "/card", s.card()).size(), s.renames());
        checkAfterRun(o, clean, s);
        for (int k = 0; k < kCallKinds; ++k) counts[k] = clean.calls(static_cast<Call>(k));
    }
    int failed = 0;
    for (int k = 0; k < kCallKinds; ++k) {
        Call call = static_cast<Call>(k);
        for (int nth = 1; nth <= counts[k]; ++nth) {
            SCOPED_TRACE(std::string(callName(call)) + " #" + std::to_string(nth));
            TestPlatform p;
            p.fail(call, nth);
            checkAfterRun(runWithFault(s, p), p, s);
            ++failed;
        }
    }
    RecordProperty("fault_points", failed);
    std::printf("%s: %d fault points failed\n", s.title, failed);
}

const auto kScenarios =
    ::testing::Values(Scenario{"two_pass", {"-u", "cm", "-n4", "-u", ".jpg", "card"}, "y\n"},
                      Scenario{"noq", {"-noq", "-u", "cm", "-n4", "-u", ".jpg", "card"}, ""},
                      Scenario{"two_pass_letters_quiet", {"card", "-q", "-a2", "-c", "4", "8"}, "\n  y\n"},
                      Scenario{"noq_letters", {"-noq", "-a3", "-u", "_", "-c", "5", "8", "card"}, ""},
                      // The first name, x25_01.jpg, is taken: the collision fall-back
                      // goes on from the counter file, in both passes.
                      Scenario{"two_pass_restart", {"-r1", "-u", "x", "-f", "dd", "-u", "_", "-n2", "-u", ".jpg", "card"}, "y\n"},
                      Scenario{"two_pass_groups", {"-g", "-u", "cm", "-n4", "-x", "card"}, "y\n", true},
                      Scenario{"noq_groups", {"-noq", "-g", "-u", "cm", "-n4", "-x", "card"}, "", true},
                      // Named by capture dates, which these files lack: each is read, and
                      // its modification time used, in both passes.
                      Scenario{"two_pass_capture_dates", {"-r1", "-e", "yyyy", "-e", "dd", "-u", "_", "-n2", "-u", ".jpg", "card"},
                               "y\n"},
                      // In time order, numbered per day: the executing pass carries out the
                      // moves planned, and number.nxt is left alone.
                      Scenario{"two_pass_time_order_per_day",
                               {"-t", "-r2", "-e", "yyyy", "-e", "dd", "-u", "_", "-n2", "-u", ".jpg", "card"}, "y\n"},
                      // The renames of the last run put back, from the history.
                      Scenario{"undo_two_pass", {"-undo", "card"}, "y\n", false, true},
                      Scenario{"undo_noq", {"-undo", "-noq", "card"}, "", false, true});

INSTANTIATE_TEST_SUITE_P(Reliability, FaultLoop, kScenarios, [](const auto& info) { return std::string(info.param.title); });

// The raw calls under the real platform's buffering, on four kinds of file
// system: one that renames without replacing, the same with every write
// reaching the buffer's threshold, one that can only rename over a name
// (NTFS through FUSE: each rename asks for the new name first), and exFAT as
// FUSE mounts it (the same, without links, case folded, unstable identities).
struct FileSystem {
    const char* title;
    std::size_t flushThreshold;
    bool renameReplacesOnly;
    bool exfat;
};
void PrintTo(const FileSystem& f, std::ostream* os) { *os << f.title; }

void prepare(TestPlatform& p, const FileSystem& f) {
    p.setFileFlushThreshold(f.flushThreshold);
    p.renameReplacesOnly = f.renameReplacesOnly;
    if (f.exfat) p.playExfat();
}

// All a run leaves: its status, its console and every file with its content.
std::string everything(const Outcome& o, const TestPlatform& p) {
    std::string s = std::to_string(o.status) + "\n" + o.transcript;
    for (const auto& e : std::filesystem::recursive_directory_iterator(p.root())) {
        std::string path = std::filesystem::relative(e.path(), p.root()).generic_string();
        s += "--- " + path + "\n" + (e.is_regular_file() ? p.readFile(path) : "(directory)") + "\n";
    }
    return s;
}

class SystemCallFaultLoop : public ::testing::TestWithParam<std::tuple<Scenario, FileSystem>> {};

// A failed call leaves what any failure must; an interrupted call or a
// short write must change nothing at all.
TEST_P(SystemCallFaultLoop, EachRawCallGoesWrongOnceInTurn) {
    const auto& [s, fileSystem] = GetParam();
    int counts[kSystemCallKinds];
    std::string clean;
    {
        TestPlatform p;
        prepare(p, fileSystem);
        Outcome o = runWithFault(s, p);
        ASSERT_EQ(o.status, 0) << o.transcript;
        ASSERT_EQ(renamesDone(p.root() + "/card", s.card()).size(), s.renames());
        clean = everything(o, p);
        for (int k = 0; k < kSystemCallKinds; ++k) counts[k] = p.calls(static_cast<SystemCall>(k));
    }
    // A rename never takes two steps that a kill could leave half done.
    EXPECT_EQ(counts[static_cast<int>(SystemCall::Link)], 0);
    if (fileSystem.renameReplacesOnly) {
        EXPECT_GT(counts[static_cast<int>(SystemCall::Replace)], 0);
    }
    int failed = 0;
    for (int k = 0; k < kSystemCallKinds; ++k) {
        SystemCall call = static_cast<SystemCall>(k);
        for (SystemFault fault : {SystemFault::Fail, SystemFault::Interrupt, SystemFault::ShortWrite}) {
            if (fault == SystemFault::ShortWrite && call != SystemCall::Write) continue;
            for (int nth = 1; nth <= counts[k]; ++nth) {
                SCOPED_TRACE(std::string(systemCallName(call)) + " #" + std::to_string(nth) + " " +
                             systemFaultName(fault));
                TestPlatform p;
                prepare(p, fileSystem);
                p.fail(call, nth, fault);
                Outcome o = runWithFault(s, p);
                if (fault == SystemFault::Fail) {
                    checkAfterRun(o, p, s);
                } else {
                    EXPECT_EQ(everything(o, p), clean);
                }
                ++failed;
            }
        }
    }
    RecordProperty("fault_points", failed);
    std::printf("%s on %s: %d raw fault points\n", s.title, fileSystem.title, failed);
}

INSTANTIATE_TEST_SUITE_P(Reliability, SystemCallFaultLoop,
                         ::testing::Combine(kScenarios, ::testing::Values(FileSystem{"renames_without_replacing", 65536, false, false},
                                                                          FileSystem{"flushes_each_write", 1, false, false},
                                                                          FileSystem{"asks_then_renames", 65536, true, false},
                                                                          FileSystem{"exfat", 65536, true, true})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).title) + "_" + std::get<1>(info.param).title;
                         });


// The faults above that once lost a record or a counter value, one by one.
struct FoundCase {
    const char* title;
    Call call;
    int nth;
    std::string name;
    std::vector<std::string> args;
    std::string transcript;
    std::vector<std::string> after;  // the card's pictures afterwards
    std::string counter;
};
void PrintTo(const FoundCase& c, std::ostream* os) { *os << c.title; }

class Found : public RunTest, public ::testing::WithParamInterface<FoundCase> {};

TEST_P(Found, EndsAsItShould) {
    const FoundCase& c = GetParam();
    counterFile("41\n");
    picture("DSC00007.JPG");
    picture("DSC00009.JPG");
    p.fail(c.call, c.nth, c.name);
    // The executing pass asks a source's status only where nothing vouches
    // that the listing still holds.
    p.unwatched = c.call == Call::QueryStatus;
    p.input = "y\n";
    RunResult r = run(c.args);
    EXPECT_EQ(r.transcript, c.transcript);
    EXPECT_EQ(r.status, c.transcript.find("STOP") != std::string::npos || c.transcript.find("Cannot") != std::string::npos);
    std::vector<std::string> after = p.listing("card");
    after.erase(std::remove(after.begin(), after.end(), "tolvane.his"), after.end());
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(p.readFile("number.nxt"), c.counter);
}

const std::vector<std::string> kNoq = {"-noq", "-u", "cm", "-n4", "card"};
const std::vector<std::string> kTwoPass = {"-u", "cm", "-n4", "card"};
const std::string kAsked = "2>OK to continue?    [no line end]\n";

INSTANTIATE_TEST_SUITE_P(
    Reliability, Found,
    ::testing::Values(
        // The history line of the first rename is lost: the run stops there.
        FoundCase{"history_line_unwritten", Call::WriteFile, 2, "", kNoq,
                  "1>Renamed DSC00007.JPG cm0041\n"
                  "2>STOP, rename DSC00007.JPG cm0041 was done but could not be recorded in tolvane.his\n"
                  "sleep 20\n",
                  {"DSC00009.JPG", "cm0041"}, "42\r\n"},
        FoundCase{"history_line_unflushed", Call::FlushFile, 3, "", kNoq,
                  "1>Renamed DSC00007.JPG cm0041\n1>Renamed DSC00009.JPG cm0042\n"
                  "2>STOP, rename DSC00009.JPG cm0042 was done but could not be recorded in tolvane.his\n"
                  "sleep 20\n",
                  {"cm0041", "cm0042"}, "43\r\n"},
        // No header, no renames: the history could not account for them.
        FoundCase{"history_header_unwritten", Call::WriteFile, 1, "", kNoq, "2>Cannot open tolvane.his\nsleep 2\n",
                  {"DSC00007.JPG", "DSC00009.JPG"}, "41\n"},
        // An emptied counter file would stop the next run: it is written again.
        // The counter file is written a block ahead before the first rename,
        // and exactly at the finish; a run that could not write it renames nothing.
        FoundCase{"counter_unwritable", Call::CanRewrite, 1, "", kNoq,
                  "2>Cannot write number.nxt; nothing renamed\nsleep 2\n", {"DSC00007.JPG", "DSC00009.JPG"}, "41\n"},
        FoundCase{"counter_not_written_ahead", Call::ReplaceLocked, 1, "", kNoq,
                  "2>STOP, number.nxt could not be written ahead of the next rename\nsleep 20\n",
                  {"DSC00007.JPG", "DSC00009.JPG"}, "42\r\n"},
        FoundCase{"counter_not_written_back", Call::ReplaceLocked, 2, "", kNoq,
                  "1>Renamed DSC00007.JPG cm0041\n1>Renamed DSC00009.JPG cm0042\n2>Could not write number.nxt\nsleep 10\n",
                  {"cm0041", "cm0042"}, "73\r\n"},
        // The plan the user confirmed is the plan the batch file holds.
        FoundCase{"batch_line_unwritten", Call::WriteFile, 1, "", kTwoPass,
                  "2>About to rename DSC00007.JPG cm0041\n"
                  "2>STOP, rename DSC00007.JPG cm0041 could not be written into rtolvane.bat\nsleep 2\n",
                  {"DSC00007.JPG", "DSC00009.JPG", "rtolvane.bat"}, "42\r\n"},
        FoundCase{"batch_file_unclosed", Call::CloseFile, 1, "", kTwoPass,
                  "2>About to rename DSC00007.JPG cm0041\n2>About to rename DSC00009.JPG cm0042\n"
                  "2>STOP, rtolvane.bat could not be written\nsleep 2\n",
                  {"DSC00007.JPG", "DSC00009.JPG", "rtolvane.bat"}, "43\r\n"},
        // A name passed over in one pass and not in the other would shift
        // every number after it.  The plan takes the entry's type from the
        // listing, so the first status query is the executing pass's.
        FoundCase{"entry_unplanned", Call::QueryStatus, 1, "DSC00007.JPG", kTwoPass,
                  "2>About to rename DSC00007.JPG cm0041\n2>About to rename DSC00009.JPG cm0042\n"
                  "2>OK to continue?    [no line end]\n1>No access to DSC00007.JPG\n"
                  "2>STOP, rename DSC00009.JPG cm0041 differs from the confirmed plan\nsleep 2\n",
                  {"DSC00007.JPG", "DSC00009.JPG", "rtolvane.bat"}, "42\r\n"},
        // With no way back the counter would land in the card.
        FoundCase{"working_directory_unsaved", Call::SaveWorkingDirectory, 1, "", kNoq,
                  "2>Cannot save the working directory to write number.nxt back\nsleep 2\n",
                  {"DSC00007.JPG", "DSC00009.JPG"}, "41\n"}),
    [](const auto& info) { return std::string(info.param.title); });

// A picture taken away while the question waits: the next one would get
// its number, which is not what was confirmed.
TEST_F(RunTest, PictureGoneBeforeTheAnswerStopsTheRun) {
    counterFile("41\n");
    picture("DSC00007.JPG");
    picture("DSC00009.JPG");
    p.input = "y\n";
    p.beforeCall = [&](Call call, const std::string&) {
        if (call == Call::ReadInput) std::filesystem::remove(p.root() + "/card/DSC00007.JPG");
    };
    RunResult r = run(kTwoPass);
    EXPECT_EQ(r.transcript, "2>About to rename DSC00007.JPG cm0041\n2>About to rename DSC00009.JPG cm0042\n" +
                                kAsked + "1>No access to DSC00007.JPG\n"
                                "2>STOP, rename DSC00009.JPG cm0041 differs from the confirmed plan\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(p.has("card/DSC00009.JPG"));
}

}  // namespace
}  // namespace tolvane::testing
