// The header line, the batch file's quoting and the history file's records.
#include <gtest/gtest.h>

#include "directory/passfiles.h"
#include "run_fixture.h"

namespace tolvane::testing {
namespace {

TEST(PassFiles, HeaderShowsTheStartTime) {
    TestPlatform p;
    // Noon plus 6:40:59 is 18:40:59, and the header shows 18:40: the seconds are dropped, not
    // rounded up.
    p.now = noonOf(2003, 6, 25) + 6 * 3600 + 40 * 60 + 59;
    EXPECT_EQ(readStartTime(p).historyHeader, "=== 06/25/2003 at 18:40 ===");
    // Without a local time the header keeps its form, with zeros in each field.
    p.fail(Call::LocalTime, 2);
    EXPECT_EQ(readStartTime(p).historyHeader, "=== 00/00/0000 at 00:00 ===");
}

TEST(PassFiles, BatchLinesQuoteAndDoublePercentSigns) {
    TestPlatform p;
    p.makeFile("rtolvane.bat", "old plan\r\n");
    PassFile file(p);
    ASSERT_EQ(file.openBatch(), Error{});
    file.recordMove("DSC00012.JPG", "w00012.jpg");
    file.recordMove("DSC 100%.JPG", "a %PATH% b & c.jpg");
    file.recordMove("%%x%", "%");
    file.close();
    EXPECT_EQ(p.readFile("rtolvane.bat"),
              "rename \"DSC00012.JPG\" \"w00012.jpg\"\r\n"
              "rename \"DSC 100%%.JPG\" \"a %%PATH%% b & c.jpg\"\r\n"
              "rename \"%%%%x%%\" \"%%\"\r\n");
}

TEST(PassFiles, HistoryAppendsBlocksOfPlainRecords) {
    TestPlatform p;
    PassFile file(p);
    for (int block = 0; block < 2; ++block) {
        ASSERT_EQ(file.openHistory(readStartTime(p).historyHeader), Error{});
        file.recordMove("DSC 100%.JPG", "w00012.jpg");
        file.close();
    }
    const std::string block = "=== 06/25/2003 at 18:40 ===\r\nrename DSC 100%.JPG w00012.jpg\r\n";
    EXPECT_EQ(p.readFile("tolvane.his"), block + block);
}

// A history edited by hand may lack its last line end; a header never joins
// that line.
TEST(PassFiles, HistoryHeaderStartsALineOfItsOwn) {
    for (const char* before : {"", "=== 06/24/2003 at 10:00 ===\r\nrename a b\r\n", "rename a b", "rename a b\r"}) {
        SCOPED_TRACE(before);
        TestPlatform p;
        p.makeFile("tolvane.his", before);
        PassFile file(p);
        ASSERT_EQ(file.openHistory(readStartTime(p).historyHeader), Error{});
        file.close();
        std::string text = before;
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        EXPECT_EQ(p.readFile("tolvane.his"), text + "=== 06/25/2003 at 18:40 ===\r\n");
    }
}

TEST(PassFiles, HistoryLinesReachTheFileAtOnce) {
    TestPlatform p;
    PassFile file(p);
    ASSERT_EQ(file.openHistory(readStartTime(p).historyHeader), Error{});
    EXPECT_EQ(p.readFile("tolvane.his"), "=== 06/25/2003 at 18:40 ===\r\n");
    file.recordMove("a", "b");
    EXPECT_EQ(p.readFile("tolvane.his"), "=== 06/25/2003 at 18:40 ===\r\nrename a b\r\n");
    file.close();
}

TEST(PassFiles, NamesTheQuotingCannotCarry) {
    for (const char* name : {"a\"b", "a\rb", "a\nb", "a\x01", "\x1f", "tab\there"}) EXPECT_FALSE(batchSafe(name)) << name;
    // Bytes from 0x80 up are negative where char is signed; a plain signed comparison with 0x20
    // would take them for control characters.
    for (const char* name : {"a b", "100%", "a&b|c>d<e^f!", "\x7f\xff\xe9"}) EXPECT_TRUE(batchSafe(name)) << name;
}

}  // namespace
}  // namespace tolvane::testing
