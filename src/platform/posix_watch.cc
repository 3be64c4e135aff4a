// The watch of a listed directory's entries, through inotify.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix_platform.h"

namespace tolvane {

namespace {

// Whether every change to the entries of the directory `fd` passes through
// this machine's kernel, where a watch sees it: a file system on a block
// device (a card through FUSE too), or one held in memory.  A network file
// system has no device of its own, and its other clients change it unseen.
bool changedOnlyHere(int fd) {
    struct stat st;
    struct statfs fs;
    if (::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0) return false;
    constexpr unsigned long kTmpfs = 0x01021994, kRamfs = 0x858458f6, kBtrfs = 0x9123683e;
    auto type = static_cast<unsigned long>(fs.f_type);
    return major(st.st_dev) != 0 || type == kTmpfs || type == kRamfs || type == kBtrfs;
}

constexpr std::uint32_t kEntryChanges = IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                        IN_MODIFY | IN_MOVE_SELF | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

bool ownName(std::string_view name, const std::vector<std::string_view>& own) {
    return std::any_of(own.begin(), own.end(), [name](std::string_view file) {
        return name == file || name == besideName(std::string(file));
    });
}

}  // namespace

Error PosixPlatform::watchEntries(int dir, int& watch) {
    watch = -1;
    int fd = listingDescriptor(dir);
    if (fd < 0) return Error{SystemError::Other, 0};
    if (!changedOnlyHere(fd)) return Error{SystemError::Unsupported, 0};
    int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (events < 0) return Error{SystemError::Unsupported, errno};
    // The descriptor's own link: the directory listed, wherever its path leads now.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::inotify_add_watch(events, self.c_str(), kEntryChanges) < 0) {
        Error e{SystemError::Unsupported, errno};
        ::close(events);
        return e;
    }
    watches_.push_back({events, false});
    watch = static_cast<int>(watches_.size() - 1);
    return {};
}

// Every event read counts, but one that names a file of `own` or the new
// file that replaces one; one without a name (the directory itself changed,
// moved or gone, events lost) counts too.
bool PosixPlatform::entriesChanged(int watch, const std::vector<std::string_view>& own) {
    if (watch < 0 || static_cast<std::size_t>(watch) >= watches_.size() || watches_[watch].events < 0) return true;
    EntryWatch& w = watches_[watch];
    alignas(struct inotify_event) char buf[8192];
    while (!w.changed) {
        ssize_t n = ::read(w.events, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {
            w.changed = true;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
            std::string_view name = e->len > 0 ? std::string_view(e->name) : std::string_view();
            if (name.empty() || !ownName(name, own)) w.changed = true;
        }
    }
    return w.changed;
}

void PosixPlatform::endWatch(int watch) {
    if (watch < 0 || static_cast<std::size_t>(watch) >= watches_.size() || watches_[watch].events < 0) return;
    ::close(watches_[watch].events);
    watches_[watch].events = -1;
}

}  // namespace tolvane
