#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <limits>

namespace tolvane {

namespace {

// What `errno` says, in the kinds the portable layer tells apart.
SystemResult failure() {
    switch (errno) {
        case EINTR: return SystemResult::failed(SystemError::Interrupted);
        case EEXIST: return SystemResult::failed(SystemError::Exists);
        case ENOENT: return SystemResult::failed(SystemError::NotFound);
        case EWOULDBLOCK: return SystemResult::failed(SystemError::Busy);
        case ELOOP:
        case ENXIO: return SystemResult::failed(SystemError::NotRegular);
        default: return SystemResult::failed(SystemError::Other);
    }
}

SystemResult result(std::int64_t r) { return r < 0 ? failure() : SystemResult{r, SystemError::None}; }

// Never through a link, and never waiting for the other end of a FIFO.
int openFlags(OpenMode mode) {
    int always = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    switch (mode) {
        case OpenMode::Read: return O_RDONLY | always;
        case OpenMode::ReadLinked: return O_RDONLY | O_NONBLOCK | O_CLOEXEC;
        case OpenMode::Append: return O_WRONLY | O_CREAT | O_APPEND | always;
        case OpenMode::Create: return O_WRONLY | O_CREAT | O_EXCL | always;
        case OpenMode::Rewrite: return O_WRONLY | always;
        case OpenMode::Truncate: return O_WRONLY | O_CREAT | always;
    }
    return O_RDONLY | always;
}

int dirOrCwd(int at) { return at >= 0 ? at : AT_FDCWD; }

// A signal that asks the process to stop; the run sees it between two renames.
extern "C" void onStopSignal(int signal) {
    int saved = errno;
    noteInterruption(signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP");
    errno = saved;
}

EntryType entryType(unsigned char type) {
    switch (type) {
        case DT_UNKNOWN: return EntryType::Unknown;
        case DT_REG: return EntryType::File;
        case DT_DIR: return EntryType::Directory;
        case DT_LNK: return EntryType::Link;
        default: return EntryType::Other;
    }
}

DIR* dirOf(SystemHandle d) { return reinterpret_cast<DIR*>(static_cast<std::intptr_t>(d)); }

}  // namespace

SystemCalls posixCalls() {
    SystemCalls c;
    c.open = [](const std::string& name, OpenMode mode, int at) {
        int fd = ::openat(dirOrCwd(at), name.c_str(), openFlags(mode), 0666);
        if (fd < 0) return failure();
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return SystemResult::failed(SystemError::NotRegular);
        }
        // Emptied only now that it is known to be a regular file.
        if (mode == OpenMode::Truncate && st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
            SystemResult r = failure();
            ::close(fd);
            return r;
        }
        return SystemResult{fd, SystemError::None};
    };
    c.read = [](SystemHandle f, char* buf, std::size_t size) {
        return result(::read(static_cast<int>(f), buf, size));
    };
    c.write = [](SystemHandle f, const char* data, std::size_t size) {
        return result(::write(static_cast<int>(f), data, size));
    };
    c.close = [](SystemHandle f) { return result(::close(static_cast<int>(f))); };
    c.readAt = [](SystemHandle f, std::uint64_t offset, char* buf, std::size_t size) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return SystemResult{};
        return result(::pread(static_cast<int>(f), buf, size, static_cast<off_t>(offset)));
    };
    c.size = [](SystemHandle f) {
        struct stat st;
        if (::fstat(static_cast<int>(f), &st) != 0) return failure();
        return SystemResult{static_cast<std::int64_t>(st.st_size), SystemError::None};
    };
    c.truncate = [](SystemHandle f, std::int64_t size) {
        return result(::ftruncate(static_cast<int>(f), static_cast<off_t>(size)));
    };
    c.lock = [](SystemHandle f) { return result(::flock(static_cast<int>(f), LOCK_EX | LOCK_NB)); };
    c.sameFile = [](SystemHandle f, const std::string& name, int at) {
        struct stat open, named;
        if (::fstat(static_cast<int>(f), &open) != 0) return failure();
        if (::fstatat(dirOrCwd(at), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? SystemResult{0, SystemError::None} : failure();
        return SystemResult{open.st_dev == named.st_dev && open.st_ino == named.st_ino, SystemError::None};
    };
    c.replace = [](const std::string& from, const std::string& to, int at) {
        return result(::renameat(dirOrCwd(at), from.c_str(), dirOrCwd(at), to.c_str()));
    };
    c.remove = [](const std::string& name, int at) { return result(::unlinkat(dirOrCwd(at), name.c_str(), 0)); };
    c.rename = [](const std::string& from, const std::string& to) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return SystemResult{};
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            return SystemResult::failed(SystemError::Unsupported);
        return failure();
    };
    c.link = [](const std::string& from, const std::string& to) { return result(::link(from.c_str(), to.c_str())); };
    c.unlink = [](const std::string& name) { return result(::unlink(name.c_str())); };
    c.status = [](const std::string& name, bool follow, FileStatus& out) {
        struct stat st;
        if ((follow ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st)) != 0) return failure();
        out.isDirectory = S_ISDIR(st.st_mode);
        out.mtime = static_cast<std::int64_t>(st.st_mtime);
        out.identified = true;
        out.volume = static_cast<std::uint64_t>(st.st_dev);
        out.file = static_cast<std::uint64_t>(st.st_ino);
        return SystemResult{};
    };
    c.openDirectory = [](const std::string& path) {
        DIR* d = ::opendir(path.empty() ? "." : path.c_str());
        if (!d) return failure();
        return SystemResult{static_cast<SystemHandle>(reinterpret_cast<std::intptr_t>(d)), SystemError::None};
    };
    c.readDirectory = [](SystemHandle d, const char*& name, EntryType& type) {
        errno = 0;
        struct dirent* e = ::readdir(dirOf(d));
        name = e ? e->d_name : nullptr;
        type = e ? entryType(e->d_type) : EntryType::Unknown;
        return e || errno == 0 ? SystemResult{} : failure();
    };
    c.rewindDirectory = [](SystemHandle d) {
        ::rewinddir(dirOf(d));
        return SystemResult{};
    };
    c.closeDirectory = [](SystemHandle d) { return result(::closedir(dirOf(d))); };
    // Through the listing's own descriptor: the directory listed, wherever its path leads now.
    c.enterDirectory = [](SystemHandle d) { return result(::fchdir(::dirfd(dirOf(d)))); };
    return c;
}

PosixPlatform::PosixPlatform()
    : PortablePlatform(posixCalls(), {0, 1, 2, ::isatty(1) == 1, ::isatty(2) == 1}, TextRules{false}) {
    // A console that goes away (a pipe into a pager that quit) must not kill
    // the run between a rename and its history line; the write just fails.
    std::signal(SIGPIPE, SIG_IGN);
}

PosixPlatform::~PosixPlatform() {
    for (int fd : savedDirs_) ::close(fd);
}

std::int64_t PosixPlatform::currentTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool PosixPlatform::localTime(std::int64_t t, LocalTime& out) {
    time_t tt = static_cast<time_t>(t);
    struct tm tm;
    if (!localtime_r(&tt, &tm)) return false;
    out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_yday + 1, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
}

WorkDir PosixPlatform::saveWorkingDirectory() {
    WorkDir dir;
    char buf[kMaxPath];
    if (getcwd(buf, sizeof buf)) dir.path = buf;
    do {
        dir.handle = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (dir.handle < 0 && errno == EINTR);
    if (dir.handle >= 0) savedDirs_.push_back(dir.handle);
    return dir;
}

int PosixPlatform::changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : -1; }

int PosixPlatform::restoreWorkingDirectory(const WorkDir& dir) {
    if (dir.handle >= 0) return ::fchdir(dir.handle) == 0 ? 0 : -1;
    return changeDirectory(dir.path);
}

void PosixPlatform::catchInterruptions() {
    struct sigaction stop = {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    // No SA_RESTART: a wait for input must see the signal.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &stop, nullptr);
    // Over a file-size limit a write fails and says so, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
}

void PosixPlatform::sleepSeconds(int seconds) {
    flushConsole();
    int before = interruptionCount();
    struct timespec left = {seconds, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR && interruptionCount() == before) {
    }
}

}  // namespace tolvane
