// The reader of a copy's history line over any line: what it takes must be
// written back as the same line, and a record written must read back as
// itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/names.h"
#include "directory/copy_lines.h"
#include "check.h"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    CopyRecord record;
    if (readCopyRecord(line, record)) {
        check(isRelativePath(record.to));
        std::string again = historyCopyLine(record);
        check(again == std::string(line) + "\n");
    }
    // Any text as the source: the line written reads back whole.
    CopyRecord made{std::string(line), "2025/06/x.jpg", size, -static_cast<std::int64_t>(size), 
                    Digest{size % 2 ? Digest::Kind::Xxh128 : Digest::Kind::Legacy64, size % 2 ? size * 0x51u : 0,
                           size * 0x9e37u}};
    std::string written = historyCopyLine(made);
    CopyRecord back;
    bool read = readCopyRecord(std::string_view(written).substr(0, written.size() - 1), back);
    check(read == (!line.empty() && line.find('\0') == std::string_view::npos));
    if (read) check(back.from == made.from && back.size == made.size && back.mtime == made.mtime &&
                    back.checksum == made.checksum);
    return 0;
}
