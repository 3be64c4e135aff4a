// Trace lines of the debug switches, all on standard output.  Each prints
// only when its switch is on, from the values it is given, and none changes
// the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/collation.h"
#include "base/values.h"
#include "platform/platform.h"

namespace tolvane {

class Trace {
public:
    Trace(Platform& platform, TraceSwitches on) : platform_(platform), on_(on) {}

    bool comparisonsOn() const { return on_.comparisons; }
    bool entryTimesOn() const { return on_.listing; }
    // No switch is on: nothing a pass does is traced.
    bool silent() const {
        return !(on_.listing || on_.names || on_.passes || on_.sorted || on_.collation || on_.restarts ||
                 on_.comparisons);
    }

    void r1Setup(std::int64_t fallback) const;
    void collation(const CollationTable& table) const;
    void listedName(const char* name) const;
    void listingSize(std::size_t entries, std::size_t longest, const std::string& dirpath) const;
    void firstSlot(const char* first, int count, std::size_t width) const;
    // The sign of result picks the form of the line; zero prints a bare RTN=0.
    void comparison(int result, const char* a, const char* b) const;
    void sorted(const std::vector<const char*>& names, std::size_t width) const;
    void changeDirectory(const std::string& orgdir, const std::string& dirpath, int problem) const;
    void passStart(int pass, std::int64_t before, std::int64_t start, bool fromFallback, std::int64_t fallback) const;
    void entryName(const std::string& name) const;
    void entryTime(std::int64_t mtime, const std::string& name) const;
    void firstFileBuild(const std::string& newDate, const std::string& oldDate, const std::string& newName) const;
    void dateRestart(const std::string& oldDate, std::int64_t next) const;
    // Unlike the other methods, this one asks the platform a question, and only when restarts is
    // on.
    void existence(const std::string& newName) const;
    void fallback(std::int64_t fallback) const;
    void answer(int length, const char* answer) const;
    void counterWrite(std::int64_t value) const;

private:
    Platform& platform_;
    TraceSwitches on_;
};

}  // namespace tolvane
