#include "platform/portable_platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace tolvane {

namespace {

// Name given with the first interruption; null means no request to stop has come. The loops that
// wait poll it.
std::atomic<const char*> interruptedBy{nullptr};
std::atomic<int> interruptions{0};

constexpr std::size_t kConsoleFlushThreshold = 65536;

// Text with each "\n" as CR LF, whole runs between line ends at a time.
void appendCrLf(std::string& to, std::string_view text) {
    // Only LF is looked for, so the text must come with bare LF ends: "a\nb" gives "a\r\nb", while
    // "a\r\n" would give "a\r\r\n". A last line without LF is appended as it is.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            to.append(text.substr(at));
            break;
        }
        to.append(text.substr(at, end - at)).append("\r\n");
        at = end + 1;
    }
}


// A handle into `table`: a free slot is taken again.
int slotFor(std::vector<SystemHandle>& table, SystemHandle h) {
    auto free = std::find(table.begin(), table.end(), kNoHandle);
    // insert may reallocate the table, so its returned iterator has to replace the old one.
    // Entries are never erased, which keeps the indexes already handed out valid.
    if (free == table.end()) free = table.insert(free, kNoHandle);
    *free = h;
    return static_cast<int>(free - table.begin());
}

// Negative, out-of-range and closed handles all come back as kNoHandle, so callers need a single
// test.
SystemHandle entryOf(const std::vector<SystemHandle>& table, int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= table.size()) return kNoHandle;
    return table[handle];
}

}  // namespace

// The new file that takes the place of `name`: beside it, under a name that
// begins with "." so that no listing ever offers it for renaming.
std::string besideName(const std::string& name) {
    // "dir/a.txt" gives "dir/.a.txt.new" and "a.txt" gives ".a.txt.new". The directory part is
    // kept so that the later replace moves the file within one directory.
    std::size_t cut = name.find_last_of("/\\");
    cut = cut == std::string::npos ? 0 : cut + 1;
    return name.substr(0, cut) + "." + name.substr(cut) + ".new";
}

const char* errorKindText(SystemError kind) {
    switch (kind) {
        case SystemError::None: return "Success";
        case SystemError::Interrupted: return "Interrupted system call";
        case SystemError::Exists: return "File exists";
        case SystemError::NotFound: return "No such file or directory";
        case SystemError::Unsupported: return "Operation not supported";
        case SystemError::Busy: return "Resource temporarily unavailable";
        case SystemError::NotRegular: return "Not a regular file";
        case SystemError::Full: return "No space left on device";
        case SystemError::Gone: return "Transport endpoint is not connected";
        case SystemError::Other: break;
    }
    return "Input/output error";
}

// Interrupted never comes out of here, so the call must be one that can be made again from the
// start. A success leaves last_ alone, and even an expected failure, such as removing a file that
// is not there, sets it. So last_ tells something only right after a failure was reported.
template <typename Call>
SystemResult PortablePlatform::retry(Call call) {
    SystemResult result;
    do {
        result = call();
    } while (result.error == SystemError::Interrupted);
    if (!result.ok()) last_ = result.reason();
    return result;
}

// For failures found here without a system call having failed: last_ is set just as retry would
// set it, and the same error is returned.
Error PortablePlatform::failedHere(SystemError kind) { return last_ = Error{kind, 0}; }

// The exchange succeeds only while the name is still null, so the first name stays and later calls
// only raise the count. The pointer alone is stored, so the string must outlive its readers. The
// name is set before the count, so a count above zero implies a name.
void noteInterruption(const char* name) {
    const char* none = nullptr;
    interruptedBy.compare_exchange_strong(none, name);
    interruptions.fetch_add(1);
}

int interruptionCount() { return interruptions.load(); }

// A file or standard input, read and written through our own buffers.
struct PortablePlatform::OpenFile {
    SystemHandle h = kNoHandle;
    Error failed;           // the first write that failed, if one has
    bool commands = false;  // opened as WriteCommands
    bool input = false;     // standard input, where a read may wait for ever
    std::string pending;    // written, not yet handed to the system
    char in[4096];
    std::size_t inPos = 0, inEnd = 0;
    bool atEnd = false;
    Error readFailed;  // ... because a read failed, for this reason

    // @returns the next byte without taking it, or -1 at the end; a read
    // error ends the input too (a pipe whose writer has gone reports one).
    int peek(const SystemCalls& calls) {
        if (inPos == inEnd) {
            if (atEnd || h == kNoHandle) return -1;
            // A request to stop ends the wait for input; nothing else would.
            // A file's read does not wait, and ending it would read as a
            // file cut short.
            SystemResult got;
            do {
                got = input && interruptedBy.load() ? SystemResult::failed(SystemError::Other)
                                                    : calls.read(h, in, sizeof in);
            } while (got.error == SystemError::Interrupted);
            if (!got.ok() || got.value <= 0) {
                atEnd = true;
                readFailed = got.reason();
                return -1;
            }
            inPos = 0;
            inEnd = static_cast<std::size_t>(got.value);
        }
        return static_cast<unsigned char>(in[inPos]);
    }

    // fgets without its blind spot: the byte count tells NUL bytes from the end.
    Error readLine(const SystemCalls& calls, bool textMode, char* buf, int size, int& length) {
        int n = 0;
        while (n < size - 1) {
            int c = peek(calls);
            if (c < 0) break;
            ++inPos;
            if (textMode && c == 0x1A) {
                atEnd = true;
                inPos = inEnd;
                break;
            }
            if (textMode && c == '\r' && peek(calls) == '\n') continue;
            buf[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        buf[n] = '\0';
        length = n;
        return n == 0 ? readFailed : Error{};
    }
};

// Standard input gets an OpenFile of its own outside files_, so it has no integer handle and
// closeFile cannot reach it.
PortablePlatform::PortablePlatform(SystemCalls calls, StandardFiles standard, TextRules text)
    : calls_(std::move(calls)), standard_(standard), text_(text), input_(std::make_unique<OpenFile>()) {
    input_->h = standard_.in;
    input_->input = true;
}

// Files are closed before the directory locks are released, so buffered text is still written
// under the lock. Results are dropped here: a caller who needs to know whether the last writes
// worked must call closeFile first.
PortablePlatform::~PortablePlatform() {
    flushConsole();
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (files_[i]) closeFile(static_cast<int>(i));
    for (std::size_t i = 0; i < dirs_.size(); ++i) closeDirectory(static_cast<int>(i));
    for (std::size_t i = 0; i < byteFiles_.size(); ++i) closeBytes(static_cast<int>(i));
    for (std::size_t i = 0; i < locks_.size(); ++i) unlockDirectory(static_cast<int>(i));
    for (std::size_t i = 0; i < roots_.size(); ++i) closeRoot(static_cast<int>(i));
}

Error PortablePlatform::writeAll(SystemHandle file, const char* data, std::size_t size, std::size_t* written) {
    if (written) *written = 0;
    while (size > 0) {
        SystemResult n = retry([&] { return calls_.write(file, data, size); });
        if (!n.ok()) return n.reason();
        if (n.value <= 0) return failedHere(SystemError::Other);
        data += n.value;
        size -= static_cast<std::size_t>(n.value);
        if (written) *written += static_cast<std::size_t>(n.value);
    }
    return {};
}

// The name passes unchanged; the directory it is relative to goes separately in at, where -1
// stands for the working directory.
std::string PortablePlatform::placed(const std::string& name, const WorkDir* base, int& at) {
    at = base ? base->handle : -1;
    return name;
}

SystemHandle PortablePlatform::listing(int handle) const {
    if (handle < 0 || static_cast<std::size_t>(handle) >= dirs_.size()) return kNoHandle;
    return dirs_[handle];
}

Error PortablePlatform::openDirectory(const std::string& path, int& dir) {
    dir = -1;
    SystemResult d = retry([&] { return calls_.openDirectory(path); });
    if (!d.ok()) return d.reason();
    dirs_.push_back(d.value);
    dir = static_cast<int>(dirs_.size() - 1);
    return {};
}

Error PortablePlatform::readDirectory(int dir, const char*& name, EntryType& type) {
    name = nullptr;
    type = EntryType::Unknown;
    SystemHandle d = listing(dir);
    if (d == kNoHandle) return failedHere(SystemError::Other);
    SystemResult r = retry([&] { return calls_.readDirectory(d, name, type); });
    if (!r.ok()) name = nullptr;
    return r.reason();
}

void PortablePlatform::rewindDirectory(int dir) {
    SystemHandle d = listing(dir);
    if (d != kNoHandle) retry([&] { return calls_.rewindDirectory(d); });
}

void PortablePlatform::closeDirectory(int dir) {
    SystemHandle d = listing(dir);
    if (d == kNoHandle) return;
    // Close calls are made directly and not through retry: a close cut short by a signal must not
    // be repeated, since the handle may already belong to something else.
    calls_.closeDirectory(d);
    dirs_[dir] = kNoHandle;
}

Error PortablePlatform::enterDirectory(int dir) {
    SystemHandle d = listing(dir);
    if (d == kNoHandle) return failedHere(SystemError::Other);
    return retry([&] { return calls_.enterDirectory(d); }).reason();
}

Error PortablePlatform::queryStatus(const std::string& name, FileStatus& out) {
    return retry([&] { return calls_.status(name, true, out); }).reason();
}

// Only NotFound counts as absent. A name whose status cannot be read, for lack of permission for
// instance, is reported as existing, so that a caller does not take it for free.
bool PortablePlatform::exists(const std::string& name) {
    FileStatus ignored;
    SystemResult r = retry([&] { return calls_.status(name, false, ignored); });
    return r.ok() || r.error != SystemError::NotFound;
}

// The steps of a rename in the working directory.
struct PortablePlatform::HereSteps {
    const SystemCalls& c;
    const std::string &from, &to;
    SystemResult rename() const { return c.rename(from, to); }
    SystemResult statusOfTo(FileStatus& out) const { return c.status(to, false, out); }
    SystemResult replace() const { return c.replace(from, to, -1); }
};

// ... and between two roots.
struct PortablePlatform::BelowSteps {
    const SystemCalls& c;
    SystemHandle fromRoot;
    const std::string& from;
    SystemHandle toRoot;
    const std::string& to;
    SystemResult rename() const { return c.renameBelow(fromRoot, from, toRoot, to); }
    SystemResult statusOfTo(FileStatus& out) const { return c.statusBelow(toRoot, to, out); }
    SystemResult replace() const { return c.replaceBelow(fromRoot, from, toRoot, to); }
};

Error PortablePlatform::renameNoReplace(const std::string& from, const std::string& to) {
    return renameBy(HereSteps{calls_, from, to}, renameWay_);
}

template <typename Steps>
Error PortablePlatform::renameBy(const Steps& steps, RenameWay& way) {
    if (way == RenameWay::NoReplace) {
        SystemResult r = retry([&] { return steps.rename(); });
        if (r.error != SystemError::Unsupported) return r.reason();
        way = RenameWay::Ask;
    }
    return renameAfterAsking(steps);
}

// The status asks the file system itself, which finds a name in any letter
// case where it folds case.
template <typename Steps>
Error PortablePlatform::renameAfterAsking(const Steps& steps) {
    FileStatus ignored;
    SystemResult taken = retry([&] { return steps.statusOfTo(ignored); });
    if (taken.ok()) return failedHere(SystemError::Exists);
    if (taken.error != SystemError::NotFound) return taken.reason();
    return retry([&] { return steps.replace(); }).reason();
}

// The pointer leads into roots_, so it holds only until openRoot adds an entry and the vector
// moves.
PortablePlatform::Root* PortablePlatform::root(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= roots_.size() || roots_[handle].h == kNoHandle) return nullptr;
    return &roots_[handle];
}

Error PortablePlatform::openRoot(const std::string& path, int& handle) {
    handle = -1;
    SystemResult r = retry([&] { return calls_.openRoot(path); });
    if (!r.ok()) return r.reason();
    // A closed root's slot is taken again, but with a fresh Root: what was learnt about renaming
    // belonged to the old directory and may not hold for the new one.
    auto free = std::find_if(roots_.begin(), roots_.end(), [](const Root& x) { return x.h == kNoHandle; });
    if (free == roots_.end()) free = roots_.insert(free, Root{});
    *free = Root{r.value, RenameWay::NoReplace};
    handle = static_cast<int>(free - roots_.begin());
    return {};
}

void PortablePlatform::closeRoot(int handle) {
    Root* r = root(handle);
    if (!r) return;
    calls_.closeRoot(r->h);
    r->h = kNoHandle;
}

Error PortablePlatform::statusBelow(int handle, const std::string& path, FileStatus& out) {
    Root* r = root(handle);
    if (!r) return failedHere(SystemError::Other);
    return retry([&] { return calls_.statusBelow(r->h, path, out); }).reason();
}

Error PortablePlatform::makeDirectory(int handle, const std::string& path) {
    Root* r = root(handle);
    if (!r) return failedHere(SystemError::Other);
    return retry([&] { return calls_.makeDirectoryBelow(r->h, path); }).reason();
}

Error PortablePlatform::removeDirectory(int handle, const std::string& path) {
    Root* r = root(handle);
    if (!r) return failedHere(SystemError::Other);
    return retry([&] { return calls_.removeDirectoryBelow(r->h, path); }).reason();
}

// The answer is false unless both statuses could be read, so on an error it says nothing about the
// volumes.
Error PortablePlatform::sameFileSystem(int a, int b, bool& same) {
    same = false;
    FileStatus x, y;
    if (Error e = statusBelow(a, "", x)) return e;
    if (Error e = statusBelow(b, "", y)) return e;
    same = x.volume == y.volume;
    return {};
}

Error PortablePlatform::renameBetween(int fromRoot, const std::string& from, int toRoot, const std::string& to) {
    Root* a = root(fromRoot);
    Root* b = root(toRoot);
    if (!a || !b) return failedHere(SystemError::Other);
    return renameBy(BelowSteps{calls_, a->h, from, b->h, to}, b->way);
}

// On success bytes is the count the call reports; on any failure it stays 0, even if part of the
// file was copied.
Error PortablePlatform::copyFile(int fromRoot, const std::string& from, int toRoot, const std::string& to, bool sync,
                                 std::uint64_t& bytes) {
    bytes = 0;
    Root* a = root(fromRoot);
    Root* b = root(toRoot);
    if (!a || !b) return failedHere(SystemError::Other);
    SystemResult r = retry([&] { return calls_.copyBelow(a->h, from, b->h, to, sync); });
    if (r.ok()) bytes = static_cast<std::uint64_t>(r.value);
    return r.reason();
}

// Opens the file for the length of one call and closes it whether or not that call worked. The
// call runs inside retry, so it may be made more than once on the same handle. A bad root and a
// failed open return before anything needs closing.
template <typename Call>
Error PortablePlatform::onFileBelow(int rootOf, const std::string& path, Call call) {
    Root* r = root(rootOf);
    if (!r) return failedHere(SystemError::Other);
    SystemResult f = retry([&] { return calls_.openBelow(r->h, path); });
    if (!f.ok()) return f.reason();
    Error e = retry([&] { return call(f.value); }).reason();
    calls_.close(f.value);
    return e;
}

Error PortablePlatform::fetchFromDevice(int rootOf, const std::string& path) {
    return onFileBelow(rootOf, path, [&](SystemHandle f) { return calls_.dropCache(f); });
}

// Files of different size are told apart without reading and give same false with no error.
// Contents are compared only when the sizes match. A null seen is allowed.
Error PortablePlatform::sameBytes(int rootA, const std::string& a, int rootB, const std::string& b, bool& same,
                                  ByteSink* seen) {
    same = false;
    Root* x = root(rootA);
    Root* y = root(rootB);
    if (!x || !y) return failedHere(SystemError::Other);
    SystemResult fa = retry([&] { return calls_.openBelow(x->h, a); });
    if (!fa.ok()) return fa.reason();
    SystemResult fb = retry([&] { return calls_.openBelow(y->h, b); });
    // No error if b was opened. From here on there is no early return, since a is open and has to
    // reach its close below.
    Error e = fb.reason();
    if (fb.ok()) {
        SystemResult sa = retry([&] { return calls_.size(fa.value); });
        SystemResult sb = retry([&] { return calls_.size(fb.value); });
        // Reports the failed size, or that of the first file when both failed.
        if (!sa.ok() || !sb.ok()) e = (sa.ok() ? sb : sa).reason();
        else if (sa.value == sb.value)
            e = compareBytes(fa.value, fb.value, static_cast<std::uint64_t>(sa.value), same, seen);
        calls_.close(fb.value);
    }
    calls_.close(fa.value);
    return e;
}

namespace {
// 1 MiB, or 1048576 bytes: the most that is asked of one file at a time.
constexpr std::size_t kReadPart = std::size_t{1} << 20;
}

char* PortablePlatform::readBuffer() {
    // Made at first use and then kept, with room for two parts because compareBytes holds one from
    // each file. readBelow uses the first half only, so the two share this memory and neither may
    // run inside the other.
    if (!readBuffer_) readBuffer_.reset(new char[2 * kReadPart]);
    return readBuffer_.get();
}

// Fills the whole part or fails. If 1000 bytes are wanted and 600 arrive, the next read asks for
// 400 at at + 600.
Error PortablePlatform::readPart(SystemHandle f, std::uint64_t at, char* buf, std::size_t want) {
    for (std::size_t got = 0; got < want;) {
        SystemResult n = retry([&] { return calls_.readAt(f, at + got, buf + got, want - got); });
        if (!n.ok()) return n.reason();
        if (n.value <= 0) return Error{SystemError::Other, 0};  // shorter than its size said
        got += static_cast<std::size_t>(n.value);
    }
    return Error{};
}

// In large reads of both.
Error PortablePlatform::compareBytes(SystemHandle a, SystemHandle b, std::uint64_t size, bool& same,
                                     ByteSink* seen) {
    // For 2500000 bytes the parts start at 0, 1048576 and 2097152, the last one 402848 bytes long.
    // Two empty files are the same without any read.
    char* x = readBuffer();
    char* y = x + kReadPart;
    for (std::uint64_t at = 0; at < size; at += kReadPart) {
        // The minimum is taken in 64 bits and narrowed afterwards, so a remainder beyond the range
        // of size_t is not cut off first.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPart, size - at));
        if (Error e = readPart(a, at, x, want)) return e;
        if (Error e = readPart(b, at, y, want)) return e;
        // A difference is an answer and no error: same is still false. The sink has had only the
        // equal parts before this one, so what it gathered covers the file only if same ends up
        // true.
        if (!std::equal(x, x + want, y)) return {};
        if (seen) seen->take(reinterpret_cast<const std::uint8_t*>(y), want);
    }
    same = true;
    return {};
}

// The sink gets the file in order, part by part, and must use or copy the bytes during take, since
// the next read overwrites them. After a failure bytes still tells how much the sink received.
Error PortablePlatform::readBelow(int rootOf, const std::string& path, ByteSink& sink, std::uint64_t& bytes) {
    bytes = 0;
    Root* r = root(rootOf);
    if (!r) return failedHere(SystemError::Other);
    SystemResult f = retry([&] { return calls_.openBelow(r->h, path); });
    if (!f.ok()) return f.reason();
    SystemResult size = retry([&] { return calls_.size(f.value); });
    Error e = size.reason();
    char* buf = readBuffer();
    // The test of e comes first, so size.value is not looked at when the size could not be read.
    for (std::uint64_t at = 0; !e && at < static_cast<std::uint64_t>(size.value); at += kReadPart) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPart, size.value - at));
        if ((e = readPart(f.value, at, buf, want))) break;
        sink.take(reinterpret_cast<const std::uint8_t*>(buf), want);
        bytes += want;
    }
    calls_.close(f.value);
    return e;
}

Error PortablePlatform::removeFile(int rootOf, const std::string& path) {
    Root* r = root(rootOf);
    if (!r) return failedHere(SystemError::Other);
    return retry([&] { return calls_.unlinkBelow(r->h, path); }).reason();
}

Error PortablePlatform::freeSpace(int rootOf, std::uint64_t& bytes) {
    Root* r = root(rootOf);
    if (!r) return failedHere(SystemError::Other);
    SystemResult result = retry([&] { return calls_.freeSpace(r->h); });
    if (result.ok()) bytes = static_cast<std::uint64_t>(result.value);
    return result.reason();
}

Error PortablePlatform::syncFileSystem(int rootOf) {
    Root* r = root(rootOf);
    if (!r) return failedHere(SystemError::Other);
    return retry([&] { return calls_.syncFileSystem(r->h); }).reason();
}

Error PortablePlatform::syncFileBelow(int rootOf, const std::string& path) {
    // With a valid root and no way to sync by name the answer is Unsupported. A bad root goes on
    // to onFileBelow, which reports it as Other like the other methods do.
    if (!kSyncByName && root(rootOf)) return failedHere(SystemError::Unsupported);
    return onFileBelow(rootOf, path, [&](SystemHandle f) { return calls_.syncFile(f); });
}

// Takes over the handle: closeFile closes it later. The OpenFile lives on the heap, so a pointer
// from file() stays good when files_ grows.
int PortablePlatform::adopt(SystemHandle h) {
    auto f = std::make_unique<OpenFile>();
    f->h = h;
    // A closed file's slot is taken again, as a byte file's is.
    auto free = std::find(files_.begin(), files_.end(), nullptr);
    if (free == files_.end()) free = files_.insert(free, nullptr);
    *free = std::move(f);
    return static_cast<int>(free - files_.begin());
}

SystemResult PortablePlatform::openFresh(const std::string& name, int at) {
    std::string fresh = besideName(name);
    // One a killed run left behind is nobody's now.
    retry([&] { return calls_.remove(fresh, at); });
    SystemResult h = retry([&] { return calls_.open(fresh, OpenMode::Create, at); });
    if (h.ok()) {
        // The new file takes the name before anything is written to it, and the open handle goes
        // on writing to it under that name. If the move fails, the handle is closed and the file
        // removed before the fallback.
        if (retry([&] { return calls_.replace(fresh, name, at); }).ok()) return h;
        calls_.close(h.value);
        retry([&] { return calls_.remove(fresh, at); });
    }
    // No new file can be made or moved here (a read-only folder): empty the
    // old one instead, if it is a regular file.
    return retry([&] { return calls_.open(name, OpenMode::Truncate, at); });
}

Error PortablePlatform::openFile(const std::string& name, FileMode mode, int& handle, const WorkDir* base) {
    handle = -1;
    int at;
    std::string n = placed(name, base, at);
    SystemResult h;
    switch (mode) {
        case FileMode::Read: h = retry([&] { return calls_.open(n, OpenMode::Read, at); }); break;
        case FileMode::Append: h = retry([&] { return calls_.open(n, OpenMode::Append, at); }); break;
        case FileMode::Write:
        case FileMode::WriteCommands: h = openFresh(n, at); break;
    }
    if (!h.ok()) return h.reason();
    handle = adopt(h.value);
    files_[handle]->commands = mode == FileMode::WriteCommands;
    return {};
}

Error PortablePlatform::openLocked(const std::string& name, int seconds, int& file) {
    file = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        SystemResult h = retry([&] { return calls_.open(name, OpenMode::Read, -1); });
        if (!h.ok()) return h.reason();
        SystemResult locked = retry([&] { return calls_.lock(h.value); });
        if (locked.ok()) {
            // The holder may have put a new file in its place meanwhile; the
            // lock that counts is the one on the file the name has now.
            SystemResult same = retry([&] { return calls_.sameFile(h.value, name, -1); });
            if (same.ok() && same.value == 1) {
                file = adopt(h.value);
                return {};
            }
            calls_.close(h.value);
            if (!same.ok()) return same.reason();
            continue;
        }
        calls_.close(h.value);
        if (locked.error != SystemError::Busy) return locked.reason();
        if (std::chrono::steady_clock::now() >= deadline || interruptedBy.load()) return locked.reason();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Error PortablePlatform::canRewrite(const std::string& name, const WorkDir* base) {
    int at;
    std::string n = placed(name, base, at);
    SystemResult h = retry([&] { return calls_.open(n, OpenMode::Rewrite, at); });
    if (!h.ok()) return h.reason();
    calls_.close(h.value);
    return {};
}

Error PortablePlatform::replaceLocked(int handle, const std::string& name, std::string_view text, const WorkDir* base) {
    OpenFile* f = file(handle);
    if (!f) return failedHere(SystemError::Other);
    int at;
    std::string n = placed(name, base, at);
    std::string data;
    appendCrLf(data, text);
    std::string fresh = besideName(n);
    retry([&] { return calls_.remove(fresh, at); });
    SystemResult h = retry([&] { return calls_.open(fresh, OpenMode::Create, at); });
    if (h.ok()) {
        // Synced before it is renamed over the old one: after a power cut the
        // name holds the old text or the new one, never an empty file.
        Error ready = retry([&] { return calls_.lock(h.value); }).reason();
        if (!ready) ready = writeAll(h.value, data.data(), data.size());
        if (!ready) ready = retry([&] { return calls_.syncFile(h.value); }).reason();
        if (!ready && retry([&] { return calls_.replace(fresh, n, at); }).ok()) {
            // The new file holds the lock already; the old one lets go of it.
            calls_.close(f->h);
            f->h = h.value;
            return {};
        }
        calls_.close(h.value);
        retry([&] { return calls_.remove(fresh, at); });
        if (ready) return ready;
    }
    // In place: the value stands in the first line, and a longer old text
    // leaves only lines behind it that are never read.
    SystemResult w = retry([&] { return calls_.open(n, OpenMode::Rewrite, at); });
    if (!w.ok()) return w.reason();
    Error e = writeAll(w.value, data.data(), data.size());
    if (!e) e = retry([&] { return calls_.truncate(w.value, static_cast<std::int64_t>(data.size())); }).reason();
    if (!e) e = retry([&] { return calls_.syncFile(w.value); }).reason();
    SystemResult closed = calls_.close(w.value);
    if (!e && !closed.ok() && closed.error != SystemError::Interrupted) e = last_ = closed.reason();
    return e;
}

bool PortablePlatform::isTerminal(Stream stream) {
    return stream == Stream::Out ? standard_.outIsTerminal : standard_.errIsTerminal;
}

const char* PortablePlatform::interruption() { return interruptedBy.load(); }

PortablePlatform::OpenFile* PortablePlatform::file(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size()) return nullptr;
    return files_[handle].get();
}

Error PortablePlatform::readLine(int handle, char* buf, int size, int& length) {
    length = 0;
    OpenFile* f = file(handle);
    if (!f) return failedHere(SystemError::Other);
    Error e = f->readLine(calls_, text_.windows, buf, size, length);
    if (e) last_ = e;
    return e;
}

Error PortablePlatform::writeFile(int handle, std::string_view text) {
    OpenFile* f = file(handle);
    if (!f) return failedHere(SystemError::Other);
    if (f->commands) {
        std::string encoded;
        // A name the command interpreter's code page cannot hold.
        if (!toCommandText(text, encoded)) return f->failed = failedHere(SystemError::Other);
        appendCrLf(f->pending, encoded);
    } else {
        appendCrLf(f->pending, text);
    }
    if (f->pending.size() >= fileFlushThreshold_) return flushFile(handle);
    return f->failed;
}

Error PortablePlatform::flushFile(int handle) {
    OpenFile* f = file(handle);
    if (!f) return failedHere(SystemError::Other);
    if (!f->pending.empty()) {
        std::size_t written = 0;
        if (Error e = writeAll(f->h, f->pending.data(), f->pending.size(), &written)) {
            if (!f->failed) f->failed = e;
            // No torn line: the file goes back to where this flush found it.
            SystemResult size = retry([&] { return calls_.size(f->h); });
            if (written > 0 && size.ok() && size.value >= static_cast<std::int64_t>(written))
                retry([&] { return calls_.truncate(f->h, size.value - static_cast<std::int64_t>(written)); });
        }
        f->pending.clear();
    }
    return f->failed;
}

Error PortablePlatform::closeFile(int handle) {
    OpenFile* f = file(handle);
    if (!f) return failedHere(SystemError::Other);
    Error e = flushFile(handle);
    // Never made again after a signal: the file is closed already, and what
    // was written had been handed over before.
    SystemResult closed = calls_.close(f->h);
    if (!e && !closed.ok() && closed.error != SystemError::Interrupted) e = last_ = closed.reason();
    files_[handle].reset();
    return e;
}

Error PortablePlatform::syncFile(int handle) {
    OpenFile* f = file(handle);
    if (!f) return failedHere(SystemError::Other);
    if (Error e = flushFile(handle)) return e;
    return retry([&] { return calls_.syncFile(f->h); }).reason();
}

Error PortablePlatform::syncDirectory(const std::string& path, const WorkDir* base) {
    int at;
    std::string p = placed(path, base, at);
    return retry([&] { return calls_.syncDirectory(p, at); }).reason();
}

// Tries every 50 ms until the deadline, at least once. A timeout and a request to stop both return
// Busy; other errors return at once. On success lock is a slot for unlockDirectory, otherwise -1.
Error PortablePlatform::lockDirectory(const std::string& path, int seconds, int& lock) {
    lock = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        SystemResult l = retry([&] { return calls_.lockDirectory(path); });
        if (l.ok()) {
            lock = slotFor(locks_, l.value);
            return {};
        }
        if (l.error != SystemError::Busy || std::chrono::steady_clock::now() >= deadline || interruptedBy.load())
            return l.reason();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void PortablePlatform::unlockDirectory(int lock) {
    SystemHandle l = entryOf(locks_, lock);
    if (l == kNoHandle) return;
    calls_.unlockDirectory(l);
    locks_[lock] = kNoHandle;
}

// A file read by offset is opened for every picture a run names, so its slot
// is taken again once closed: the table stays as small as the files open at once.
Error PortablePlatform::openBytes(const std::string& name, int& file) {
    file = -1;
    SystemResult h = retry([&] { return calls_.open(name, OpenMode::ReadLinked, -1); });
    if (!h.ok()) return h.reason();
    auto free = std::find(byteFiles_.begin(), byteFiles_.end(), kNoHandle);
    if (free == byteFiles_.end()) free = byteFiles_.insert(free, kNoHandle);
    *free = h.value;
    file = static_cast<int>(free - byteFiles_.begin());
    return {};
}

SystemHandle PortablePlatform::byteFile(int handle) const {
    if (handle < 0 || static_cast<std::size_t>(handle) >= byteFiles_.size()) return kNoHandle;
    return byteFiles_[handle];
}

Error PortablePlatform::readBytes(int handle, std::uint64_t offset, std::uint8_t* buf, std::size_t size,
                                  std::size_t& got) {
    got = 0;
    SystemHandle f = byteFile(handle);
    if (f == kNoHandle) return failedHere(SystemError::Other);
    while (got < size) {
        char* at = reinterpret_cast<char*>(buf) + got;
        SystemResult n = retry([&] { return calls_.readAt(f, offset + got, at, size - got); });
        if (!n.ok()) return n.reason();
        if (n.value <= 0) break;
        got += static_cast<std::size_t>(n.value);
    }
    return {};
}

Error PortablePlatform::byteSize(int handle, std::uint64_t& out) {
    SystemHandle f = byteFile(handle);
    if (f == kNoHandle) return failedHere(SystemError::Other);
    SystemResult n = retry([&] { return calls_.size(f); });
    if (!n.ok()) return n.reason();
    if (n.value < 0) return failedHere(SystemError::Other);
    out = static_cast<std::uint64_t>(n.value);
    return {};
}

void PortablePlatform::closeBytes(int handle) {
    SystemHandle f = byteFile(handle);
    if (f == kNoHandle) return;
    calls_.close(f);  // read only: nothing is lost when it fails
    byteFiles_[handle] = kNoHandle;
}

void PortablePlatform::writeConsole(Stream stream, std::string_view text) {
    // Both streams share one buffer, so the old stream's text must go out before the new one's is
    // added. That also keeps the two in the order they were written.
    if (stream != consoleStream_) {
        flushConsole();
        consoleStream_ = stream;
    }
    if (text_.windows) {
        appendCrLf(console_, text);
    } else {
        console_.append(text);
    }
    // A terminal sees each finished line at once, while a file or pipe gets large blocks. A prompt
    // without LF stays in the buffer until readInputLine or another flush sends it.
    if (console_.size() >= kConsoleFlushThreshold || (isTerminal(stream) && text.find('\n') != std::string_view::npos))
        flushConsole();
}

void PortablePlatform::flushConsole() {
    if (console_.empty()) return;
    SystemHandle h = consoleStream_ == Stream::Out ? standard_.out : standard_.err;
    if (h != kNoHandle) writeConsoleAll(h, console_.data(), console_.size());
    // Emptied whether or not the write worked, and also when the stream has no handle: console
    // text is never tried twice, and no error is reported.
    console_.clear();
}

// Until a request to stop comes, a console write waits for its reader; the
// signal interrupts a write that waits.  From then on only what goes through
// at once is written, a little at a time, and the rest is dropped: the run
// must end, and what counts is in its files.
void PortablePlatform::writeConsoleAll(SystemHandle h, const char* data, std::size_t size) {
    while (size > 0) {
        std::size_t chunk = size;
        if (interruptedBy.load()) {
            // Asked again before each piece, since the one before may have used up the room.
            SystemResult room = calls_.writable(h);
            if (!room.ok() || room.value == 0) return;
            chunk = std::min(size, kPipeAtOnce);
        }
        // Called directly, because retry would repeat an interrupted write without looking at
        // interruptedBy, and a reader that has stopped reading could then hold up the end of the
        // run.
        SystemResult n = calls_.write(h, data, chunk);
        if (n.error == SystemError::Interrupted) continue;
        if (!n.ok() || n.value <= 0) return;
        data += n.value;
        size -= static_cast<std::size_t>(n.value);
    }
}

Error PortablePlatform::readInputLine(char* buf, int size, int& length) {
    flushConsole();
    return input_->readLine(calls_, text_.windows, buf, size, length);
}

}  // namespace tolvane
