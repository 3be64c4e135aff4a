// The reader of a library's record over any history.  The first byte chooses
// the size of the pieces the rest is fed in.  Fed whole or in pieces it must
// read the same; every file it keeps has a path below the library and a name
// of its own, and a file a copy recorded is found by its source's name and size.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/names.h"
#include "check.h"
#include "directory/library_record.h"

using namespace tolvane;

namespace {

std::string describe(const LibraryRecord& r) {
    std::string out;
    for (std::size_t i = 0; i < r.size(); ++i) {
        LibraryFile f = r.file(i);
        out.append(f.path()).append(1, '\0').append(f.source()).append(1, '\0').append(digestText(f.checksum));
        out.append(std::to_string(f.size)).append(1, '\n');
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t piece = data[0] % 17 + 1;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    LibraryRecord whole;
    readLibraryRecordText(text, whole);
    LibraryRecord pieces;
    LibraryRecordReader reader(pieces);
    for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(text.substr(at, piece));
    reader.finish();
    check(describe(whole) == describe(pieces));

    for (std::size_t i = 0; i < whole.size(); ++i) {
        LibraryFile f = whole.file(i);
        check(!f.name.empty() && f.name.find_first_of(kPathSeparators) == std::string_view::npos);
        check(!f.sourceName.empty());
        if (!f.known) continue;
        auto [first, last] = whole.bySource(lowered(f.sourceName), f.size);
        check(first <= i && i < last);
    }
    return 0;
}
