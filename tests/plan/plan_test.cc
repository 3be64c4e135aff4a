// The plan keeps each planned name exactly, across its blocks.
#include <gtest/gtest.h>

#include <string>

#include "plan/plan.h"

namespace tolvane::testing {
namespace {

TEST(Plan, EachEntryMatchesOnlyItsOwnName) {
    Plan plan;
    plan.reset(3);
    plan.set(0, "w01.jpg");
    plan.set(2, "w0%1.jpg");
    EXPECT_TRUE(plan.planned(0, "w01.jpg"));
    EXPECT_TRUE(plan.planned(2, "w0%1.jpg"));
    // A prefix, a longer name, a name of another entry, an entry without a plan.
    for (const char* other : {"w01.jp", "w01.jpgx", "W01.jpg", "w0%1.jpg", ""}) EXPECT_FALSE(plan.planned(0, other));
    EXPECT_FALSE(plan.planned(1, "w01.jpg"));
    EXPECT_FALSE(plan.planned(1, ""));
    plan.reset(3);
    EXPECT_FALSE(plan.planned(0, "w01.jpg"));
}

// Names of 255 bytes, enough of them to fill several blocks of 1 MiB.
TEST(Plan, LongNamesAcrossBlocks) {
    const std::size_t count = 10000;
    auto nameOf = [](std::size_t i) {
        std::string name = std::to_string(i);
        name.resize(255, 'x');
        return name;
    };
    Plan plan;
    plan.reset(count);
    for (std::size_t i = 0; i < count; ++i) plan.set(i, nameOf(i));
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(plan.planned(i, nameOf(i))) << i;
        ASSERT_FALSE(plan.planned(i, nameOf(i + 1))) << i;
    }
}

}  // namespace
}  // namespace tolvane::testing
