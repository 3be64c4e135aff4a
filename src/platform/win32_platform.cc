#include "platform/win32_platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <ctime>
#include <set>

namespace tolvane {

namespace {

// FILETIME counts 100 ns ticks from 1601; calendar seconds count from 1970.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksTo1970 = 116444736000000000;

// The most one console call takes, in bytes or units.
constexpr std::size_t kConsoleChunk = 8192;

// The most one file read or write takes, in bytes.
DWORD fileChunk(std::size_t size) { return size > 65536 ? 65536 : static_cast<DWORD>(size); }

std::int64_t calendarSeconds(const FILETIME& ft) {
    std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    std::int64_t since = ticks - kTicksTo1970;
    return since >= 0 ? since / kTicksPerSecond : -((-since + kTicksPerSecond - 1) / kTicksPerSecond);
}

// UTF-8 as UTF-16.  @returns false when `text` is not UTF-8.
bool toWide(std::string_view text, std::wstring& out) {
    out.clear();
    if (text.empty()) return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(),
                               n) == n;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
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

// `path` for the wide calls.  One too long for the plain form (248 units is
// what CreateDirectory allows) is made a full path in the \\?\ form, which
// takes up to 32767; the working directory of a long relative path must then
// be one the system can name.  @returns false when `path` is not UTF-8.
bool systemPath(const std::string& path, std::wstring& out) {
    if (!toWide(path, out)) return false;
    if (out.size() < 248 || out.rfind(L"\\\\?\\", 0) == 0) return true;
    DWORD n = GetFullPathNameW(out.c_str(), 0, nullptr, nullptr);
    if (n == 0) return true;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(out.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return true;
    full.resize(n);
    if (full.rfind(L"\\\\?\\", 0) == 0) {
        out = full;
    } else if (full.size() > 2 && isSeparator(full[0]) && isSeparator(full[1])) {
        out = L"\\\\?\\UNC\\" + full.substr(2);
    } else {
        out = L"\\\\?\\" + full;
    }
    return true;
}

// The file system matches a name its own way: letter case aside, and with
// trailing dots and blanks dropped.  A name it cannot even look up is free;
// any other failure cannot tell that the name is free.
SystemError kindOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE: return SystemError::NotFound;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return SystemError::Exists;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION: return SystemError::Unsupported;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return SystemError::Full;
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST: return SystemError::Gone;
        default: return SystemError::Other;
    }
}
SystemResult failure(DWORD error) { return SystemResult::failed(kindOf(error), static_cast<int>(error)); }
SystemResult failure() { return failure(GetLastError()); }
// A name that is not UTF-8 names nothing here.
SystemResult noSuchName() { return SystemResult::failed(SystemError::NotFound); }

SystemResult done(bool ok) { return ok ? SystemResult{} : failure(); }

HANDLE handleOf(SystemHandle h) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(h)); }
SystemHandle systemHandle(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return kNoHandle;
    return static_cast<SystemHandle>(reinterpret_cast<std::intptr_t>(h));
}

bool isConsole(HANDLE h) {
    DWORD mode;
    return GetConsoleMode(h, &mode) != 0;
}

// How many of the first `size` bytes of `data` (of `total`) end on a whole
// UTF-8 character, so that a console write never cuts one in two.
std::size_t wholeCharacters(const char* data, std::size_t size, std::size_t total) {
    if (size == total) return size;
    std::size_t cut = size;
    while (cut > 0 && size - cut < 3 && (static_cast<unsigned char>(data[cut]) & 0xC0) == 0x80) --cut;
    return cut > 0 ? cut : size;
}

// Console text goes through WriteConsoleW, whatever the console's code page.
SystemResult writeConsole(HANDLE h, const char* data, std::size_t size) {
    std::size_t take = wholeCharacters(data, size < kConsoleChunk ? size : kConsoleChunk, size);
    int n = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(take), nullptr, 0);
    if (n <= 0) return failure();
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(take), text.data(), n);
    for (std::size_t at = 0; at < text.size();) {
        DWORD written = 0;
        if (!WriteConsoleW(h, text.data() + at, static_cast<DWORD>(text.size() - at), &written, nullptr) ||
            written == 0)
            return failure();
        at += written;
    }
    return {static_cast<std::int64_t>(take), SystemError::None};
}

// What is typed at the console, as UTF-8; a surrogate pair is never cut.
SystemResult readConsole(HANDLE h, char* buf, std::size_t size) {
    // Four bytes of UTF-8 at most for two units, three for one.
    wchar_t units[kConsoleChunk];
    DWORD want = static_cast<DWORD>(size / 3 < kConsoleChunk - 1 ? size / 3 : kConsoleChunk - 1);
    if (want == 0) want = 1;
    DWORD got = 0;
    if (!ReadConsoleW(h, units, want, &got, nullptr)) return failure();
    if (got > 0 && units[got - 1] >= 0xD800 && units[got - 1] <= 0xDBFF) {
        DWORD more = 0;
        if (ReadConsoleW(h, units + got, 1, &more, nullptr)) got += more;
    }
    std::string text = utf8FromWide(std::wstring_view(units, got));
    std::size_t n = text.size() < size ? text.size() : size;
    text.copy(buf, n);
    return {static_cast<std::int64_t>(n), SystemError::None};
}

// A handle on a directory itself, kept to tell it from any other later.
HANDLE openIdentity(const std::string& path) {
    std::string at = path.empty() ? "." : (path.size() == 2 && path[1] == ':') ? path + "." : path;
    std::wstring wide;
    if (!systemPath(at, wide)) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool sameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

// An enumeration; rewinding it opens it afresh.  `self` is the directory
// listed, so that entering it by its path again can be checked.
struct Listing {
    std::string path;
    std::wstring pattern;
    HANDLE self = INVALID_HANDLE_VALUE;
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data;
    bool pending = false;  // `data` holds an entry not yet handed out
    std::string name;      // the entry handed out last

    // @returns false when the directory cannot be listed; an empty one can.
    bool open() {
        find = FindFirstFileW(pattern.c_str(), &data);
        pending = find != INVALID_HANDLE_VALUE;
        return pending || GetLastError() == ERROR_FILE_NOT_FOUND;
    }

    void close() {
        if (find != INVALID_HANDLE_VALUE) FindClose(find);
        find = INVALID_HANDLE_VALUE;
        pending = false;
    }

    const char* next(EntryType& type) {
        if (!pending && (find == INVALID_HANDLE_VALUE || !FindNextFileW(find, &data))) return nullptr;
        pending = false;
        DWORD a = data.dwFileAttributes;
        type = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryType::Link
               : (a & FILE_ATTRIBUTE_DIRECTORY)   ? EntryType::Directory
                                                  : EntryType::File;
        name = utf8FromWide(data.cFileName);
        return name.c_str();
    }
};

Listing* listingOf(SystemHandle d) { return reinterpret_cast<Listing*>(static_cast<std::intptr_t>(d)); }

SystemResult fileStatus(const std::string& name, bool follow, FileStatus& out) {
    std::wstring path;
    if (!systemPath(name, path)) return noSuchName();
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return failure();
    if (!follow || !(a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        out.isDirectory = (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        out.isLink = (a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        out.size = out.isDirectory ? 0 : (static_cast<std::uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
        out.mtime = calendarSeconds(a.ftLastWriteTime);
        return {};
    }
    // A link: opening it reaches what it points to, and fails when that is gone.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failure();
    BY_HANDLE_FILE_INFORMATION info;
    bool got = GetFileInformationByHandle(h, &info);
    DWORD error = GetLastError();
    CloseHandle(h);
    if (!got) return failure(error);
    out.isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.size = out.isDirectory ? 0 : (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    out.mtime = calendarSeconds(info.ftLastWriteTime);
    return {};
}

// `text` in the OEM code page, with nothing put in the place of a character
// that the code page lacks.  @returns false when it lacks one.
bool toOemCodePage(std::string_view text, std::string& out) {
    std::wstring wide;
    if (!toWide(text, wide)) return false;
    UINT page = GetOEMCP();
    if (page == CP_UTF8) {
        out.assign(text);
        return true;
    }
    out.clear();
    if (wide.empty()) return true;
    BOOL lacked = FALSE;
    int n = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, &lacked);
    if (n <= 0 || lacked) return false;
    out.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, &lacked);
    return !lacked;
}

// Keeps `h` when it is a regular file on disk, emptied with `empty`;
// closes it otherwise.
SystemResult regularOnly(HANDLE h, bool empty) {
    BY_HANDLE_FILE_INFORMATION info;
    bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                   !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    if (!regular) {
        CloseHandle(h);
        return SystemResult::failed(SystemError::NotRegular);
    }
    if (empty && !SetEndOfFile(h)) {
        SystemResult r = failure();
        CloseHandle(h);
        return r;
    }
    return SystemResult{systemHandle(h), SystemError::None};
}

// The lock is on one byte far beyond any end of file, so that it keeps other
// runs out without keeping anyone from reading or writing the text.
OVERLAPPED lockRegion() {
    OVERLAPPED o = {};
    o.Offset = 0xFFFFFFFEu;
    o.OffsetHigh = 0x7FFFFFFFu;
    return o;
}

BOOL WINAPI onControl(DWORD event) {
    if (event == CTRL_C_EVENT) noteInterruption("Ctrl-C");
    else if (event == CTRL_BREAK_EVENT) noteInterruption("Ctrl-Break");
    else return FALSE;
    return TRUE;
}

// The directory locks this process holds, by the name of their mutex: a
// mutex is its holder's again and again, and the lock must not be.
std::set<std::wstring> heldLocks;

// The lock of a directory is a named mutex for its identity on its volume:
// the system lets go of it when the process ends, and it keeps nobody from
// the directory itself, as a handle that shares no access would (it would
// refuse the renames in it, and entering it).
std::wstring lockName(const std::string& path, DWORD& error) {
    HANDLE self = openIdentity(path);
    BY_HANDLE_FILE_INFORMATION info;
    bool got = self != INVALID_HANDLE_VALUE && GetFileInformationByHandle(self, &info);
    error = GetLastError();
    if (self != INVALID_HANDLE_VALUE) CloseHandle(self);
    if (!got) return {};
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = ERROR_DIRECTORY;
        return {};
    }
    return L"tolvane-directory-" + std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
           std::to_wstring(info.nFileIndexHigh) + L"-" + std::to_wstring(info.nFileIndexLow);
}

struct DirectoryLock {
    HANDLE mutex;
    std::wstring name;
};

SystemResult lockDirectory(const std::string& path) {
    DWORD error = 0;
    std::wstring name = lockName(path, error);
    if (name.empty()) return failure(error);
    if (heldLocks.count(name)) return SystemResult::failed(SystemError::Busy);
    // Seen by every session where the system allows it, else by this one.
    HANDLE m = CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());
    if (!m) m = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    if (!m) return failure();
    // An abandoned mutex is one whose holder ended: it is ours now.
    DWORD waited = WaitForSingleObject(m, 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(m);
        return SystemResult::failed(waited == WAIT_TIMEOUT ? SystemError::Busy : SystemError::Other);
    }
    heldLocks.insert(name);
    auto* l = new DirectoryLock{m, name};
    return SystemResult{static_cast<SystemHandle>(reinterpret_cast<std::intptr_t>(l)), SystemError::None};
}

// Syncs, the directory lock and the console's room.
void addDurabilityCalls(SystemCalls& c) {
    c.syncFile = [](SystemHandle f) { return done(FlushFileBuffers(handleOf(f))); };
    // NTFS and FAT keep a directory's entries by themselves.
    c.syncDirectory = [](const std::string& path, int) {
        FileStatus status;
        SystemResult r = fileStatus(path.empty() ? "." : path, false, status);
        if (r.ok() && !status.isDirectory) return failure(ERROR_DIRECTORY);
        return r;
    };
    c.lockDirectory = lockDirectory;
    c.unlockDirectory = [](SystemHandle h) {
        auto* l = reinterpret_cast<DirectoryLock*>(static_cast<std::intptr_t>(h));
        ReleaseMutex(l->mutex);
        CloseHandle(l->mutex);
        heldLocks.erase(l->name);
        delete l;
        return SystemResult{};
    };
    // A console or pipe write here is not interrupted by a request to stop
    // (it comes on a thread of its own), so no write is given up.
    c.writable = [](SystemHandle) { return SystemResult{1, SystemError::None}; };
}

// A root is its full path; a path below it is checked part by part, each
// folder on the way no link.
struct Root {
    std::string path;
};

Root* rootOf(SystemHandle h) { return reinterpret_cast<Root*>(static_cast<std::intptr_t>(h)); }

// `path` below `root` as a full path in `full`.  @returns false, with the
// failure in `r`, when it is no path below a root or passes a link.
bool below(SystemHandle root, const std::string& path, std::string& full, SystemResult& r) {
    r = SystemResult::failed(SystemError::Other, ERROR_INVALID_NAME);
    full = rootOf(root)->path;
    if (path.empty() || isSeparator(path.front())) return false;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find_first_of("/\\", at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) {
            r = SystemResult::failed(SystemError::Other, ERROR_INVALID_NAME);
            return false;
        }
        if (end < path.size()) {
            FileStatus s;
            r = fileStatus(joinPath(full, part), false, s);
            if (!r.ok()) return false;
            if (s.isLink || !s.isDirectory) {
                r = SystemResult::failed(s.isLink ? SystemError::NotRegular : SystemError::Other, ERROR_DIRECTORY);
                return false;
            }
        }
        full = joinPath(full, part);
        at = end + 1;
    }
    r = SystemResult{};
    return true;
}

// The wide forms of two paths below roots.
bool belowBoth(SystemHandle a, const std::string& from, SystemHandle b, const std::string& to, std::wstring& wideFrom,
               std::wstring& wideTo, SystemResult& r) {
    std::string x, y;
    if (!below(a, from, x, r) || !below(b, to, y, r)) return false;
    if (systemPath(x, wideFrom) && systemPath(y, wideTo)) return true;
    r = noSuchName();
    return false;
}

SystemResult openRoot(const std::string& path) {
    std::wstring wide;
    if (!systemPath(path.empty() ? "." : path, wide)) return noSuchName();
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    n = n > 0 ? GetFullPathNameW(wide.c_str(), n, full.data(), nullptr) : 0;
    if (n == 0 || n >= full.size()) return failure();
    full.resize(n);
    std::string at = utf8FromWide(full);
    FileStatus s;
    SystemResult r = fileStatus(at, true, s);
    if (!r.ok()) return r;
    if (!s.isDirectory) return failure(ERROR_DIRECTORY);
    return SystemResult{static_cast<SystemHandle>(reinterpret_cast<std::intptr_t>(new Root{at})), SystemError::None};
}

// The copy keeps the modification time by itself; with `sync` it is then
// flushed through a handle of its own.
SystemResult copyBelow(SystemHandle a, const std::string& from, SystemHandle b, const std::string& to, bool sync) {
    std::wstring wideFrom, wideTo;
    SystemResult r;
    if (!belowBoth(a, from, b, to, wideFrom, wideTo, r)) return r;
    FileStatus s;
    r = fileStatus(utf8FromWide(wideFrom), false, s);
    if (!r.ok()) return r;
    if (s.isDirectory || s.isLink) return SystemResult::failed(SystemError::NotRegular);
    if (!CopyFileExW(wideFrom.c_str(), wideTo.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS))
        return failure();
    if (sync) {
        HANDLE h = CreateFileW(wideTo.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        bool flushed = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
        DWORD error = GetLastError();
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (!flushed) {
            DeleteFileW(wideTo.c_str());
            return failure(error);
        }
    }
    return SystemResult{static_cast<std::int64_t>(s.size), SystemError::None};
}

// The calls on paths below roots.
void addCallsBelowRoots(SystemCalls& c) {
    c.openRoot = openRoot;
    c.closeRoot = [](SystemHandle root) {
        delete rootOf(root);
        return SystemResult{};
    };
    c.statusBelow = [](SystemHandle root, const std::string& path, FileStatus& out) {
        if (path.empty()) return fileStatus(rootOf(root)->path, true, out);
        std::string full;
        SystemResult r;
        return below(root, path, full, r) ? fileStatus(full, false, out) : r;
    };
    c.makeDirectoryBelow = [](SystemHandle root, const std::string& path) {
        std::string full;
        std::wstring wide;
        SystemResult r;
        if (!below(root, path, full, r)) return r;
        return systemPath(full, wide) ? done(CreateDirectoryW(wide.c_str(), nullptr)) : noSuchName();
    };
    c.removeDirectoryBelow = [](SystemHandle root, const std::string& path) {
        std::string full;
        std::wstring wide;
        SystemResult r;
        FileStatus s;
        if (!below(root, path, full, r)) return r;
        if (!(r = fileStatus(full, false, s)).ok()) return r;
        if (s.isLink) return SystemResult::failed(SystemError::NotRegular);
        return systemPath(full, wide) ? done(RemoveDirectoryW(wide.c_str())) : noSuchName();
    };
    c.renameBelow = [](SystemHandle a, const std::string& from, SystemHandle b, const std::string& to) {
        std::wstring wideFrom, wideTo;
        SystemResult r;
        if (!belowBoth(a, from, b, to, wideFrom, wideTo, r)) return r;
        // As in one directory: a case variant of a name is that name.
        FileStatus ignored;
        if (fileStatus(utf8FromWide(wideTo), false, ignored).error != SystemError::NotFound)
            return SystemResult::failed(SystemError::Exists);
        return done(MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0));
    };
    c.linkBelow = [](SystemHandle a, const std::string& from, SystemHandle b, const std::string& to) {
        std::wstring wideFrom, wideTo;
        SystemResult r;
        if (!belowBoth(a, from, b, to, wideFrom, wideTo, r)) return r;
        return done(CreateHardLinkW(wideTo.c_str(), wideFrom.c_str(), nullptr));
    };
    c.unlinkBelow = [](SystemHandle root, const std::string& path) {
        std::string full;
        std::wstring wide;
        SystemResult r;
        if (!below(root, path, full, r)) return r;
        return systemPath(full, wide) ? done(DeleteFileW(wide.c_str())) : noSuchName();
    };
    c.replaceBelow = [](SystemHandle a, const std::string& from, SystemHandle b, const std::string& to) {
        std::wstring wideFrom, wideTo;
        SystemResult r;
        if (!belowBoth(a, from, b, to, wideFrom, wideTo, r)) return r;
        return done(MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    };
    c.copyBelow = copyBelow;
    c.openBelow = [](SystemHandle root, const std::string& path) {
        std::string full;
        std::wstring wide;
        SystemResult r;
        if (!below(root, path, full, r)) return r;
        if (!systemPath(full, wide)) return noSuchName();
        HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return failure();
        return regularOnly(h, false);
    };
    // Reads past the cache want sector-aligned buffers (FILE_FLAG_NO_BUFFERING).
    c.dropCache = [](SystemHandle) { return SystemResult{}; };
    // Files are flushed one by one there (FlushFileBuffers).
    c.syncFileSystem = [](SystemHandle) { return SystemResult::failed(SystemError::Unsupported); };
    c.freeSpace = [](SystemHandle root) {
        std::wstring wide;
        if (!systemPath(rootOf(root)->path, wide)) return noSuchName();
        ULARGE_INTEGER free;
        if (!GetDiskFreeSpaceExW(wide.c_str(), &free, nullptr, nullptr)) return failure();
        return SystemResult{static_cast<std::int64_t>(std::min<ULONGLONG>(free.QuadPart, INT64_MAX)), SystemError::None};
    };
}

}  // namespace

std::string utf8FromWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += '?';
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<std::string> utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(utf8FromWide(argv[i]));
    return args;
}

SystemCalls win32Calls() {
    SystemCalls c;
    c.open = [](const std::string& name, OpenMode mode, int) {
        std::wstring path;
        if (!systemPath(name, path)) return noSuchName();
        // Sharing deletion lets a new file be renamed into place while it is open.
        DWORD access = GENERIC_WRITE, share = FILE_SHARE_READ | FILE_SHARE_DELETE, disposition = OPEN_EXISTING;
        switch (mode) {
            case OpenMode::Read:
            case OpenMode::ReadLinked:
                access = GENERIC_READ;
                share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
                break;
            // Write access, not append access alone, so that a torn line can be
            // cut off again; no other writer shares the file and the position
            // starts at its end, so every write still lands there.
            case OpenMode::Append: disposition = OPEN_ALWAYS; break;
            case OpenMode::Create: disposition = CREATE_NEW; break;
            case OpenMode::Rewrite: break;
            case OpenMode::Truncate: disposition = OPEN_ALWAYS; break;
        }
        // The link itself, not what it points to: it is then refused below.
        DWORD link = mode == OpenMode::ReadLinked ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
        HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | link, nullptr);
        if (h == INVALID_HANDLE_VALUE) return failure();
        SystemResult opened = regularOnly(h, mode == OpenMode::Truncate);
        LARGE_INTEGER none = {};
        if (opened.ok() && mode == OpenMode::Append && !SetFilePointerEx(h, none, nullptr, FILE_END)) {
            opened = failure();
            CloseHandle(h);
        }
        return opened;
    };
    c.read = [](SystemHandle f, char* buf, std::size_t size) {
        HANDLE h = handleOf(f);
        if (isConsole(h)) return readConsole(h, buf, size);
        DWORD got = 0;
        DWORD want = fileChunk(size);
        if (!ReadFile(h, buf, want, &got, nullptr)) return failure();
        return SystemResult{got, SystemError::None};
    };
    c.write = [](SystemHandle f, const char* data, std::size_t size) {
        HANDLE h = handleOf(f);
        if (isConsole(h)) return writeConsole(h, data, size);
        DWORD written = 0;
        DWORD chunk = fileChunk(size);
        if (!WriteFile(h, data, chunk, &written, nullptr)) return failure();
        return SystemResult{written, SystemError::None};
    };
    c.close = [](SystemHandle f) { return done(CloseHandle(handleOf(f))); };
    c.readAt = [](SystemHandle f, std::uint64_t offset, char* buf, std::size_t size) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        DWORD want = fileChunk(size);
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
    c.truncate = [](SystemHandle f, std::int64_t size) {
        LARGE_INTEGER at;
        at.QuadPart = size;
        return done(SetFilePointerEx(handleOf(f), at, nullptr, FILE_BEGIN) && SetEndOfFile(handleOf(f)));
    };
    c.lock = [](SystemHandle f) {
        OVERLAPPED o = lockRegion();
        if (LockFileEx(handleOf(f), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) return SystemResult{};
        DWORD error = GetLastError();
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? SystemResult::failed(SystemError::Busy)
                                                                          : failure(error);
    };
    c.sameFile = [](SystemHandle f, const std::string& name, int) {
        BY_HANDLE_FILE_INFORMATION open, named;
        if (!GetFileInformationByHandle(handleOf(f), &open)) return failure();
        std::wstring path;
        if (!systemPath(name, path)) return noSuchName();
        HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            SystemResult r = failure();
            return r.error == SystemError::NotFound ? SystemResult{0, SystemError::None} : r;
        }
        bool got = GetFileInformationByHandle(h, &named);
        CloseHandle(h);
        if (!got) return failure();
        bool same = open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                    open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
        return SystemResult{same ? 1 : 0, SystemError::None};
    };
    c.replace = [](const std::string& from, const std::string& to, int) {
        std::wstring wideFrom, wideTo;
        if (!systemPath(from, wideFrom) || !systemPath(to, wideTo)) return noSuchName();
        return done(MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    };
    c.remove = [](const std::string& name, int) {
        std::wstring path;
        if (!systemPath(name, path)) return noSuchName();
        return done(DeleteFileW(path.c_str()));
    };
    c.rename = [](const std::string& from, const std::string& to) {
        // A backslash or a colon would move the file elsewhere or into a stream.
        if (to.find_first_of("\\:") != std::string::npos) return SystemResult::failed(SystemError::Other);
        // MoveFileEx happily renames a file to a case variant of its own name,
        // which is a name that already exists.
        FileStatus ignored;
        SystemResult taken = fileStatus(to, false, ignored);
        if (taken.error != SystemError::NotFound) return SystemResult::failed(SystemError::Exists);
        std::wstring wideFrom, wideTo;
        if (!systemPath(from, wideFrom) || !systemPath(to, wideTo)) return noSuchName();
        return done(MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0));
    };
    c.link = [](const std::string& from, const std::string& to) {
        std::wstring wideFrom, wideTo;
        if (!systemPath(from, wideFrom) || !systemPath(to, wideTo)) return noSuchName();
        return done(CreateHardLinkW(wideTo.c_str(), wideFrom.c_str(), nullptr));
    };
    c.unlink = [](const std::string& name) {
        std::wstring path;
        if (!systemPath(name, path)) return noSuchName();
        return done(DeleteFileW(path.c_str()));
    };
    c.status = fileStatus;
    c.openDirectory = [](const std::string& path) {
        FileStatus status;
        SystemResult r = fileStatus(path.empty() ? "." : path, false, status);
        if (!r.ok()) return r;
        if (!status.isDirectory) return SystemResult::failed(SystemError::Other);
        auto* d = new Listing;
        d->path = path;
        if (!systemPath(everyEntryOf(path), d->pattern) || !d->open()) {
            r = failure();
            delete d;
            return r;
        }
        d->self = openIdentity(path);
        return SystemResult{static_cast<SystemHandle>(reinterpret_cast<std::intptr_t>(d)), SystemError::None};
    };
    c.readDirectory = [](SystemHandle d, const char*& name, EntryType& type) {
        name = listingOf(d)->next(type);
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
        if (l->self != INVALID_HANDLE_VALUE) CloseHandle(l->self);
        delete l;
        return SystemResult{};
    };
    // By its path, then checked: the directory now there must be the one
    // listed, or the working directory goes back to where it was.
    addDurabilityCalls(c);
    addCallsBelowRoots(c);
    c.enterDirectory = [](SystemHandle d) {
        Listing* l = listingOf(d);
        std::wstring wide;
        if (!systemPath(l->path.empty() ? "." : l->path, wide)) return noSuchName();
        DWORD n = GetCurrentDirectoryW(0, nullptr);
        std::wstring back(n, L'\0');
        n = n > 0 ? GetCurrentDirectoryW(n, back.data()) : 0;
        back.resize(n < back.size() ? n : 0);
        if (!SetCurrentDirectoryW(wide.c_str())) return failure();
        if (l->self == INVALID_HANDLE_VALUE) return SystemResult{};
        HANDLE here = openIdentity("");
        bool same = here != INVALID_HANDLE_VALUE && sameFile(here, l->self);
        if (here != INVALID_HANDLE_VALUE) CloseHandle(here);
        if (same) return SystemResult{};
        if (!back.empty()) SetCurrentDirectoryW(back.c_str());
        return SystemResult::failed(SystemError::Other);
    };
    return c;
}

Win32Platform::Win32Platform()
    : PortablePlatform(win32Calls(),
                       {systemHandle(GetStdHandle(STD_INPUT_HANDLE)), systemHandle(GetStdHandle(STD_OUTPUT_HANDLE)),
                        systemHandle(GetStdHandle(STD_ERROR_HANDLE)), isConsole(GetStdHandle(STD_OUTPUT_HANDLE)),
                        isConsole(GetStdHandle(STD_ERROR_HANDLE))},
                       TextRules{true}) {}

std::string Win32Platform::errorText(Error error) {
    if (error.code == 0) return errorKindText(error.kind);
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(error.code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 && text ? utf8FromWide(std::wstring_view(text, n)) : std::string();
    if (text) LocalFree(text);
    // One line, without the full stop and line end the system puts after it.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "Error " + std::to_string(static_cast<unsigned long>(error.code)) : out;
}

std::int64_t Win32Platform::currentTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool Win32Platform::localTime(std::int64_t t, LocalTime& out) {
    std::time_t tt = static_cast<std::time_t>(t);
    struct tm tm;
    if (localtime_s(&tm, &tt) != 0) return false;
    out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_yday + 1, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
}

// The saved directory keeps its full path, however long, so that files can be
// opened in it by joining that path even when changing back fails.  Unlike a
// POSIX directory handle the path does not follow the directory if it is
// renamed or removed meanwhile.
Error Win32Platform::saveWorkingDirectory(WorkDir& dir) {
    dir = WorkDir{};
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return noted(failure());
    std::wstring full(n, L'\0');
    n = GetCurrentDirectoryW(n, full.data());
    if (n == 0) return noted(failure());
    if (n >= full.size()) return noted(SystemResult::failed(SystemError::Other));
    full.resize(n);
    std::string path = utf8FromWide(full);
    if (full.size() < static_cast<std::size_t>(kMaxPath)) dir.path = path;
    dir.handle = static_cast<int>(savedDirs_.size());
    savedDirs_.push_back(path);
    return {};
}

Error Win32Platform::changeDirectory(const std::string& path) {
    std::wstring wide;
    if (path.empty() || !systemPath(path, wide)) return noted(SystemResult::failed(SystemError::NotFound, ERROR_PATH_NOT_FOUND));
    return noted(SetCurrentDirectoryW(wide.c_str()) ? SystemResult{} : failure());
}

Error Win32Platform::restoreWorkingDirectory(const WorkDir& dir) {
    if (dir.handle >= 0 && static_cast<size_t>(dir.handle) < savedDirs_.size())
        return changeDirectory(savedDirs_[dir.handle]);
    return changeDirectory(dir.path);
}

// A name in a saved directory is reached by its full path.
Error Win32Platform::openFile(const std::string& name, FileMode mode, int& file, const WorkDir* base) {
    if (base && base->handle >= 0 && static_cast<size_t>(base->handle) < savedDirs_.size())
        return PortablePlatform::openFile(joinPath(savedDirs_[base->handle], name), mode, file);
    return PortablePlatform::openFile(name, mode, file);
}

bool Win32Platform::commandsCanHold(std::string_view name) {
    std::string ignored;
    return toOemCodePage(name, ignored);
}

bool Win32Platform::toCommandText(std::string_view text, std::string& out) { return toOemCodePage(text, out); }

std::string Win32Platform::placed(const std::string& name, const WorkDir* base, int& at) {
    at = -1;
    if (base && base->handle >= 0 && static_cast<size_t>(base->handle) < savedDirs_.size())
        return joinPath(savedDirs_[base->handle], name);
    return name;
}

void Win32Platform::catchInterruptions() { SetConsoleCtrlHandler(onControl, TRUE); }

std::optional<std::string> Win32Platform::environment(const std::string& name) {
    std::wstring wide(name.begin(), name.end());
    DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
    if (got == 0 || got >= size) return std::nullopt;
    value.resize(got);
    return utf8FromWide(value);
}

std::string Win32Platform::picturesFolder() {
    PWSTR path = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &path) == S_OK) folder = utf8FromWide(path);
    CoTaskMemFree(path);
    for (char& c : folder)
        if (c == '\\') c = '/';
    return folder;
}

void Win32Platform::sleepSeconds(int seconds) {
    flushConsole();
    // In steps, so that Ctrl-C during the pause ends it.
    int before = interruptionCount();
    for (int step = 0; step < seconds * 10 && interruptionCount() == before; ++step) Sleep(100);
}

}  // namespace tolvane
