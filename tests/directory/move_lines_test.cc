// History and batch lines of runs over folders.
#include <gtest/gtest.h>

#include "directory/move_lines.h"

namespace tolvane::testing {
namespace {

// Checks the text lines that record moves between folders, in two forms. History lines are built
// by historyMoveLine and historyFolderLine and must come back unchanged through readMoveRecord,
// which also refuses malformed lines and unfit paths. Batch lines are commands for the Windows
// command interpreter, where separators, percent signs and existing targets need care. The
// predicates recordable and batchPathSafe tell beforehand whether a path fits each form.
TEST(MoveLines, HistoryLinesReadBackWhateverTheNamesHold) {
    struct Case {
        const char* from;
        const char* to;
        const char* line;
    };
    for (Case c : {
#if !defined(_WIN32)
             // A quotation mark inside a path is doubled and a backslash stays as it is. Windows
             // skips these cases, since its names cannot hold a quotation mark and a backslash
             // separates directories there.
             Case{"/media/my card/a \"b\" c.jpg", "2025/x\" \"y.jpg",
                  "move \"/media/my card/a \"\"b\"\" c.jpg\" \"2025/x\"\" \"\"y.jpg\"\n"},
                 Case{"/c/\"", "\"\"/ends in blank ", "move \"/c/\"\"\" \"\"\"\"\"/ends in blank \"\n"},
                 Case{"/a\\b\t%!^&.jpg", "x\\y.jpg", "move \"/a\\b\t%!^&.jpg\" \"x\\y.jpg\"\n"},
#endif
                 Case{"DCIM/100MSDCF/DSC00001.JPG", "DCIM/100MSDCF/cm0041.jpg",
                      "move \"DCIM/100MSDCF/DSC00001.JPG\" \"DCIM/100MSDCF/cm0041.jpg\"\n"},
         }) {
        std::string line = historyMoveLine(c.from, c.to);
        EXPECT_EQ(line, c.line);
        MoveRecord r;
        // The reader takes a line without its line end, so the final newline is cut off first.
        ASSERT_TRUE(readMoveRecord(std::string_view(line).substr(0, line.size() - 1), r)) << line;
        EXPECT_EQ(r.kind, MoveRecord::Kind::Move);
        EXPECT_EQ(r.from, c.from);
        EXPECT_EQ(r.to, c.to);
    }
    MoveRecord r;
    // A folder record has one path, which goes into to. Of the three closing marks, two stand for
    // one in the name and the last ends the path.
    ASSERT_TRUE(readMoveRecord("folder \"2025/\"\"q\"\"\"", r));
    EXPECT_EQ(r.kind, MoveRecord::Kind::Folder);
    EXPECT_EQ(r.to, "2025/\"q\"");
    EXPECT_EQ(historyFolderLine("2025/\"q\""), "folder \"2025/\"\"q\"\"\"\n");
}

TEST(MoveLines, RefusesLinesNoRunWritesAndPathsThatLeaveTheDirectory) {
    MoveRecord r;
    // The first lines break the form: wrong word, missing path, extra blank, open or absent
    // quotes. "a""b" reads as one path, a"b, so the second is missing. The later ones are well
    // formed, but hold empty, . or .. parts, a bare root, or an absolute folder.
    for (const char* line : {
             "rename a b",
             "move \"a\"",
             "move \"a\" \"b\" ",
             "move \"a\"  \"b\"",
             "move \"a\"\"b\"",
             "move \"a\" \"b",
             "move a b",
             "move \"\" \"b\"",
             "folder \"a\" \"b\"",
             "folder a",
             "move \"a\" \"/\"",
             "move \"a\" \"//b\"",
             "move \"a\" \"../b\"",
             "move \"a\" \"x/./b\"",
             "move \"a\" \"x//b\"",
             "move \"a\" \"x/\"",
             "move \"/\" \"b\"",
             "move \"//host/a\" \"b\"",
             "move \"/x/../a\" \"b\"",
             "folder \"/etc\"",
             "folder \"..\"",
             "folder \"\"",
             "Move \"a\" \"b\"",
         })
        EXPECT_FALSE(readMoveRecord(line, r)) << line;
#if !defined(_WIN32)
    EXPECT_TRUE(readMoveRecord("move \"/abs/a\" \"b\"", r));
    EXPECT_TRUE(readMoveRecord("move \"b\" \"/abs/a\"", r));
#else
    EXPECT_TRUE(readMoveRecord("move \"C:\\abs\\a\" \"b\"", r));
    EXPECT_TRUE(readMoveRecord("move \"\\\\server\\share\\a\" \"b\"", r));
    // C:abs is relative to the current directory of drive C, so it names no fixed place.
    EXPECT_FALSE(readMoveRecord("move \"C:abs\" \"b\"", r));
#endif
    // A record is one line, so a line end inside a path would split it in two.
    EXPECT_FALSE(recordable("a\nb"));
    EXPECT_FALSE(recordable("a\r"));
    EXPECT_TRUE(recordable("a \"b\" \\ c"));
}

TEST(MoveLines, BatchLinesNeverReplaceAndKeepEveryByteLiteral) {
    // Delayed expansion is off so that ! stays literal, and pushd makes relative paths start at
    // the batch file's own directory.
    EXPECT_EQ(batchPreamble(), "@setlocal EnableExtensions DisableDelayedExpansion\n@pushd \"%~dp0\"\n");
    EXPECT_EQ(batchFolderLine("2025/20250614"), "mkdir \"2025\\20250614\"\n");
    EXPECT_EQ(batchRemovalLine("2025/20250614"), "rmdir \"2025\\20250614\"\n");
    // The interpreter expands percent signs even inside quotes, so 1% is written 1%%, while & and
    // ^ are literal there. The exist test skips a taken target, and /-Y makes move ask before it
    // overwrites.
    EXPECT_EQ(batchMoveLine("/media/card/DCIM/100MSDCF/DSC 1%.JPG", "2025/20250614/a&b^!.jpg"),
              "if not exist \"2025\\20250614\\a&b^!.jpg\" move /-Y \"\\media\\card\\DCIM\\100MSDCF\\DSC 1%%.JPG\" "
              "\"2025\\20250614\\a&b^!.jpg\"\n");
    EXPECT_EQ(batchRemovedCopyLine("2025/20250614/a%~z.jpg"),
              "rem the copy \"2025\\20250614\\a%%~z.jpg\" is removed if it is unchanged\n");
    // The rename command takes a bare name as its second argument, so the directory stands in the
    // first alone.
    EXPECT_EQ(batchRenameLine("DCIM/100MSDCF/DSC00001.JPG", "cm%41.jpg"),
              "rename \"DCIM\\100MSDCF\\DSC00001.JPG\" \"cm%%41.jpg\"\n");
}

TEST(MoveLines, BatchPathsHoldOnlyWhatTheInterpreterReadsAsOnePath) {
    for (const char* path : {"a/b.jpg", "/media/card/x (1) & y^!%.jpg"}) EXPECT_TRUE(batchPathSafe(path)) << path;
    // A quotation mark would end the quoted path, * and ? are wildcards, and the others cannot
    // stand in a Windows file name.
    for (const char* path : {"a\"b", "a*b", "a?b", "a<b", "a>b", "a|b", "12:30.jpg", "a\tb"})
        EXPECT_FALSE(batchPathSafe(path)) << path;
#if !defined(_WIN32)
    // Elsewhere a backslash is part of the name, but the batch file would read it as a separator
    // and look for b.jpg in a.
    EXPECT_FALSE(batchPathSafe("a\\b.jpg"));
#endif
}

}  // namespace
}  // namespace tolvane::testing
