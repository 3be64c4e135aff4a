#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace tolvane {

namespace {

// Retries a call that a signal interrupted; such a call has not failed.
template <typename Call>
auto retry(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = retry([&] { return ::write(fd, data, size); });
        if (n < 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int openFlags(FileMode mode) {
    switch (mode) {
        case FileMode::Read: return O_RDONLY;
        case FileMode::Write: return O_WRONLY | O_CREAT | O_TRUNC;
        case FileMode::Append: return O_WRONLY | O_CREAT | O_APPEND;
    }
    return O_RDONLY;
}

}  // namespace

struct PosixPlatform::OpenFile {
    int fd = -1;
    bool ok = true;       // no write has failed yet
    std::string pending;  // written, not yet handed to the system
    char in[4096];
    size_t inPos = 0, inEnd = 0;
    bool atEnd = false;

    bool flush() {
        if (!pending.empty()) {
            ok = writeAll(fd, pending.data(), pending.size()) && ok;
            pending.clear();
        }
        return ok;
    }

    // fgets without its blind spot: the byte count tells NUL bytes from the end.
    int readLine(char* buf, int size) {
        int n = 0;
        while (n < size - 1) {
            if (inPos == inEnd) {
                if (atEnd) break;
                ssize_t got = retry([&] { return ::read(fd, in, sizeof in); });
                if (got <= 0) {
                    atEnd = true;
                    break;
                }
                inPos = 0;
                inEnd = static_cast<size_t>(got);
            }
            char c = in[inPos++];
            buf[n++] = c;
            if (c == '\n') break;
        }
        buf[n] = '\0';
        return n;
    }
};

PosixPlatform::PosixPlatform() : input_(new OpenFile) {
    input_->fd = 0;
    // A console that goes away (a pipe into a pager that quit) must not kill
    // the run between a rename and its history line; the write just fails.
    std::signal(SIGPIPE, SIG_IGN);
}

PosixPlatform::~PosixPlatform() {
    flushConsole();
    for (auto& f : files_)
        if (f) closeFile(static_cast<int>(&f - &files_[0]));
    for (void* d : dirs_)
        if (d) closedir(static_cast<DIR*>(d));
    for (int fd : savedDirs_) ::close(fd);
    delete input_;
}

std::int64_t PosixPlatform::currentTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool PosixPlatform::localTime(std::int64_t t, LocalTime& out) {
    time_t tt = static_cast<time_t>(t);
    struct tm tm;
    if (!localtime_r(&tt, &tm)) return false;
    out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_yday + 1, tm.tm_hour, tm.tm_min};
    return true;
}

int PosixPlatform::openDirectory(const std::string& path) {
    DIR* d = opendir(path.empty() ? "." : path.c_str());
    if (!d) return -1;
    dirs_.push_back(d);
    return static_cast<int>(dirs_.size() - 1);
}

const char* PosixPlatform::readDirectory(int dir) {
    struct dirent* e = readdir(static_cast<DIR*>(dirs_[dir]));
    return e ? e->d_name : nullptr;
}

void PosixPlatform::rewindDirectory(int dir) { rewinddir(static_cast<DIR*>(dirs_[dir])); }

void PosixPlatform::closeDirectory(int dir) {
    if (dir < 0 || !dirs_[dir]) return;
    closedir(static_cast<DIR*>(dirs_[dir]));
    dirs_[dir] = nullptr;
}

int PosixPlatform::queryStatus(const std::string& name, FileStatus& out) {
    struct stat st;
    if (retry([&] { return ::stat(name.c_str(), &st); }) != 0) return -1;
    out.isDirectory = S_ISDIR(st.st_mode);
    out.mtime = static_cast<std::int64_t>(st.st_mtime);
    return 0;
}

bool PosixPlatform::exists(const std::string& name) {
    struct stat st;
    return retry([&] { return ::lstat(name.c_str(), &st); }) == 0 || errno != ENOENT;
}

RenameResult PosixPlatform::renameNoReplace(const std::string& from, const std::string& to) {
    int r = retry([&] { return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE); });
    if (r == 0) return RenameResult::Renamed;
    if (errno == EEXIST) return RenameResult::Exists;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return RenameResult::Failed;
    // The file system cannot rename without replacing; a hard link never
    // replaces either, and the old name goes only once the new one stands.
    if (retry([&] { return ::link(from.c_str(), to.c_str()); }) != 0)
        return errno == EEXIST ? RenameResult::Exists : RenameResult::Failed;
    if (retry([&] { return ::unlink(from.c_str()); }) != 0) {
        ::unlink(to.c_str());
        return RenameResult::Failed;
    }
    return RenameResult::Renamed;
}

WorkDir PosixPlatform::saveWorkingDirectory() {
    WorkDir dir;
    char buf[kMaxPath];
    if (getcwd(buf, sizeof buf)) dir.path = buf;
    dir.handle = retry([] { return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (dir.handle >= 0) savedDirs_.push_back(dir.handle);
    return dir;
}

int PosixPlatform::changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : -1; }

int PosixPlatform::restoreWorkingDirectory(const WorkDir& dir) {
    if (dir.handle >= 0) return ::fchdir(dir.handle) == 0 ? 0 : -1;
    return changeDirectory(dir.path);
}

int PosixPlatform::openFile(const std::string& name, FileMode mode, const WorkDir* base) {
    int at = base && base->handle >= 0 ? base->handle : AT_FDCWD;
    int fd = retry([&] { return ::openat(at, name.c_str(), openFlags(mode) | O_CLOEXEC, 0666); });
    if (fd < 0) return -1;
    auto f = std::make_unique<OpenFile>();
    f->fd = fd;
    files_.push_back(std::move(f));
    return static_cast<int>(files_.size() - 1);
}

PosixPlatform::OpenFile* PosixPlatform::file(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= files_.size()) return nullptr;
    return files_[handle].get();
}

int PosixPlatform::readLine(int handle, char* buf, int size) {
    OpenFile* f = file(handle);
    if (!f) return 0;
    return f->readLine(buf, size);
}

bool PosixPlatform::writeFile(int handle, std::string_view text) {
    OpenFile* f = file(handle);
    if (!f) return false;
    // Whole runs of text between line ends, not a byte at a time.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            f->pending.append(text.substr(at));
            break;
        }
        f->pending.append(text.substr(at, end - at)).append("\r\n");
        at = end + 1;
    }
    if (f->pending.size() >= 65536) return f->flush();
    return f->ok;
}

bool PosixPlatform::flushFile(int handle) {
    OpenFile* f = file(handle);
    return f && f->flush();
}

bool PosixPlatform::closeFile(int handle) {
    OpenFile* f = file(handle);
    if (!f) return false;
    bool ok = f->flush();
    ok = ::close(f->fd) == 0 && ok;
    files_[handle].reset();
    return ok;
}

void PosixPlatform::writeConsole(Stream stream, std::string_view text) {
    if (stream != consoleStream_) {
        flushConsole();
        consoleStream_ = stream;
    }
    console_.append(text);
    if (console_.size() >= 65536) flushConsole();
}

void PosixPlatform::flushConsole() {
    if (console_.empty()) return;
    writeAll(consoleStream_ == Stream::Out ? 1 : 2, console_.data(), console_.size());
    console_.clear();
}

int PosixPlatform::readInputLine(char* buf, int size) {
    flushConsole();
    return input_->readLine(buf, size);
}

void PosixPlatform::sleepSeconds(int seconds) {
    flushConsole();
    struct timespec left = {seconds, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace tolvane
