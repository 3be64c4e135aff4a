// The record of what a library holds, read from its history.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "directory/copy_lines.h"
#include "directory/library_record.h"
#include "directory/move_lines.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

constexpr const char* kHeader = "=== 06/25/2003 at 18:40 ===\n";

std::string copyLine(const std::string& from, const std::string& to, std::uint64_t size, std::uint64_t sum) {
    return historyCopyLine(CopyRecord{from, to, size, 1056542400, Digest{Digest::Kind::Xxh128, sum, sum + 1}});
}

// Path below the library: source, for every file of the record.
std::map<std::string, std::string> holdings(const LibraryRecord& r) {
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < r.size(); ++i) out[r.file(i).path()] = r.file(i).source();
    return out;
}

// Where the card's pictures are, as a whole path of the system.
#if defined(_WIN32)
const std::string kCard = "C:\\card\\DCIM\\100\\";
#else
const std::string kCard = "/card/DCIM/100/";
#endif

TEST(LibraryRecord, FollowsCopiesMovesUndosAndRenames) {
    CopyRecord undone{kCard + "B.JPG", "2003/06/b.jpg", 7, 1, Digest{Digest::Kind::Xxh128, 3, 4}};
    std::string history = std::string(kHeader) + historyFolderLine("2003/06") +
                          copyLine(kCard + "A.JPG", "2003/06/a.jpg", 10, 1) + historyCopyLine(undone) +
                          historyMoveLine(kCard + "C.JPG", "2003/06/c.jpg") + historyMoveLine(kCard + "D.JPG", "d.jpg") +
                          // older lines, in a history edited on Windows
                          "copy \"" + kCard + "E.JPG\" \"2003/06/e.jpg\" 3 5 0123456789abcdef\r\n" + kHeader +
                          historyUncopyLine(undone) + historyMoveLine("2003/06/c.jpg", kCard + "C.JPG") +
                          "rename d.jpg d2.jpg\n" + historyMoveLine("2003/06/e.jpg", "2003/07/e.jpg") +
                          "not a line of any run\n" + kHeader + historyCopyLine(undone);
    LibraryRecord r;
    readLibraryRecordText(history, r);
    EXPECT_EQ(holdings(r), (std::map<std::string, std::string>{{"2003/06/a.jpg", kCard + "A.JPG"},
                                                               {"2003/06/b.jpg", kCard + "B.JPG"},
                                                               {"2003/07/e.jpg", kCard + "E.JPG"},
                                                               {"d2.jpg", kCard + "D.JPG"}}));
    EXPECT_EQ(r.linesPassedOver(), 1u);

    auto [first, last] = r.bySource("e.jpg", 3);
    ASSERT_EQ(last - first, 1u);
    LibraryFile e = r.file(first);
    EXPECT_EQ(e.folder, "2003/07/");
    EXPECT_EQ(e.name, "e.jpg");
    EXPECT_EQ(e.sourceFolder, kCard);
    EXPECT_EQ(e.sourceName, "E.JPG");
    EXPECT_TRUE(e.known);
    EXPECT_EQ(e.checksum, (Digest{Digest::Kind::Legacy64, 0, 0x0123456789abcdefu}));
    for (auto [name, size] : {std::pair{"e.jpg", 4}, {"e.jp", 3}, {"d.jpg", 0}, {"d2.jpg", 0}})
        EXPECT_EQ(r.bySource(name, size).first, r.bySource(name, size).second) << name << size;
}

// A copy removed by hand and made again (a drive filled in again) leaves one
// file at its path, the last one recorded, with or without other changes in
// the history before it.
TEST(LibraryRecord, APathRecordedAgainHoldsItsLastCopy) {
    for (std::string before : {"", "rename x.jpg y.jpg\n"}) {
        LibraryRecord r;
        readLibraryRecordText(std::string(kHeader) + before + copyLine(kCard + "A.JPG", "2003/06/a.jpg", 10, 1) +
                                  copyLine(kCard + "B.JPG", "2003/06/b.jpg", 10, 2) + kHeader +
                                  copyLine(kCard + "A2.JPG", "2003/06/a.jpg", 12, 3),
                              r);
        ASSERT_EQ(r.size(), 2u) << before;
        for (std::size_t i = 0; i < r.size(); ++i) {
            LibraryFile f = r.file(i);
            if (f.name == "a.jpg") {
                EXPECT_EQ(f.checksum.high, 3u) << before;
            }
        }
    }
}

TEST(LibraryRecord, FindsEverySourceOfANameAndSize) {
    // Two cards of one camera: the same names, one of them of the same size.
    std::string history = kHeader;
    for (int i = 0; i < 300; ++i) {
        std::string name = "IMG_" + std::to_string(1000 + i) + ".JPG";
        history += copyLine("/a/" + name, "2003/a" + std::to_string(i) + ".jpg", 100 + i, i);
        history += copyLine("/b/" + name, "2003/b" + std::to_string(i) + ".jpg", i == 7 ? 107 : 5000 + i, i);
    }
    LibraryRecord r;
    readLibraryRecordText(history, r);
    ASSERT_EQ(r.size(), 600u);
    auto [first, last] = r.bySource("img_1007.jpg", 107);
    ASSERT_EQ(last - first, 2u);
    EXPECT_EQ(r.file(first).path(), "2003/a7.jpg");
    EXPECT_EQ(r.file(first + 1).path(), "2003/b7.jpg");
    EXPECT_TRUE(sameGroup(r.file(first), r.file(first)));
    EXPECT_FALSE(sameGroup(r.file(first), r.file(first + 1)));
}

TEST(LibraryRecord, GroupsBySourceFolderAndStem) {
    auto file = [](std::string_view folder, std::string_view name) {
        LibraryFile f;
        f.sourceFolder = folder;
        f.sourceName = name;
        return f;
    };
    EXPECT_TRUE(sameGroup(file("/c/", "DSC1.ARW"), file("/c/", "dsc1.jpg")));
    EXPECT_TRUE(sameGroup(file("/c/", "DSC1.ARW"), file("/c/", "DSC1.ARW.xmp")));
    EXPECT_FALSE(sameGroup(file("/c/", "DSC1.ARW"), file("/d/", "DSC1.JPG")));
    EXPECT_FALSE(sameGroup(file("/c/", "DSC1.ARW"), file("/c/", "DSC11.JPG")));
}

TEST(LibraryRecord, ReadsTheHistoryBelowARoot) {
    TestPlatform p;
    p.makeDirectory("library");
    int root = -1;
    ASSERT_FALSE(p.openRoot("library", root));
    LibraryRecord r;
    EXPECT_FALSE(readLibraryRecord(p, root, r));  // no history: nothing recorded
    EXPECT_EQ(r.size(), 0u);
    p.makeFile("library/tolvane.his", kHeader + copyLine("/card/A.JPG", "a.jpg", 1, 2));
    EXPECT_FALSE(readLibraryRecord(p, root, r));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.file(0).path(), "a.jpg");
    p.fail(Call::ReadBelow, 2);
    EXPECT_TRUE(readLibraryRecord(p, root, r));
    p.closeRoot(root);
}

}  // namespace
}  // namespace tolvane::testing
