#include "directory/held_files.h"

#include <unordered_map>

#include "directory/copy_lines.h"

namespace tolvane {

namespace {

// Two whole paths and the figures: no run writes a longer line.
constexpr std::size_t kLongestLine = 3 * 4096;

}  // namespace

void HeldFilesReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view part = bytes.substr(0, end);
        if (line_.size() + part.size() > kLongestLine) cut_ = true;
        else line_ += part;
        if (end == std::string_view::npos) return;
        endLine();
        bytes.remove_prefix(end + 1);
    }
}

void HeldFilesReader::endLine() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    CopyRecord copy;
    if (!cut_ && readCopyRecord(line_, copy))
        files_.push_back(HeldFile{std::move(copy.to), copy.size, copy.checksum});
    line_.clear();
    cut_ = false;
}

std::vector<HeldFile> HeldFilesReader::finish() {
    if (!line_.empty() || cut_) endLine();
    // The last copy to each path is what the path holds.
    std::unordered_map<std::string_view, std::size_t> last;
    for (std::size_t i = 0; i < files_.size(); ++i) last[files_[i].path] = i;
    std::vector<HeldFile> held;
    held.reserve(last.size());
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (last[files_[i].path] == i) held.push_back(files_[i]);
    files_.clear();
    return held;
}

HeldFilesRead readHeldFiles(Platform& p, const std::string& historyPath, std::vector<HeldFile>& out) {
    int file = p.openFile(historyPath, FileMode::Read);
    if (file < 0) return p.exists(historyPath) ? HeldFilesRead::Unreadable : HeldFilesRead::Missing;
    HeldFilesReader reader;
    char piece[4096];
    int n;
    while ((n = p.readLine(file, piece, sizeof piece)) > 0) reader.feed(std::string_view(piece, n));
    p.closeFile(file);
    if (n < 0) return HeldFilesRead::Unreadable;
    out = reader.finish();
    return HeldFilesRead::Read;
}

}  // namespace tolvane
