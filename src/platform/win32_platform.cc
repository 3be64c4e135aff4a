#include "platform/win32_platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <ctime>

namespace tolvane {

namespace {

// FILETIME counts 100 ns ticks from 1601; calendar seconds count from 1970.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksTo1970 = 116444736000000000;

std::int64_t calendarSeconds(const FILETIME& ft) {
    std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    std::int64_t since = ticks - kTicksTo1970;
    return since >= 0 ? since / kTicksPerSecond : -((-since + kTicksPerSecond - 1) / kTicksPerSecond);
}

bool writeAll(HANDLE h, const char* data, size_t size) {
    while (size > 0) {
        DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The directory part of a path, joined to a name in it.
std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return isSeparator(dir.back()) ? dir + name : dir + '\\' + name;
}

// The pattern that enumerates every entry of `path`; a bare drive name
// ("C:") stands for the current directory of that drive.
std::string everyEntryOf(const std::string& path) {
    if (path.empty()) return "*";
    if (isSeparator(path.back()) || (path.size() == 2 && path[1] == ':')) return path + "*";
    return path + "\\*";
}

void appendTextMode(std::string& to, std::string_view text) {
    for (char c : text) {
        if (c == '\n') to += '\r';
        to += c;
    }
}

}  // namespace

// A file or standard input, read and written through our own buffers.  Reads
// are in the C runtime's text mode: CR LF comes back as LF, Ctrl-Z ends the input.
struct Win32Platform::OpenFile {
    HANDLE h = INVALID_HANDLE_VALUE;
    bool ok = true;       // no write has failed yet
    std::string pending;  // written, not yet handed to the system
    char in[4096];
    DWORD inPos = 0, inEnd = 0;
    bool atEnd = false;

    bool flush() {
        if (!pending.empty()) {
            ok = writeAll(h, pending.data(), pending.size()) && ok;
            pending.clear();
        }
        return ok;
    }

    // @returns the next byte without taking it, or -1 at the end.
    int peek() {
        if (inPos == inEnd) {
            if (atEnd || h == INVALID_HANDLE_VALUE || h == nullptr) return -1;
            DWORD got = 0;
            // A pipe whose writer has gone reports ERROR_BROKEN_PIPE: that is the end too.
            if (!ReadFile(h, in, sizeof in, &got, nullptr) || got == 0) {
                atEnd = true;
                return -1;
            }
            inPos = 0;
            inEnd = got;
        }
        return static_cast<unsigned char>(in[inPos]);
    }

    int readLine(char* buf, int size) {
        int n = 0;
        while (n < size - 1) {
            int c = peek();
            if (c < 0) break;
            ++inPos;
            if (c == 0x1A) {
                atEnd = true;
                inPos = inEnd;
                break;
            }
            if (c == '\r' && peek() == '\n') continue;
            buf[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        buf[n] = '\0';
        return n;
    }
};

// An enumeration; rewinding it opens it afresh.
struct Win32Platform::Listing {
    std::string pattern;
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA data;
    bool pending = false;  // `data` holds an entry not yet handed out

    // @returns false when the directory cannot be listed; an empty one can.
    bool open() {
        find = FindFirstFileA(pattern.c_str(), &data);
        pending = find != INVALID_HANDLE_VALUE;
        return pending || GetLastError() == ERROR_FILE_NOT_FOUND;
    }

    void close() {
        if (find != INVALID_HANDLE_VALUE) FindClose(find);
        find = INVALID_HANDLE_VALUE;
        pending = false;
    }

    const char* next() {
        if (!pending && (find == INVALID_HANDLE_VALUE || !FindNextFileA(find, &data))) return nullptr;
        pending = false;
        return data.cFileName;
    }
};

Win32Platform::Win32Platform() : input_(std::make_unique<OpenFile>()) { input_->h = GetStdHandle(STD_INPUT_HANDLE); }

Win32Platform::~Win32Platform() {
    flushConsole();
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i]) closeFile(static_cast<int>(i));
    for (auto& d : dirs_)
        if (d) d->close();
}

std::int64_t Win32Platform::currentTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool Win32Platform::localTime(std::int64_t t, LocalTime& out) {
    std::time_t tt = static_cast<std::time_t>(t);
    struct tm tm;
    if (localtime_s(&tm, &tt) != 0) return false;
    out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_yday + 1, tm.tm_hour, tm.tm_min};
    return true;
}

Win32Platform::Listing* Win32Platform::listing(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= dirs_.size()) return nullptr;
    return dirs_[handle].get();
}

int Win32Platform::openDirectory(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.empty() ? "." : path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
    auto d = std::make_unique<Listing>();
    d->pattern = everyEntryOf(path);
    if (!d->open()) return -1;
    dirs_.push_back(std::move(d));
    return static_cast<int>(dirs_.size() - 1);
}

const char* Win32Platform::readDirectory(int dir) {
    Listing* d = listing(dir);
    return d ? d->next() : nullptr;
}

void Win32Platform::rewindDirectory(int dir) {
    Listing* d = listing(dir);
    if (!d) return;
    d->close();
    d->open();
}

void Win32Platform::closeDirectory(int dir) {
    Listing* d = listing(dir);
    if (!d) return;
    d->close();
    dirs_[dir].reset();
}

int Win32Platform::queryStatus(const std::string& name, FileStatus& out) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &a)) return -1;
    if (!(a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        out.isDirectory = (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        out.mtime = calendarSeconds(a.ftLastWriteTime);
        return 0;
    }
    // A link: opening it reaches what it points to, and fails when that is gone.
    HANDLE h = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    bool got = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!got) return -1;
    out.isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.mtime = calendarSeconds(info.ftLastWriteTime);
    return 0;
}

// The file system matches the name its own way: letter case aside, and with
// trailing dots and blanks dropped.  A name it cannot even look up is free;
// any other failure cannot tell that the name is free.
bool Win32Platform::exists(const std::string& name) {
    if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE: return false;
        default: return true;
    }
}

RenameResult Win32Platform::renameNoReplace(const std::string& from, const std::string& to) {
    // A backslash or a colon would move the file elsewhere or into a stream.
    if (to.find_first_of("\\:") != std::string::npos) return RenameResult::Failed;
    // MoveFileEx happily renames a file to a case variant of its own name,
    // which is a name that already exists.
    if (exists(to)) return RenameResult::Exists;
    if (MoveFileExA(from.c_str(), to.c_str(), 0)) return RenameResult::Renamed;
    DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? RenameResult::Exists : RenameResult::Failed;
}

// The saved directory keeps its full path, however long, so that files can be
// opened in it by joining that path even when changing back fails.  The limit:
// the joined name goes through the ANSI file calls and must fit in MAX_PATH,
// and unlike a POSIX directory handle the path does not follow the directory
// if it is renamed or removed meanwhile.
WorkDir Win32Platform::saveWorkingDirectory() {
    WorkDir dir;
    char buf[kMaxPath];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    if (n == 0) return dir;
    std::string full;
    if (n < sizeof buf) {
        dir.path = full = buf;
    } else {
        full.resize(n);
        n = GetCurrentDirectoryA(n, full.data());
        if (n == 0 || n >= full.size()) return dir;
        full.resize(n);
    }
    dir.handle = static_cast<int>(savedDirs_.size());
    savedDirs_.push_back(full);
    return dir;
}

int Win32Platform::changeDirectory(const std::string& path) {
    if (path.empty()) return -1;
    return SetCurrentDirectoryA(path.c_str()) ? 0 : -1;
}

int Win32Platform::restoreWorkingDirectory(const WorkDir& dir) {
    if (dir.handle >= 0 && static_cast<size_t>(dir.handle) < savedDirs_.size())
        return SetCurrentDirectoryA(savedDirs_[dir.handle].c_str()) ? 0 : -1;
    return changeDirectory(dir.path);
}

int Win32Platform::openFile(const std::string& name, FileMode mode, const WorkDir* base) {
    std::string path = name;
    if (base && base->handle >= 0 && static_cast<size_t>(base->handle) < savedDirs_.size())
        path = joinPath(savedDirs_[base->handle], name);
    DWORD access = GENERIC_READ, share = FILE_SHARE_READ | FILE_SHARE_WRITE, disposition = OPEN_EXISTING;
    if (mode == FileMode::Write) {
        access = GENERIC_WRITE;
        share = FILE_SHARE_READ;
        disposition = CREATE_ALWAYS;
    } else if (mode == FileMode::Append) {
        // Append access alone: every write lands at the end of the file.
        access = FILE_APPEND_DATA;
        share = FILE_SHARE_READ;
        disposition = OPEN_ALWAYS;
    }
    HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    auto f = std::make_unique<OpenFile>();
    f->h = h;
    files_.push_back(std::move(f));
    return static_cast<int>(files_.size() - 1);
}

Win32Platform::OpenFile* Win32Platform::file(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= files_.size()) return nullptr;
    return files_[handle].get();
}

int Win32Platform::readLine(int handle, char* buf, int size) {
    OpenFile* f = file(handle);
    if (!f) return 0;
    return f->readLine(buf, size);
}

bool Win32Platform::writeFile(int handle, std::string_view text) {
    OpenFile* f = file(handle);
    if (!f) return false;
    appendTextMode(f->pending, text);
    if (f->pending.size() >= 65536) return f->flush();
    return f->ok;
}

bool Win32Platform::flushFile(int handle) {
    OpenFile* f = file(handle);
    return f && f->flush();
}

bool Win32Platform::closeFile(int handle) {
    OpenFile* f = file(handle);
    if (!f) return false;
    bool ok = f->flush();
    ok = CloseHandle(f->h) && ok;
    files_[handle].reset();
    return ok;
}

// The console streams are in text mode as well, so that redirected output is
// a Windows text file.
void Win32Platform::writeConsole(Stream stream, std::string_view text) {
    if (stream != consoleStream_) {
        flushConsole();
        consoleStream_ = stream;
    }
    appendTextMode(console_, text);
    if (console_.size() >= 65536) flushConsole();
}

void Win32Platform::flushConsole() {
    if (console_.empty()) return;
    HANDLE h = GetStdHandle(consoleStream_ == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) writeAll(h, console_.data(), console_.size());
    console_.clear();
}

int Win32Platform::readInputLine(char* buf, int size) {
    flushConsole();
    return input_->readLine(buf, size);
}

void Win32Platform::sleepSeconds(int seconds) {
    flushConsole();
    if (seconds > 0) Sleep(static_cast<DWORD>(seconds) * 1000);
}

}  // namespace tolvane
