// The cards mounted now, and the wait for the next change of the mounts:
// the mount table of the process (/proc/self/mountinfo), which the kernel
// marks for poll() with POLLPRI whenever a file system is mounted or
// unmounted, so that the wait takes no work at all.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/mount_table.h"
#include "platform/posix_platform.h"

namespace tolvane {

namespace {

constexpr const char* kMountTable = "/proc/self/mountinfo";

Error errnoError() { return Error{errno == EINTR ? SystemError::Interrupted : SystemError::Other, errno}; }

// udev's names in /dev/disk/by-label keep unsafe bytes as "\xNN".
std::string unescapedLabel(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "\\x") == 0 && i + 4 <= name.size() &&
            name.find_first_not_of("0123456789abcdefABCDEF", i + 2) >= i + 4) {
            out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The mount's unique number where the kernel keeps one (never used again
// for another mount), else 0.
std::uint64_t uniqueMountId(const std::string& path) {
#if defined(__linux__)
    constexpr unsigned kMntIdUnique = 0x4000U;  // STATX_MNT_ID_UNIQUE, Linux 6.8
    struct statx s = {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW, kMntIdUnique, &s) != 0) return 0;
    // stx_mnt_id, which comes after the fields that older C libraries name.
    constexpr std::size_t kMntIdAt = 0x90;
    static_assert(sizeof s >= kMntIdAt + sizeof(std::uint64_t));
    std::uint64_t id = 0;
    std::memcpy(&id, reinterpret_cast<const char*>(&s) + kMntIdAt, sizeof id);
    return (s.stx_mask & kMntIdUnique) != 0 ? id : 0;
#else
    (void)path;
    return 0;
#endif
}

// Whether a mount's source is a device, or an image of one that a FUSE
// daemon mounted as such.  A network share and a file system in memory have
// neither; a look at the top of a share could wait for its server.
bool fromADevice(const std::string& source) {
    struct stat s = {};
    return !source.empty() && source[0] == '/' && ::stat(source.c_str(), &s) == 0 &&
           (S_ISBLK(s.st_mode) || S_ISREG(s.st_mode));
}

// One line of the mount table as a card, when it is one: a file system of
// a device, mounted at its own top, with a DCIM folder there.
bool cardOf(const std::string& line, MountedCard& card, std::string& device) {
    MountLine m;
    if (!parseMountLine(line, m) || m.root != "/" || !fromADevice(m.source)) return false;
    struct stat dcim = {};
    std::string top = m.point == "/" ? "" : m.point;
    if (::lstat((top + "/DCIM").c_str(), &dcim) != 0 || !S_ISDIR(dcim.st_mode)) return false;
    card.path = m.point;
    card.mount = m.id + " " + m.device + " " + std::to_string(uniqueMountId(m.point));
    card.label = volumeLabel(m.source);
    device = m.device;
    return true;
}

}  // namespace

std::string volumeLabel(const std::string& device, const std::string& labels) {
    struct stat dev = {};
    if (::stat(device.c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode)) return {};
    DIR* dir = ::opendir(labels.c_str());
    if (!dir) return {};
    std::string label;
    while (dirent* e = ::readdir(dir)) {
        struct stat s = {};
        if (e->d_name[0] == '.' || ::fstatat(::dirfd(dir), e->d_name, &s, 0) != 0) continue;
        if (S_ISBLK(s.st_mode) && s.st_rdev == dev.st_rdev) {
            label = unescapedLabel(e->d_name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

Error PosixPlatform::openMountTable() {
    if (mountTable_ >= 0) return {};
    mountTable_ = ::open(kMountTable, O_RDONLY | O_CLOEXEC);
    return mountTable_ >= 0 ? Error{} : errnoError();
}

Error PosixPlatform::listCards(std::vector<MountedCard>& cards) {
    cards.clear();
    if (Error e = openMountTable()) return e;
    std::string table;
    char buf[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(mountTable_, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errnoError();
        if (n == 0) break;
        table.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    std::set<std::string> devices;  // a card mounted twice is one card
    std::size_t at = 0;
    while (at < table.size()) {
        std::size_t end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        MountedCard card;
        std::string device;
        if (cardOf(table.substr(at, end - at), card, device) && devices.insert(device).second)
            cards.push_back(std::move(card));
        at = end + 1;
    }
    return {};
}

Error PosixPlatform::awaitMountChange() {
    flushConsole();
    if (Error e = openMountTable()) return e;
    // The requests to stop are held back but in the wait itself, so that one
    // that comes just before it still ends it.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_BLOCK, &stops, &before);
    Error result;
    while (!result) {
        if (interruption()) {
            result = Error{SystemError::Interrupted, 0};
            break;
        }
        struct pollfd mounts = {mountTable_, POLLPRI, 0};
        int n = ::ppoll(&mounts, 1, nullptr, &before);
        if (n > 0 && (mounts.revents & (POLLPRI | POLLERR)) != 0) break;
        if (n < 0 && errno != EINTR) result = errnoError();
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return result;
}

}  // namespace tolvane
