#include "command.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "card_check.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tolvane::testing {

const char* commandBinary() {
    const char* other = std::getenv("TOLVANE_BINARY");
    return other != nullptr && *other != '\0' ? other : TOLVANE_BINARY;
}

fs::path logsOf(const Launch& launch) { return launch.logdir.empty() ? launch.workdir : launch.logdir; }

pid_t startCommand(const Launch& launch) {
    fs::path logs = logsOf(launch);
    std::ofstream(logs / "in.txt", std::ios::binary) << launch.input;
    std::string inPath = (logs / "in.txt").string(), outPath = (logs / "out.txt").string(),
                errPath = (logs / "err.txt").string();
    std::vector<std::string> args = launch.args;
    args.insert(args.begin(), "tolvane");
    const char* binary = commandBinary();
    int pipeEnds[2] = {-1, -1};
    if (launch.inputPipe && pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid != 0) {
        if (launch.inputPipe) {
            close(pipeEnds[0]);
            *launch.inputPipe = pipeEnds[1];
        }
        return pid;
    }
    // Only async-signal-safe calls from here on.
    int in = launch.inputPipe ? pipeEnds[0] : open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (chdir(launch.workdir.c_str()) != 0) _exit(127);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (launch.unprivileged && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(127);
    }
    if (launch.addressSpace > 0) {
        struct rlimit r = {static_cast<rlim_t>(launch.addressSpace), static_cast<rlim_t>(launch.addressSpace)};
        setrlimit(RLIMIT_AS, &r);
    }
    if (launch.fileSize > 0) {
        struct rlimit r = {static_cast<rlim_t>(launch.fileSize), static_cast<rlim_t>(launch.fileSize)};
        setrlimit(RLIMIT_FSIZE, &r);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary, argv.data());
    _exit(127);
}

Outcome waitCommand(pid_t pid, const fs::path& logdir, std::chrono::seconds limit) {
    Outcome o;
    auto begin = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() - begin > limit) {
            o.hung = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!o.hung) {
        o.exited = WIFEXITED(status);
        o.status = o.exited ? WEXITSTATUS(status) : -1;
        o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    o.out = slurp(logdir / "out.txt");
    o.err = slurp(logdir / "err.txt");
    return o;
}

Outcome runCommand(const Launch& launch, std::chrono::seconds limit) {
    return waitCommand(startCommand(launch), logsOf(launch), limit);
}

void giveToNobody(const fs::path& root) {
    if (geteuid() != 0) return;
    lchown(root.c_str(), kNobody, kNobody);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        lchown(entry.path().c_str(), kNobody, kNobody);
}

std::vector<long> numbersUsed(const fs::path& card, const std::string& prefix) {
    std::vector<long> numbers;
    for (const auto& entry : fs::directory_iterator(card)) {
        std::string name = entry.path().filename().string();
        if (name.size() < prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string digits = name.substr(prefix.size(), 5);
        bool all = true;
        for (char c : digits) all = all && std::isdigit(static_cast<unsigned char>(c));
        if (all) numbers.push_back(std::stol(digits));
    }
    return numbers;
}

long counterValue(const std::string& text) {
    // Only what the command itself writes: one value and a line end.
    std::size_t end = text.find("\r\n");
    if (end == std::string::npos || end == 0 || end + 2 != text.size()) return 0;
    for (std::size_t i = 0; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    return end > 10 ? 0 : std::stol(text.substr(0, end));
}

}  // namespace tolvane::testing
