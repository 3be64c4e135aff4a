// What every real platform shares: the tables of open files and listings, the
// buffered text file, the console buffer and the line reader, and the rename
// that never replaces, all over the raw calls of `SystemCalls`.  Each system
// adds its table of raw calls and the few calls that differ (the clock, the
// working directory, sleeping).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_calls.h"

namespace tolvane {

// The standard input, output and error of the process; kNoHandle where the
// process has none.
struct StandardFiles {
    SystemHandle in = kNoHandle, out = kNoHandle, err = kNoHandle;
    bool outIsTerminal = false, errIsTerminal = false;
};

/// Records a request to stop the process; safe to call from a signal handler
/// or a console control handler.  `name` must be a literal.
void noteInterruption(const char* name);
/// How many requests to stop have come so far.
int interruptionCount();

// How text looks on the system.  With `windows`, reads are in the C
// runtime's text mode (CR LF comes back as LF, Ctrl-Z ends the input) and the
// console gets CR LF line ends too, so that redirected output is a Windows
// text file.  Text files get CR LF line ends on every system.
struct TextRules {
    bool windows = false;
};

// The new file that takes the place of `name` while it is replaced: beside
// it, under a name that begins with "." so that no listing ever offers it
// for renaming.
std::string besideName(const std::string& name);

class PortablePlatform : public Platform {
public:
    PortablePlatform(SystemCalls calls, StandardFiles standard, TextRules text);
    ~PortablePlatform() override;

    /// The raw calls everything below goes through; a test replaces entries.
    SystemCalls& systemCalls() { return calls_; }
    /// How much written text a file holds back before handing it to the system.
    void setFileFlushThreshold(std::size_t bytes) { fileFlushThreshold_ = bytes; }

    Error openDirectory(const std::string& path, int& dir) override;
    Error readDirectory(int dir, const char*& name, EntryType& type) override;
    void rewindDirectory(int dir) override;
    void closeDirectory(int dir) override;
    Error enterDirectory(int dir) override;

    Error lastError() override { return last_; }

    Error queryStatus(const std::string& name, FileStatus& out) override;
    bool exists(const std::string& name) override;
    Error renameNoReplace(const std::string& from, const std::string& to) override;

    Error openFile(const std::string& name, FileMode mode, int& file, const WorkDir* base = nullptr) override;
    Error readLine(int file, char* buf, int size, int& length) override;
    Error writeFile(int file, std::string_view text) override;
    Error flushFile(int file) override;
    Error closeFile(int file) override;
    Error syncFile(int file) override;
    Error syncDirectory(const std::string& path, const WorkDir* base = nullptr) override;
    Error lockDirectory(const std::string& path, int seconds, int& lock) override;
    void unlockDirectory(int lock) override;

    Error openRoot(const std::string& path, int& root) override;
    void closeRoot(int root) override;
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
    Error freeSpace(int root, std::uint64_t& bytes) override;

    Error openBytes(const std::string& name, int& file) override;
    Error readBytes(int file, std::uint64_t offset, std::uint8_t* buf, std::size_t size, std::size_t& read) override;
    Error byteSize(int file, std::uint64_t& out) override;
    void closeBytes(int file) override;

    Error openLocked(const std::string& name, int seconds, int& file) override;
    Error canRewrite(const std::string& name, const WorkDir* base) override;
    Error replaceLocked(int file, const std::string& name, std::string_view text, const WorkDir* base) override;

    bool isTerminal(Stream stream) override;
    const char* interruption() override;

    void writeConsole(Stream stream, std::string_view text) override;
    void flushConsole() override;
    Error readInputLine(char* buf, int size, int& length) override;

protected:
    /// The raw handle of listing `handle`, or kNoHandle.
    SystemHandle listing(int handle) const;
    /// The reason of a call made outside the raw table, kept for `lastError`
    /// when it is a failure.
    Error noted(const SystemResult& result) {
        if (!result.ok()) last_ = result.reason();
        return result.reason();
    }
    /// Hands `size` bytes to `file` whole: interrupted and short writes go on.
    /// `written` gets how many bytes went through, when given.
    Error writeAll(SystemHandle file, const char* data, std::size_t size, std::size_t* written = nullptr);
    /// The name and the `at` of the raw calls for `name` in the saved
    /// directory `base` (the working directory without one).
    virtual std::string placed(const std::string& name, const WorkDir* base, int& at);
    /// Puts text for a WriteCommands file into the command interpreter's
    /// encoding.  @returns false when it cannot hold all of it.
    virtual bool toCommandText(std::string_view text, std::string& out) {
        out.assign(text);
        return true;
    }

private:
    struct OpenFile;
    // Makes a call again while a signal interrupts it, and keeps the reason
    // of a failure for `lastError`.
    template <typename Call>
    SystemResult retry(Call call);
    // Where a failure comes without a call (a handle that is not open).
    Error failedHere(SystemError kind);
    // The ways of renaming without replacing, in the order they are tried:
    // the system's own, then the name asked for and a plain rename.  A link
    // and the removal of the old name are no way: a kill between the two
    // leaves the file under both names.
    enum class RenameWay { NoReplace, Ask };
    struct HereSteps;
    struct BelowSteps;
    // The steps of a rename that never replaces, tried in turn from `way`,
    // which keeps the one that works.
    template <typename Steps>
    Error renameBy(const Steps& steps, RenameWay& way);
    template <typename Steps>
    Error renameAfterAsking(const Steps& steps);
    struct Root {
        SystemHandle h = kNoHandle;
        RenameWay way = RenameWay::NoReplace;  // of renames into it
    };
    Root* root(int handle);
    // Opens the regular file `path` below `rootOf`, makes `call` on it
    // (again while a signal interrupts it) and closes it.
    template <typename Call>
    Error onFileBelow(int rootOf, const std::string& path, Call call);
    // Compares two open files, `size` bytes each.
    Error compareBytes(SystemHandle a, SystemHandle b, std::uint64_t size, bool& same, ByteSink* seen);
    // Room for two parts of files read side by side, made once for the run:
    // made for each file, its pages would cost more than reading it.
    char* readBuffer();
    // Reads `want` bytes at `at` whole, each read going on until they are.
    Error readPart(SystemHandle file, std::uint64_t at, char* buf, std::size_t want);
    void writeConsoleAll(SystemHandle h, const char* data, std::size_t size);
    OpenFile* file(int handle);
    int adopt(SystemHandle h);
    // A new file under `name` in `at`, in place of whatever had the name.
    SystemResult openFresh(const std::string& name, int at);
    SystemHandle byteFile(int handle) const;

    SystemCalls calls_;
    StandardFiles standard_;
    TextRules text_;
    std::size_t fileFlushThreshold_ = 65536;
    std::vector<std::unique_ptr<OpenFile>> files_;
    std::vector<SystemHandle> dirs_;  // kNoHandle once closed
    std::vector<SystemHandle> byteFiles_;  // kNoHandle once closed, then taken again
    std::vector<SystemHandle> locks_;      // kNoHandle once unlocked, then taken again
    RenameWay renameWay_ = RenameWay::NoReplace;
    std::vector<Root> roots_;  // kNoHandle once closed, then taken again
    std::unique_ptr<char[]> readBuffer_;
    Error last_;
    std::unique_ptr<OpenFile> input_;  // standard input, read through the same buffering
    std::string console_;              // text not yet written to `consoleStream_`
    Stream consoleStream_ = Stream::Out;
};

}  // namespace tolvane
