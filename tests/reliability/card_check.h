// Checks over a card directory after a run, shared by the reliability tests:
// what became of each original file, and what the batch and history files say.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::testing {

using Rename = std::pair<std::string, std::string>;  // old name, new name

// Original name to content; every content different.
using Originals = std::map<std::string, std::string>;

// The renames that happened, found from where each original content is now.
// Adds a test failure for a content that is gone or held twice, and for any
// file that is neither an original nor one of the command's own files.
std::set<Rename> renamesDone(const std::filesystem::path& card, const Originals& originals);

// The "rename OLD NEW" lines of a history text; a header line is skipped and
// anything else fails the test.  Names must hold no blank.
std::vector<Rename> historyRenames(const std::string& history);

// A history as a SIGKILL may leave it: the kernel can cut a write that spans
// two pages of the file when the process is killed, so the line in flight may
// end without its CR LF.  That tail is dropped: its rename is the one in
// flight, which a killed run may leave unrecorded.
std::string withoutTornLine(const std::string& history);

// The two names of a batch command line as the command interpreter reads
// them, or nothing when the line does not keep both inside quotation marks.
std::optional<Rename> batchLine(const std::string& line);

// Every line of a batch file, each ended by CR LF.
std::vector<std::string> crlfLines(const std::string& text);

std::string slurp(const std::filesystem::path& path);

}  // namespace tolvane::testing
