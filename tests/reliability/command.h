// The built command started as a process of its own, for the tests that need
// real signals, limits, permissions, terminals and two runs at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvane::testing {

struct Launch {
    std::filesystem::path workdir;  // the working directory
    std::filesystem::path logdir;   // where in.txt, out.txt and err.txt go; workdir when empty
    int* inputPipe = nullptr;       // when set, standard input is a pipe whose writing end it receives
    std::vector<std::string> args;  // without argument zero
    std::string input;              // standard input, from a file
    long long addressSpace = 0;     // RLIMIT_AS in bytes, 0 for none
    long long fileSize = 0;         // RLIMIT_FSIZE in bytes, 0 for none
    bool unprivileged = false;      // run as nobody when the test runs as root, so permissions bind
};

struct Outcome {
    bool hung = false;    // still running when the time was up, then killed
    bool exited = false;  // ended by exit, not by a signal
    int status = -1;      // the exit status when exited
    int signal = 0;       // the signal that ended it otherwise
    std::string out, err;
    double seconds = 0;
};

inline constexpr uid_t kNobody = 65534;

// The command the tests start: the one built beside them, or another build of
// it named by the environment variable TOLVANE_BINARY.
const char* commandBinary();

pid_t startCommand(const Launch& launch);
// Waits for `pid` at most `limit`, then kills it and says it hung; reads the
// output from `logdir`.
Outcome waitCommand(pid_t pid, const std::filesystem::path& logdir,
                    std::chrono::seconds limit = std::chrono::seconds(60));
Outcome runCommand(const Launch& launch, std::chrono::seconds limit = std::chrono::seconds(60));

// Hands the tree to nobody, so that an unprivileged run may use it.
void giveToNobody(const std::filesystem::path& root);

// The running numbers in the names of `card` that are `prefix` then five digits.
std::vector<long> numbersUsed(const std::filesystem::path& card, const std::string& prefix);

// The value the next run would read from a counter file holding `text`, or 0
// when it would refuse it.
long counterValue(const std::string& text);

}  // namespace tolvane::testing
