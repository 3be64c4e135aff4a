// The built command over 2,000 files, many runs at once: each of SIGINT,
// SIGTERM, SIGHUP and SIGKILL at random moments in both modes, two runs on
// one counter file, a directory that grows while it is listed and a target
// swapped for another while the command works.  Every case checks that each
// picture is there once, that the history is true, that the counter file is
// valid, and that no number is used twice in the run or by the next one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "card_check.h"
#include "command.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tolvane::testing {
namespace {

constexpr int kPictures = 2000;
const std::vector<std::string> kNumbered = {"-u", "p", "-n5", "-u", ".jpg"};

std::vector<std::string> numbered(bool noq, const std::string& card = "../card") {
    std::vector<std::string> all = kNumbered;
    if (noq) all.push_back("-noq");
    all.push_back(card);
    return all;
}

long lines(const fs::path& file) {
    std::string text = slurp(file);
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

// One run's directory: its working directory with the counter file, its card
// and the card of the run after it.
struct Place {
    fs::path root;
    Originals originals;

    explicit Place(fs::path at) : root(std::move(at)) {
        fs::remove_all(root);
        for (const char* d : {"w", "card", "next"}) fs::create_directories(root / d);
        std::ofstream(root / "w/number.nxt") << "1\n";
        originals = pictures(root / "card", kPictures, "picture ");
        pictures(root / "next", 3, "next ");
    }

    static Originals pictures(const fs::path& card, int count, const std::string& what) {
        Originals made;
        for (int i = 1; i <= count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "DSC%05d.JPG", i);
            std::string content = what + std::to_string(i);
            std::ofstream(card / name, std::ios::binary) << content;
            made[name] = content;
        }
        return made;
    }

    Launch launch(bool noq, const std::string& card = "../card") const {
        Launch l;
        l.workdir = root / "w";
        l.args = numbered(noq, card);
        l.input = "y\n";
        return l;
    }
};

// What one run left behind, against what it must.
struct Findings {
    std::size_t renamed = 0, unrecorded = 0, repeated = 0;
};

Findings examine(Place& place, std::size_t mayMiss) {
    Findings f;
    // A kill between making the batch file's fresh copy and moving it into
    // place leaves that copy, still empty; the next run there removes it.
    fs::path fresh = place.root / "card/.rtolvane.bat.new";
    if (mayMiss > 0 && fs::exists(fresh)) {
        EXPECT_EQ(fs::file_size(fresh), 0u) << "a batch file copy left with content";
        fs::remove(fresh);
    }
    std::set<Rename> done = renamesDone(place.root / "card", place.originals);
    std::string history = slurp(place.root / "card/tolvane.his");
    std::vector<Rename> listed = historyRenames(mayMiss > 0 ? withoutTornLine(history) : history);
    std::set<Rename> recorded(listed.begin(), listed.end());
    EXPECT_EQ(recorded.size(), listed.size()) << "a rename listed twice";
    for (const Rename& r : recorded) EXPECT_TRUE(done.count(r)) << "listed but not done: " << r.first;
    f.renamed = done.size();
    f.unrecorded = done.size() - std::min(done.size(), recorded.size());
    EXPECT_LE(f.unrecorded, mayMiss) << "renames missing from the history";

    std::vector<long> used = numbersUsed(place.root / "card", "p");
    std::string counter = slurp(place.root / "w/number.nxt");
    long next = counter == "1\n" ? 1 : counterValue(counter);
    EXPECT_GT(next, 0) << "the counter file is not a value: " << counter;
    for (long n : used) EXPECT_LT(n, next) << "the counter file is behind number " << n;

    // The next run, with the counter file as this one left it.
    Outcome o = runCommand(place.launch(false, "../next"));
    EXPECT_TRUE(o.exited && o.status == 0) << o.err;
    std::set<long> all(used.begin(), used.end());
    f.repeated = used.size() - all.size();
    for (long n : numbersUsed(place.root / "next", "p"))
        if (!all.insert(n).second) ++f.repeated;
    EXPECT_EQ(f.repeated, 0u) << "numbers used twice";
    return f;
}

// How long a run over the whole card takes until its history is complete.
std::chrono::microseconds wholeRun(const fs::path& root, bool noq) {
    Place place(root);
    auto begin = std::chrono::steady_clock::now();
    pid_t pid = startCommand(place.launch(noq));
    while (lines(place.root / "card/tolvane.his") < kPictures + 1 && std::chrono::steady_clock::now() - begin < 60s)
        std::this_thread::sleep_for(1ms);
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    kill(pid, SIGKILL);
    waitCommand(pid, place.root / "w");
    return whole;
}

struct Loop {
    int signal;
    bool noq;
};
void PrintTo(const Loop& l, std::ostream* os) { *os << sigabbrev_np(l.signal) << (l.noq ? " -noq" : " two-pass"); }

class SignalLoop : public ::testing::TestWithParam<Loop> {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tolvane-loop-" + std::to_string(getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// Many runs at once, each sent the signal at a random moment.  SIGINT,
// SIGTERM and SIGHUP let the rename in flight finish with its history line
// and end through the normal finish; SIGKILL may lose the line of the rename
// in flight and leaves the counter ahead, so numbers may be skipped but
// never used again.
TEST_P(SignalLoop, NoNumberUsedTwiceNoRenameUnrecorded) {
    const Loop& loop = GetParam();
    constexpr int kRuns = 12;
    auto whole = wholeRun(dir / "probe", loop.noq);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long long> moment(0, whole.count() * 6 / 5);

    std::vector<std::unique_ptr<Place>> places;
    for (int i = 0; i < kRuns; ++i) places.push_back(std::make_unique<Place>(dir / std::to_string(i)));
    std::vector<Outcome> outcomes(kRuns);
    std::vector<long long> after(kRuns);
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i) {
        after[i] = moment(random);
        runs.emplace_back([&, i] {
            pid_t pid = startCommand(places[i]->launch(loop.noq));
            std::this_thread::sleep_for(std::chrono::microseconds(after[i]));
            kill(pid, loop.signal);
            outcomes[i] = waitCommand(pid, places[i]->root / "w", 90s);
        });
    }
    for (std::thread& t : runs) t.join();

    bool kill9 = loop.signal == SIGKILL;
    int early = 0, during = 0, completed = 0;
    std::size_t unrecorded = 0, repeated = 0;
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i) + ", signal after " + std::to_string(after[i]) + " us");
        const Outcome& o = outcomes[i];
        ASSERT_FALSE(o.hung);
        Findings f = examine(*places[i], kill9 ? 1 : 0);
        unrecorded += f.unrecorded;
        repeated += f.repeated;
        if (o.exited && o.status == 0) {
            EXPECT_EQ(f.renamed, static_cast<std::size_t>(kPictures)) << o.err;
            ++completed;
        } else if (!o.exited && o.signal == loop.signal && (kill9 || f.renamed == 0)) {
            // SIGKILL at any moment; the others only before the command could catch them.
            ++(f.renamed == 0 ? early : during);
        } else {
            EXPECT_TRUE(o.exited) << "ended by signal " << o.signal;
            EXPECT_EQ(o.status, 1);
            EXPECT_NE(o.err.find("interrupted"), std::string::npos) << o.err;
            ++during;
        }
    }
    std::printf("%s %s: %d runs, whole run %lld us; %d stopped before renaming, %d during, %d completed; "
                "%zu numbers used twice, %zu renames missing from the history\n",
                sigabbrev_np(loop.signal), loop.noq ? "-noq" : "two-pass", kRuns,
                static_cast<long long>(whole.count()), early, during, completed, repeated, unrecorded);
}

INSTANTIATE_TEST_SUITE_P(Reliability, SignalLoop,
                         ::testing::Values(Loop{SIGINT, true}, Loop{SIGINT, false}, Loop{SIGTERM, true},
                                           Loop{SIGTERM, false}, Loop{SIGHUP, true}, Loop{SIGHUP, false},
                                           Loop{SIGKILL, true}, Loop{SIGKILL, false}),
                         [](const auto& info) {
                             return std::string(sigabbrev_np(info.param.signal)) + (info.param.noq ? "_noq" : "_two_pass");
                         });

class Loops : public SignalLoop {};

// Two runs started together on one counter file, each with its own card: the
// second waits for the first to write the counter back, or gives up without
// renaming anything; no number goes to both.
TEST_F(Loops, TwoRunsOnOneCounterShareNoNumber) {
    for (long startSecondAfter : {0L, 300L}) {
        SCOPED_TRACE("second started after " + std::to_string(startSecondAfter) + " history lines");
        Place place(dir / ("together" + std::to_string(startSecondAfter)));
        fs::create_directories(place.root / "second");
        fs::create_directories(place.root / "logs");
        Originals secondOriginals = Place::pictures(place.root / "second", kPictures, "second ");
        Launch first = place.launch(true);
        Launch second = place.launch(true, "../second");
        second.logdir = place.root / "logs";
        pid_t a = startCommand(first);
        for (auto begin = std::chrono::steady_clock::now();
             lines(place.root / "card/tolvane.his") < startSecondAfter && std::chrono::steady_clock::now() - begin < 30s;)
            std::this_thread::sleep_for(100us);
        pid_t b = startCommand(second);
        Outcome oa = waitCommand(a, place.root / "w", 90s);
        Outcome ob = waitCommand(b, place.root / "logs", 90s);
        EXPECT_TRUE(oa.exited && oa.status == 0) << oa.err;
        ASSERT_TRUE(ob.exited);
        std::set<Rename> secondDone = renamesDone(place.root / "second", secondOriginals);
        if (ob.status == 0) {
            EXPECT_EQ(secondDone.size(), static_cast<std::size_t>(kPictures));
        } else {
            EXPECT_EQ(ob.status, 1);
            EXPECT_NE(ob.err.find("number.nxt"), std::string::npos) << ob.err;
            EXPECT_TRUE(secondDone.empty());
        }
        std::vector<long> firstUsed = numbersUsed(place.root / "card", "p");
        std::vector<long> secondUsed = numbersUsed(place.root / "second", "p");
        long next = counterValue(slurp(place.root / "w/number.nxt"));
        for (long n : secondUsed)
            EXPECT_EQ(std::count(firstUsed.begin(), firstUsed.end(), n), 0) << "number " << n << " went to both";
        for (long n : firstUsed) EXPECT_LT(n, next);
        for (long n : secondUsed) EXPECT_LT(n, next);
        Findings f = examine(place, 0);
        EXPECT_EQ(f.renamed, static_cast<std::size_t>(kPictures));
        std::printf("second run started after %ld lines: %s\n", startSecondAfter,
                    ob.status == 0 ? "waited, then renamed its card" : "gave up, renamed nothing");
    }
}

// Another process keeps adding names while the card is listed: the listing
// still ends, and the run renames what it listed.
TEST_F(Loops, DirectoryGrowingWithoutEndWhileListed) {
    Place place(dir / "growing");
    std::atomic<bool> stop = false;
    std::thread grower([&] {
        for (long i = 0; !stop; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "zz%09ld", i);
            int fd = open((place.root / "card" / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
    });
    Launch l = place.launch(false);
    l.args.insert(l.args.begin(), "-q");
    Outcome o = runCommand(l, 60s);
    stop = true;
    grower.join();
    ASSERT_FALSE(o.hung) << "the listing never ended";
    EXPECT_TRUE(o.exited && o.status == 0) << o.err;
    for (const auto& entry : fs::directory_iterator(place.root / "card"))
        if (entry.path().filename().string().rfind("zz", 0) == 0) fs::remove(entry.path());
    Findings f = examine(place, 0);
    EXPECT_EQ(f.renamed, static_cast<std::size_t>(kPictures));
}

// The target and another directory trade names again and again while the
// command runs: it renames only in the directory it listed, and only what it
// listed there.
TEST_F(Loops, TargetSwappedAfterTheListing) {
    constexpr int kRuns = 8, kPerCard = 200;
    int swapped = 0;
    std::vector<std::thread> runs;
    std::vector<std::string> failures(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        runs.emplace_back([&, i] {
            fs::path root = dir / ("swap" + std::to_string(i));
            for (const char* d : {"w", "card", "other"}) fs::create_directories(root / d);
            std::ofstream(root / "w/number.nxt") << "1\n";
            Originals a = Place::pictures(root / "card", kPerCard, "a "), b = Place::pictures(root / "other", kPerCard, "b ");
            std::ofstream(root / "card/DSCA.JPG") << "a marker";
            std::ofstream(root / "other/DSCB.JPG") << "b marker";
            a["DSCA.JPG"] = "a marker";
            b["DSCB.JPG"] = "b marker";
            std::atomic<bool> stop = false;
            std::atomic<long> swaps = 0;
            std::thread swapper([&] {
                while (!stop) {
                    if (renameat2(AT_FDCWD, (root / "card").c_str(), AT_FDCWD, (root / "other").c_str(),
                                  RENAME_EXCHANGE) == 0)
                        ++swaps;
                }
            });
            Launch l;
            l.workdir = root / "w";
            l.args = numbered(false);
            l.args.insert(l.args.begin(), "-q");
            l.input = "y\n";
            Outcome o = runCommand(l, 60s);
            stop = true;
            swapper.join();
            if (swaps > 0) ++swapped;
            std::string& why = failures[i];
            if (o.hung || !o.exited) why += "hung or ended by a signal; ";
            if (o.out.find("No access to") != std::string::npos) why += "renamed where it had not listed: " + o.out;
            // Each directory by what it holds, whatever its name now.
            for (const char* d : {"card", "other"}) {
                fs::path at = root / d;
                bool isA = false;
                for (const auto& entry : fs::directory_iterator(at))
                    if (slurp(entry.path()) == "a marker") isA = true;
                std::set<Rename> done = renamesDone(at, isA ? a : b);
                std::vector<Rename> listed;
                if (fs::exists(at / "tolvane.his")) listed = historyRenames(slurp(at / "tolvane.his"));
                if (std::set<Rename>(listed.begin(), listed.end()) != done)
                    why += std::string("the history of ") + (isA ? "a" : "b") + " is not its renames; ";
                if (!done.empty() && done.size() != static_cast<std::size_t>(kPerCard + 1))
                    why += "only part of the directory renamed; ";
            }
        });
    }
    for (std::thread& t : runs) t.join();
    for (int i = 0; i < kRuns; ++i) EXPECT_EQ(failures[i], "") << "run " << i;
    std::printf("%d runs with the target swapped while they ran\n", swapped);
}

}  // namespace
}  // namespace tolvane::testing
