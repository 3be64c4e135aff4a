// The pieces of a copy that are functions of values: the checksum, the
// history line of a copy and its reader, the progress line.
#include <gtest/gtest.h>

#include <string>

#include "base/checksum.h"
#include "base/console.h"
#include "directory/copy_lines.h"
#include "execute/progress.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

std::uint64_t sumInParts(const std::string& bytes, std::size_t part) {
    Checksum sum;
    for (std::size_t at = 0; at < bytes.size(); at += part)
        sum.add(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), std::min(part, bytes.size() - at));
    return sum.value();
}

// The same bytes in parts of any size give one checksum; a flipped bit
// anywhere, or one byte more, gives another.
TEST(Checksum, PartsDoNotMatterEveryByteDoes) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 % 251);
    std::uint64_t whole = sumInParts(bytes, bytes.size());
    for (std::size_t part : {1, 7, 31, 32, 33, 999}) EXPECT_EQ(sumInParts(bytes, part), whole) << part;
    for (std::size_t at : {0, 31, 32, 500, 999}) {
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 1);
        EXPECT_NE(sumInParts(flipped, 64), whole) << at;
    }
    EXPECT_NE(sumInParts(bytes + '\0', 64), whole);
    EXPECT_NE(sumInParts("", 1), sumInParts(std::string(1, '\0'), 1));
    EXPECT_EQ(checksumText(0x3f2a9c0d1b7e4a56u), "3f2a9c0d1b7e4a56");
}

Digest xxh128InParts(const std::string& bytes, std::size_t part) {
    DigestMaker sum;
    for (std::size_t at = 0; at < bytes.size(); at += part)
        sum.add(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), std::min(part, bytes.size() - at));
    return sum.value();
}

// The values `xxhsum -H2` prints, of no bytes and of "abc", and the same
// value whatever the parts.
TEST(Checksum, Xxh128AsXxhsumPrintsIt) {
    EXPECT_EQ(digestText(xxh128InParts("", 1)), "xxh128:99aa06d3014798d86001c324468d497f");
    EXPECT_EQ(digestText(xxh128InParts("abc", 1)), "xxh128:06b05ab6733a618578af5f94892f3950");
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 13 % 251);
    Digest whole = xxh128InParts(bytes, bytes.size());
    for (std::size_t part : {1, 63, 64, 1000}) EXPECT_EQ(xxh128InParts(bytes, part), whole) << part;
}

// Both kinds read back as written; anything else is refused.
TEST(Checksum, DigestTextReadsBack) {
    for (Digest d : {Digest{Digest::Kind::Xxh128, 0x0123456789abcdefu, 0xfedcba9876543210u},
                     Digest{Digest::Kind::Legacy64, 0, 0x3f2a9c0d1b7e4a56u}}) {
        Digest back;
        ASSERT_TRUE(readDigestText(digestText(d), back)) << digestText(d);
        EXPECT_EQ(back, d);
    }
    Digest d;
    for (const char* text : {"xxh128:", "xxh128:0123456789abcdef", "xxh128:0123456789ABCDEFfedcba9876543210",
                             "xxh64:0123456789abcdef", "xxh128:0123456789abcdeffedcba98765432100"})
        EXPECT_FALSE(readDigestText(text, d)) << text;
}

TEST(CopyLines, ReadBackAsWritten) {
    CopyRecord r{"/media/card/DCIM/A \"1\".JPG", "2025/06/a b.jpg", 5242880, -1,
                 Digest{Digest::Kind::Xxh128, 0x0123456789abcdefu, 0xfedcba9876543210u}};
    std::string line = historyCopyLine(r);
    EXPECT_EQ(line, "copy \"/media/card/DCIM/A \"\"1\"\".JPG\" \"2025/06/a b.jpg\" 5242880 -1 "
                    "xxh128:0123456789abcdeffedcba9876543210\n");
    CopyRecord back;
    ASSERT_TRUE(readCopyRecord(std::string_view(line).substr(0, line.size() - 1), back));
    EXPECT_EQ(back.from, r.from);
    EXPECT_EQ(back.to, r.to);
    EXPECT_EQ(back.size, r.size);
    EXPECT_EQ(back.mtime, r.mtime);
    EXPECT_EQ(back.checksum, r.checksum);
}

// A line of an older run, with its 64-bit sum, is still read.
TEST(CopyLines, ReadsTheLinesOfOlderRuns) {
    CopyRecord back;
    ASSERT_TRUE(readCopyRecord("copy \"/a\" \"b\" 1 2 3f2a9c0d1b7e4a56", back));
    EXPECT_EQ(back.checksum, (Digest{Digest::Kind::Legacy64, 0, 0x3f2a9c0d1b7e4a56u}));
}

TEST(CopyLines, RefusesWhatARunNeverWrites) {
    for (const char* line : {
             "copy \"/a\" \"b\" 1 2 3f2a9c0d1b7e4a56 ",        // a blank after it
             "copy \"/a\" \"../b\" 1 2 3f2a9c0d1b7e4a56",      // leaves the directory
             "copy \"/a\" \"/b\" 1 2 3f2a9c0d1b7e4a56",        // not below it
             "copy \"\" \"b\" 1 2 3f2a9c0d1b7e4a56",           // no source
             "copy \"/a\" \"b\" 01 2 3f2a9c0d1b7e4a56",        // a size as no run writes it
             "copy \"/a\" \"b\" 18446744073709551616 2 3f2a9c0d1b7e4a56",
             "copy \"/a\" \"b\" 1 -0 3f2a9c0d1b7e4a56",
             "copy \"/a\" \"b\" 1 2 3F2A9C0D1B7E4A56",         // capitals
             "copy \"/a\" \"b\" 1 2 3f2a9c0d1b7e4a5",          // fifteen digits
             "copy \"/a \"b\" 1 2 3f2a9c0d1b7e4a56",           // a lone quotation mark
             "move \"/a\" \"b\"",
         })
    {
        CopyRecord r;
        EXPECT_FALSE(readCopyRecord(line, r)) << line;
    }
}

TEST(Progress, TextOfTheFigures) {
    struct Case {
        ProgressFigures f;
        const char* text;
    };
    const Case cases[] = {
        {{0, 500, 0, std::uint64_t{2} << 30, 0}, "Copying 0 of 500 pictures, 0 B of 2.0 GiB"},
        {{12, 500, std::uint64_t{300} << 20, std::uint64_t{2} << 30, 10},
         "Copying 12 of 500 pictures, 300.0 MiB of 2.0 GiB, 30.0 MiB/s, 0:58 left"},
        {{3, 3, 3000, 3000, 2}, "Copying 3 of 3 pictures, 2.9 of 2.9 KiB, 1.5 KiB/s"},
        {{12345, 20000, std::uint64_t{100} << 30, std::uint64_t{200} << 30, 1200},
         "Copying 12345 of 20000 pictures, 100.0 of 200.0 GiB, 85.3 MiB/s, 20:00 left"},
        {{1, 9, 1 << 20, std::uint64_t{8} << 30, 1}, "Copying 1 of 9 pictures, 1.0 MiB of 8.0 GiB, 1.0 MiB/s, 2:16:31 left"},
    };
    for (const Case& k : cases) EXPECT_EQ(progressText(k.f), k.text);
}

// On a terminal the line is shown at most once a second and cleared before
// the next line said; nothing of it goes to a file or pipe.
TEST(Progress, OnATerminalOnlyAndClearedBeforeALine) {
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal);
        TestPlatform p;
        p.terminal = terminal;
        Progress progress(p);
        progress.start({3, 30});
        progress.advance(10);
        progress.advance(10);  // the same second: not shown again
        p.now += 1;
        progress.advance(10);
        say(p, Stream::Out, "Copied a b\n");
        std::string last = "Copying 3 of 3 pictures, 30 of 30 B, 30 B/s";
        std::string shown = "2>\rCopying 1 of 3 pictures, 10 of 30 B\r" + last + "\r" +
                            std::string(last.size(), ' ') + "\r [no line end]\n1>Copied a b\n";
        EXPECT_EQ(p.transcript(), terminal ? shown : std::string("1>Copied a b\n"));
    }
}

// A line longer than a narrow terminal would wrap, and could not be written
// over: it is cut, at the start of a character.
TEST(Progress, AStatusLineNeverWraps) {
    TestPlatform p;
    p.terminal = true;
    std::string wide(78, 'x');
    showStatus(p, wide + "\xc3\xa9 and more");
    showStatus(p, "short");
    EXPECT_EQ(p.err(), "\r" + wide + "\rshort" + std::string(73, ' '));
}

}  // namespace
}  // namespace tolvane::testing
