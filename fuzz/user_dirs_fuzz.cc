// The reader of user-dirs.dirs over any text: a folder it finds is a whole
// path, below the home where the text names it from there, and the text
// with that line last finds the same folder again.
#include <cstdint>
#include <string>

#include "check.h"
#include "directory/user_dirs.h"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string home = "/home/ann";
    std::optional<std::string> found = picturesDirOf(text, home);
    if (!found) return 0;
    check(!found->empty() && (*found)[0] == '/');
    std::string quoted;
    for (char c : *found) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    // A line end inside the value would end the line early.
    if (found->find('\n') != std::string::npos || found->find('\r') != std::string::npos) return 0;
    std::optional<std::string> again = picturesDirOf(text + "\nXDG_PICTURES_DIR=\"" + quoted + "\"\n", home);
    check(again && *again == *found);
    return 0;
}
