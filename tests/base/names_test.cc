// The one rule for what a name, or a path below a root, may hold.
#include <gtest/gtest.h>

#include <string>

#include "base/names.h"

namespace tolvane::testing {
namespace {

TEST(Names, BareNamesAndRelativePaths) {
    struct Case {
        std::string text;
        bool bare, relative;
    };
    const bool posix = kPathSeparators.size() == 1;
    const Case cases[] = {
        {"DSC00007.JPG", true, true},
        {"x\\0007.jpg", posix, posix},  // a backslash parts a path on Windows only
        {".hidden", true, true},
        {std::string(255, 'a'), true, true},
        {std::string(256, 'a'), false, false},
        {"2025/06/13/a.jpg", false, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"../a.jpg", false, false},
        {"2025/../a.jpg", false, false},
        {"2025/./a.jpg", false, false},
        {"/a.jpg", false, false},
        {"2025//a.jpg", false, false},
        {"2025/", false, false},
        {std::string("a\0b", 3), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isBareName(c.text), c.bare);
        EXPECT_EQ(isRelativePath(c.text), c.relative);
    }
}

}  // namespace
}  // namespace tolvane::testing
