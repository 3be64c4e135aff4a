#include "directory/undo.h"

#include "base/console.h"
#include "naming/restart.h"

namespace tolvane {

HistoryProblem readUndoHistory(Platform& p, std::int64_t runs, std::vector<RenameBack>& renames, bool& unreadable) {
    int file = p.openFile(kHistoryFile, FileMode::Read);
    unreadable = file < 0;
    if (unreadable) return {};
    HistoryReader reader(static_cast<std::size_t>(runs));
    char piece[4096];
    int n;
    while ((n = p.readLine(file, piece, sizeof piece)) > 0) reader.feed(std::string_view(piece, n));
    p.closeFile(file);
    // A history cut by a read error would make an older run look like the last.
    unreadable = n < 0;
    if (unreadable) return {};
    return reader.finish([&p](const std::string& name) { return p.exists(name); }, renames);
}

namespace {

enum class Step { Next, Stop };

// The passes of an undo.  Each rename back is one entry: its `from` is the
// entry's name and its `to` the new name, tested and renamed as in any run.
class UndoPasses {
public:
    UndoPasses(const UndoSetup& setup, const std::vector<RenameBack>& renames, PassFile& file)
        : s_(setup), p_(setup.platform), renames_(renames), file_(file), planned_(renames.size(), false) {}

    bool pass(int number, bool executing) {
        // No counter takes part, but the pass's trace line is as in any run.
        Counter none;
        startPass(none, number, false, s_.trace);
        PlannedNames names(renames_, exists_);
        for (std::size_t k = 0; k < renames_.size(); ++k) {
            // The executing pass of a two-pass undo does only what the plan listed.
            if (number > 0 && !planned_[k]) continue;
            if (interrupted(p_, executing) || (executing ? rename(k) : plan(k, names)) == Step::Stop) return false;
        }
        if (!file_.close() && !executing) {
            say(p_, Stream::Err, "STOP, %s could not be written\n", kBatchFile);
            return false;
        }
        return true;
    }

private:
    // Whether the name to rename back is there as a file; "No access" for
    // one that is missing, nothing for a directory.
    bool present(const std::string& name) {
        s_.trace.entryName(name);
        FileStatus status;
        if (p_.queryStatus(name, status) != 0) {
            say(p_, Stream::Out, "No access to %s\n", name.c_str());
            return false;
        }
        if (status.isDirectory) return false;
        s_.trace.entryTime(status.mtime, name);
        return true;
    }

    // Planning: the directory as the renames back planned before this one leave it.
    Step plan(std::size_t k, PlannedNames& names) {
        const RenameBack& r = renames_[k];
        switch (names.planned(r.from)) {
            case PlannedNames::Planned::Gone:
                s_.trace.entryName(r.from);
                say(p_, Stream::Out, "No access to %s\n", r.from.c_str());
                return Step::Next;
            case PlannedNames::Planned::There: s_.trace.entryName(r.from); break;
            case PlannedNames::Planned::Untouched:
                if (!present(r.from)) return Step::Next;
                break;
        }
        if (!batchCanHold(p_, r.from, r.to)) return Step::Stop;
        s_.trace.existence(r.to);
        if (names.exists(r.to)) return taken(r.to);
        if (s_.options.showlist) say(p_, Stream::Err, "About to rename %s %s\n", r.from.c_str(), r.to.c_str());
        if (!recordRename(p_, file_, false, r.from, r.to)) return Step::Stop;
        planned_[k] = true;
        names.done(k);
        return Step::Next;
    }

    // Executing: the rename never replaces, so a name taken since is a STOP.
    Step rename(std::size_t k) {
        const RenameBack& r = renames_[k];
        if (!present(r.from)) return Step::Next;
        s_.trace.existence(r.to);
        switch (p_.renameNoReplace(r.from, r.to)) {
            case RenameResult::Renamed: break;
            case RenameResult::Exists: return taken(r.to);
            case RenameResult::Missing:
            case RenameResult::Failed:
                say(p_, Stream::Err, "STOP, rename %s %s FAILED\n", r.from.c_str(), r.to.c_str());
                return Step::Stop;
        }
        if (s_.options.showlist) say(p_, Stream::Out, "Renamed %s %s\n", r.from.c_str(), r.to.c_str());
        if (!recordRename(p_, file_, true, r.from, r.to)) return Step::Stop;
        return Step::Next;
    }

    Step taken(const std::string& name) {
        say(p_, Stream::Out, "STOP %s already exists\n", name.c_str());
        return Step::Stop;
    }

    const UndoSetup& s_;
    Platform& p_;
    const std::vector<RenameBack>& renames_;
    PassFile& file_;
    std::vector<bool> planned_;
    ExistsNow exists_ = [this](const std::string& name) { return p_.exists(name); };
};

}  // namespace

PassesEnd runUndoPasses(const UndoSetup& setup, const std::vector<RenameBack>& renames, PassFile& file) {
    UndoPasses passes(setup, renames, file);
    return runPassesOf(setup.platform, setup.trace, setup.options, setup.start, file,
                       [&passes](int number, bool executing) { return passes.pass(number, executing); });
}

}  // namespace tolvane
