#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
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
        default: return SystemResult::failed(SystemError::Other);
    }
}

SystemResult result(std::int64_t r) { return r < 0 ? failure() : SystemResult{r, SystemError::None}; }

int openFlags(FileMode mode) {
    switch (mode) {
        case FileMode::Read: return O_RDONLY;
        case FileMode::Write:
        case FileMode::WriteCommands: return O_WRONLY | O_CREAT | O_TRUNC;
        case FileMode::Append: return O_WRONLY | O_CREAT | O_APPEND;
    }
    return O_RDONLY;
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
    c.open = [](const std::string& name, FileMode mode, int at) {
        return result(::openat(at >= 0 ? at : AT_FDCWD, name.c_str(), openFlags(mode) | O_CLOEXEC, 0666));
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

PosixPlatform::PosixPlatform() : PortablePlatform(posixCalls(), {0, 1, 2}, TextRules{false}) {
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

void PosixPlatform::sleepSeconds(int seconds) {
    flushConsole();
    struct timespec left = {seconds, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace tolvane
