#include "platform/mount_table.h"

#include <vector>

namespace tolvane {

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

std::string unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        std::size_t end = line.find(' ');
        if (end == std::string_view::npos) end = line.size();
        if (end > 0) fields.push_back(line.substr(0, end));
        line.remove_prefix(end < line.size() ? end + 1 : end);
    }
    return fields;
}

}  // namespace

bool parseMountLine(std::string_view line, MountLine& out) {
    // id parent major:minor root point options [optional fields] - type source options
    std::vector<std::string_view> f = fieldsOf(line);
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 2 >= f.size()) return false;
    out = MountLine{std::string(f[0]), std::string(f[2]),      unescaped(f[3]),
                    unescaped(f[4]),   unescaped(f[dash + 1]), unescaped(f[dash + 2])};
    return true;
}

}  // namespace tolvane
