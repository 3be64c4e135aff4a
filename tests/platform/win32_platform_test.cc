// The real Windows platform's own contracts, on the disk.
#include <gtest/gtest.h>

#include "test_platform.h"

namespace tolvane::testing {
namespace {

TEST(Win32Platform, RenameNeverReplaces) {
    TestPlatform t;
    Win32Platform p;
    t.makeFile("a", "A");
    t.makeFile("b", "B");
    EXPECT_EQ(p.renameNoReplace("a", "b"), RenameResult::Exists);
    EXPECT_EQ(p.renameNoReplace("a", "c"), RenameResult::Renamed);
}

}  // namespace
}  // namespace tolvane::testing
