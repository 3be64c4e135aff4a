// The built command against hostile cards and conditions: links and FIFOs in
// place of its own files, counter files it may not write, a second run on the
// same counter, a full file system, a small address space and a terminal.
// Each case checks that every picture is there once, that the history lists
// only renames that happened, that the counter file is valid and that the
// next run uses no number this one used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "card_check.h"
#include "command.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tolvane::testing {
namespace {

// Pictures are named with a running number: p00001.jpg onwards.
const std::vector<std::string> kNumbered = {"-u", "p", "-n5", "-u", ".jpg"};

std::vector<std::string> args(std::vector<std::string> extra, const std::string& card = "../card") {
    std::vector<std::string> all = kNumbered;
    all.insert(all.end(), extra.begin(), extra.end());
    all.push_back(card);
    return all;
}

class Guard : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string title = std::string(test->test_suite_name()) + "-" + test->name();
        std::replace(title.begin(), title.end(), '/', '-');
        dir = fs::temp_directory_path() / ("tolvane-guard-" + std::to_string(getpid()) + "-" + title);
        fs::remove_all(dir);
        for (const char* d : {"w", "card", "outside", "next"}) fs::create_directories(dir / d);
        std::ofstream(dir / "w/number.nxt") << "5\n";
        std::ofstream(dir / "outside/target.txt") << "keep";
    }
    void TearDown() override {
        for (const auto& entry : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied))
            if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all);
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    void pictures(int count, const fs::path& card) {
        for (int i = 1; i <= count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "DSC%05d.JPG", i);
            std::string content = card.filename().string() + " picture " + std::to_string(i);
            std::ofstream(card / name, std::ios::binary) << content;
            if (card == dir / "card") originals[name] = content;
        }
    }

    Launch launch(std::vector<std::string> arguments, std::string input = "y\n") {
        Launch l;
        l.workdir = dir / "w";
        l.args = std::move(arguments);
        l.input = std::move(input);
        return l;
    }

    // Every content once, a history true to the renames, at most `unrecorded`
    // renames missing from it, no number used twice, and a counter file that
    // a next run can read and that is past every number used.
    void checkCard(std::size_t unrecorded = 0) {
        std::set<Rename> done = renamesDone(dir / "card", originals);
        std::vector<Rename> listed = historyRenames(slurp(dir / "card/tolvane.his"));
        std::set<Rename> recorded(listed.begin(), listed.end());
        EXPECT_EQ(recorded.size(), listed.size()) << "a rename listed twice";
        for (const Rename& r : recorded) EXPECT_TRUE(done.count(r)) << "listed but not done: " << r.first;
        EXPECT_LE(done.size() - std::min(done.size(), recorded.size()), unrecorded) << "renames missing from the history";
        used = numbersUsed(dir / "card", "p");
        std::set<long> distinct(used.begin(), used.end());
        EXPECT_EQ(distinct.size(), used.size()) << "a number used twice";
    }

    // A next run over a card of its own with the same counter file.
    void checkNextRun() {
        pictures(3, dir / "next");
        Outcome o = runCommand(launch(args({}, "../next")));
        ASSERT_TRUE(o.exited && o.status == 0) << o.err;
        for (long n : numbersUsed(dir / "next", "p"))
            EXPECT_EQ(std::count(used.begin(), used.end(), n), 0) << "number " << n << " used again by the next run";
    }

    fs::path dir;
    Originals originals;
    std::vector<long> used;
};

// --- the command's own files replaced by links and FIFOs --------------------

enum class Stand { Link, DanglingLink, Fifo };
struct OwnFile {
    const char* title;
    const char* name;
    Stand stand;
    bool noq;
};
void PrintTo(const OwnFile& c, std::ostream* os) { *os << c.title; }

class OwnFileReplaced : public Guard, public ::testing::WithParamInterface<OwnFile> {};

// The counter file and the history are refused: nothing renamed, nothing
// written anywhere.  The batch file is written anew as a regular file and the
// link or FIFO that stood there is replaced, not followed.
TEST_P(OwnFileReplaced, RefusedOrReplacedNeverFollowed) {
    const OwnFile& c = GetParam();
    pictures(3, dir / "card");
    fs::path at = (std::string(c.name) == "number.nxt" ? dir / "w" : dir / "card") / c.name;
    fs::remove(at);
    if (c.stand == Stand::Link) fs::create_symlink(dir / "outside/target.txt", at);
    if (c.stand == Stand::DanglingLink) fs::create_symlink(dir / "outside/made.txt", at);
    if (c.stand == Stand::Fifo) ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);

    Outcome o = runCommand(launch(args(c.noq ? std::vector<std::string>{"-noq"} : std::vector<std::string>{})), 40s);
    ASSERT_FALSE(o.hung) << "waited on " << c.name;
    ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
    EXPECT_EQ(slurp(dir / "outside/target.txt"), "keep");
    EXPECT_FALSE(fs::exists(dir / "outside/made.txt"));
    std::string name = c.name;
    bool refused = name == "number.nxt" || name == "tolvane.his";
    if (refused) {
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find((name == "number.nxt" ? "Could not open " : "Cannot open ") + name + "\n"),
                  std::string::npos)
            << o.err;
        EXPECT_TRUE(renamesDone(dir / "card", originals).empty());
        if (name != "number.nxt") EXPECT_EQ(slurp(dir / "w/number.nxt"), "5\n");
        return;
    }
    EXPECT_EQ(o.status, 0) << o.err;
    if (!c.noq) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
        EXPECT_EQ(crlfLines(slurp(at)).size(), 3u);
    }
    checkCard();
    checkNextRun();
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, OwnFileReplaced,
    ::testing::Values(OwnFile{"counter_link", "number.nxt", Stand::Link, true},
                      OwnFile{"counter_fifo", "number.nxt", Stand::Fifo, true},
                      OwnFile{"batch_link", "rtolvane.bat", Stand::Link, false},
                      OwnFile{"batch_dangling_link", "rtolvane.bat", Stand::DanglingLink, false},
                      OwnFile{"batch_fifo", "rtolvane.bat", Stand::Fifo, false},
                      OwnFile{"history_link_noq", "tolvane.his", Stand::Link, true},
                      OwnFile{"history_dangling_link_noq", "tolvane.his", Stand::DanglingLink, true},
                      OwnFile{"history_fifo_noq", "tolvane.his", Stand::Fifo, true},
                      OwnFile{"history_link_two_pass", "tolvane.his", Stand::Link, false},
                      OwnFile{"history_fifo_two_pass", "tolvane.his", Stand::Fifo, false}),
    [](const auto& info) { return std::string(info.param.title); });

// --- a counter file that cannot be written -----------------------------------

struct ReadOnly {
    const char* title;
    bool file, folder;  // which of the two is read-only
    bool noq;
};
void PrintTo(const ReadOnly& c, std::ostream* os) { *os << c.title; }

class ReadOnlyCounter : public Guard, public ::testing::WithParamInterface<ReadOnly> {};

// A counter file that could not be written back would let the next run hand
// out the same numbers: such a run ends before it renames anything.  A
// read-only folder alone still lets the file itself be written.
TEST_P(ReadOnlyCounter, EndsBeforeRenamingOrWritesTheFile) {
    const ReadOnly& c = GetParam();
    pictures(3, dir / "card");
    giveToNobody(dir);
    if (c.file) fs::permissions(dir / "w/number.nxt", fs::perms::owner_read | fs::perms::group_read);
    if (c.folder) fs::permissions(dir / "w", fs::perms::owner_read | fs::perms::owner_exec);
    Launch l = launch(args(c.noq ? std::vector<std::string>{"-noq"} : std::vector<std::string>{}));
    l.logdir = dir;
    l.unprivileged = true;
    Outcome o = runCommand(l);
    ASSERT_TRUE(o.exited && !o.hung);
    if (c.file) {
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("number.nxt"), std::string::npos) << o.err;
        EXPECT_TRUE(renamesDone(dir / "card", originals).empty());
        EXPECT_EQ(slurp(dir / "w/number.nxt"), "5\n");
        return;
    }
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "w/number.nxt"), "8\r\n");
    checkCard();
    fs::permissions(dir / "w", fs::perms::owner_all);
    checkNextRun();
}

INSTANTIATE_TEST_SUITE_P(Reliability, ReadOnlyCounter,
                         ::testing::Values(ReadOnly{"file_noq", true, false, true},
                                           ReadOnly{"file_two_pass", true, false, false},
                                           ReadOnly{"folder_noq", false, true, true},
                                           ReadOnly{"file_and_folder_two_pass", true, true, false}),
                         [](const auto& info) { return std::string(info.param.title); });

// --- two runs on one counter -----------------------------------------------

// The first run waits at its question while holding the counter: the second
// gives up after a short wait, renaming nothing, and the first then goes on.
TEST_F(Guard, SecondRunOnTheSameCounterGivesUpBeforeRenaming) {
    pictures(3, dir / "card");
    fs::create_directories(dir / "second");
    pictures(3, dir / "second");
    fs::create_directories(dir / "logs");
    int answer = -1;
    Launch first = launch(args({}));
    first.inputPipe = &answer;
    first.logdir = dir / "logs";
    pid_t a = startCommand(first);
    ASSERT_GT(a, 0);
    for (auto begin = std::chrono::steady_clock::now();
         slurp(dir / "logs/err.txt").find("OK to continue?") == std::string::npos;)
        ASSERT_LT(std::chrono::steady_clock::now() - begin, 20s) << "the first run never asked";

    Outcome second = runCommand(launch(args({"-noq"}, "../second")), 60s);
    EXPECT_TRUE(second.exited && !second.hung);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("number.nxt"), std::string::npos) << second.err;
    EXPECT_LT(second.seconds, 30.0);
    EXPECT_EQ(numbersUsed(dir / "second", "p").size(), 0u);

    ASSERT_EQ(write(answer, "y\n", 2), 2);
    close(answer);
    Outcome o = waitCommand(a, dir / "logs");
    EXPECT_TRUE(o.exited && o.status == 0) << o.err;
    EXPECT_EQ(slurp(dir / "w/number.nxt"), "8\r\n");
    checkCard();
    checkNextRun();
}

// --- a history that cannot grow ---------------------------------------------

void expectWholeLines(const std::string& history) {
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.substr(history.size() - 2), "\r\n") << "a torn last line";
    historyRenames(history);  // fails the test on a line that is no rename
}

// A file-size limit: the write that crosses it fails part way.  The history
// is cut back to its last whole line and the run stops there.
TEST_F(Guard, FileSizeLimitCutsTheHistoryBackToAWholeLine) {
    pictures(300, dir / "card");
    Launch l = launch(args({"-noq"}));
    // The header, 100 lines of 32 bytes, and 7 bytes of the next.
    l.fileSize = 29 + 100 * 32 + 7;
    Outcome o = runCommand(l);
    ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("could not be recorded in tolvane.his"), std::string::npos) << o.err;
    std::string history = slurp(dir / "card/tolvane.his");
    expectWholeLines(history);
    EXPECT_EQ(historyRenames(history).size(), 100u);
    checkCard(1);
    checkNextRun();
}

// A full file system, on a small tmpfs of its own (skipped where no user
// namespace may mount one): the same cut back, whatever the write that fails.
TEST_F(Guard, FullFileSystemCutsTheHistoryBackToAWholeLine) {
    fs::create_directories(dir / "seed");
    pictures(300, dir / "seed");
    originals.clear();
    for (const auto& entry : fs::directory_iterator(dir / "seed"))
        originals[entry.path().filename().string()] = slurp(entry.path());
    std::string script =
        "set -e; mount -t tmpfs -o size=4m tmpfs card; cp seed/* card/;"
        " cat /dev/zero >card/.fill 2>/dev/null || true; truncate -s -8192 card/.fill;"
        " cd w; set +e; \"$1\" -noq -u p -n5 -u .jpg ../card >out.txt 2>err.txt; echo $? >status;"
        " cd ..; rm card/.fill; mkdir result; cp -p card/* result/";
    std::string cmd = "cd '" + dir.string() + "' && unshare -Urm sh -c '" + script + "' sh '" + std::string(commandBinary()) + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(dir / "result")) GTEST_SKIP() << "no tmpfs can be mounted here";
    fs::remove_all(dir / "card");
    fs::rename(dir / "result", dir / "card");
    EXPECT_EQ(slurp(dir / "w/status"), "1\n") << slurp(dir / "w/err.txt");
    EXPECT_NE(slurp(dir / "w/err.txt").find("could not be recorded in tolvane.his"), std::string::npos);
    expectWholeLines(slurp(dir / "card/tolvane.his"));
    checkCard(1);
    checkNextRun();
}

// --- a small address space ---------------------------------------------------

// From a limit too small to start at all up to one that is enough, every run
// ends by exit: done, or "Not enough memory" with nothing lost.
TEST_F(Guard, SmallAddressSpaceEndsWithAMessage) {
#if TOLVANE_SANITIZED
    GTEST_SKIP() << "a sanitized command reserves more address space than any limit leaves";
#endif
    // Short names, so that the memory of the sorted order and of the plan
    // weighs as much as that of the names themselves.
    constexpr int kNames = 100000;
    for (int i = 1; i <= kNames; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "DSC%06d.JPG", i);
        int fd = open((dir / "card" / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    // The smallest limit under which the command starts at all.
    long long least = 1;
    bool loaded = false;  // a limit below has let the loader map every library
    for (; least <= 256; ++least) {
        Launch help = launch({"-help"});
        help.addressSpace = least << 20;
        Outcome o = runCommand(help);
        // Under the smallest limits the dynamic loader may die of the want of
        // memory itself (SIGSEGV in ld.so), silently, before the command is there.
        if (!loaded && !o.exited && o.err.empty()) continue;
        ASSERT_TRUE(o.exited) << "ended by signal " << o.signal << " under " << least << " MB";
        loaded = loaded || o.status != 127;
        if (o.status == 0) break;
        // Short of memory even before the platform is made: still the message.
        if (o.status != 127)
            EXPECT_NE(o.err.find("Not enough memory to go on"), std::string::npos) << least << " MB: " << o.err;
    }
    int short_ = 0, done = 0;
    for (long long kb = least << 10; kb <= (least + 64) << 10 && done == 0; kb += 256) {
        SCOPED_TRACE(std::to_string(kb) + " KB");
        Launch l = launch(args({"-q"}));
        l.addressSpace = kb << 10;
        Outcome o = runCommand(l);
        ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
        if (o.status == 127) continue;  // could not even start
        if (o.status == 0) {
            ++done;
            break;
        }
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("Not enough memory"), std::string::npos) << o.err;
        EXPECT_EQ(numbersUsed(dir / "card", "p").size(), 0u) << "renamed although short of memory";
        ++short_;
    }
    EXPECT_GT(short_, 0) << "no limit was short of memory";
    EXPECT_EQ(done, 1) << "no limit was enough";
}

// --- a terminal --------------------------------------------------------------

struct OnTerminal {
    std::string text;  // all the command wrote to the terminal
    int status = -1;
    long historyAtFirstLine = -1;  // history lines when the first "Renamed" line arrived
};

// Runs the command on a new terminal and reads all it writes there.
OnTerminal onTerminal(const fs::path& workdir, const std::vector<std::string>& arguments, const fs::path& history) {
    std::vector<std::string> argv = arguments;
    argv.insert(argv.begin(), "tolvane");
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(workdir.c_str()) != 0) _exit(127);
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execv(commandBinary(), raw.data());
        _exit(127);
    }
    OnTerminal t;
    char buf[4096];
    for (;;) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) break;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        t.text.append(buf, static_cast<std::size_t>(n));
        if (t.historyAtFirstLine < 0 && t.text.find("Renamed ") != std::string::npos) {
            std::string h = slurp(history);
            t.historyAtFirstLine = static_cast<long>(std::count(h.begin(), h.end(), '\n'));
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

// A name's control bytes reach a terminal escaped; the files keep them.
TEST_F(Guard, ControlBytesOfANameAreEscapedOnATerminalOnly) {
    const std::string name = "DSC\x1b]0;owned\x07\x1b[31m.JPG";
    std::ofstream(dir / "card" / name) << "red";
    OnTerminal t = onTerminal(dir / "w", {"-noq", "-u", "x", "-c", "1", "300", "../card"}, dir / "card/tolvane.his");
    EXPECT_EQ(t.status, 0) << t.text;
    EXPECT_EQ(t.text.find('\x1b'), std::string::npos) << "an escape sequence reached the terminal";
    EXPECT_EQ(t.text.find('\x07'), std::string::npos);
    EXPECT_NE(t.text.find("Renamed DSC\\033]0;owned\\a\\033[31m.JPG xdsc\\033]0;owned\\a\\033[31m.jpg"),
              std::string::npos)
        << t.text;
    const std::string renamed = "xdsc\x1b]0;owned\x07\x1b[31m.jpg";
    EXPECT_EQ(slurp(dir / "card" / renamed), "red");
    EXPECT_NE(slurp(dir / "card/tolvane.his").find("rename " + name + " " + renamed + "\r\n"), std::string::npos);

    // Into a file the bytes stay as they are.
    fs::rename(dir / "card" / renamed, dir / "card" / name);
    Outcome o = runCommand(launch({"-noq", "-u", "x", "-c", "1", "300", "../card"}));
    EXPECT_EQ(o.out, "Renamed " + name + " " + renamed + "\n");
}

// On a terminal each line shows as it is written, long before the run ends.
TEST_F(Guard, ConsoleLinesReachATerminalAsTheyAreWritten) {
    pictures(2000, dir / "card");
    OnTerminal t = onTerminal(dir / "w", args({"-noq"}), dir / "card/tolvane.his");
    EXPECT_EQ(t.status, 0);
    EXPECT_GE(t.historyAtFirstLine, 0);
    EXPECT_LT(t.historyAtFirstLine, 1000) << "the first line came only with the last renames";
    checkCard();
}

}  // namespace
}  // namespace tolvane::testing
