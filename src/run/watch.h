// The watch of -watch: each card imported as it is mounted, one at a time,
// until a request to stop comes.
#pragma once

#include <functional>

#include "base/values.h"
#include "platform/platform.h"

namespace tolvane {

// Imports one card.  @returns the exit status of its run.
using ImportCard = std::function<int(const MountedCard& card)>;

// Waits for cards and imports each mounting of one once, those mounted
// already first.  @returns status 0 when every import was whole, else 1;
// no pause.
Ending watchCards(Platform& platform, const ImportCard& importCard);

}  // namespace tolvane
