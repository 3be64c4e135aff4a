// The crash check: what a power cut at any point of a recorded run could
// leave on the disk.  The test platform records each raw call that changes
// the files (TestPlatform::startRecording); from that record this builds,
// for every point between two calls, the states the disk may be found in:
//   - the names as the calls left them, or with every change of a name
//     (a new file, a rename, a link, a removal) undone that its directory
//     was not synced after;
//   - the bytes as written, or with every file back to what it held when it
//     was last synced (its content at the start for a file never synced, an
//     empty file for a new one).
// Each of the (up to) four mixtures is handed to the checker, which says
// whether the state keeps the rules of a run.  A write torn part way is the
// state before it with the names of a later point; the names undone are all
// or none, in the order a journal keeps them.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "test_platform.h"

namespace tolvane::testing {

struct CrashState {
    std::size_t calls = 0;     // how many recorded calls had been made when the power went
    bool namesUndone = false;  // the changes of names since their directory's last sync are undone
    bool bytesLost = false;    // the writes since their file's last sync are lost
    std::map<std::string, std::string> files;  // path relative to the temporary directory: content
    std::set<std::string> directories;

    const std::string* file(const std::string& path) const;
    // Which state this is, for a failure's message: the point, the last
    // call before it and what was lost.
    std::string describe(const CallRecord& record) const;
};

// Hands every state a power cut could leave to `check`, point by point,
// from before the first call to after the last; no state twice at one point.
void forEachCrashState(const CallRecord& record, const std::function<void(const CrashState&)>& check);

}  // namespace tolvane::testing
