/*
 * Each call only prints its line to Stream::Out; ending the run after a STOP is left to the
 * caller.
 */
#include "plan/reports.h"

#include "base/console.h"

namespace tolvane {

void sayInUse(Platform& platform, const std::string& name) {
    say(platform, Stream::Out, "STOP %s already exists\n", name.c_str());
}

void sayNoAccess(Platform& platform, const std::string& name) {
    say(platform, Stream::Out, "No access to %s\n", name.c_str());
}

}  // namespace tolvane
