// The one seam between tolvane and the operating system.  Everything outside
// src/platform/ reaches files, directories, the console, the clock and sleep
// through this interface, so a whole run can be driven in-process by a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

enum class Stream { Out, Err };

// WriteCommands is Write for a file of commands that the system's command
// interpreter runs; on Windows its text is in the console's code page.
enum class FileMode { Read, Write, Append, WriteCommands };

// Missing: nothing is named `from` (any more).
enum class RenameResult { Renamed, Exists, Missing, Failed };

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
    std::int64_t mtime = 0;  // calendar seconds
    // Which file this is, where the system says: two names with the same
    // identity reach the same file.
    bool identified = false;
    std::uint64_t volume = 0, file = 0;
};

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

// Whether every name is a string of whole UTF-8 characters: on Windows,
// where names are UTF-16 at the edge, yes; on POSIX a name is whatever bytes
// the file system holds.
#if defined(_WIN32)
inline constexpr bool kNamesAreCharacters = true;
#else
inline constexpr bool kNamesAreCharacters = false;
#endif

class Platform {
public:
    virtual ~Platform() = default;

    /// Calendar time now, in whole seconds.
    virtual std::int64_t currentTime() = 0;
    /// @returns false when `t` cannot be broken down in local time.
    virtual bool localTime(std::int64_t t, LocalTime& out) = 0;

    /// Opens an enumeration of `path`; an empty path is the working directory.
    /// @returns a handle, or -1 when the directory cannot be listed.
    virtual int openDirectory(const std::string& path) = 0;
    /// Reads the next entry: its name ("." and ".." included) into `name`, or
    /// nullptr at the end, and what the listing says it is into `type`.  The
    /// text stays valid until the next call on the same handle.
    /// @returns false when the listing cannot be read on.
    virtual bool readDirectory(int dir, const char*& name, EntryType& type) = 0;
    virtual void rewindDirectory(int dir) = 0;
    virtual void closeDirectory(int dir) = 0;
    /// Makes the directory that `dir` lists the working directory: that one,
    /// even if its path now leads elsewhere.  @returns 0, or -1 on failure.
    virtual int enterDirectory(int dir) = 0;

    /// Status of `name`, following symbolic links.  @returns 0, or -1 on failure.
    virtual int queryStatus(const std::string& name, FileStatus& out) = 0;
    /// @returns true when anything is named `name`, a dangling link included.
    virtual bool exists(const std::string& name) = 0;
    /// Renames without ever replacing: Exists when `to` is taken, Missing when
    /// `from` is not there, Failed on any other error; nothing has changed then.
    virtual RenameResult renameNoReplace(const std::string& from, const std::string& to) = 0;

    /// @returns the working directory; `path` empty and `handle` -1 on failure.
    virtual WorkDir saveWorkingDirectory() = 0;
    /// @returns 0, or -1 on failure; an empty path fails.
    virtual int changeDirectory(const std::string& path) = 0;
    /// Changes back to a saved working directory.  @returns 0, or -1 on failure.
    virtual int restoreWorkingDirectory(const WorkDir& dir) = 0;

    /// Opens a text file; with `base` the name is taken relative to that saved
    /// directory instead of the working directory.  Only a regular file is
    /// opened, never through a symbolic link and never waiting (on a FIFO):
    /// anything else fails.  Write makes a new empty file under the name, in
    /// place of whatever had it: a link or a FIFO there is replaced, not
    /// followed.  @returns a handle, or -1.
    virtual int openFile(const std::string& name, FileMode mode, const WorkDir* base = nullptr) = 0;
    /// Reads one line of at most size - 1 bytes, with its line end, into `buf`
    /// and terminates it.  @returns the number of bytes read, 0 at end of
    /// file, or -1 when a read error ends the file (after the bytes before it
    /// have been returned), so a caller can tell a cut file from a whole one.
    virtual int readLine(int file, char* buf, int size) = 0;
    /// Writes text, each "\n" stored as CR LF.  Output may be held back until
    /// `flushFile` or `closeFile`.  @returns false when a write failed.
    virtual bool writeFile(int file, std::string_view text) = 0;
    /// @returns true when `name` can stand in a WriteCommands file as the
    /// command interpreter will read it.
    virtual bool commandsCanHold(std::string_view name) {
        (void)name;
        return true;
    }
    /// Hands everything written so far to the operating system.  A flush
    /// that fails part way takes back what it wrote, so that the file ends
    /// where the last flush that succeeded left it.
    virtual bool flushFile(int file) = 0;
    /// Flushes and closes.  @returns false when anything failed.
    virtual bool closeFile(int file) = 0;

    /// Opens `name` in the working directory to read its bytes at any offset.
    /// @returns a handle, or -1.
    virtual int openBytes(const std::string& name) = 0;
    /// Reads at most `size` bytes at `offset`, fewer only at the end of the
    /// file.  @returns the number read, or -1 on a read error.
    virtual std::int64_t readBytes(int file, std::uint64_t offset, std::uint8_t* buf, std::size_t size) = 0;
    /// The file's size in bytes.  @returns false when it cannot be learnt.
    virtual bool byteSize(int file, std::uint64_t& out) = 0;
    virtual void closeBytes(int file) = 0;
    /// Opens a regular file for reading, as `openFile` does, and holds an
    /// exclusive lock on it until it is closed.  While another process holds
    /// the lock it waits, at most `seconds`.  @returns a handle, or -1; `busy`
    /// then says whether it was the lock that another process held.
    virtual int openLocked(const std::string& name, int seconds, bool& busy) = 0;
    /// Whether the regular file `name` in `base` may be written.
    virtual bool canRewrite(const std::string& name, const WorkDir* base) = 0;
    /// Makes `text` the whole content of `name` in `base`, the file that
    /// `openLocked` opened as `file`: a new file beside it takes the text and
    /// the lock and is renamed over it, so that `name` holds the old text or
    /// the new one and never anything else, and `file` becomes the new file.
    /// Where no new file can be made there, `name` is written over in place.
    /// Each "\n" is stored as CR LF.  @returns false when the text may not be there.
    virtual bool replaceLocked(int file, const std::string& name, std::string_view text, const WorkDir* base) = 0;

    /// Console output.  Lines may be held back, but they reach the two streams
    /// in the order written, and all of them before any input is read, any
    /// sleep starts or `flushConsole` returns; a stream that goes to a
    /// terminal gets each line as soon as it is written.
    virtual void writeConsole(Stream stream, std::string_view text) = 0;
    virtual void flushConsole() = 0;
    /// Reads one line of standard input, as `readLine` does.
    virtual int readInputLine(char* buf, int size) = 0;

    /// Whether the stream goes to a terminal (a console window).
    virtual bool isTerminal(Stream stream) = 0;

    /// The first request to stop the process that came (Ctrl-C, SIGTERM, a
    /// hang-up), by name, or nullptr.  Once one has come, reading input ends.
    virtual const char* interruption() = 0;

    /// Sleeps; a request to stop that comes during the sleep ends it.
    virtual void sleepSeconds(int seconds) = 0;
};

}  // namespace tolvane
