#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

namespace tolvane {

namespace {

SystemError kindOf(int code) {
    switch (code) {
        case EINTR: return SystemError::Interrupted;
        case EEXIST: return SystemError::Exists;
        case ENOENT: return SystemError::NotFound;
        case ENOSPC:
        case EDQUOT: return SystemError::Full;
        case ENOTCONN:
        case ENODEV: return SystemError::Gone;
        case EWOULDBLOCK: return SystemError::Busy;
        case ELOOP:
        case ENXIO: return SystemError::NotRegular;
        default: return SystemError::Other;
    }
}

// What `errno` says, in the kinds the portable layer tells apart, and itself.
SystemResult failure() {
    int code = errno;
    return SystemResult::failed(kindOf(code), code);
}

// A failure that means the file system cannot do this at all.
SystemResult unsupported() { return SystemResult::failed(SystemError::Unsupported, errno); }

// strerror_r comes in two forms: GNU's returns the text, POSIX's fills `buf`.
[[maybe_unused]] const char* textOf(const char* gnu, const char*) { return gnu; }
[[maybe_unused]] const char* textOf(int posix, const char* buf) { return posix == 0 ? buf : nullptr; }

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

int openDirectoryItself(const std::string& path, int at) {
    return ::openat(dirOrCwd(at), path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Syncs, the directory lock and the console's room.
void addDurabilityCalls(SystemCalls& c) {
    c.syncFile = [](SystemHandle f) { return result(::fsync(static_cast<int>(f))); };
    c.syncDirectory = [](const std::string& path, int at) {
        int fd = openDirectoryItself(path, at);
        if (fd < 0) return failure();
        // EINVAL: a file system that syncs no directories has nothing to hand over.
        SystemResult r = ::fsync(fd) == 0 || errno == EINVAL ? SystemResult{} : failure();
        ::close(fd);
        return r;
    };
    // flock on the directory's own descriptor: the kernel keeps it, even for
    // a FUSE file system, and lets go of it when the process ends.
    c.lockDirectory = [](const std::string& path) {
        int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return failure();
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return SystemResult{fd, SystemError::None};
        SystemResult r = errno == EWOULDBLOCK || errno == EINTR ? failure() : unsupported();
        ::close(fd);
        return r;
    };
    c.unlockDirectory = [](SystemHandle l) { return result(::close(static_cast<int>(l))); };
    c.writable = [](SystemHandle f) {
        struct pollfd p = {static_cast<int>(f), POLLOUT, 0};
        int n = ::poll(&p, 1, 0);
        if (n < 0) return failure();
        return SystemResult{n > 0 ? 1 : 0, SystemError::None};
    };
}

SystemResult statusOf(const struct stat& st, FileStatus& out) {
    out.isDirectory = S_ISDIR(st.st_mode);
    out.isLink = S_ISLNK(st.st_mode);
    out.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    out.mtime = static_cast<std::int64_t>(st.st_mtime);
    out.identified = true;
    out.volume = static_cast<std::uint64_t>(st.st_dev);
    out.file = static_cast<std::uint64_t>(st.st_ino);
    return SystemResult{};
}

// A path below a root: parts between "/", none of them empty, "." or "..".
bool isBelow(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = std::min(path.find('/', at), path.size());
        std::string_view part(path.data() + at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

// Folders below roots reached lately, kept open: the pictures of a card and
// of a library share a few folders, and reaching one part by part for every
// call would cost more than copying a small picture.  Each is reached once,
// part by part and never through a link; a folder removed or renamed through
// these calls is forgotten with what lies below it, and so is every folder
// of a root when the root is closed.
class Folders {
public:
    // The folder `path` below `root` ("" for the root itself), or -1 with
    // errno set.
    int reach(int root, std::string_view path) {
        if (path.empty()) return root;
        for (Kept& k : kept_)
            if (k.root == root && k.path == path) {
                k.used = ++clock_;
                return k.fd;
            }
        std::size_t slash = path.rfind('/');
        int parent = reach(root, slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
        if (parent < 0) return -1;
        std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
        int fd = ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) keep(root, path, fd);
        return fd;
    }

    void forget(int root, std::string_view path) {
        drop([&](const Kept& k) {
            return k.root == root && k.path.compare(0, path.size(), path) == 0 &&
                   (k.path.size() == path.size() || k.path[path.size()] == '/');
        });
    }

    void forgetRoot(int root) {
        drop([&](const Kept& k) { return k.root == root; });
    }

private:
    struct Kept {
        int root;
        std::string path;
        int fd;
        unsigned used;
    };
    static constexpr std::size_t kKept = 32;

    void keep(int root, std::string_view path, int fd) {
        if (kept_.size() == kKept) {
            auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                           [](const Kept& a, const Kept& b) { return a.used < b.used; });
            ::close(oldest->fd);
            kept_.erase(oldest);
        }
        kept_.push_back(Kept{root, std::string(path), fd, ++clock_});
    }

    template <typename Which>
    void drop(Which which) {
        for (const Kept& k : kept_)
            if (which(k)) ::close(k.fd);
        std::erase_if(kept_, which);
    }

    std::vector<Kept> kept_;
    unsigned clock_ = 0;
};

Folders& folders() {
    static Folders kept;
    return kept;
}

// The folder that holds the last part of a path below a root, and that part.
struct Parent {
    int fd = -1;
    // The last part of the path reached: it ends where the path does, so
    // it is a C string as it stands, for as long as the path lives.
    const char* last = "";
    // @returns false with errno set when it cannot be reached.
    bool reach(SystemHandle root, const std::string& path) {
        if (!isBelow(path)) {
            errno = EINVAL;
            return false;
        }
        std::size_t slash = path.rfind('/');
        std::string_view folder = slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
        fd = folders().reach(static_cast<int>(root), folder);
        last = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        return fd >= 0;
    }
};

// Everything of `in` into `out`: inside the kernel where the two file
// systems allow it (copy_file_range, else sendfile), else by large reads and
// writes.  @returns the bytes copied, or -1 with errno set.
std::int64_t copyBytes(int in, int out) {
    enum { Range, Send, ReadWrite } way = Range;
    std::vector<char> buf;
    std::int64_t copied = 0;
    constexpr std::size_t kStep = std::size_t{1} << 30, kBuffer = std::size_t{1} << 20;
    for (;;) {
        ssize_t n;
        if (way == Range) n = ::copy_file_range(in, nullptr, out, nullptr, kStep, 0);
        else if (way == Send) n = ::sendfile(out, in, nullptr, kStep);
        else {
            buf.resize(kBuffer);
            n = ::read(in, buf.data(), buf.size());
            for (ssize_t put = 0, w; n > 0 && put < n; put += w)
                if ((w = ::write(out, buf.data() + put, static_cast<std::size_t>(n - put))) < 0) {
                    if (errno != EINTR) return -1;
                    w = 0;
                }
        }
        if (n == 0) return copied;
        if (n > 0) {
            copied += n;
            continue;
        }
        if (errno == EINTR) continue;
        bool refused = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
        if (!refused || way == ReadWrite || copied > 0) return -1;
        way = way == Range ? Send : ReadWrite;
    }
}

// The copy, its time and its sync; a copy that fails is removed again.
SystemResult copyBelow(SystemHandle fromRoot, const std::string& from, SystemHandle toRoot, const std::string& to,
                       bool sync) {
    Parent a, b;
    if (!a.reach(fromRoot, from) || !b.reach(toRoot, to)) return failure();
    int in = ::openat(a.fd, a.last, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return failure();
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return SystemResult::failed(SystemError::NotRegular);
    }
    int out = ::openat(b.fd, b.last, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        SystemResult r = failure();
        ::close(in);
        return r;
    }
    struct timespec times[2] = {{0, UTIME_NOW}, st.st_mtim};
    std::int64_t copied = copyBytes(in, out);
    bool ok = copied >= 0 && ::futimens(out, times) == 0 && (!sync || ::fsync(out) == 0);
    SystemResult r = ok ? SystemResult{copied, SystemError::None} : failure();
    if (::close(out) != 0 && ok) r = failure();
    ::close(in);
    if (!r.ok()) ::unlinkat(b.fd, b.last, 0);
    return r;
}

// A rename may move a folder, or put one in the place of another.
void forgetBoth(SystemHandle fromRoot, const std::string& from, SystemHandle toRoot, const std::string& to) {
    folders().forget(static_cast<int>(fromRoot), from);
    folders().forget(static_cast<int>(toRoot), to);
}

// The calls on paths below roots.
void addCallsBelowRoots(SystemCalls& c) {
    c.openRoot = [](const std::string& path) {
        return result(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    };
    c.closeRoot = [](SystemHandle root) {
        folders().forgetRoot(static_cast<int>(root));
        return result(::close(static_cast<int>(root)));
    };
    c.statusBelow = [](SystemHandle root, const std::string& path, FileStatus& out) {
        struct stat st;
        if (path.empty()) return ::fstat(static_cast<int>(root), &st) == 0 ? statusOf(st, out) : failure();
        Parent p;
        if (!p.reach(root, path) || ::fstatat(p.fd, p.last, &st, AT_SYMLINK_NOFOLLOW) != 0) return failure();
        return statusOf(st, out);
    };
    c.makeDirectoryBelow = [](SystemHandle root, const std::string& path) {
        Parent p;
        return p.reach(root, path) ? result(::mkdirat(p.fd, p.last, 0777)) : failure();
    };
    c.removeDirectoryBelow = [](SystemHandle root, const std::string& path) {
        Parent p;
        if (!p.reach(root, path)) return failure();
        folders().forget(static_cast<int>(root), path);
        return result(::unlinkat(p.fd, p.last, AT_REMOVEDIR));
    };
    c.renameBelow = [](SystemHandle fromRoot, const std::string& from, SystemHandle toRoot, const std::string& to) {
        Parent a, b;
        if (!a.reach(fromRoot, from) || !b.reach(toRoot, to)) return failure();
        forgetBoth(fromRoot, from, toRoot, to);
        if (::renameat2(a.fd, a.last, b.fd, b.last, RENAME_NOREPLACE) == 0) return SystemResult{};
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return unsupported();
        return failure();
    };
    c.linkBelow = [](SystemHandle fromRoot, const std::string& from, SystemHandle toRoot, const std::string& to) {
        Parent a, b;
        if (!a.reach(fromRoot, from) || !b.reach(toRoot, to)) return failure();
        if (::linkat(a.fd, a.last, b.fd, b.last, 0) == 0) return SystemResult{};
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV) return unsupported();
        return failure();
    };
    c.unlinkBelow = [](SystemHandle root, const std::string& path) {
        Parent p;
        return p.reach(root, path) ? result(::unlinkat(p.fd, p.last, 0)) : failure();
    };
    c.replaceBelow = [](SystemHandle fromRoot, const std::string& from, SystemHandle toRoot, const std::string& to) {
        Parent a, b;
        if (!a.reach(fromRoot, from) || !b.reach(toRoot, to)) return failure();
        forgetBoth(fromRoot, from, toRoot, to);
        return result(::renameat(a.fd, a.last, b.fd, b.last));
    };
    c.copyBelow = copyBelow;
    c.openBelow = [](SystemHandle root, const std::string& path) {
        Parent p;
        if (!p.reach(root, path)) return failure();
        int fd = ::openat(p.fd, p.last, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return failure();
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return SystemResult::failed(SystemError::NotRegular);
        }
        return SystemResult{fd, SystemError::None};
    };
    // Clean pages only: the file must have been synced for its pages to go.
    c.dropCache = [](SystemHandle f) {
        int error = ::posix_fadvise(static_cast<int>(f), 0, 0, POSIX_FADV_DONTNEED);
        if (error == 0) error = ::posix_fadvise(static_cast<int>(f), 0, 0, POSIX_FADV_WILLNEED);
        return error == 0 ? SystemResult{} : SystemResult::failed(kindOf(error), error);
    };
    c.freeSpace = [](SystemHandle root) {
        struct statvfs fs;
        if (::fstatvfs(static_cast<int>(root), &fs) != 0) return failure();
        auto free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
        return SystemResult{static_cast<std::int64_t>(std::min<std::uint64_t>(free, INT64_MAX)), SystemError::None};
    };
#if defined(__linux__)
    c.syncFileSystem = [](SystemHandle root) { return result(::syncfs(static_cast<int>(root))); };
#else
    c.syncFileSystem = [](SystemHandle) { return SystemResult::failed(SystemError::Unsupported); };
#endif
}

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
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return unsupported();
        return failure();
    };
    // FAT file systems have no links (EPERM); some refuse them otherwise.
    c.link = [](const std::string& from, const std::string& to) {
        if (::link(from.c_str(), to.c_str()) == 0) return SystemResult{};
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV) return unsupported();
        return failure();
    };
    c.unlink = [](const std::string& name) { return result(::unlink(name.c_str())); };
    c.status = [](const std::string& name, bool follow, FileStatus& out) {
        struct stat st;
        if ((follow ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st)) != 0) return failure();
        return statusOf(st, out);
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
    addDurabilityCalls(c);
    addCallsBelowRoots(c);
    return c;
}

PosixPlatform::PosixPlatform()
    : PortablePlatform(posixCalls(), {0, 1, 2, ::isatty(1) == 1, ::isatty(2) == 1}, TextRules{false}) {
    // A console that goes away (a pipe into a pager that quit) must not kill
    // the run between a rename and its history line; the write just fails.
    std::signal(SIGPIPE, SIG_IGN);
}

int PosixPlatform::listingDescriptor(int dir) const {
    SystemHandle d = listing(dir);
    return d == kNoHandle ? -1 : ::dirfd(dirOf(d));
}

PosixPlatform::~PosixPlatform() {
    for (int fd : savedDirs_) ::close(fd);
    for (std::size_t i = 0; i < watches_.size(); ++i) endWatch(static_cast<int>(i));
    if (mountTable_ >= 0) ::close(mountTable_);
}

std::string PosixPlatform::errorText(Error error) {
    if (error.code == 0) return errorKindText(error.kind);
    char buf[256] = "";
    const char* text = textOf(::strerror_r(error.code, buf, sizeof buf), buf);
    return text ? text : "Unknown error " + std::to_string(error.code);
}

std::int64_t PosixPlatform::currentTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool PosixPlatform::localTime(std::int64_t t, LocalTime& out) {
    time_t tt = static_cast<time_t>(t);
    struct tm tm;
    if (!localtime_r(&tt, &tm)) return false;
    out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_yday + 1, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
}

// A path too long for kMaxPath is no failure: the handle still reaches it.
Error PosixPlatform::saveWorkingDirectory(WorkDir& dir) {
    dir = WorkDir{};
    char buf[kMaxPath];
    if (getcwd(buf, sizeof buf)) dir.path = buf;
    do {
        dir.handle = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (dir.handle < 0 && errno == EINTR);
    if (dir.handle < 0) return noted(failure());
    savedDirs_.push_back(dir.handle);
    return {};
}

Error PosixPlatform::changeDirectory(const std::string& path) {
    return noted(::chdir(path.c_str()) == 0 ? SystemResult{} : failure());
}

Error PosixPlatform::restoreWorkingDirectory(const WorkDir& dir) {
    if (dir.handle >= 0) return noted(::fchdir(dir.handle) == 0 ? SystemResult{} : failure());
    return changeDirectory(dir.path);
}

void PosixPlatform::releaseWorkingDirectory(const WorkDir& dir) {
    auto held = std::find(savedDirs_.begin(), savedDirs_.end(), dir.handle);
    if (held == savedDirs_.end()) return;
    ::close(*held);
    savedDirs_.erase(held);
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

std::optional<std::string> PosixPlatform::environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

void PosixPlatform::sleepSeconds(int seconds) {
    flushConsole();
    int before = interruptionCount();
    struct timespec left = {seconds, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR && interruptionCount() == before) {
    }
}

}  // namespace tolvane
