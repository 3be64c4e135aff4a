// Under -backup: the pictures one drive holds and the other lacks whose
// source is no longer on the card, so that no run can copy them there from
// the card.  They are not copied from drive to drive; they are said.
#pragma once

#include <string>

#include "directory/library_record.h"
#include "platform/platform.h"

namespace tolvane {

// A drive: its record (its own history), its root, and the word that names it.
struct Drive {
    const LibraryRecord& record;
    int root;
    const char* word;  // "library", "backup"
};

// For each file that `holder` holds (still below its root) from below the
// card's whole path `card`, whose source is gone from the card (the working
// directory) and that `other` does not hold, recorded from the same source
// with the same bytes: "DCIM/100/X.JPG is no longer in /media/card: it is in the
// library as 2025/x.jpg, not in the backup".  @returns how many were said.
std::size_t sayMissingFromTheOther(Platform& platform, const Drive& holder, const Drive& other,
                                   const std::string& card);

}  // namespace tolvane
