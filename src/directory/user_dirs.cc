#include "directory/user_dirs.h"

#include <vector>

namespace tolvane {

namespace {

constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
constexpr std::string_view kHome = "$HOME";

// The value of one line that sets the key: the text between its quotes,
// backslash escapes undone; nullopt for any other line.
std::optional<std::string> quotedValue(std::string_view line) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line.substr(start, kKey.size()) != kKey) return std::nullopt;
    line.remove_prefix(start + kKey.size());
    if (line.empty() || line[0] != '"') return std::nullopt;
    std::string value;
    for (std::size_t i = 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') return value;
        if (c == '\\' && i + 1 < line.size()) c = line[++i];
        value += c;
    }
    return std::nullopt;
}

std::optional<std::string> folderOf(const std::string& value, const std::string& home) {
    if (value.compare(0, kHome.size(), kHome) == 0) {
        std::string rest = value.substr(kHome.size());
        if (!rest.empty() && rest[0] != '/') return std::nullopt;
        while (!rest.empty() && rest.back() == '/') rest.pop_back();
        if (rest.empty() || home.empty()) return std::nullopt;
        return home + rest;
    }
    if (value.empty() || value[0] != '/') return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> picturesDirOf(std::string_view text, const std::string& home) {
    std::optional<std::string> found;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (std::optional<std::string> value = quotedValue(line)) found = folderOf(*value, home);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return found;
}

std::optional<std::string> readPicturesDir(Platform& platform, const std::string& path, const std::string& home) {
    int file = -1;
    if (platform.openFile(path, FileMode::Read, file)) return std::nullopt;
    std::string text;
    std::vector<char> line(4096);
    constexpr std::size_t kMostRead = 1 << 20;  // a settings file, not a picture
    int n = 0;
    while (text.size() < kMostRead && !platform.readLine(file, line.data(), static_cast<int>(line.size()), n) && n > 0)
        text.append(line.data(), static_cast<std::size_t>(n));
    platform.closeFile(file);
    return picturesDirOf(text, home);
}

}  // namespace tolvane
