// What a library holds by its history: each file a copy put there, with the
// size and checksum recorded when it was proven, read in one pass over
// "tolvane.his".  Files that reached the library in other ways are not in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/checksum.h"
#include "platform/platform.h"

namespace tolvane {

struct HeldFile {
    std::string path;  // below the history's directory
    std::uint64_t size = 0;
    Digest checksum{};
};

// Takes the history in pieces of any size; a later copy to a path takes the
// place of an earlier one.
class HeldFilesReader {
public:
    void feed(std::string_view bytes);
    // Ends the history (a last line without its line end counts).
    std::vector<HeldFile> finish();

private:
    void endLine();

    std::string line_;
    bool cut_ = false;  // the line is longer than any a run writes
    std::vector<HeldFile> files_;
};

enum class HeldFilesRead { Read, Missing, Unreadable };

// The files the history `historyPath` records.
HeldFilesRead readHeldFiles(Platform& platform, const std::string& historyPath, std::vector<HeldFile>& out);

}  // namespace tolvane
