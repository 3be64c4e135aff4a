/*
 * Replays recorded calls, one by one, on an in-memory model of the disk and reads off what a power
 * cut at each point could leave. Disk keeps names apart from files: names map a directory node and
 * a name to a node index, and nodes hold the bytes as written and as last synced. Name changes
 * also go into a log, so that the synced names can be rebuilt from the starting ones.
 * forEachCrashState alternates between taking states and applying the next call, in record order,
 * since each call is resolved against the names left by those before it.
 */
#include "crash_check.h"

#include <utility>
#include <vector>

namespace tolvane::testing {

namespace {

// A node doesn't know its own name: its identity is its index in nodes_, so two links to one file
// are two entries with the same index, sharing bytes and sync state.
struct Node {
    bool directory = false;
    std::string content;  // as written
    std::string synced;   // as last synced
};

using Entry = std::pair<int, std::string>;  // a directory's node and a name in it
using Entries = std::map<Entry, int>;

// A change of one name: `node` has it from then on, or nothing with -1.
struct NameChange {
    int dir;
    std::string name;
    int node;
};

// The disk as the recorded calls change it, with what of it is synced.
class Disk {
public:
    explicit Disk(const CallRecord& record);
    void apply(const RecordedCall& call);
    CrashState state(bool namesUndone, bool bytesLost) const;

private:
    int resolve(const std::string& path) const;
    bool parentOf(const std::string& path, int& dir, std::string& name) const;
    int make(bool directory, const std::string& content);
    void change(int dir, const std::string& name, int node);
    void move(const RecordedCall& call);
    void open(const RecordedCall& call);
    void write(const RecordedCall& call);
    Entries durableNames() const;
    void collect(const Entries& names, int dir, const std::string& path, bool bytesLost, CrashState& out) const;

    // Grows only, so an index held by an entry, a logged change or an open handle stays valid even
    // after the file's last name is removed.
    std::vector<Node> nodes_;  // the first is the temporary directory
    Entries start_, now_;
    std::vector<NameChange> changes_;
    // A count into changes_, which spans all directories. With a value of 2, changes 0 and 1 are
    // durable if they belong to this directory, and change 2 is not.
    std::map<int, std::size_t> syncedBefore_;  // a directory: how many changes its last sync covers
    struct OpenFile {
        int node;
        std::size_t at;
        bool append;
    };
    // Handles point at nodes, not paths, so a write after a rename still reaches the same file.
    std::map<SystemHandle, OpenFile> open_;
};

Disk::Disk(const CallRecord& record) {
    // The root must be made first: resolve() starts from node 0 and returns it for an empty path.
    make(true, {});
    int dir;
    std::string name;
    // A directory has to come after its parent in the record, because parentOf() finds the parent
    // through the names entered so far; otherwise it is skipped.
    for (const std::string& d : record.directories)
        if (parentOf(d, dir, name)) now_[{dir, name}] = make(true, {});
    for (const auto& [path, content] : record.files)
        if (parentOf(path, dir, name)) now_[{dir, name}] = make(false, content);
    start_ = now_;
}

int Disk::make(bool directory, const std::string& content) {
    // Content counts as synced from the outset: a starting file falls back to its starting bytes,
    // a newly created one to empty.
    nodes_.push_back({directory, content, content});
    return static_cast<int>(nodes_.size() - 1);
}

// Walks one name at a time and gives -1 as soon as one is missing. A file in the middle of a path
// also ends in -1, as no entry has a file's node as its directory.
int Disk::resolve(const std::string& path) const {
    int node = 0;
    for (std::size_t at = 0; at < path.size() && node >= 0;) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        auto e = now_.find({node, path.substr(at, end - at)});
        node = e == now_.end() ? -1 : e->second;
        at = end + 1;
    }
    return node;
}

bool Disk::parentOf(const std::string& path, int& dir, std::string& name) const {
    if (path.empty() || path.starts_with("..")) return false;
    std::size_t cut = path.rfind('/');
    // `dir` may be set to -1 here, so callers use the results only when true is returned.
    dir = cut == std::string::npos ? 0 : resolve(path.substr(0, cut));
    name = cut == std::string::npos ? path : path.substr(cut + 1);
    return dir >= 0 && nodes_[dir].directory;
}

void Disk::change(int dir, const std::string& name, int node) {
    changes_.push_back({dir, name, node});
    if (node < 0) now_.erase({dir, name});
    else now_[{dir, name}] = node;
}

// A rename replaces what has the new name; a link adds a name; an unlink
// or the removal of a directory takes one away.
void Disk::move(const RecordedCall& call) {
    int fromDir, toDir;
    std::string fromName, toName;
    int node = resolve(call.path);
    if (node < 0 || !parentOf(call.path, fromDir, fromName)) return;
    if (call.kind == RecordedCall::Unlink || call.kind == RecordedCall::RemoveDirectory)
        return change(fromDir, fromName, -1);
    if (!parentOf(call.to, toDir, toName)) return;
    auto there = now_.find({toDir, toName});
    if (there != now_.end() && there->second == node) return;  // two names of one file: nothing happens
    // The old name goes first, then the new one is set, as two log entries. In one directory a
    // single sync covers both; across two directories each half waits for its own directory's
    // sync. A renamed directory keeps its contents, whose entries are keyed by its node.
    if (call.kind == RecordedCall::Rename) change(fromDir, fromName, -1);
    change(toDir, toName, node);
}

void Disk::open(const RecordedCall& call) {
    int node = resolve(call.path);
    int dir;
    std::string name;
    if (node < 0) {
        if (!parentOf(call.path, dir, name)) return;
        node = make(false, {});
        change(dir, name, node);
    } else if (call.mode == OpenMode::Truncate) {
        // Only the written bytes are cleared; `synced` keeps the old ones, which a state with
        // bytes lost still shows.
        nodes_[node].content.clear();
    }
    open_[call.file] = {node, 0, call.mode == OpenMode::Append};
}

void Disk::write(const RecordedCall& call) {
    auto f = open_.find(call.file);
    if (f == open_.end()) return;
    std::string& content = nodes_[f->second.node].content;
    std::size_t at = f->second.append ? content.size() : f->second.at;
    // Grows the file with zero bytes where needed, so that replace() stays in range. A handle at 4
    // on a file since cut to 0 that writes 2 bytes gives size 6, the first four zero.
    if (content.size() < at + call.bytes.size()) content.resize(at + call.bytes.size());
    content.replace(at, call.bytes.size(), call.bytes);
    f->second.at = at + call.bytes.size();
}

void Disk::apply(const RecordedCall& call) {
    auto f = open_.find(call.file);
    switch (call.kind) {
        case RecordedCall::Open: open(call); break;
        case RecordedCall::Write: write(call); break;
        case RecordedCall::Truncate:
            if (f != open_.end()) nodes_[f->second.node].content.resize(static_cast<std::size_t>(call.size));
            break;
        case RecordedCall::Close:
            if (f != open_.end()) open_.erase(f);
            break;
        case RecordedCall::SyncFile:
            if (f != open_.end()) nodes_[f->second.node].synced = nodes_[f->second.node].content;
            break;
        case RecordedCall::SyncDirectory:
            if (int dir = resolve(call.path); dir >= 0) syncedBefore_[dir] = changes_.size();
            break;
        case RecordedCall::Rename:
        case RecordedCall::Link:
        case RecordedCall::Unlink:
        case RecordedCall::RemoveDirectory: move(call); break;
        case RecordedCall::MakeDirectory: {
            int dir;
            std::string name;
            if (resolve(call.path) < 0 && parentOf(call.path, dir, name)) change(dir, name, make(true, {}));
            break;
        }
    }
}

// The names at the start, with only the changes that a later sync of their
// directory made durable, in their order.
Entries Disk::durableNames() const {
    Entries names = start_;
    for (std::size_t i = 0; i < changes_.size(); ++i) {
        const NameChange& c = changes_[i];
        auto synced = syncedBefore_.find(c.dir);
        // The position in the log decides, not the name: a name synced and later changed again
        // keeps its synced node here.
        if (synced == syncedBefore_.end() || i >= synced->second) continue;
        if (c.node < 0) names.erase({c.dir, c.name});
        else names[{c.dir, c.name}] = c.node;
    }
    return names;
}

void Disk::collect(const Entries& names, int dir, const std::string& path, bool bytesLost, CrashState& out) const {
    // Entries sort by directory, then name, so those of one directory are adjacent and the scan
    // can stop at the first foreign one. A directory whose own name was undone is never reached,
    // and its contents drop out with it, even if they were synced.
    for (auto e = names.lower_bound({dir, {}}); e != names.end() && e->first.first == dir; ++e) {
        std::string p = path.empty() ? e->first.second : path + "/" + e->first.second;
        const Node& n = nodes_[e->second];
        if (n.directory) {
            out.directories.insert(p);
            collect(names, e->second, p, bytesLost, out);
        } else {
            out.files[p] = bytesLost ? n.synced : n.content;
        }
    }
}

CrashState Disk::state(bool namesUndone, bool bytesLost) const {
    CrashState s;
    s.namesUndone = namesUndone;
    s.bytesLost = bytesLost;
    collect(namesUndone ? durableNames() : now_, 0, "", bytesLost, s);
    return s;
}

}  // namespace

// Null means no such file, which keeps a missing file distinct from an empty one. The pointer is
// into this state's own map and lasts no longer than it.
const std::string* CrashState::file(const std::string& path) const {
    auto f = files.find(path);
    return f == files.end() ? nullptr : &f->second;
}

std::string CrashState::describe(const CallRecord& record) const {
    std::string s = "power cut after " + std::to_string(calls) + " of " + std::to_string(record.calls.size()) + " calls";
    // `calls` counts the calls made, so the last one is at calls - 1; `record` must be the one the
    // state came from.
    if (calls > 0) s += " (last: " + describeCall(record.calls[calls - 1]) + ")";
    if (namesUndone) s += ", names since their directory's sync undone";
    if (bytesLost) s += ", bytes since their file's sync lost";
    return s;
}

void forEachCrashState(const CallRecord& record, const std::function<void(const CrashState&)>& check) {
    Disk disk(record);
    for (std::size_t point = 0;; ++point) {
        std::vector<CrashState> seen;
        // The state with nothing lost comes first, so when several mixtures look alike, the one
        // reported carries the fewest losses in its flags.
        for (bool namesUndone : {false, true}) {
            for (bool bytesLost : {false, true}) {
                CrashState s = disk.state(namesUndone, bytesLost);
                s.calls = point;
                bool again = false;
                for (const CrashState& o : seen) again = again || (o.files == s.files && o.directories == s.directories);
                if (again) continue;
                check(s);
                seen.push_back(std::move(s));
            }
        }
        // Stops after the states of the final point, before indexing past the end: 5 calls give 6
        // points, 0 to 5.
        if (point == record.calls.size()) break;
        disk.apply(record.calls[point]);
    }
}

}  // namespace tolvane::testing
