// Renaming a group of files as a whole: every member or none.
#pragma once

#include <string>
#include <vector>

#include "directory/passfiles.h"
#include "platform/platform.h"

namespace tolvane {

struct MemberMove {
    std::string from, to;
};

enum class MoveEnd {
    Moved,    // every member renamed, shown and recorded
    Taken,    // `at` names the member whose new name was taken; nothing is left renamed
    Stopped,  // the STOP has been said
};

// Renames the members in order, each without replacing anything, shows and
// records each rename in the history.  When a member cannot be renamed, or
// its rename cannot be recorded, the members already renamed are renamed
// back, last first, each shown and recorded too, so that the group is left
// as it was before the STOP.  With `showlist` each rename is shown; a
// rename back always is.
MoveEnd moveGroup(Platform& p, PassFile& history, bool showlist, const std::vector<MemberMove>& moves,
                  std::size_t& at);

}  // namespace tolvane
