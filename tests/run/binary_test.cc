// The built command itself, with the real platform: streams, pauses, status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "texts.h"

namespace {

// Drives the built executable through a shell and checks what a user would see. Each test puts its
// files in a scratch directory, runBinary feeds the input and captures both streams, exit code and
// elapsed time, and the test then compares these and any files the run left behind. The fixture
// removes the directory afterwards.
struct Outcome {
    int status;
    std::string out, err;
    double seconds;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the command in `dir` with `args` (already quoted for the shell) and `input` on standard input.
Outcome runBinary(const std::filesystem::path& dir, const std::string& args, const std::string& input = "") {
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // shell opens it.
    std::ofstream(dir / "in.txt", std::ios::binary) << input;
    // The cd comes first so that the redirections and relative names such as card resolve inside
    // the scratch directory.
    std::string cmd = "cd '" + dir.string() + "' && '" TOLVANE_BINARY "' " + args + " <in.txt >out.txt 2>err.txt";
    auto start = std::chrono::steady_clock::now();
    int raw = std::system(cmd.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // std::system returns a wait status, from which the exit code must be extracted.
    return {WEXITSTATUS(raw), slurp(dir / "out.txt"), slurp(dir / "err.txt"), seconds};
}

class Binary : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("tolvane-binary-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "card");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void file(const std::string& name, const std::string& content) { std::ofstream(dir / name) << content; }
    std::filesystem::path dir;
};

TEST_F(Binary, NoArgumentsPrintsUsageAndPausesTwoSeconds) {
    Outcome o = runBinary(dir, "");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, tolvane::testing::usageText());
    EXPECT_GE(o.seconds, 2.0);
}

TEST_F(Binary, HelpEndsAtOnce) {
    Outcome o = runBinary(dir, "-help");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, tolvane::testing::kHelpText);
    // The bound lies below the two-second pause, so a help run that paused would fail.
    EXPECT_LT(o.seconds, 1.5);
}

TEST_F(Binary, TwoPassRunAnsweredYes) {
    file("number.nxt", "41\n");
    file("card/DSC00007.JPG", "7");
    file("card/dsc00009.jpg", "9");
    Outcome o = runBinary(dir, "-u cm -n4 -u .jpg card", "y\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err,
              "About to rename DSC00007.JPG cm0041.jpg\nAbout to rename dsc00009.jpg cm0042.jpg\nOK to continue?   ");
    EXPECT_EQ(o.out, "Renamed DSC00007.JPG cm0041.jpg\nRenamed dsc00009.jpg cm0042.jpg\n");
    EXPECT_EQ(slurp(dir / "card/cm0042.jpg"), "9");
    EXPECT_EQ(slurp(dir / "card/rtolvane.bat"),
              "rename \"DSC00007.JPG\" \"cm0041.jpg\"\r\nrename \"dsc00009.jpg\" \"cm0042.jpg\"\r\n");
    // Starting from 41, two renames use 41 and 42, leaving 43 as the next number.
    EXPECT_EQ(slurp(dir / "number.nxt"), "43\r\n");
    EXPECT_GE(o.seconds, 2.0);
}

TEST_F(Binary, NoqRunPausesTenSeconds) {
    file("card/DSC00007.JPG", "7");
    Outcome o = runBinary(dir, "-noq card");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Renamed DSC00007.JPG w00007.jpg\n");
    std::string history = slurp(dir / "card/tolvane.his");
    // The header's varying part is skipped by comparing only the tail: 6 characters end the header
    // line and 32 form the rename line, 38 in all.
    EXPECT_EQ(history.substr(history.size() - 38), " ===\r\nrename DSC00007.JPG w00007.jpg\r\n");
    EXPECT_GE(o.seconds, 10.0);
}

}  // namespace
