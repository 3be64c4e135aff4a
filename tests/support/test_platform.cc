#include "test_platform.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace tolvane::testing {

namespace {

// Names are UTF-8 inside the command; on Windows a path must be told so.
fs::path pathOf(const std::string& name) {
#if defined(_WIN32)
    return fs::path(std::u8string(name.begin(), name.end()));
#else
    return fs::path(name);
#endif
}

std::string nameOf(const fs::path& path) {
#if defined(_WIN32)
    std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
#else
    return path.string();
#endif
}

}  // namespace

const char* callName(Call call) {
    // Indexed by the enumerator's value, so the strings must stand in the order of Call's
    // enumerators; a new call needs its name at the same place, as the index is not checked.
    static const char* const names[] = {
        "LocalTime", "OpenDirectory", "ReadDirectory", "RewindDirectory", "QueryStatus", "Exists",
        "Rename", "SaveWorkingDirectory", "ChangeDirectory", "RestoreWorkingDirectory", "OpenFile",
        "ReadLine", "WriteFile", "FlushFile", "CloseFile", "ReadInput", "OpenBytes", "ReadBytes", "ByteSize",
        "CloseBytes", "EnterDirectory", "OpenLocked", "CanRewrite", "ReplaceLocked", "SyncFile", "SyncDirectory",
        "LockDirectory", "OpenRoot", "StatusBelow", "MakeDirectory", "RemoveDirectory", "SameFileSystem",
        "RenameBetween", "CopyFile", "SameBytes", "ReadBelow", "RemoveFile", "SyncFileBelow",
        "SyncFileSystem", "FetchFromDevice",
    };
    return names[static_cast<int>(call)];
}

const char* systemCallName(SystemCall call) {
    static const char* const names[] = {
        "Open", "Read", "Write", "Close", "Rename", "Link", "Unlink", "Status", "OpenDirectory", "ReadDirectory",
        "RewindDirectory", "CloseDirectory", "ReadAt", "Size", "EnterDirectory", "Truncate", "Lock", "SameFile",
        "Replace", "Remove", "SyncFile", "SyncDirectory", "LockDirectory", "UnlockDirectory", "Writable",
        "OpenRoot", "CloseRoot", "StatusBelow", "MakeDirectoryBelow", "RemoveDirectoryBelow", "RenameBelow",
        "LinkBelow", "UnlinkBelow", "ReplaceBelow", "CopyBelow", "OpenBelow", "DropCache", "SyncFileSystem",
        "FreeSpace",
    };
    return names[static_cast<int>(call)];
}

const char* systemFaultName(SystemFault fault) {
    static const char* const names[] = {"fails", "is interrupted", "writes short", "finds the device full",
                                         "reads other bytes", "finds the device gone"};
    return names[static_cast<int>(fault)];
}

TestPlatform::TestPlatform() {
    wrapSystemCalls();
    // Must be read before the current directory moves to root_, since the destructor goes back
    // there.
    started_ = nameOf(fs::current_path());
    // A fresh directory of our own: create_directory reports a name already taken.
    std::random_device seed;
    std::mt19937_64 pick((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    for (int tries = 0; root_.empty(); ++tries) {
        if (tries == 100) throw std::runtime_error("cannot make a temporary directory");
        fs::path p = fs::temp_directory_path() / ("tolvane-test-" + std::to_string(pick() % 1000000000));
        if (fs::create_directory(p)) root_ = nameOf(p);
    }
    fs::current_path(pathOf(root_));
}

TestPlatform::~TestPlatform() {
    // Whatever a run left open is closed before its directory goes: on
    // Windows a file deleted while open would keep the directory from going.
    real_->systemCalls() = unwrapped_;
    // The plain calls are back in the table by now, so closes made here are neither counted,
    // failed nor recorded.
    real_.reset();
    std::error_code ignored;
    // The process must leave the directory first, as Windows does not remove a current directory.
    // Errors are dropped because a destructor must not throw.
    fs::current_path(pathOf(started_), ignored);
    fs::remove_all(pathOf(root_), ignored);
}

// A write of three bytes through handle 5 becomes: write #5 3 bytes. A rename shows both names in
// quotes. kinds is indexed by RecordedCall::Kind and must keep its order.
std::string describeCall(const RecordedCall& c) {
    static const char* const kinds[] = {"open", "write", "truncate", "close", "sync", "sync directory",
                                        "rename", "link", "unlink", "make directory", "remove directory",
                                        "sync file system"};
    std::string s = kinds[c.kind];
    if (c.file != kNoHandle) s += " #" + std::to_string(c.file);
    // An empty path is the test's root, a real target for a directory sync, so there it is shown
    // as a pair of quotes; for other kinds it is left out.
    if (!c.path.empty() || c.kind == RecordedCall::SyncDirectory) s += " \"" + c.path + "\"";
    if (!c.to.empty()) s += " \"" + c.to + "\"";
    if (c.kind == RecordedCall::Write) s += " " + std::to_string(c.bytes.size()) + " bytes";
    if (c.kind == RecordedCall::Truncate) s += " to " + std::to_string(c.size);
    return s;
}

// Takes the state of the tree first and then lets calls be noted, so the record holds a starting
// point and the changes after it. Files are read with standard streams, so the snapshot uses up no
// planned fault. A second call drops the earlier record.
void TestPlatform::startRecording() {
    record_ = CallRecord{};
    fs::path root = pathOf(root_);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string path = nameOf(e.path().lexically_relative(root).generic_string());
        if (e.is_directory()) record_.directories.push_back(path);
        else if (e.is_regular_file()) record_.files[path] = readFile(path);
    }
    recording_ = true;
}

void TestPlatform::note(RecordedCall call) {
    if (recording_) record_.calls.push_back(std::move(call));
}

// Gives the name relative to the test's root. With the current directory at card below the root,
// "../number.nxt" becomes "number.nxt"; the root itself becomes an empty string. The name's own
// text is worked on, so this also serves for names the call has just removed.
std::string TestPlatform::recordedPath(const std::string& name, int at) const {
    fs::path p = pathOf(name);
    std::error_code ec;
    if (p.is_relative()) {
        fs::path base = fs::current_path(ec);
#if !defined(_WIN32)
        // A name given with a saved directory is relative to that handle, not to the current
        // directory; the link in /proc tells where the handle points.
        if (at >= 0) base = fs::read_symlink("/proc/self/fd/" + std::to_string(at), ec);
#else
        (void)at;
#endif
        p = base / p;
    }
    // The temporary directory may lie behind a symbolic link, while the current directory and the
    // /proc link come back resolved; without resolving root_ as well the two would share no
    // prefix.
    fs::path root = fs::weakly_canonical(pathOf(root_), ec);
    std::string rel = nameOf(p.lexically_normal().lexically_relative(root).generic_string());
    if (!rel.empty() && rel.back() == '/') rel.pop_back();
    return rel == "." ? "" : rel;
}

namespace {

// The handle under which a copy is recorded.
constexpr SystemHandle kCopyHandle = -2;

RecordedCall onName(RecordedCall::Kind kind, std::string path, std::string to = {}) {
    RecordedCall c;
    c.kind = kind;
    c.path = std::move(path);
    c.to = std::move(to);
    return c;
}

RecordedCall onFile(RecordedCall::Kind kind, SystemHandle file) {
    RecordedCall c;
    c.kind = kind;
    c.file = file;
    return c;
}

}  // namespace

// Innermost, so that the names are those the real calls were given.
void TestPlatform::recordSystemCalls(SystemCalls& c) {
    using R = RecordedCall;
    c.open = [this, real = c.open](const std::string& name, OpenMode mode, int at) {
        SystemResult r = real(name, mode, at);
        if (r.ok() && mode != OpenMode::Read && mode != OpenMode::ReadLinked)
            {
            R call = onName(R::Open, recordedPath(name, at));
            call.file = r.value;
            call.mode = mode;
            note(std::move(call));
        }
        return r;
    };
    // Records the bytes that arrived, not those offered: r.value comes from beneath, where the
    // fault layer may have cut the write. Ten bytes offered under a ShortWrite fault reach the
    // real call as five, so at most five are recorded.
    c.write = [this, real = c.write](SystemHandle f, const char* data, std::size_t size) {
        SystemResult r = real(f, data, size);
        if (r.ok() && r.value > 0) {
            R call = onFile(R::Write, f);
            call.bytes.assign(data, static_cast<std::size_t>(r.value));
            note(std::move(call));
        }
        return r;
    };
    c.truncate = [this, real = c.truncate](SystemHandle f, std::int64_t size) {
        SystemResult r = real(f, size);
        if (r.ok()) {
            R call = onFile(R::Truncate, f);
            call.size = size;
            note(std::move(call));
        }
        return r;
    };
    // Handles opened for reading pass here too, so the record can hold closes whose open was not
    // noted.
    c.close = [this, real = c.close](SystemHandle f) {
        note(onFile(R::Close, f));  // closed even when the close fails
        return real(f);
    };
    c.syncFile = [this, real = c.syncFile](SystemHandle f) {
        SystemResult r = real(f);
        if (r.ok()) note(onFile(R::SyncFile, f));
        return r;
    };
    c.syncDirectory = [this, real = c.syncDirectory](const std::string& path, int at) {
        SystemResult r = real(path, at);
        if (r.ok()) note(onName(R::SyncDirectory, recordedPath(path, at)));
        return r;
    };
    auto moved = [this](R::Kind kind, const std::string& from, const std::string& to, int at) {
        note(onName(kind, recordedPath(from, at), recordedPath(to, at)));
    };
    c.rename = [moved, real = c.rename](const std::string& from, const std::string& to) {
        SystemResult r = real(from, to);
        if (r.ok()) moved(R::Rename, from, to, -1);
        return r;
    };
    // Recorded as Rename, the same kind as a plain rename: the record does not say which of the
    // two calls moved the file.
    c.replace = [moved, real = c.replace](const std::string& from, const std::string& to, int at) {
        SystemResult r = real(from, to, at);
        if (r.ok()) moved(R::Rename, from, to, at);
        return r;
    };
    c.link = [moved, real = c.link](const std::string& from, const std::string& to) {
        SystemResult r = real(from, to);
        if (r.ok()) moved(R::Link, from, to, -1);
        return r;
    };
    c.unlink = [this, real = c.unlink](const std::string& name) {
        SystemResult r = real(name);
        if (r.ok()) note(onName(R::Unlink, recordedPath(name, -1)));
        return r;
    };
    c.remove = [this, real = c.remove](const std::string& name, int at) {
        SystemResult r = real(name, at);
        if (r.ok()) note(onName(R::Unlink, recordedPath(name, at)));
        return r;
    };
    recordCallsBelowRoots(c);
}

// Root "card" with "a.jpg" gives "card/a.jpg", and an empty name gives "card". Below a root that
// is the test's own directory the name stands alone, without a leading slash.
std::string TestPlatform::recordedPathBelow(SystemHandle root, const std::string& path) const {
    auto r = roots_.find(root);
    std::string base = r == roots_.end() ? "(unknown root)" : r->second;
    return base.empty() ? path : path.empty() ? base : base + "/" + path;
}

void TestPlatform::recordCallsBelowRoots(SystemCalls& c) {
    using R = RecordedCall;
    // Roots are remembered even while nothing is recorded, so calls below a root opened before
    // startRecording still get their full path. Closing a root leaves its entry; when the same
    // handle number comes back, the assignment puts the new path in its place.
    c.openRoot = [this, real = c.openRoot](const std::string& path) {
        SystemResult r = real(path);
        if (r.ok()) roots_[r.value] = recordedPath(path, -1);
        return r;
    };
    c.makeDirectoryBelow = [this, real = c.makeDirectoryBelow](SystemHandle root, const std::string& path) {
        SystemResult r = real(root, path);
        if (r.ok()) note(onName(R::MakeDirectory, recordedPathBelow(root, path)));
        return r;
    };
    c.removeDirectoryBelow = [this, real = c.removeDirectoryBelow](SystemHandle root, const std::string& path) {
        SystemResult r = real(root, path);
        if (r.ok()) note(onName(R::RemoveDirectory, recordedPathBelow(root, path)));
        return r;
    };
    // Builds the wrapper for calls that take two roots, each name being resolved under its own.
    // real is a copy of the table's entry, taken before the entry is overwritten, so the wrapper
    // does not end up calling itself.
    auto between = [this](R::Kind kind, auto real) {
        return [this, kind, real](SystemHandle a, const std::string& from, SystemHandle b, const std::string& to) {
            SystemResult r = real(a, from, b, to);
            if (r.ok()) note(onName(kind, recordedPathBelow(a, from), recordedPathBelow(b, to)));
            return r;
        };
    };
    c.renameBelow = between(R::Rename, c.renameBelow);
    c.replaceBelow = between(R::Rename, c.replaceBelow);
    c.linkBelow = between(R::Link, c.linkBelow);
    c.unlinkBelow = [this, real = c.unlinkBelow](SystemHandle root, const std::string& path) {
        SystemResult r = real(root, path);
        if (r.ok()) note(onName(R::Unlink, recordedPathBelow(root, path)));
        return r;
    };
    c.syncFileSystem = [this, real = c.syncFileSystem](SystemHandle root) {
        SystemResult r = real(root);
        if (r.ok()) note(onName(R::SyncFileSystem, recordedPathBelow(root, "")));
        return r;
    };
    // A file opened to be read below a root is noted (it changes nothing),
    // so that a sync through its handle is known to be of that file.
    c.openBelow = [this, real = c.openBelow](SystemHandle root, const std::string& path) {
        SystemResult r = real(root, path);
        if (!r.ok()) return r;
        R call = onName(R::Open, recordedPathBelow(root, path));
        call.file = r.value;
        call.mode = OpenMode::Read;
        note(std::move(call));
        return r;
    };
    // A copy is recorded as the new file it makes, written whole and closed
    // (and synced with `sync`), under a handle no real file has.
    c.copyBelow = [this, real = c.copyBelow](SystemHandle a, const std::string& from, SystemHandle b,
                                              const std::string& to, bool sync) {
        SystemResult r = real(a, from, b, to, sync);
        if (!r.ok()) return r;
        std::string path = recordedPathBelow(b, to);
        R open = onName(R::Open, path);
        open.file = kCopyHandle;
        open.mode = OpenMode::Create;
        R write = onFile(R::Write, kCopyHandle);
        // The call does not hand over the bytes it copied, so they are read back from the finished
        // file; path is relative to the test's root, as readFile expects.
        write.bytes = readFile(path);
        note(std::move(open));
        note(std::move(write));
        if (sync) note(onFile(R::SyncFile, kCopyHandle));
        note(onFile(R::Close, kCopyHandle));
        return r;
    };
}

// nth counts from the first call the object sees, not from this request: after three ReadLine
// calls, 4 means the next one. Without a name all calls of the kind count; with one, those on that
// exact name.
void TestPlatform::fail(Call call, int nth, std::string name) { faults_.push_back({call, nth, std::move(name)}); }

bool TestPlatform::faulted(Call call, const std::string& name) {
    if (beforeCall) beforeCall(call, name);
    int c = static_cast<int>(call);
    int all = ++counts_[c];
    int named = ++namedCounts_[{c, name}];
    lastFaulted_ = false;
    for (const Fault& f : faults_)
        if (f.call == call && (f.name.empty() ? f.nth == all : f.name == name && f.nth == named))
            return lastFaulted_ = true;
    return false;
}

void TestPlatform::fail(SystemCall call, int nth, SystemFault fault) { systemFaults_.push_back({call, nth, fault}); }

// Raw calls are counted by kind alone, with no regard to names. If two faults are planned for the
// same call and number, the earlier one is returned.
std::optional<SystemFault> TestPlatform::faulted(SystemCall call) {
    int all = ++systemCounts_[static_cast<int>(call)];
    for (const RawFault& f : systemFaults_)
        if (f.call == call && f.nth == all) return f.fault;
    return std::nullopt;
}

namespace {

// What the system reports for a call that failed or was interrupted.
std::optional<SystemResult> reported(std::optional<SystemFault> fault) {
    if (fault == SystemFault::Fail) return SystemResult::failed(SystemError::Other);
    if (fault == SystemFault::Interrupt) return SystemResult::failed(SystemError::Interrupted);
    if (fault == SystemFault::Full) return SystemResult::failed(SystemError::Full);
    if (fault == SystemFault::Gone) return SystemResult::failed(SystemError::Gone);
    return std::nullopt;
}

}  // namespace

// Puts the fault check in front of a table entry. The argument pack fits entries of different
// signatures and passes references on, so the real call can still fill in a FileStatus. When a
// failure is planned, the real call is not made and nothing changes on disk.
template <typename Entry>
void TestPlatform::wrap(Entry& entry, SystemCall call) {
    entry = [this, call, real = entry](auto&&... args) -> SystemResult {
        if (std::optional<SystemResult> r = reported(faulted(call))) return *r;
        return real(args...);
    };
}

// A close that fails has still let go of what it closed, as the system's does.
template <typename Entry>
void TestPlatform::wrapClose(Entry& entry, SystemCall call) {
    entry = [this, call, real = entry](SystemHandle h) -> SystemResult {
        std::optional<SystemResult> r = reported(faulted(call));
        SystemResult closed = real(h);
        return r ? *r : closed;
    };
}

void TestPlatform::wrapSystemCalls() {
    SystemCalls& c = real_->systemCalls();
    unwrapped_ = c;
    wrap(c.open, SystemCall::Open);
    wrap(c.read, SystemCall::Read);
    c.write = [this, real = c.write](SystemHandle file, const char* data, std::size_t size) {
        std::optional<SystemFault> fault = faulted(SystemCall::Write);
        if (std::optional<SystemResult> r = reported(fault)) return *r;
        if (fault == SystemFault::ShortWrite && size > 1) size /= 2;
        return real(file, data, size);
    };
    wrapClose(c.close, SystemCall::Close);
    c.readAt = [this, real = c.readAt](SystemHandle file, std::uint64_t offset, char* buf, std::size_t size) {
        std::optional<SystemFault> fault = faulted(SystemCall::ReadAt);
        if (std::optional<SystemResult> r = reported(fault)) return *r;
        SystemResult n = real(file, offset, buf, size);
        if (fault == SystemFault::OtherBytes && n.ok() && n.value > 0) buf[0] = static_cast<char>(buf[0] ^ 0x20);
        return n;
    };
    wrap(c.size, SystemCall::Size);
    recordSystemCalls(c);
    playFileSystems(c);
    wrap(c.rename, SystemCall::Rename);
    wrap(c.link, SystemCall::Link);
    wrap(c.unlink, SystemCall::Unlink);
    wrap(c.status, SystemCall::Status);
    wrap(c.openDirectory, SystemCall::OpenDirectory);
    wrap(c.readDirectory, SystemCall::ReadDirectory);
    wrap(c.rewindDirectory, SystemCall::RewindDirectory);
    wrapClose(c.closeDirectory, SystemCall::CloseDirectory);
    wrap(c.enterDirectory, SystemCall::EnterDirectory);
    wrap(c.truncate, SystemCall::Truncate);
    c.lock = [this, real = c.lock](SystemHandle file) {
        if (std::optional<SystemResult> r = reported(faulted(SystemCall::Lock))) return *r;
        if (counterBusy) return SystemResult::failed(SystemError::Busy);
        return real(file);
    };
    wrap(c.sameFile, SystemCall::SameFile);
    wrap(c.replace, SystemCall::Replace);
    wrap(c.remove, SystemCall::Remove);
    wrap(c.syncFile, SystemCall::SyncFile);
    wrap(c.syncDirectory, SystemCall::SyncDirectory);
    c.lockDirectory = [this, real = c.lockDirectory](const std::string& path) {
        if (std::optional<SystemResult> r = reported(faulted(SystemCall::LockDirectory))) return *r;
        if (directoryBusy) return SystemResult::failed(SystemError::Busy);
        return real(path);
    };
    wrapClose(c.unlockDirectory, SystemCall::UnlockDirectory);
    wrap(c.writable, SystemCall::Writable);
    wrap(c.openRoot, SystemCall::OpenRoot);
    wrapClose(c.closeRoot, SystemCall::CloseRoot);
    wrap(c.statusBelow, SystemCall::StatusBelow);
    wrap(c.makeDirectoryBelow, SystemCall::MakeDirectoryBelow);
    wrap(c.removeDirectoryBelow, SystemCall::RemoveDirectoryBelow);
    wrap(c.renameBelow, SystemCall::RenameBelow);
    wrap(c.linkBelow, SystemCall::LinkBelow);
    wrap(c.unlinkBelow, SystemCall::UnlinkBelow);
    wrap(c.replaceBelow, SystemCall::ReplaceBelow);
    wrap(c.copyBelow, SystemCall::CopyBelow);
    wrap(c.openBelow, SystemCall::OpenBelow);
    wrap(c.dropCache, SystemCall::DropCache);
    wrap(c.syncFileSystem, SystemCall::SyncFileSystem);
    wrap(c.freeSpace, SystemCall::FreeSpace);
}

namespace {

std::string lowerCase(std::string s) {
    // Works byte by byte: in the C locale ASCII letters change and the bytes of other UTF-8
    // characters stay. The cast matters because tolower is undefined for negative values, which
    // char can hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A different number for each spelling of a name.
std::uint64_t spellingOf(const std::string& name) {
    return std::hash<std::string>{}(nameOf(pathOf(name).filename()));
}

}  // namespace

// Finds the spelling on disk of a name given in another case, part by part from the left. With
// card/IMG.JPG on disk, CARD/img.jpg becomes card/IMG.JPG. A part that exists as given is taken at
// once; one without a match keeps its spelling, so the name of a file yet to be made passes
// through.
std::string TestPlatform::folded(const std::string& name) const {
    if (!caseFolding || name.empty()) return name;
    fs::path given = pathOf(name);
    fs::path dir = given.is_absolute() ? given.root_path() : fs::path("."), out = given.root_path();
    for (const fs::path& part : given.relative_path()) {
        fs::path found = part;
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // found.
        if (part != "." && part != ".." && !fs::exists(fs::symlink_status(dir / part, ec))) {
            std::string want = lowerCase(nameOf(part));
            for (const auto& e : fs::directory_iterator(dir, ec))
                if (lowerCase(nameOf(e.path().filename())) == want) found = e.path().filename();
        }
        dir /= found;
        out /= found;
    }
    return nameOf(out);
}

// Each raw call that takes a name reaches it as the file system the test
// plays finds it.  Names in a saved directory are taken as given.
void TestPlatform::playFileSystems(SystemCalls& c) {
    c.open = [this, real = c.open](const std::string& name, OpenMode mode, int at) {
        return real(at < 0 ? folded(name) : name, mode, at);
    };
    c.status = [this, real = c.status](const std::string& name, bool follow, FileStatus& out) {
        SystemResult r = real(folded(name), follow, out);
        // One file shows different numbers as a.jpg and A.jpg, while the same spelling gives a
        // steady answer. This must use name and not its folded form, which would be alike for
        // both.
        if (r.ok() && unstableFileIds) out.file ^= spellingOf(name);
        return r;
    };
    c.rename = [this, real = c.rename](const std::string& from, const std::string& to) {
        // The plain rename is refused while replace goes on working, as that does not look at the
        // flag.
        if (renameReplacesOnly) return SystemResult::failed(SystemError::Unsupported);
        return real(folded(from), folded(to));
    };
    c.link = [this, real = c.link](const std::string& from, const std::string& to) {
        if (linksRefused) return SystemResult::failed(SystemError::Unsupported);
        return real(folded(from), folded(to));
    };
    c.unlink = [this, real = c.unlink](const std::string& name) { return real(folded(name)); };
    // The name replaced keeps the spelling given, as the file system's own
    // rename does; the entry it replaces goes first, in the other spelling.
    c.replace = [this, real = c.replace](const std::string& from, const std::string& to, int at) {
        if (at >= 0) return real(from, to, at);
        // With a.jpg on disk, putting tmp at A.jpg gives the target a.jpg: it is renamed to A.jpg,
        // then tmp goes over it, and the recorder sees both renames. When a file gets a new case
        // of its own name, source and target are one entry; the last rename is enough, and
        // removing the target would lose the file.
        std::string source = folded(from), target = folded(to);
        std::error_code ignored;
        // First the entry it replaces takes the new spelling; the rename
        // over it then replaces it at once, as the file system's would.
        if (target != to && target != source && !real(target, to, at).ok()) fs::remove(pathOf(target), ignored);
        return real(source, to, at);
    };
    c.remove = [this, real = c.remove](const std::string& name, int at) {
        return real(at < 0 ? folded(name) : name, at);
    };
    c.sameFile = [this, real = c.sameFile](SystemHandle file, const std::string& name, int at) {
        return real(file, at < 0 ? folded(name) : name, at);
    };
    c.openDirectory = [this, real = c.openDirectory](const std::string& path) { return real(folded(path)); };
    c.syncDirectory = [this, real = c.syncDirectory](const std::string& path, int at) {
        return real(at < 0 ? folded(path) : path, at);
    };
    c.lockDirectory = [this, real = c.lockDirectory](const std::string& path) { return real(folded(path)); };
    // Names below a root are passed as given, without folding; this and linkBelow play the
    // refusals alone.
    c.renameBelow = [this, real = c.renameBelow](SystemHandle a, const std::string& from, SystemHandle b,
                                                  const std::string& to) {
        if (renameReplacesOnly) return SystemResult::failed(SystemError::Unsupported);
        return real(a, from, b, to);
    };
    c.linkBelow = [this, real = c.linkBelow](SystemHandle a, const std::string& from, SystemHandle b,
                                              const std::string& to) {
        if (linksRefused) return SystemResult::failed(SystemError::Unsupported);
        return real(a, from, b, to);
    };
}

std::string TestPlatform::out() const {
    std::string s;
    for (const ConsoleEvent& e : events)
        if (e.kind == ConsoleEvent::Out) s += e.text;
    return s;
}

std::string TestPlatform::err() const {
    std::string s;
    for (const ConsoleEvent& e : events)
        if (e.kind == ConsoleEvent::Err) s += e.text;
    return s;
}

// Writes the events in the order they came, each line marked with its stream. If "a", a line end
// and "b" go to output and then "c" with a line end to errors, the lines are "1>a", "1>b [no line
// end]" and "2>c". Pieces written to one stream with nothing between them join into one line.
std::string TestPlatform::transcript() const {
    std::string s;
    bool lineStart = true;
    ConsoleEvent::Kind last = ConsoleEvent::Out;
    auto endPartialLine = [&] {
        if (!lineStart) s += " [no line end]\n";
        lineStart = true;
    };
    for (const ConsoleEvent& e : events) {
        if (e.kind != last) endPartialLine();
        last = e.kind;
        if (e.kind == ConsoleEvent::Sleep) {
            s += "sleep " + std::to_string(e.seconds) + "\n";
            continue;
        }
        for (char c : e.text) {
            // The mark waits for the first character, so an empty text, or one that stops at a
            // line end, leaves no bare mark behind.
            if (lineStart) s += e.kind == ConsoleEvent::Out ? "1>" : "2>";
            s += c;
            lineStart = c == '\n';
        }
    }
    endPartialLine();
    return s;
}

std::vector<int> TestPlatform::sleeps() const {
    std::vector<int> s;
    for (const ConsoleEvent& e : events)
        if (e.kind == ConsoleEvent::Sleep) s.push_back(e.seconds);
    return s;
}

// Works outside the platform, so no fault hits it and nothing is counted or recorded. Missing
// parent directories are made, and an mtime of 0 leaves the time of writing.
void TestPlatform::makeFile(const std::string& path, const std::string& content, std::int64_t mtime) {
    fs::path p = pathOf(root_) / pathOf(path);
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of this statement; bytes still buffered when
    // the time is set would change it again. Binary mode keeps line ends as given.
    std::ofstream(p, std::ios::binary) << content;
    if (mtime != 0) {
#if defined(_WIN32)
        auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(mtime)));
        fs::last_write_time(p, when);
#else
        // Both times, as exFAT through FUSE takes no "leave the access time alone".
        struct timespec both[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
        if (::utimensat(AT_FDCWD, p.c_str(), both, 0) != 0) throw std::runtime_error("cannot set the time of " + path);
#endif
    }
}

void TestPlatform::makeDirectory(const std::string& path) { fs::create_directories(pathOf(root_) / pathOf(path)); }

// A missing file reads as an empty string, just as an empty one does; has tells them apart.
std::string TestPlatform::readFile(const std::string& path) const {
    std::ifstream in(pathOf(root_) / pathOf(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Looks at the link itself and not at its target, so a dangling link counts as present.
bool TestPlatform::has(const std::string& path) const {
    std::error_code ec;
    return fs::symlink_status(pathOf(root_) / pathOf(path), ec).type() != fs::file_type::not_found;
}

std::vector<std::string> TestPlatform::listing(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(pathOf(root_) / pathOf(dir))) names.push_back(nameOf(e.path().filename()));
    // Directory order is up to the file system, so the names are sorted to compare equal
    // everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

// Tells whether files of all these names can live side by side here. Under caseFolding a.jpg and
// A.jpg clash at once; otherwise the disk is asked by making the files and reading the names back.
// A file system that merges, alters or refuses a name gives a different list, as does a name given
// twice.
bool TestPlatform::canHold(const std::vector<std::string>& names) const {
    if (caseFolding) {
        std::vector<std::string> lower;
        for (const std::string& n : names) lower.push_back(lowerCase(n));
        std::sort(lower.begin(), lower.end());
        if (std::adjacent_find(lower.begin(), lower.end()) != lower.end()) return false;
    }
    fs::path probe = pathOf(root_) / "name-probe";
    std::error_code ec;
    fs::create_directory(probe, ec);
    for (const std::string& n : names) std::ofstream(probe / pathOf(n), std::ios::binary) << n;
    std::vector<std::string> wanted = names, found;
    for (const auto& e : fs::directory_iterator(probe, ec)) found.push_back(nameOf(e.path().filename()));
    fs::remove_all(probe, ec);
    std::sort(wanted.begin(), wanted.end());
    std::sort(found.begin(), found.end());
    return found == wanted;
}

// The forwarding calls share a pattern: faulted is asked first, which counts the call even when
// nothing is planned, and a hit returns the failure value without reaching real_. Calls that pass
// no name, like this one, can be failed by number alone, as a fault planned with a name does not
// match them.
bool TestPlatform::localTime(std::int64_t t, LocalTime& out) {
    if (faulted(Call::LocalTime)) return false;
    return real_->localTime(t, out);
}

Error TestPlatform::openDirectory(const std::string& path, int& dir) {
    dir = -1;
    if (faulted(Call::OpenDirectory, path)) return faultError;
    return real_->openDirectory(path, dir);
}

Error TestPlatform::readDirectory(int dir, const char*& name, EntryType& type) {
    name = nullptr;
    type = EntryType::Unknown;
    if (faulted(Call::ReadDirectory)) return faultError;
    return real_->readDirectory(dir, name, type);
}

Error TestPlatform::enterDirectory(int dir) {
    if (faulted(Call::EnterDirectory)) return faultError;
    return real_->enterDirectory(dir);
}

void TestPlatform::rewindDirectory(int dir) {
    // A rewind has no result, so the answer is dropped: the call is counted and beforeCall runs,
    // but the rewind is done in any case.
    faulted(Call::RewindDirectory);
    real_->rewindDirectory(dir);
}

Error TestPlatform::queryStatus(const std::string& name, FileStatus& out) {
    if (faulted(Call::QueryStatus, name)) return faultError;
    return real_->queryStatus(name, out);
}

// A failed existence query cannot tell that a name is free.
bool TestPlatform::exists(const std::string& name) { return faulted(Call::Exists, name) || real_->exists(name); }

Error TestPlatform::renameNoReplace(const std::string& from, const std::string& to) {
    if (faulted(Call::Rename, from)) return faultError;
    return real_->renameNoReplace(from, to);
}

Error TestPlatform::saveWorkingDirectory(WorkDir& dir) {
    dir = WorkDir{};
    if (faulted(Call::SaveWorkingDirectory)) return faultError;
    return real_->saveWorkingDirectory(dir);
}

Error TestPlatform::changeDirectory(const std::string& path) {
    if (faulted(Call::ChangeDirectory, path)) return faultError;
    return real_->changeDirectory(path);
}

Error TestPlatform::restoreWorkingDirectory(const WorkDir& dir) {
    if (faulted(Call::RestoreWorkingDirectory, dir.path)) return faultError;
    return real_->restoreWorkingDirectory(dir);
}

Error TestPlatform::openFile(const std::string& name, FileMode mode, int& file, const WorkDir* base) {
    file = -1;
    if (faulted(Call::OpenFile, name)) return faultError;
    return real_->openFile(name, mode, file, base);
}

Error TestPlatform::openLocked(const std::string& name, int seconds, int& file) {
    file = -1;
    if (faulted(Call::OpenLocked, name)) return faultError;
    // No real waiting in-process: a lock held elsewhere is busy at once.
    return real_->openLocked(name, counterBusy ? 0 : seconds, file);
}

Error TestPlatform::canRewrite(const std::string& name, const WorkDir* base) {
    if (faulted(Call::CanRewrite, name)) return faultError;
    return real_->canRewrite(name, base);
}

Error TestPlatform::replaceLocked(int file, const std::string& name, std::string_view text, const WorkDir* base) {
    if (faulted(Call::ReplaceLocked, name)) return faultError;
    return real_->replaceLocked(file, name, text, base);
}

Error TestPlatform::readLine(int file, char* buf, int size, int& length) {
    length = 0;
    if (faulted(Call::ReadLine)) return faultError;
    return real_->readLine(file, buf, size, length);
}

Error TestPlatform::writeFile(int file, std::string_view text) {
    if (faulted(Call::WriteFile)) return faultError;
    return real_->writeFile(file, text);
}

Error TestPlatform::flushFile(int file) {
    if (faulted(Call::FlushFile)) return faultError;
    return real_->flushFile(file);
}

Error TestPlatform::closeFile(int file) {
    bool failed = faulted(Call::CloseFile);
    Error closed = real_->closeFile(file);
    return failed && !closed ? faultError : closed;
}

Error TestPlatform::syncFile(int file) {
    if (faulted(Call::SyncFile)) return faultError;
    return real_->syncFile(file);
}

Error TestPlatform::syncDirectory(const std::string& path, const WorkDir* base) {
    if (faulted(Call::SyncDirectory, path)) return faultError;
    return real_->syncDirectory(path, base);
}

Error TestPlatform::lockDirectory(const std::string& path, int seconds, int& lock) {
    lock = -1;
    if (faulted(Call::LockDirectory, path)) return faultError;
    // No real waiting in-process: a lock held elsewhere is busy at once.
    return real_->lockDirectory(path, directoryBusy ? 0 : seconds, lock);
}

Error TestPlatform::openRoot(const std::string& path, int& root) {
    root = -1;
    if (faulted(Call::OpenRoot, path)) return faultError;
    return real_->openRoot(path, root);
}

Error TestPlatform::statusBelow(int root, const std::string& path, FileStatus& out) {
    if (faulted(Call::StatusBelow, path)) return faultError;
    return real_->statusBelow(root, path, out);
}

Error TestPlatform::makeDirectory(int root, const std::string& path) {
    if (faulted(Call::MakeDirectory, path)) return faultError;
    return real_->makeDirectory(root, path);
}

Error TestPlatform::removeDirectory(int root, const std::string& path) {
    if (faulted(Call::RemoveDirectory, path)) return faultError;
    return real_->removeDirectory(root, path);
}

Error TestPlatform::sameFileSystem(int a, int b, bool& same) {
    same = false;
    if (faulted(Call::SameFileSystem)) return faultError;
    return real_->sameFileSystem(a, b, same);
}

Error TestPlatform::renameBetween(int fromRoot, const std::string& from, int toRoot, const std::string& to) {
    if (faulted(Call::RenameBetween, from)) return faultError;
    return real_->renameBetween(fromRoot, from, toRoot, to);
}

Error TestPlatform::copyFile(int fromRoot, const std::string& from, int toRoot, const std::string& to, bool sync,
                             std::uint64_t& bytes) {
    bytes = 0;
    if (faulted(Call::CopyFile, from)) return faultError;
    return real_->copyFile(fromRoot, from, toRoot, to, sync, bytes);
}

Error TestPlatform::fetchFromDevice(int root, const std::string& path) {
    if (faulted(Call::FetchFromDevice, path)) return faultError;
    return real_->fetchFromDevice(root, path);
}

Error TestPlatform::sameBytes(int rootA, const std::string& a, int rootB, const std::string& b, bool& same,
                              ByteSink* seen) {
    same = false;
    if (faulted(Call::SameBytes, b)) return faultError;
    return real_->sameBytes(rootA, a, rootB, b, same, seen);
}

Error TestPlatform::readBelow(int root, const std::string& path, ByteSink& sink, std::uint64_t& bytes) {
    bytes = 0;
    if (faulted(Call::ReadBelow, path)) return faultError;
    return real_->readBelow(root, path, sink, bytes);
}

Error TestPlatform::removeFile(int root, const std::string& path) {
    if (faulted(Call::RemoveFile, path)) return faultError;
    return real_->removeFile(root, path);
}

Error TestPlatform::syncFileSystem(int root) {
    if (faulted(Call::SyncFileSystem)) return faultError;
    return real_->syncFileSystem(root);
}

Error TestPlatform::syncFileBelow(int root, const std::string& path) {
    if (faulted(Call::SyncFileBelow, path)) return faultError;
    return real_->syncFileBelow(root, path);
}

void TestPlatform::writeConsole(Stream stream, std::string_view text) {
    // The text is copied, as the view may point into a buffer that is reused. Console output has
    // no Call, so it is not counted and cannot be made to fail.
    events.push_back({stream == Stream::Out ? ConsoleEvent::Out : ConsoleEvent::Err, std::string(text), 0});
}

Error TestPlatform::readInputLine(char* buf, int size, int& length) {
    length = 0;
    if (faulted(Call::ReadInput)) return faultError;
    int& n = length;
    while (n < size - 1 && inputPos_ < input.size()) {
        char c = input[inputPos_++];
        buf[n++] = c;
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return {};
}

Error TestPlatform::openBytes(const std::string& name, int& file) {
    file = -1;
    if (faulted(Call::OpenBytes, name)) return faultError;
    return real_->openBytes(name, file);
}

Error TestPlatform::readBytes(int file, std::uint64_t offset, std::uint8_t* buf, std::size_t size, std::size_t& read) {
    read = 0;
    if (faulted(Call::ReadBytes)) return faultError;
    return real_->readBytes(file, offset, buf, size, read);
}

Error TestPlatform::byteSize(int file, std::uint64_t& out) {
    if (faulted(Call::ByteSize)) return faultError;
    return real_->byteSize(file, out);
}

void TestPlatform::closeBytes(int file) {
    // The handle is closed whatever is planned; a fault here has no result to show itself in.
    faulted(Call::CloseBytes);
    real_->closeBytes(file);
}

// Notes the wait and returns at once, so long waits cost a test no time; sleeps and transcript
// read it back.
void TestPlatform::sleepSeconds(int seconds) { events.push_back({ConsoleEvent::Sleep, {}, seconds}); }

Error TestPlatform::listCards(std::vector<MountedCard>& cards) {
    cards.clear();
    if (listFails) return listFails;
    cards = mounted;
    return {};
}

Error TestPlatform::awaitMountChange() {
    if (interruptedBy) return {SystemError::Interrupted, 0};
    if (static_cast<std::size_t>(mountWaits) < mountChanges.size()) mountChanges[mountWaits]();
    else interruptedBy = "SIGTERM";
    ++mountWaits;
    return interruptedBy ? Error{SystemError::Interrupted, 0} : Error{};
}

}  // namespace tolvane::testing
