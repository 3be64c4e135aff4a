#include "test_platform.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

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
    static const char* const names[] = {
        "LocalTime", "OpenDirectory", "ReadDirectory", "RewindDirectory", "QueryStatus", "Exists",
        "Rename", "SaveWorkingDirectory", "ChangeDirectory", "RestoreWorkingDirectory", "OpenFile",
        "ReadLine", "WriteFile", "FlushFile", "CloseFile", "ReadInput", "OpenBytes", "ReadBytes", "ByteSize",
        "CloseBytes", "EnterDirectory", "OpenLocked", "CanRewrite", "ReplaceLocked",
    };
    return names[static_cast<int>(call)];
}

const char* systemCallName(SystemCall call) {
    static const char* const names[] = {
        "Open", "Read", "Write", "Close", "Rename", "Link", "Unlink", "Status", "OpenDirectory", "ReadDirectory",
        "RewindDirectory", "CloseDirectory", "ReadAt", "Size", "EnterDirectory", "Truncate", "Lock", "SameFile",
        "Replace", "Remove",
    };
    return names[static_cast<int>(call)];
}

const char* systemFaultName(SystemFault fault) {
    static const char* const names[] = {"fails", "is interrupted", "writes short"};
    return names[static_cast<int>(fault)];
}

TestPlatform::TestPlatform() {
    wrapSystemCalls();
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
    real_.reset();
    std::error_code ignored;
    fs::current_path(pathOf(started_), ignored);
    fs::remove_all(pathOf(root_), ignored);
}

void TestPlatform::fail(Call call, int nth, std::string name) { faults_.push_back({call, nth, std::move(name)}); }

bool TestPlatform::faulted(Call call, const std::string& name) {
    if (beforeCall) beforeCall(call, name);
    int c = static_cast<int>(call);
    int all = ++counts_[c];
    int named = ++namedCounts_[{c, name}];
    for (const Fault& f : faults_)
        if (f.call == call && (f.name.empty() ? f.nth == all : f.name == name && f.nth == named)) return true;
    return false;
}

void TestPlatform::fail(SystemCall call, int nth, SystemFault fault) { systemFaults_.push_back({call, nth, fault}); }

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
    return std::nullopt;
}

}  // namespace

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
    wrap(c.readAt, SystemCall::ReadAt);
    wrap(c.size, SystemCall::Size);
    c.rename = [this, real = c.rename](const std::string& from, const std::string& to) {
        if (std::optional<SystemResult> r = reported(faulted(SystemCall::Rename))) return *r;
        if (renameReplacesOnly) return SystemResult::failed(SystemError::Unsupported);
        return real(from, to);
    };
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

void TestPlatform::makeFile(const std::string& path, const std::string& content, std::int64_t mtime) {
    fs::path p = pathOf(root_) / pathOf(path);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    if (mtime != 0) {
        auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(mtime)));
        fs::last_write_time(p, when);
    }
}

void TestPlatform::makeDirectory(const std::string& path) { fs::create_directories(pathOf(root_) / pathOf(path)); }

std::string TestPlatform::readFile(const std::string& path) const {
    std::ifstream in(pathOf(root_) / pathOf(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TestPlatform::has(const std::string& path) const {
    std::error_code ec;
    return fs::symlink_status(pathOf(root_) / pathOf(path), ec).type() != fs::file_type::not_found;
}

std::vector<std::string> TestPlatform::listing(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(pathOf(root_) / pathOf(dir))) names.push_back(nameOf(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

bool TestPlatform::canHold(const std::vector<std::string>& names) const {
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

bool TestPlatform::localTime(std::int64_t t, LocalTime& out) {
    if (faulted(Call::LocalTime)) return false;
    return real_->localTime(t, out);
}

int TestPlatform::openDirectory(const std::string& path) {
    if (faulted(Call::OpenDirectory, path)) return -1;
    return real_->openDirectory(path);
}

bool TestPlatform::readDirectory(int dir, const char*& name, EntryType& type) {
    name = nullptr;
    type = EntryType::Unknown;
    if (faulted(Call::ReadDirectory)) return false;
    return real_->readDirectory(dir, name, type);
}

int TestPlatform::enterDirectory(int dir) {
    if (faulted(Call::EnterDirectory)) return -1;
    return real_->enterDirectory(dir);
}

void TestPlatform::rewindDirectory(int dir) {
    faulted(Call::RewindDirectory);
    real_->rewindDirectory(dir);
}

int TestPlatform::queryStatus(const std::string& name, FileStatus& out) {
    if (faulted(Call::QueryStatus, name)) return -1;
    return real_->queryStatus(name, out);
}

// A failed existence query cannot tell that a name is free.
bool TestPlatform::exists(const std::string& name) { return faulted(Call::Exists, name) || real_->exists(name); }

RenameResult TestPlatform::renameNoReplace(const std::string& from, const std::string& to) {
    if (faulted(Call::Rename, from)) return RenameResult::Failed;
    return real_->renameNoReplace(from, to);
}

WorkDir TestPlatform::saveWorkingDirectory() {
    if (faulted(Call::SaveWorkingDirectory)) return WorkDir{};
    return real_->saveWorkingDirectory();
}

int TestPlatform::changeDirectory(const std::string& path) {
    if (faulted(Call::ChangeDirectory, path)) return -1;
    return real_->changeDirectory(path);
}

int TestPlatform::restoreWorkingDirectory(const WorkDir& dir) {
    if (faulted(Call::RestoreWorkingDirectory, dir.path)) return -1;
    return real_->restoreWorkingDirectory(dir);
}

int TestPlatform::openFile(const std::string& name, FileMode mode, const WorkDir* base) {
    if (faulted(Call::OpenFile, name)) return -1;
    return real_->openFile(name, mode, base);
}

int TestPlatform::openLocked(const std::string& name, int seconds, bool& busy) {
    busy = false;
    if (faulted(Call::OpenLocked, name)) return -1;
    // No real waiting in-process: a lock held elsewhere is busy at once.
    return real_->openLocked(name, counterBusy ? 0 : seconds, busy);
}

bool TestPlatform::canRewrite(const std::string& name, const WorkDir* base) {
    if (faulted(Call::CanRewrite, name)) return false;
    return real_->canRewrite(name, base);
}

bool TestPlatform::replaceLocked(int file, const std::string& name, std::string_view text, const WorkDir* base) {
    if (faulted(Call::ReplaceLocked, name)) return false;
    return real_->replaceLocked(file, name, text, base);
}

int TestPlatform::readLine(int file, char* buf, int size) {
    if (faulted(Call::ReadLine)) return -1;
    return real_->readLine(file, buf, size);
}

bool TestPlatform::writeFile(int file, std::string_view text) {
    if (faulted(Call::WriteFile)) return false;
    return real_->writeFile(file, text);
}

bool TestPlatform::flushFile(int file) {
    if (faulted(Call::FlushFile)) return false;
    return real_->flushFile(file);
}

bool TestPlatform::closeFile(int file) {
    bool failed = faulted(Call::CloseFile);
    return real_->closeFile(file) && !failed;
}

void TestPlatform::writeConsole(Stream stream, std::string_view text) {
    events.push_back({stream == Stream::Out ? ConsoleEvent::Out : ConsoleEvent::Err, std::string(text), 0});
}

int TestPlatform::readInputLine(char* buf, int size) {
    if (faulted(Call::ReadInput)) return 0;
    int n = 0;
    while (n < size - 1 && inputPos_ < input.size()) {
        char c = input[inputPos_++];
        buf[n++] = c;
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return n;
}

int TestPlatform::openBytes(const std::string& name) {
    if (faulted(Call::OpenBytes, name)) return -1;
    return real_->openBytes(name);
}

std::int64_t TestPlatform::readBytes(int file, std::uint64_t offset, std::uint8_t* buf, std::size_t size) {
    if (faulted(Call::ReadBytes)) return -1;
    return real_->readBytes(file, offset, buf, size);
}

bool TestPlatform::byteSize(int file, std::uint64_t& out) {
    if (faulted(Call::ByteSize)) return false;
    return real_->byteSize(file, out);
}

void TestPlatform::closeBytes(int file) {
    faulted(Call::CloseBytes);
    real_->closeBytes(file);
}

void TestPlatform::sleepSeconds(int seconds) { events.push_back({ConsoleEvent::Sleep, {}, seconds}); }

}  // namespace tolvane::testing
