// The one seam between tolvane and the operating system.  Everything outside
// src/platform/ reaches files, directories, the console, the clock and sleep
// through this interface, so a whole run can be driven in-process by a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

enum class Stream { Out, Err };

// WriteCommands is Write for a file of commands that the system's command
// interpreter runs; on Windows its text is in the console's code page.
enum class FileMode { Read, Write, Append, WriteCommands };

struct LocalTime {
    int year = 0;    // with its century
    int month = 0;   // 1 to 12
    int day = 0;     // 1 to 31
    int yday = 0;    // 1 to 366
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
    int second = 0;  // 0 to 59, or 60 in a leap second
};

struct FileStatus {
    bool isDirectory = false;
    bool isLink = false;     // by the calls that do not follow links
    std::uint64_t size = 0;  // in bytes, of a regular file
    std::int64_t mtime = 0;  // calendar seconds
    // Which file this is, where the system says: two names with the same
    // identity reach the same file.
    bool identified = false;
    std::uint64_t volume = 0, file = 0;
};

// What went wrong, in the few kinds a caller tells apart.
enum class SystemError {
    None,
    Interrupted,  // a signal came first; the same call may simply be made again
    Exists,       // the name is taken
    NotFound,     // nothing has the name
    Unsupported,  // this file system cannot do it
    Busy,         // another process holds the lock
    NotRegular,   // not a regular file: a link, a FIFO, a device or a directory
    Full,         // no room left on the device (or in the user's quota)
    Gone,         // the device went, or the daemon of its file system ended: a card pulled
    Other,
};

// Why a call failed: its kind, and the system's own code for it (errno on
// POSIX, GetLastError() on Windows), 0 where the system gave none.  The
// default value is no failure.
struct Error {
    SystemError kind = SystemError::None;
    int code = 0;

    explicit operator bool() const { return kind != SystemError::None; }
    bool operator==(const Error&) const = default;
};

/// A text for an error that the system gave no code for, by its kind.
const char* errorKindText(SystemError kind);

// What a rename's Error comes to: Missing when nothing is named `from` (any
// more), Exists when `to` is taken.
enum class RenameResult { Renamed, Exists, Missing, Failed };
inline RenameResult renameResultOf(Error e) {
    switch (e.kind) {
        case SystemError::None: return RenameResult::Renamed;
        case SystemError::Exists: return RenameResult::Exists;
        case SystemError::NotFound: return RenameResult::Missing;
        default: return RenameResult::Failed;
    }
}

// What a directory listing says an entry is, where it says so.
enum class EntryType : unsigned char { Unknown, File, Directory, Link, Other };

// The working directory as saved before changing into the target: its path
// (empty when it does not fit in `kMaxPath`) and a handle that reaches it even
// when the path cannot.
struct WorkDir {
    std::string path;
    int handle = -1;
};

inline constexpr int kMaxPath = 260;

// Whether a file closed after its writes can still be handed to the disk by
// its name (syncFileBelow): on POSIX yes; Windows flushes only through a
// handle open for writing, so a copy there is synced as it is made.
#if defined(_WIN32)
inline constexpr bool kSyncByName = false;
#else
inline constexpr bool kSyncByName = true;
#endif

// Takes the bytes of a file as they are read, in order.
class ByteSink {
public:
    virtual void take(const std::uint8_t* bytes, std::size_t size) = 0;

protected:
    ~ByteSink() = default;
};

// Whether every name is a string of whole UTF-8 characters: on Windows,
// where names are UTF-16 at the edge, yes; on POSIX a name is whatever bytes
// the file system holds.
#if defined(_WIN32)
inline constexpr bool kNamesAreCharacters = true;
#else
inline constexpr bool kNamesAreCharacters = false;
#endif

// A mounted volume with a DCIM folder at its top: a camera's card.
struct MountedCard {
    std::string path;   // where it is mounted: "/media/card", "E:\\"
    std::string label;  // its volume label, empty where the system gives none
    std::string mount;  // which mounting of it this is: mounted again, it has another
    bool operator==(const MountedCard&) const = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    /// Why the last call through this platform that failed failed; read it
    /// right after that call, as errno (a call that succeeds may change it).
    virtual Error lastError() { return {}; }
    /// The system's text for `error`, as `mv` prints it ("Read-only file
    /// system"): one line, no line end, no full stop.
    virtual std::string errorText(Error error) { return errorKindText(error.kind); }

    /// Calendar time now, in whole seconds.
    virtual std::int64_t currentTime() = 0;
    /// @returns false when `t` cannot be broken down in local time.
    virtual bool localTime(std::int64_t t, LocalTime& out) = 0;

    /// Opens an enumeration of `path`; an empty path is the working directory.
    /// `dir` gets a handle, or -1 when the directory cannot be listed.
    virtual Error openDirectory(const std::string& path, int& dir) = 0;
    /// Reads the next entry: its name ("." and ".." included) into `name`, or
    /// nullptr at the end, and what the listing says it is into `type`.  The
    /// text stays valid until the next call on the same handle.  Fails when
    /// the listing cannot be read on.
    virtual Error readDirectory(int dir, const char*& name, EntryType& type) = 0;
    virtual void rewindDirectory(int dir) = 0;
    virtual void closeDirectory(int dir) = 0;
    /// Makes the directory that `dir` lists the working directory: that one,
    /// even if its path now leads elsewhere.
    virtual Error enterDirectory(int dir) = 0;

    /// Status of `name`, following symbolic links.
    virtual Error queryStatus(const std::string& name, FileStatus& out) = 0;
    /// @returns true when anything is named `name`, a dangling link included.
    virtual bool exists(const std::string& name) = 0;
    /// Renames without ever replacing: kind Exists when `to` is taken,
    /// NotFound when `from` is not there, another on any other error;
    /// nothing has changed then (renameResultOf tells the three apart).
    /// Where the file system cannot rename without replacing, the name is
    /// asked for first, then renamed: two steps, which only a lock on the
    /// directory keeps other runs out between.  (Not a link and the removal
    /// of the old name: a kill between those leaves the file under both.)
    /// The way that works is kept for the platform's later renames.
    virtual Error renameNoReplace(const std::string& from, const std::string& to) = 0;

    /// `dir` gets the working directory; `path` empty and `handle` -1 on failure.
    virtual Error saveWorkingDirectory(WorkDir& dir) = 0;
    /// An empty path fails.
    virtual Error changeDirectory(const std::string& path) = 0;
    /// Changes back to a saved working directory.
    virtual Error restoreWorkingDirectory(const WorkDir& dir) = 0;
    /// Lets go of a saved working directory that is needed no more, so that
    /// a process that runs on (a watch) holds no folder of a card it is done
    /// with, which would keep the card from being unmounted.
    virtual void releaseWorkingDirectory(const WorkDir& dir) { (void)dir; }

    /// Opens a text file; with `base` the name is taken relative to that saved
    /// directory instead of the working directory.  Only a regular file is
    /// opened, never through a symbolic link and never waiting (on a FIFO):
    /// anything else fails.  Write makes a new empty file under the name, in
    /// place of whatever had it: a link or a FIFO there is replaced, not
    /// followed.  `file` gets a handle, or -1.
    virtual Error openFile(const std::string& name, FileMode mode, int& file, const WorkDir* base = nullptr) = 0;
    /// Reads one line of at most size - 1 bytes, with its line end, into `buf`
    /// and terminates it; `length` gets the number of bytes read, 0 at the
    /// end of the file.  Fails when a read error ends the file (after the
    /// bytes before it have been returned), so a caller can tell a cut file
    /// from a whole one.
    virtual Error readLine(int file, char* buf, int size, int& length) = 0;
    /// Writes text, each "\n" stored as CR LF.  Output may be held back until
    /// `flushFile` or `closeFile`.  Fails when a write failed, this one or
    /// one held back before.
    virtual Error writeFile(int file, std::string_view text) = 0;
    /// @returns true when `name` can stand in a WriteCommands file as the
    /// command interpreter will read it.
    virtual bool commandsCanHold(std::string_view name) {
        (void)name;
        return true;
    }
    /// Hands everything written so far to the operating system.  A flush
    /// that fails part way takes back what it wrote, so that the file ends
    /// where the last flush that succeeded left it.
    virtual Error flushFile(int file) = 0;
    /// Flushes and closes.  Fails when anything failed.
    virtual Error closeFile(int file) = 0;
    /// Flushes and hands the file's bytes to the disk, so that they survive
    /// a power cut (fsync; FlushFileBuffers on Windows).
    virtual Error syncFile(int file) = 0;
    /// Hands the entries of directory `path` ("" for the working directory;
    /// with `base`, relative to that saved directory) to the disk, so that
    /// the renames, links and removals made in it survive a power cut.  A
    /// system that keeps entries durable by itself (Windows) does nothing.
    virtual Error syncDirectory(const std::string& path, const WorkDir* base = nullptr) = 0;

    /// Locks directory `path` ("" for the working directory; links followed,
    /// as the user named it) against every other holder, another process or another call
    /// here, until `unlockDirectory` or the end of the process, whatever
    /// ends it.  While another holds it, waits at most `seconds`, then
    /// fails with kind Busy; kind Unsupported when the file system keeps no
    /// such locks.  `lock` gets the handle, or -1 on failure.
    virtual Error lockDirectory(const std::string& path, int seconds, int& lock) = 0;
    virtual void unlockDirectory(int lock) = 0;

    /// Opens `name` in the working directory to read its bytes at any offset.
    /// `file` gets a handle, or -1.
    virtual Error openBytes(const std::string& name, int& file) = 0;
    /// Reads at most `size` bytes at `offset`, fewer only at the end of the
    /// file; `read` gets the number read.
    virtual Error readBytes(int file, std::uint64_t offset, std::uint8_t* buf, std::size_t size,
                            std::size_t& read) = 0;
    /// The file's size in bytes.
    virtual Error byteSize(int file, std::uint64_t& out) = 0;
    virtual void closeBytes(int file) = 0;
    /// Opens a regular file for reading, as `openFile` does, and holds an
    /// exclusive lock on it until it is closed.  While another process holds
    /// the lock it waits, at most `seconds`, then fails with kind Busy.
    /// `file` gets a handle, or -1.
    virtual Error openLocked(const std::string& name, int seconds, int& file) = 0;
    /// Whether the regular file `name` in `base` may be written: no failure.
    virtual Error canRewrite(const std::string& name, const WorkDir* base) = 0;
    /// Makes `text` the whole content of `name` in `base`, the file that
    /// `openLocked` opened as `file`: a new file beside it takes the text and
    /// the lock and is renamed over it, so that `name` holds the old text or
    /// the new one and never anything else, and `file` becomes the new file.
    /// Where no new file can be made there, `name` is written over in place.
    /// Either way the text is synced to the disk before it takes the name
    /// (the name itself is the directory's: `syncDirectory`).
    /// Each "\n" is stored as CR LF.  Fails when the text may not be there.
    virtual Error replaceLocked(int file, const std::string& name, std::string_view text, const WorkDir* base) = 0;

    // --- paths below a root: a directory opened once, and paths in it ("a/b",
    // parts between "/", on Windows "\\" too) that never pass through a link
    // and never leave it.  A path that is absolute, or has an empty part, "."
    // or "..", fails (kind Other) and reaches nothing.

    /// Opens directory `path` ("" for the working directory; links followed,
    /// as the user named it) as a root.  `root` gets its handle, or -1.
    virtual Error openRoot(const std::string& path, int& root) = 0;
    virtual void closeRoot(int root) = 0;
    /// Status of `path` below `root` ("" for the root itself); a link is
    /// told as one (isLink), never followed.
    virtual Error statusBelow(int root, const std::string& path, FileStatus& out) = 0;
    /// Makes directory `path`, whose parent must stand; kind Exists when the
    /// name is taken by anything.
    virtual Error makeDirectory(int root, const std::string& path) = 0;
    /// Removes directory `path` if it is empty; otherwise fails, changing nothing.
    virtual Error removeDirectory(int root, const std::string& path) = 0;
    /// Whether the two roots are on one file system (a rename can go between them).
    virtual Error sameFileSystem(int a, int b, bool& same) = 0;
    /// renameNoReplace from `from` below `fromRoot` to `to` below `toRoot`,
    /// with the same results and the same ways (remembered for `toRoot`).
    virtual Error renameBetween(int fromRoot, const std::string& from, int toRoot, const std::string& to) = 0;
    /// Copies the regular file `from` below `fromRoot` to a new file `to`
    /// below `toRoot` (kind Exists when the name is taken: never replacing),
    /// with its modification time, by the system's fastest way
    /// (copy_file_range, sendfile, large reads and writes; CopyFileExW).
    /// With `sync` the copy is on the disk when this returns.  A copy that
    /// fails part way is removed.  `bytes` gets the size copied.
    virtual Error copyFile(int fromRoot, const std::string& from, int toRoot, const std::string& to, bool sync,
                           std::uint64_t& bytes) = 0;
    /// Drops the cached pages of the regular file `path` below `root`, which
    /// must be on the disk, and has the device read them again in the
    /// background: a sameBytes of it that follows then compares what the
    /// disk holds, and the reads of many files overlap.  Does nothing where
    /// the system cannot.
    virtual Error fetchFromDevice(int root, const std::string& path) = 0;
    /// Whether the regular files `a` below `rootA` and `b` below `rootB` hold
    /// the same bytes: sizes first, then the bytes.  With `seen`, each part
    /// of `b` is handed to it as read: the whole file when the two are the
    /// same.
    virtual Error sameBytes(int rootA, const std::string& a, int rootB, const std::string& b, bool& same,
                            ByteSink* seen = nullptr) = 0;
    /// Reads the regular file `path` below `root` whole, in large reads, into
    /// `sink`.  `bytes` gets the size read.
    virtual Error readBelow(int root, const std::string& path, ByteSink& sink, std::uint64_t& bytes) = 0;
    /// Removes the name `path` below `root` (a link itself, never what it
    /// leads to; not a directory).
    virtual Error removeFile(int root, const std::string& path) = 0;
    /// Hands the bytes of the regular file `path` below `root` to the disk;
    /// fails where kSyncByName is false.
    virtual Error syncFileBelow(int root, const std::string& path) = 0;
    /// Hands every file and directory of the file system that holds `root`
    /// to the disk at once (syncfs): many new files for the price of one
    /// sync.  Kind Unsupported where the system has no such call.
    virtual Error syncFileSystem(int root) = 0;
    /// The bytes the file system that holds `root` has free for this user.
    virtual Error freeSpace(int root, std::uint64_t& bytes) = 0;

    /// The value of environment variable `name`; nullopt when it is not set.
    virtual std::optional<std::string> environment(const std::string& name) = 0;
    /// The user's pictures folder as the system keeps it (Windows:
    /// FOLDERID_Pictures); "" where the system keeps none.
    virtual std::string picturesFolder() { return {}; }

    /// Console output.  Lines may be held back, but they reach the two streams
    /// in the order written, and all of them before any input is read, any
    /// sleep starts or `flushConsole` returns; a stream that goes to a
    /// terminal gets each line as soon as it is written.  Once a request to
    /// stop has come, text that would wait (a pipe nobody reads) is dropped
    /// rather than written, so the run can end.
    virtual void writeConsole(Stream stream, std::string_view text) = 0;
    virtual void flushConsole() = 0;
    /// Reads one line of standard input, as `readLine` does.
    virtual Error readInputLine(char* buf, int size, int& length) = 0;

    /// Whether the stream goes to a terminal (a console window).
    virtual bool isTerminal(Stream stream) = 0;

    /// The first request to stop the process that came (Ctrl-C, SIGTERM, a
    /// hang-up), by name, or nullptr.  Once one has come, reading input ends.
    virtual const char* interruption() = 0;

    /// Sleeps; a request to stop that comes during the sleep ends it.
    virtual void sleepSeconds(int seconds) = 0;

    /// The cards mounted now, each once, in the order the system lists its
    /// volumes.
    virtual Error listCards(std::vector<MountedCard>& cards) {
        cards.clear();
        return Error{SystemError::Unsupported, 0};
    }
    /// Waits, without work, until the mounts may have changed since the
    /// last wait (since the first `listCards`, the first time), or a request
    /// to stop comes (kind Interrupted, at once when one has come already).
    virtual Error awaitMountChange() { return Error{SystemError::Unsupported, 0}; }

    /// Begins to watch the entries of listing `dir` (openDirectory) for
    /// changes by anyone: names made, removed or renamed, files written,
    /// their status changed.  Fails where the system cannot be sure to see
    /// every such change (a network file system, a system without the means).
    virtual Error watchEntries(int dir, int& watch) {
        (void)dir;
        watch = -1;
        return Error{SystemError::Unsupported, 0};
    }
    /// Whether an entry of `watch`'s directory may have changed since the
    /// watch began, but for the names in `own` (those the run writes itself,
    /// with the new files that replace them).
    virtual bool entriesChanged(int watch, const std::vector<std::string_view>& own) {
        (void)watch;
        (void)own;
        return true;
    }
    virtual void endWatch(int watch) { (void)watch; }
};

}  // namespace tolvane
