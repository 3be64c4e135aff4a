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

// What went wrong, in the few kinds the portable layer tells apart.
enum class SystemError {
    None,
    Interrupted,  // a signal came first; the same call may simply be made again
    Exists,       // the name is taken
    NotFound,     // nothing has the name
    Unsupported,  // this file system cannot do it
    Busy,         // another process holds the lock
    NotRegular,   // not a regular file: a link, a FIFO, a device or a directory
    Other,
};

struct SystemResult {
    std::int64_t value = 0;  // what the call returns: a handle, a byte count
    SystemError error = SystemError::None;

    bool ok() const { return error == SystemError::None; }
    static SystemResult failed(SystemError e) { return {-1, e}; }
};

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
};

}  // namespace tolvane
