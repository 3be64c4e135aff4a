#include "plan/reports.h"

namespace tolvane {

void sayInUse(Platform& platform, const std::string& name) { tell(platform, Step::InUse, name); }

void sayNoAccess(Platform& platform, const std::string& name) { tell(platform, Step::NoAccess, name); }

}  // namespace tolvane
