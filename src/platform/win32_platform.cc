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

// The file system matches a name its own way: letter case aside, and with
// trailing dots and blanks dropped.  A name it cannot even look up is free;
// any other failure cannot tell that the name is free.
SystemResult failure(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE: return SystemResult::failed(SystemError::NotFound);
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return SystemResult::failed(SystemError::Exists);
        default: return SystemResult::failed(SystemError::Other);
    }
}
SystemResult failure() { return failure(GetLastError()); }

SystemResult done(bool ok) { return ok ? SystemResult{} : failure(); }

HANDLE handleOf(SystemHandle h) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(h)); }
SystemHandle systemHandle(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return kNoHandle;
    return static_cast<SystemHandle>(reinterpret_cast<std::intptr_t>(h));
}

// An enumeration; rewinding it opens it afresh.
struct Listing {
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

Listing* listingOf(SystemHandle d) { return reinterpret_cast<Listing*>(static_cast<std::intptr_t>(d)); }

SystemResult fileStatus(const std::string& name, bool follow, FileStatus& out) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &a)) return failure();
    if (!follow || !(a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        out.isDirectory = (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        out.mtime = calendarSeconds(a.ftLastWriteTime);
        return {};
    }
    // A link: opening it reaches what it points to, and fails when that is gone.
    HANDLE h = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failure();
    BY_HANDLE_FILE_INFORMATION info;
    bool got = GetFileInformationByHandle(h, &info);
    DWORD error = GetLastError();
    CloseHandle(h);
    if (!got) return failure(error);
    out.isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.mtime = calendarSeconds(info.ftLastWriteTime);
    return {};
}

}  // namespace

SystemCalls win32Calls() {
    SystemCalls c;
    c.open = [](const std::string& name, FileMode mode, int) {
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
        HANDLE h = CreateFileA(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return failure();
        return SystemResult{systemHandle(h), SystemError::None};
    };
    c.read = [](SystemHandle f, char* buf, std::size_t size) {
        DWORD got = 0;
        DWORD want = size > 65536 ? 65536 : static_cast<DWORD>(size);
        if (!ReadFile(handleOf(f), buf, want, &got, nullptr)) return failure();
        return SystemResult{got, SystemError::None};
    };
    c.write = [](SystemHandle f, const char* data, std::size_t size) {
        DWORD written = 0;
        DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size);
        if (!WriteFile(handleOf(f), data, chunk, &written, nullptr)) return failure();
        return SystemResult{written, SystemError::None};
    };
    c.close = [](SystemHandle f) { return done(CloseHandle(handleOf(f))); };
    c.readAt = [](SystemHandle f, std::uint64_t offset, char* buf, std::size_t size) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        DWORD want = size > 65536 ? 65536 : static_cast<DWORD>(size);
        if (!ReadFile(handleOf(f), buf, want, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) return SystemResult{};
            return failure();
        }
        return SystemResult{got, SystemError::None};
    };
    c.size = [](SystemHandle f) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(handleOf(f), &size)) return failure();
        return SystemResult{static_cast<std::int64_t>(size.QuadPart), SystemError::None};
    };
    c.rename = [](const std::string& from, const std::string& to) {
        // A backslash or a colon would move the file elsewhere or into a stream.
        if (to.find_first_of("\\:") != std::string::npos) return SystemResult::failed(SystemError::Other);
        // MoveFileEx happily renames a file to a case variant of its own name,
        // which is a name that already exists.
        FileStatus ignored;
        SystemResult taken = fileStatus(to, false, ignored);
        if (taken.error != SystemError::NotFound) return SystemResult::failed(SystemError::Exists);
        return done(MoveFileExA(from.c_str(), to.c_str(), 0));
    };
    c.link = [](const std::string& from, const std::string& to) {
        return done(CreateHardLinkA(to.c_str(), from.c_str(), nullptr));
    };
    c.unlink = [](const std::string& name) { return done(DeleteFileA(name.c_str())); };
    c.status = fileStatus;
    c.openDirectory = [](const std::string& path) {
        DWORD attributes = GetFileAttributesA(path.empty() ? "." : path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return failure();
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return SystemResult::failed(SystemError::Other);
        auto* d = new Listing;
        d->pattern = everyEntryOf(path);
        if (!d->open()) {
            SystemResult r = failure();
            delete d;
            return r;
        }
        return SystemResult{static_cast<SystemHandle>(reinterpret_cast<std::intptr_t>(d)), SystemError::None};
    };
    c.readDirectory = [](SystemHandle d, const char*& name) {
        name = listingOf(d)->next();
        return SystemResult{};
    };
    c.rewindDirectory = [](SystemHandle d) {
        Listing* l = listingOf(d);
        l->close();
        return l->open() ? SystemResult{} : failure();
    };
    c.closeDirectory = [](SystemHandle d) {
        Listing* l = listingOf(d);
        l->close();
        delete l;
        return SystemResult{};
    };
    return c;
}

Win32Platform::Win32Platform()
    : PortablePlatform(win32Calls(),
                       {systemHandle(GetStdHandle(STD_INPUT_HANDLE)), systemHandle(GetStdHandle(STD_OUTPUT_HANDLE)),
                        systemHandle(GetStdHandle(STD_ERROR_HANDLE))},
                       TextRules{true}) {}

std::int64_t Win32Platform::currentTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool Win32Platform::localTime(std::int64_t t, LocalTime& out) {
    std::time_t tt = static_cast<std::time_t>(t);
    struct tm tm;
    if (localtime_s(&tm, &tt) != 0) return false;
    out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_yday + 1, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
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

// A name in a saved directory is reached by its full path.
int Win32Platform::openFile(const std::string& name, FileMode mode, const WorkDir* base) {
    if (base && base->handle >= 0 && static_cast<size_t>(base->handle) < savedDirs_.size())
        return PortablePlatform::openFile(joinPath(savedDirs_[base->handle], name), mode);
    return PortablePlatform::openFile(name, mode);
}

void Win32Platform::sleepSeconds(int seconds) {
    flushConsole();
    if (seconds > 0) Sleep(static_cast<DWORD>(seconds) * 1000);
}

}  // namespace tolvane
