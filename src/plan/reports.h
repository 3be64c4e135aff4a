// The lines that planners and the executor both say of an entry.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tolvane {

// "STOP NAME already exists": a destination in use that no fall-back can free.
void sayInUse(Platform& platform, const std::string& name);

// "No access to NAME": a source that cannot be read or has gone.
void sayNoAccess(Platform& platform, const std::string& name);

}  // namespace tolvane
