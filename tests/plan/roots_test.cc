// The roots of a run let go of their handles once, however they are shared
// or handed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "plan/roots.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

class ClosingPlatform : public TestPlatform {
public:
    void closeRoot(int root) override {
        closed.push_back(root);
        TestPlatform::closeRoot(root);
    }
    std::vector<int> closed;
};

// An undo's target and destination are one folder, one handle; a set moved
// on closes nothing where it was, and its new owner closes each handle once.
TEST(Roots, EachHandleClosedOnceWhenTheSetGoes) {
    ClosingPlatform p;
    p.makeDirectory("card");
    p.makeDirectory("backup");
    std::vector<int> opened;
    {
        Roots roots(p);
        ASSERT_FALSE(p.openRoot("card", roots.target.handle));
        roots.destination.handle = roots.target.handle;
        ASSERT_FALSE(p.openRoot("backup", roots.backup.handle));
        opened = {roots.target.handle, roots.backup.handle};
        Roots handedOn = std::move(roots);
        roots = Roots();
        EXPECT_TRUE(p.closed.empty());
        EXPECT_EQ(handedOn[Root::Destination].handle, opened[0]);
    }
    std::sort(p.closed.begin(), p.closed.end());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(p.closed, opened);
}

}  // namespace
}  // namespace tolvane::testing
