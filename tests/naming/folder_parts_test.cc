// Folders built from -u texts: the parts that no entry can make a name.
#include <gtest/gtest.h>

#include "naming/folder_parts.h"

namespace tolvane::testing {
namespace {

// Checks which folder parts made of fixed texts are refused, with component lists put together by
// hand from three small helpers. checkFolderParts returns the kind of fault and the index of the
// component to blame, and folderPartMessage turns that index back into the -u text shown to the
// user.
NameComponent text(const char* t) { return NameComponent{kText, t}; }
NameComponent year() { return NameComponent{kCaptureDate, "", 0, 4, kYyyy}; }
NameComponent chars() { return NameComponent{kChars, "", 0, 5}; }

TEST(FolderParts, RefusesAPartOfTextsThatIsEmptyOrADotFolder) {
    struct Case {
        std::vector<NameComponent> list;
        FolderPartFault fault;
        std::size_t component;
    };
    // Texts are joined before they are judged: "." and "./" together make "..", blamed on index 1,
    // where the part ends. A date or old name characters beside the dots make the part a name. A
    // slash at the very end leaves an empty last part and is itself blamed. Without a fault the
    // index is 0.
    for (const Case& c : std::vector<Case>{
             {{year(), text("/"), year(), text(".jpg")}, FolderPartFault::None, 0},
             {{text("a/b/c.jpg")}, FolderPartFault::None, 0},
             {{text("x.jpg")}, FolderPartFault::None, 0},
             {{text("/"), year()}, FolderPartFault::Empty, 0},
             {{year(), text("//"), year()}, FolderPartFault::Empty, 1},
             {{year(), text("/"), text("/"), year()}, FolderPartFault::Empty, 2},
             {{year(), text("/")}, FolderPartFault::Empty, 1},
             {{year(), text("/./"), year()}, FolderPartFault::Dot, 1},
             {{text("."), text("./"), year()}, FolderPartFault::DotDot, 1},
             {{year(), text("/.."), text("")}, FolderPartFault::DotDot, 1},
             {{year(), text("/.."), year()}, FolderPartFault::None, 0},  // "..2025" is a name
             {{text("."), chars(), text("/"), year()}, FolderPartFault::None, 0},
         }) {
        FolderPartProblem p = checkFolderParts(ComponentList{c.list, true});
        EXPECT_EQ(p.fault, c.fault) << c.list.size();
        EXPECT_EQ(p.component, c.component) << c.list.size();
    }
}

TEST(FolderParts, TheMessageNamesTheText) {
    ComponentList list{{year(), text("/../"), year()}, true};
    EXPECT_EQ(folderPartMessage(list, checkFolderParts(list)),
              "Cannot build folders from -u \"/../\": a part of the path would be \"..\"\n");
    EXPECT_EQ(withForwardSlashes("a/b"), "a/b");
}

}  // namespace
}  // namespace tolvane::testing
