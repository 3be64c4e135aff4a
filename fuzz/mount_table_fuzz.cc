// The reader of mount table lines over any text: a line it reads is read
// again the same from the fields as the kernel writes them back (escaped).
#include <cstdint>
#include <string>

#include "check.h"
#include "platform/mount_table.h"

using namespace tolvane;

namespace {

std::string escaped(const std::string& field) {
    std::string out;
    for (char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            auto u = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + (u >> 6));
            out += static_cast<char>('0' + ((u >> 3) & 7));
            out += static_cast<char>('0' + (u & 7));
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    MountLine m;
    if (!parseMountLine(text, m)) return 0;
    check(!m.id.empty() && !m.device.empty() && !m.root.empty() && !m.point.empty() && !m.type.empty() &&
          !m.source.empty());
    // Fields that hold no space or backslash of their own come back as they are.
    for (const std::string* f : {&m.id, &m.device})
        if (f->find_first_of(" \\") != std::string::npos) return 0;
    std::string line = m.id + " 1 " + m.device + " " + escaped(m.root) + " " + escaped(m.point) + " rw - " +
                       escaped(m.type) + " " + escaped(m.source) + " rw";
    MountLine again;
    check(parseMountLine(line, again));
    check(again.id == m.id && again.device == m.device && again.root == m.root && again.point == m.point &&
          again.type == m.type && again.source == m.source);
    return 0;
}
