// The raw calls under the portable layer: one table of the few operating
// system calls that files, directories and the console need, filled in by each
// real platform and reached only through the table, so that a test can replace
// any entry and make it fail, be interrupted or write short.
//
// Each entry does one system call's worth of work and reports what the system
// said, nothing more: no retrying after a signal, no continuing a short write,
// no buffering.  All of that is the portable layer's (portable_platform.cc),
// written once for every system.
//
// To add a call:
//   1. add its entry to `SystemCalls` below, with a one-line contract;
//   2. fill it in for each system: `posixCalls()` in posix_platform.cc and
//      `win32Calls()` in win32_platform.cc;
//   3. use it from the portable layer, through `retry` when a signal may
//      interrupt it;
//   4. name it in `SystemCall` (last, it sets `kSystemCallKinds`) and
//      `systemCallName` of the test platform (tests/support/test_platform.*)
//      and wrap it in `wrapSystemCalls` there, so that the fault loop fails it
//      in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace tolvane {

struct SystemResult {
    std::int64_t value = 0;  // what the call returns: a handle, a byte count
    SystemError error = SystemError::None;
    int code = 0;  // the system's own code for the failure, 0 where it gave none

    bool ok() const { return error == SystemError::None; }
    Error reason() const { return {error, code}; }
    static SystemResult failed(SystemError e, int code = 0) { return {-1, e, code}; }
};

// The fewest bytes that a pipe with room for a write takes at once.
inline constexpr std::size_t kPipeAtOnce = 512;

// A file or a directory listing of the system, as an integer.
using SystemHandle = std::int64_t;
inline constexpr SystemHandle kNoHandle = -1;

// How `open` opens a file.  Every mode opens a regular file only, never
// through a symbolic link but with ReadLinked, and never waits (on a FIFO,
// say): anything else is NotRegular.
enum class OpenMode {
    Read,
    ReadLinked,  // Read, but through a symbolic link too: a picture's bytes
    Append,   // created when missing; every write goes to the end
    Create,   // a new file; Exists when the name is taken
    Rewrite,  // an existing file, written from its start and not emptied
    Truncate, // created when missing, emptied when not
};

struct SystemCalls {
    /// Opens `name`, relative to the saved directory `at` (a `WorkDir` handle)
    /// or, with -1, to the working directory.  value: the file.
    std::function<SystemResult(const std::string& name, OpenMode mode, int at)> open;
    /// Reads at most `size` bytes.  value: the number read, 0 at the end.
    std::function<SystemResult(SystemHandle file, char* buf, std::size_t size)> read;
    /// Writes at most `size` bytes, maybe fewer.  value: the number written.
    std::function<SystemResult(SystemHandle file, const char* data, std::size_t size)> write;
    std::function<SystemResult(SystemHandle file)> close;
    /// Reads at most `size` bytes at `offset`, leaving the file's position
    /// alone.  value: the number read, 0 at the end.
    std::function<SystemResult(SystemHandle file, std::uint64_t offset, char* buf, std::size_t size)> readAt;
    /// value: the size of the file in bytes.
    std::function<SystemResult(SystemHandle file)> size;
    /// Cuts the file to `size` bytes.
    std::function<SystemResult(SystemHandle file, std::int64_t size)> truncate;
    /// Takes an exclusive lock on the whole file, held until it is closed;
    /// Busy at once when another open file holds it.
    std::function<SystemResult(SystemHandle file)> lock;
    /// value: 1 when `name` in `at` is still the open `file`, 0 when it is
    /// something else or nothing.
    std::function<SystemResult(SystemHandle file, const std::string& name, int at)> sameFile;
    /// Renames `from` to `to`, both in `at`, replacing a file that has the name.
    std::function<SystemResult(const std::string& from, const std::string& to, int at)> replace;
    std::function<SystemResult(const std::string& name, int at)> remove;

    /// Renames unless `to` is taken (Exists); Unsupported when the file system
    /// cannot rename without replacing.
    std::function<SystemResult(const std::string& from, const std::string& to)> rename;
    /// Makes `to` a second name of `from`; Exists when `to` is taken.
    std::function<SystemResult(const std::string& from, const std::string& to)> link;
    std::function<SystemResult(const std::string& name)> unlink;
    /// Status of `name`, through symbolic links with `follow`; NotFound only
    /// when the name is certainly free.
    std::function<SystemResult(const std::string& name, bool follow, FileStatus& out)> status;

    /// Opens a listing of `path` ("" for the working directory).  value: the listing.
    std::function<SystemResult(const std::string& path)> openDirectory;
    /// Sets `name` to the next entry, or to nullptr at the end, and `type` to
    /// what the listing says it is.  The text stays valid until the next call
    /// on the same listing.
    std::function<SystemResult(SystemHandle dir, const char*& name, EntryType& type)> readDirectory;
    std::function<SystemResult(SystemHandle dir)> rewindDirectory;
    std::function<SystemResult(SystemHandle dir)> closeDirectory;
    /// Makes the listed directory the working directory; fails rather than
    /// enter another one that its path now leads to.
    std::function<SystemResult(SystemHandle dir)> enterDirectory;

    /// Hands everything written to `file` to the disk, past the system's caches.
    std::function<SystemResult(SystemHandle file)> syncFile;
    /// Hands the entries of the directory `path` ("" for the working
    /// directory, else relative to `at` as `open` takes it) to the disk, so
    /// that a rename in it stands after a power cut.
    std::function<SystemResult(const std::string& path, int at)> syncDirectory;
    /// Opens the directory `path` ("" for the working directory) itself,
    /// links followed (as the user named it), and holds an exclusive lock on it until
    /// `unlockDirectory` or the end of the process; Busy at once when another
    /// holder has it, Unsupported when the file system keeps no such locks.
    /// value: the lock.
    std::function<SystemResult(const std::string& path)> lockDirectory;
    std::function<SystemResult(SystemHandle lock)> unlockDirectory;
    /// value: 1 when a write of kPipeAtOnce bytes to `file` goes through
    /// without waiting (or fails at once), 0 when it would wait.
    std::function<SystemResult(SystemHandle file)> writable;

    // Paths below a root (see Platform::openRoot): each part reached in turn,
    // never through a link; a path that is no such path fails (Other).
    /// Opens directory `path` ("" for the working directory), following
    /// links, as a root.  value: the root.
    std::function<SystemResult(const std::string& path)> openRoot;
    std::function<SystemResult(SystemHandle root)> closeRoot;
    /// Status of `path` below `root` ("" for the root itself), of a link
    /// itself where `path` names one; NotFound only when the name is free.
    std::function<SystemResult(SystemHandle root, const std::string& path, FileStatus& out)> statusBelow;
    /// Makes directory `path`; Exists when the name is taken.
    std::function<SystemResult(SystemHandle root, const std::string& path)> makeDirectoryBelow;
    /// Removes directory `path` when it is empty.
    std::function<SystemResult(SystemHandle root, const std::string& path)> removeDirectoryBelow;
    /// As `rename`, `link`, `unlink` and `replace`, between two roots.
    std::function<SystemResult(SystemHandle fromRoot, const std::string& from, SystemHandle toRoot,
                               const std::string& to)> renameBelow;
    std::function<SystemResult(SystemHandle fromRoot, const std::string& from, SystemHandle toRoot,
                               const std::string& to)> linkBelow;
    std::function<SystemResult(SystemHandle root, const std::string& path)> unlinkBelow;
    std::function<SystemResult(SystemHandle fromRoot, const std::string& from, SystemHandle toRoot,
                               const std::string& to)> replaceBelow;
    /// Copies the regular file `from` into a new file `to` (Exists when the
    /// name is taken), by the fastest way the two file systems allow, with
    /// its modification time; hands the copy to the disk with `sync`.  A
    /// copy that fails part way is removed.  value: the bytes copied.
    std::function<SystemResult(SystemHandle fromRoot, const std::string& from, SystemHandle toRoot,
                               const std::string& to, bool sync)> copyBelow;
    /// Opens the regular file `path` below `root` to read it at any offset
    /// (`readAt`, `size`, `close`).  value: the file.
    std::function<SystemResult(SystemHandle root, const std::string& path)> openBelow;
    /// Drops the pages of `file` that the system holds in its cache, and asks
    /// the device for them again without waiting, so that the next reads get
    /// what the device holds; does nothing where the system cannot (Windows).
    std::function<SystemResult(SystemHandle file)> dropCache;
    /// Hands every file and directory of the file system that holds `root`
    /// to the disk, waiting until it is there (syncfs); Unsupported where
    /// the system has no such call.
    std::function<SystemResult(SystemHandle root)> syncFileSystem;
    /// value: the bytes free for this user on the file system of `root`.
    std::function<SystemResult(SystemHandle root)> freeSpace;
};

}  // namespace tolvane
