// The built command under -noq over 2,000 files: killed with SIGKILL at random
// moments, and two runs at once on the same directory.  Afterwards every
// picture is there exactly once and the history never lists a rename that
// did not happen; a killed run may leave out only the rename in flight.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "card_check.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tolvane::testing {
namespace {

constexpr int kPictures = 2000;

class Slow : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tolvane-slow-" + std::to_string(getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A fresh card of 2,000 pictures, DSC00001.JPG onwards, each its own content.
    void freshCard() {
        fs::remove_all(dir / "card");
        fs::create_directories(dir / "card");
        originals.clear();
        for (int i = 1; i <= kPictures; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "DSC%05d.JPG", i);
            std::string content = "picture " + std::to_string(i);
            std::ofstream(dir / "card" / name, std::ios::binary) << content;
            originals[name] = content;
        }
    }

    // Starts the command in `workdir` with its output going to `out` there.
    pid_t start(const fs::path& workdir, std::vector<std::string> args, const std::string& out = "out.txt") {
        args.insert(args.begin(), "tolvane");
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(workdir.c_str()) != 0) _exit(127);
            int devnull = open("/dev/null", O_RDONLY);
            int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(devnull, 0);
            dup2(log, 1);
            dup2(log, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(TOLVANE_BINARY, argv.data());
            _exit(127);
        }
        return pid;
    }

    static void kill9(pid_t pid) {
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
    }

    long historyLines() {
        std::string history = slurp(dir / "card/tolvane.his");
        return static_cast<long>(std::count(history.begin(), history.end(), '\n'));
    }

    std::uintmax_t historySize() {
        std::error_code ec;
        std::uintmax_t n = fs::file_size(dir / "card" / "tolvane.his", ec);
        return ec ? 0 : n;
    }

    fs::path dir;
    Originals originals;
};

TEST_F(Slow, KilledAtFiftyRandomMomentsLosesNothing) {
    freshCard();
    // How long renaming the whole card takes, from the start of the process.
    auto begin = std::chrono::steady_clock::now();
    pid_t pid = start(dir, {"-noq", "card"});
    while (historyLines() < kPictures + 1 && std::chrono::steady_clock::now() - begin < 60s)
        std::this_thread::sleep_for(1ms);
    auto whole = std::chrono::steady_clock::now() - begin;
    kill9(pid);
    ASSERT_EQ(renamesDone(dir / "card", originals).size(), static_cast<std::size_t>(kPictures));

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 6 / 5);
    int none = 0, some = 0, all = 0, missing = 0;
    for (int kill = 0; kill < 50; ++kill) {
        freshCard();
        long long after = moment(random);
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(after) + " us");
        pid = start(dir, {"-noq", "card"});
        std::this_thread::sleep_for(std::chrono::microseconds(after));
        kill9(pid);

        std::set<Rename> done = renamesDone(dir / "card", originals);
        std::vector<Rename> listed = historyRenames(withoutTornLine(slurp(dir / "card/tolvane.his")));
        std::set<Rename> recorded(listed.begin(), listed.end());
        EXPECT_EQ(recorded.size(), listed.size()) << "a rename listed twice";
        for (const Rename& r : recorded) EXPECT_TRUE(done.count(r)) << "listed but not done: " << r.first;
        std::size_t unlisted = done.size() - recorded.size();
        EXPECT_LE(unlisted, 1u) << "only the rename in flight may be missing from the history";
        missing += static_cast<int>(unlisted);
        (done.empty() ? none : done.size() == static_cast<std::size_t>(kPictures) ? all : some)++;
    }
    std::printf("whole run %lld us; 50 kills: %d before any rename, %d during, %d after all; %d renames in flight\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(whole).count()), none,
                some, all, missing);
    RecordProperty("kills_during_renames", some);
}

struct Pair {
    const char* title;
    std::vector<std::string> a, b;
    long startBAfter;  // history lines written by the first run before the second starts
};
void PrintTo(const Pair& p, std::ostream* os) { *os << p.title; }

class TwoAtOnce : public Slow, public ::testing::WithParamInterface<Pair> {};

// Each run has its own working directory and counter file; both rename the
// same card.  A run is done when the history has stopped growing and its
// console output with it: it is then in its closing pause and is killed.
TEST_P(TwoAtOnce, NothingLostOrOverwritten) {
    const Pair& pair = GetParam();
    freshCard();
    for (const char* w : {"wa", "wb"}) {
        fs::create_directories(dir / w);
        std::ofstream(dir / w / "number.nxt") << "1\n";
    }
    pid_t a = start(dir / "wa", pair.a);
    for (auto begin = std::chrono::steady_clock::now();
         historyLines() < pair.startBAfter && std::chrono::steady_clock::now() - begin < 30s;)
        std::this_thread::sleep_for(100us);
    pid_t b = start(dir / "wb", pair.b);
    auto sizes = [&] {
        return historySize() + fs::file_size(dir / "wa/out.txt") + fs::file_size(dir / "wb/out.txt");
    };
    std::uintmax_t last = 0;
    auto still = std::chrono::steady_clock::now(), begin = still;
    while (std::chrono::steady_clock::now() - still < 1s && std::chrono::steady_clock::now() - begin < 60s) {
        std::this_thread::sleep_for(20ms);
        if (std::uintmax_t now = sizes(); now != last || now == 0) last = now, still = std::chrono::steady_clock::now();
    }
    kill9(a);
    kill9(b);

    std::set<Rename> done = renamesDone(dir / "card", originals);
    std::vector<Rename> listed = historyRenames(slurp(dir / "card/tolvane.his"));
    std::set<Rename> recorded(listed.begin(), listed.end());
    EXPECT_EQ(recorded.size(), listed.size()) << "a rename listed twice";
    EXPECT_EQ(recorded, done) << "the history lists exactly the renames done";
    std::set<Rename> shown;
    std::string counts;
    for (const char* w : {"wa", "wb"}) {
        std::size_t before = shown.size();
        std::ifstream out(dir / w / "out.txt");
        for (std::string line; std::getline(out, line);) {
            if (line.rfind("Renamed ", 0) != 0) continue;
            std::size_t blank = line.find(' ', 8);
            EXPECT_TRUE(shown.insert({line.substr(8, blank - 8), line.substr(blank + 1)}).second) << line;
        }
        counts += " " + std::to_string(shown.size() - before);
    }
    EXPECT_EQ(shown, done) << "each rename is reported once, by the run that made it";
    std::printf("%s: %zu of %d pictures renamed, by each run:%s\n", pair.title, done.size(), kPictures, counts.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, TwoAtOnce,
    ::testing::Values(Pair{"apart", {"-noq", "-u", "a", "-n5", "-u", ".jpg", "../card"},
                           {"-noq", "-u", "b", "-c", "4", "8", "-u", ".jpg", "../card"}, 0},
                      // The second lists the card while the first is renaming it.
                      Pair{"apart_second_midway", {"-noq", "-u", "a", "-n5", "-u", ".jpg", "../card"},
                           {"-noq", "-u", "b", "-c", "4", "8", "-u", ".jpg", "../card"}, 300},
                      // Both make x0001.jpg onwards for the same pictures, one from the
                      // running number and one from the old names.
                      Pair{"same_new_names", {"-noq", "-u", "x", "-n4", "-u", ".jpg", "../card"},
                           {"-noq", "-u", "x", "-c", "5", "8", "-u", ".jpg", "../card"}, 0},
                      Pair{"same_new_names_second_midway", {"-noq", "-u", "x", "-n4", "-u", ".jpg", "../card"},
                           {"-noq", "-u", "x", "-c", "5", "8", "-u", ".jpg", "../card"}, 300}),
    [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace tolvane::testing
