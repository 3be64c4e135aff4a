#include "run/verify_run.h"

#include "base/console.h"
#include "directory/library_record.h"
#include "directory/passfiles.h"
#include "execute/verify.h"

namespace tolvane {

namespace {

// A run that holds the library's lock is importing into it or undoing: the
// check waits for it, as long as it takes, in steps so that a request to
// stop is heard.  The lock is the directory's own (not a file in it), so
// taking it writes nothing, and a library mounted read-only takes it too.
constexpr int kLockStep = 60;

bool waitForLibrary(Platform& p, const std::string& dir, int& lock) {
    Error e = p.lockDirectory(dir, 0, lock);
    if (e.kind != SystemError::Busy) return true;
    say(p, Stream::Err, "Waiting for another run of tolvane in %s\n", dir.c_str());
    while ((e = p.lockDirectory(dir, kLockStep, lock)).kind == SystemError::Busy)
        if (const char* why = p.interruption()) {
            say(p, Stream::Err, "STOP, interrupted by %s: nothing checked\n", why);
            return false;
        }
    return true;
}

// The library's lock and root, let go of when the check ends.
class HeldLibrary {
public:
    explicit HeldLibrary(Platform& p) : p_(p) {}
    ~HeldLibrary() {
        if (root >= 0) p_.closeRoot(root);
        if (lock >= 0) p_.unlockDirectory(lock);
    }
    HeldLibrary(const HeldLibrary&) = delete;
    HeldLibrary& operator=(const HeldLibrary&) = delete;

    int lock = -1, root = -1;

private:
    Platform& p_;
};

// The record of the library, from its history; a library without one has
// nothing to check against.
bool readRecord(Platform& p, const std::string& dir, int root, LibraryRecord& record) {
    FileStatus s;
    Error e = p.statusBelow(root, kHistoryFile, s);
    if (e.kind == SystemError::NotFound) {
        say(p, Stream::Err, "Cannot check %s: there is no %s in it\n", dir.c_str(), kHistoryFile);
        return false;
    }
    if (!e) e = readLibraryRecord(p, root, record);
    if (!e) return true;
    say(p, Stream::Err, "Cannot check %s: %s cannot be read: %s\n", dir.c_str(), kHistoryFile,
        p.errorText(e).c_str());
    return false;
}

}  // namespace

Ending verifyLibrary(Platform& p, const std::string& dir) {
    const Ending failed{1, kNormalPause};
    HeldLibrary library(p);
    if (!waitForLibrary(p, dir, library.lock)) return failed;
    if (Error e = p.openRoot(dir, library.root)) {
        say(p, Stream::Err, "Cannot check %s: %s\n", dir.c_str(), p.errorText(e).c_str());
        return failed;
    }
    LibraryRecord record;
    if (!readRecord(p, dir, library.root, record)) return failed;
    std::vector<std::uint32_t> order = filesByPath(record);
    Progress progress(p);
    if (p.isTerminal(Stream::Err)) {
        CopyTotals totals{record.size(), 0};
        for (std::size_t i = 0; i < record.size(); ++i) totals.bytes += record.file(i).size;
        progress.start(totals, "Checking", "files");
    }
    CheckCounts counts = checkLibraryFiles(p, library.root, record, order, progress);
    progress.end();
    say(p, Stream::Out, "%s\n", checkSummary(counts).c_str());
    return Ending{counts.intact() ? 0 : 1, kNormalPause};
}

}  // namespace tolvane
