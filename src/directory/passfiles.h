// The start time, the batch file "rtolvane.bat" and the history file "tolvane.his".
#pragma once

#include <string>
#include <string_view>

#include "base/state.h"

namespace tolvane {

inline constexpr const char* kBatchFile = "rtolvane.bat";
inline constexpr const char* kHistoryFile = "tolvane.his";

// Takes `startTime` once and formats `historyHeader` from it.
void readStartTime(RunState& run);

// Each makes the opened file `passFile`.  @returns false when it cannot be
// opened, or for the history when it cannot take its header line.
bool openBatchFile(RunState& run);
bool openHistoryFile(RunState& run);

// @returns false when the line may not have reached the file; a history line
// is handed to the system at once, so its failure shows here.
bool writeRenameLine(RunState& run, const std::string& oldName, const std::string& newName);
// @returns false when anything written may not have reached the file.
bool closePassFile(RunState& run);

// True when `name` can stand inside the batch file's quotation marks: no
// double quotation mark and no control byte, so no name can end the quoted
// text or the command line and make the command interpreter run the rest.
bool batchSafe(std::string_view name);

}  // namespace tolvane
