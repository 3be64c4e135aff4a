// The platform for in-process runs: the real file system inside a fresh
// temporary directory, a console and sleeps that are recorded, standard input
// from a string, a clock the test sets, and faults injected on chosen calls.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/real_platform.h"

namespace tolvane::testing {

enum class Call {
    LocalTime, OpenDirectory, ReadDirectory, RewindDirectory, QueryStatus, Exists, Rename,
    SaveWorkingDirectory, ChangeDirectory, RestoreWorkingDirectory, OpenFile, ReadLine,
    WriteFile, FlushFile, CloseFile, ReadInput, OpenBytes, ReadBytes, ByteSize, CloseBytes, EnterDirectory,
    OpenLocked, CanRewrite, ReplaceLocked, SyncFile, SyncDirectory, LockDirectory, OpenRoot, StatusBelow,
    MakeDirectory, RemoveDirectory, SameFileSystem, RenameBetween, CopyFile, SameBytes, ReadBelow, RemoveFile,
    SyncFileBelow, SyncFileSystem, FetchFromDevice,
};
inline constexpr int kCallKinds = static_cast<int>(Call::FetchFromDevice) + 1;
const char* callName(Call call);

// The raw calls under the real platform's buffering (platform/system_calls.h).
enum class SystemCall {
    Open, Read, Write, Close, Rename, Link, Unlink, Status, OpenDirectory, ReadDirectory, RewindDirectory,
    CloseDirectory, ReadAt, Size, EnterDirectory, Truncate, Lock, SameFile, Replace, Remove,
    SyncFile, SyncDirectory, LockDirectory, UnlockDirectory, Writable, OpenRoot, CloseRoot, StatusBelow,
    MakeDirectoryBelow, RemoveDirectoryBelow, RenameBelow, LinkBelow, UnlinkBelow, ReplaceBelow, CopyBelow,
    OpenBelow, DropCache, SyncFileSystem, FreeSpace,
};
inline constexpr int kSystemCallKinds = static_cast<int>(SystemCall::FreeSpace) + 1;
const char* systemCallName(SystemCall call);

// How a raw call goes wrong: it fails, a signal interrupts it (it is made
// again and must then do what it would have done), a write takes only
// half of what it was given, the device is full (a write or a copy fails
// so), or a read at an offset hands back other bytes than the file holds,
// or the device is gone (a card pulled: "Transport endpoint is not connected").
enum class SystemFault { Fail, Interrupt, ShortWrite, Full, OtherBytes, Gone };
const char* systemFaultName(SystemFault fault);

// A raw call that changed the files, as the test platform recorded it: paths
// relative to the temporary directory, with "/" between parts ("" is the
// directory itself); a path outside it starts with "..".
struct RecordedCall {
    enum Kind {
        Open, Write, Truncate, Close, SyncFile, SyncDirectory, Rename, Link, Unlink, MakeDirectory, RemoveDirectory,
        SyncFileSystem,  // every file and directory synced
    } kind = Open;
    std::string path;                // the name, or the old name of Rename and Link
    std::string to;                  // Rename (which replaces what has the name) and Link
    SystemHandle file = kNoHandle;   // Open, Write, Truncate, Close, SyncFile
    OpenMode mode = OpenMode::Read;  // Open: every mode but the two that only read, and Read below a root
    std::string bytes;               // Write: what went through
    std::int64_t size = 0;           // Truncate
};
std::string describeCall(const RecordedCall& call);

// The files as recording started, and every change made from then on.
struct CallRecord {
    std::map<std::string, std::string> files;  // path: content
    std::vector<std::string> directories;      // below the temporary directory
    std::vector<RecordedCall> calls;
};

struct ConsoleEvent {
    enum Kind { Out, Err, Sleep } kind;
    std::string text;  // Out and Err
    int seconds = 0;   // Sleep
    bool operator==(const ConsoleEvent&) const = default;
};

class TestPlatform : public Platform {
public:
    TestPlatform();  // makes the temporary directory and changes into it
    ~TestPlatform() override;  // changes back and removes it

    // --- what the test sets -------------------------------------------------
    std::int64_t now = 1056566400;  // 2003-06-25 18:40 UTC
    std::string input;              // standard input
    const char* interruptedBy = nullptr;  // what `interruption` reports; a test sets it from `beforeCall`
    bool terminal = false;                // whether both streams go to a terminal
    std::map<std::string, std::string> env;  // the environment of the run; empty unless a test sets it
    std::optional<std::uint64_t> freeBytes;  // the room every file system has, where a test sets it
    std::string picturesOfSystem;            // what `picturesFolder` gives
    bool counterBusy = false;             // another process holds the lock of every file
    bool unwatched = false;               // no directory's entries can be watched
    bool directoryBusy = false;           // another process holds the lock of every directory
    Error faultError{SystemError::Other, 0};  // what a call made to fail (`fail`) fails with

    // Makes the nth call of `call` (counting from 1) fail; with `name`, the
    // nth call on that name only (a file, a directory, or a rename's old name).
    void fail(Call call, int nth = 1, std::string name = {});
    // No call fails any more.
    void clearFaults() {
        faults_.clear();
        systemFaults_.clear();
    }
    // Runs before every call, with the name it is made on.
    std::function<void(Call, const std::string&)> beforeCall;
    // Makes the nth raw call of `call` (counting from 1) go wrong as `fault` says.
    void fail(SystemCall call, int nth, SystemFault fault = SystemFault::Fail);
    // The file system cannot rename without replacing (NTFS through FUSE):
    // every rename asks for the new name first, then renames over it.  (This
    // and `linksRefused` hold for renames between roots too; the case
    // folding does not reach paths below a root.)
    bool renameReplacesOnly = false;
    // The file system has no hard links (FAT).
    bool linksRefused = false;
    // The file system folds letter case: a name in any case reaches the
    // entry that has it in another (in the working directory and below,
    // not in a saved directory), while listings keep each name as made.
    bool caseFolding = false;
    // The file system gives one file another identity under each spelling
    // of its name, as exFAT through FUSE does.
    bool unstableFileIds = false;
    // All of the above: an exFAT card as FUSE mounts it.
    void playExfat() { renameReplacesOnly = linksRefused = caseFolding = unstableFileIds = true; }
    // Files hand their text to the system once they hold this many bytes.
    void setFileFlushThreshold(std::size_t bytes) { real_->setFileFlushThreshold(bytes); }
    // The raw calls under the real platform, counted and faulted already.
    SystemCalls& systemCalls() { return real_->systemCalls(); }

    // From here on every raw call that changes the files is recorded, from
    // the files as they are now (for the crash check, crash_check.h).
    void startRecording();
    const CallRecord& record() const { return record_; }

    // --- what the test reads -----------------------------------------------
    std::vector<ConsoleEvent> events;
    std::string out() const;  // everything on standard output
    std::string err() const;  // everything on standard error
    // Both streams in order, each line marked "1>" or "2>", each sleep as a
    // line "sleep N"; a line cut off by the other stream, a sleep or the end
    // gets " [no line end]".
    std::string transcript() const;
    std::vector<int> sleeps() const;
    int calls(Call call) const { return counts_[static_cast<int>(call)]; }
    int calls(SystemCall call) const { return systemCounts_[static_cast<int>(call)]; }

    // --- files, by path relative to the temporary directory ----------------
    const std::string& root() const { return root_; }
    void makeFile(const std::string& path, const std::string& content = "", std::int64_t mtime = 0);
    void makeDirectory(const std::string& path);
    std::string readFile(const std::string& path) const;
    bool has(const std::string& path) const;
    std::vector<std::string> listing(const std::string& dir) const;  // sorted by bytes, no dot entries
    // Whether the file system keeps every one of `names` as given and apart
    // from the others; Windows folds letter case and refuses '"' or control
    // characters.  Tests of names it cannot hold skip themselves.
    bool canHold(const std::vector<std::string>& names) const;

    // --- Platform ------------------------------------------------------------
    std::int64_t currentTime() override { return now; }
    bool localTime(std::int64_t t, LocalTime& out) override;
    Error openDirectory(const std::string& path, int& dir) override;
    Error readDirectory(int dir, const char*& name, EntryType& type) override;
    void rewindDirectory(int dir) override;
    void closeDirectory(int dir) override { real_->closeDirectory(dir); }
    Error enterDirectory(int dir) override;
    Error queryStatus(const std::string& name, FileStatus& out) override;
    bool exists(const std::string& name) override;
    Error renameNoReplace(const std::string& from, const std::string& to) override;
    Error saveWorkingDirectory(WorkDir& dir) override;
    Error changeDirectory(const std::string& path) override;
    Error restoreWorkingDirectory(const WorkDir& dir) override;
    void releaseWorkingDirectory(const WorkDir& dir) override { real_->releaseWorkingDirectory(dir); }
    Error openFile(const std::string& name, FileMode mode, int& file, const WorkDir* base = nullptr) override;
    Error readLine(int file, char* buf, int size, int& length) override;
    Error writeFile(int file, std::string_view text) override;
    bool commandsCanHold(std::string_view name) override { return real_->commandsCanHold(name); }
    Error flushFile(int file) override;
    Error closeFile(int file) override;
    Error syncFile(int file) override;
    Error syncDirectory(const std::string& path, const WorkDir* base = nullptr) override;
    Error lockDirectory(const std::string& path, int seconds, int& lock) override;
    void unlockDirectory(int lock) override { real_->unlockDirectory(lock); }
    Error openRoot(const std::string& path, int& root) override;
    void closeRoot(int root) override { real_->closeRoot(root); }
    Error watchEntries(int dir, int& watch) override {
        watch = -1;
        return unwatched ? Error{SystemError::Unsupported, 0} : real_->watchEntries(dir, watch);
    }
    bool entriesChanged(int watch, const std::vector<std::string_view>& own) override {
        return real_->entriesChanged(watch, own);
    }
    void endWatch(int watch) override { real_->endWatch(watch); }
    Error statusBelow(int root, const std::string& path, FileStatus& out) override;
    Error makeDirectory(int root, const std::string& path) override;
    Error removeDirectory(int root, const std::string& path) override;
    Error sameFileSystem(int a, int b, bool& same) override;
    Error renameBetween(int fromRoot, const std::string& from, int toRoot, const std::string& to) override;
    Error copyFile(int fromRoot, const std::string& from, int toRoot, const std::string& to, bool sync,
                   std::uint64_t& bytes) override;
    Error fetchFromDevice(int root, const std::string& path) override;
    Error sameBytes(int rootA, const std::string& a, int rootB, const std::string& b, bool& same,
                    ByteSink* seen = nullptr) override;
    Error readBelow(int root, const std::string& path, ByteSink& sink, std::uint64_t& bytes) override;
    Error removeFile(int root, const std::string& path) override;
    Error syncFileBelow(int root, const std::string& path) override;
    Error syncFileSystem(int root) override;
    Error freeSpace(int root, std::uint64_t& bytes) override {
        if (!freeBytes) return real_->freeSpace(root, bytes);
        bytes = *freeBytes;
        return {};
    }
    std::optional<std::string> environment(const std::string& name) override {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::string picturesFolder() override { return picturesOfSystem; }
    Error lastError() override { return lastFaulted_ ? faultError : real_->lastError(); }
    std::string errorText(Error error) override { return real_->errorText(error); }
    Error openLocked(const std::string& name, int seconds, int& file) override;
    Error canRewrite(const std::string& name, const WorkDir* base) override;
    Error replaceLocked(int file, const std::string& name, std::string_view text, const WorkDir* base) override;
    bool isTerminal(Stream) override { return terminal; }
    const char* interruption() override { return interruptedBy; }
    void writeConsole(Stream stream, std::string_view text) override;
    void flushConsole() override {}
    Error readInputLine(char* buf, int size, int& length) override;
    Error openBytes(const std::string& name, int& file) override;
    Error readBytes(int file, std::uint64_t offset, std::uint8_t* buf, std::size_t size, std::size_t& read) override;
    Error byteSize(int file, std::uint64_t& out) override;
    void closeBytes(int file) override;
    void sleepSeconds(int seconds) override;

    // --- cards: the mounts the test plays --------------------------------------
    std::vector<MountedCard> mounted;  // what listCards reports
    Error listFails;                   // listCards fails so, when set
    // What each wait for a change of the mounts does, in turn; a wait with
    // none left is a SIGTERM, so that a watch always ends.
    std::vector<std::function<void()>> mountChanges;
    int mountWaits = 0;  // the waits so far
    Error listCards(std::vector<MountedCard>& cards) override;
    Error awaitMountChange() override;

private:
    bool lastFaulted_ = false;  // the last call was one made to fail
    // Counts the call and @returns true when it is to fail.
    bool faulted(Call call, const std::string& name = {});
    // Counts the raw call and @returns how it is to go wrong, if it is.
    std::optional<SystemFault> faulted(SystemCall call);
    // Puts the counting and the faults in front of every raw call.
    void wrapSystemCalls();
    // The file systems the test plays, over the real one.
    void playFileSystems(SystemCalls& c);
    // Notes each change the real calls make while recording.
    void recordSystemCalls(SystemCalls& c);
    void note(RecordedCall call);
    // `name` in `at` (a saved directory, or -1) as a path of the record.
    std::string recordedPath(const std::string& name, int at) const;
    // ... and below a root.
    std::string recordedPathBelow(SystemHandle root, const std::string& path) const;
    void recordCallsBelowRoots(SystemCalls& c);
    // `name` as a file system that folds case finds it: each part that
    // only an entry in another case matches is spelt as that entry.
    std::string folded(const std::string& name) const;
    template <typename Entry>
    void wrap(Entry& entry, SystemCall call);
    template <typename Entry>
    void wrapClose(Entry& entry, SystemCall call);

    struct Fault {
        Call call;
        int nth;
        std::string name;
    };
    std::unique_ptr<RealPlatform> real_ = std::make_unique<RealPlatform>();
    std::string root_, started_;
    std::vector<Fault> faults_;
    int counts_[kCallKinds] = {};
    struct RawFault {
        SystemCall call;
        int nth;
        SystemFault fault;
    };
    SystemCalls unwrapped_;
    std::vector<RawFault> systemFaults_;
    int systemCounts_[kSystemCallKinds] = {};
    std::map<std::pair<int, std::string>, int> namedCounts_;
    std::size_t inputPos_ = 0;
    bool recording_ = false;
    std::map<SystemHandle, std::string> roots_;  // each root opened, as a path of the record
    CallRecord record_;
};

// The opening calls as tests use them: the handle, or -1 on failure.
inline int openedFile(Platform& p, const std::string& name, FileMode mode, const WorkDir* base = nullptr) {
    int file = -1;
    p.openFile(name, mode, file, base);
    return file;
}
inline int openedDirectory(Platform& p, const std::string& path) {
    int dir = -1;
    p.openDirectory(path, dir);
    return dir;
}
inline int openedBytes(Platform& p, const std::string& name) {
    int file = -1;
    p.openBytes(name, file);
    return file;
}
inline WorkDir savedDirectory(Platform& p) {
    WorkDir dir;
    p.saveWorkingDirectory(dir);
    return dir;
}
// The line's length, 0 at the end, or -1 when a read error ends the file.
inline int lineRead(Platform& p, int file, char* buf, int size) {
    int length = 0;
    return p.readLine(file, buf, size, length) ? -1 : length;
}
inline int inputLineRead(Platform& p, char* buf, int size) {
    int length = 0;
    return p.readInputLine(buf, size, length) ? -1 : length;
}
// The bytes read, or -1 on failure.
inline std::int64_t bytesRead(Platform& p, int file, std::uint64_t offset, std::uint8_t* buf, std::size_t size) {
    std::size_t read = 0;
    return p.readBytes(file, offset, buf, size, read) ? -1 : static_cast<std::int64_t>(read);
}

}  // namespace tolvane::testing
