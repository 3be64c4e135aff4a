#include "card_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace tolvane::testing {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<Rename> renamesDone(const fs::path& card, const Originals& originals) {
    std::map<std::string, std::string> whose;  // content to original name
    for (const auto& [name, content] : originals) whose[content] = name;
    std::map<std::string, int> seen;
    std::set<Rename> done;
    for (const auto& entry : fs::directory_iterator(card)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || entry.is_symlink() || name == "rtolvane.bat" || name == "tolvane.his") continue;
        std::string content = slurp(entry.path());
        auto from = whose.find(content);
        if (from == whose.end()) {
            ADD_FAILURE() << "a file that was not there before: " << name;
            continue;
        }
        ++seen[content];
        if (from->second != name) done.insert({from->second, name});
    }
    for (const auto& [name, content] : originals)
        if (seen[content] != 1) ADD_FAILURE() << "the content of " << name << " is there " << seen[content] << " times";
    return done;
}

std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF: " << text.substr(at);
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string withoutTornLine(const std::string& history) {
    if (history.empty() || history.ends_with("\r\n")) return history;
    std::size_t end = history.rfind("\r\n");
    return end == std::string::npos ? std::string() : history.substr(0, end + 2);
}

std::vector<Rename> historyRenames(const std::string& history) {
    std::vector<Rename> renames;
    for (const std::string& line : crlfLines(history)) {
        if (line.rfind("=== ", 0) == 0) continue;
        std::size_t blank = line.find(' ', 7);
        if (line.rfind("rename ", 0) != 0 || blank == std::string::npos || line.find(' ', blank + 1) != std::string::npos) {
            ADD_FAILURE() << "not a history line: " << line;
            continue;
        }
        renames.emplace_back(line.substr(7, blank - 7), line.substr(blank + 1));
    }
    return renames;
}

namespace {

// A name inside quotation marks from `at`, with its doubled percent signs made single.
std::optional<std::string> quoted(const std::string& line, std::size_t& at) {
    if (at >= line.size() || line[at++] != '"') return std::nullopt;
    std::string name;
    for (; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') return ++at, name;
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        if (c == '%' && (++at == line.size() || line[at] != '%')) return std::nullopt;
        name += c;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Rename> batchLine(const std::string& line) {
    if (line.rfind("rename ", 0) != 0) return std::nullopt;
    std::size_t at = 7;
    std::optional<std::string> from = quoted(line, at);
    if (!from || at >= line.size() || line[at++] != ' ') return std::nullopt;
    std::optional<std::string> to = quoted(line, at);
    if (!to || at != line.size()) return std::nullopt;
    return Rename{*from, *to};
}

}  // namespace tolvane::testing
