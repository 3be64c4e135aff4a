// The trace lines of the debug switches.
#include <gtest/gtest.h>

#include "directory/listing.h"
#include "run_fixture.h"
#include "run/run.h"
#include "trace/trace.h"

namespace tolvane::testing {
namespace {

// The size of RTN is the position, counting from 1, of the first difference, and its sign is
// positive when the first name sorts later: dsc2.jpg and DSC10.JPG part at character 4, where 2 is
// above 1, so 4. A name that is the beginning of the other differs where it ends, so dsc1 gives
// -5. The last pair shows that letters count in lower case: '_' (0x5f) is below 'a' (0x61) but
// above 'A' (0x41).
TEST(Trace, ComparisonLinesOfTheWorkedPairs) {
    TestPlatform p;
    Trace trace(p, {.comparisons = true});
    CollationTable t = buildCollationTable();
    for (auto [a, b] : {std::pair{"dsc2.jpg", "DSC10.JPG"}, {"abc", "ABD"}, {"Abc", "aBC"}, {"dsc1", "dsc1.jpg"},
                        {"_a.jpg", "A.jpg"}})
        trace.comparison(compareNames(t, a, b), a, b);
    EXPECT_EQ(p.out(),
              "RTN=4, C1=dsc2.jpg\tC2=DSC10.JPG\n"
              "RTN=-3, C1=abc\tC2=ABD\n"
              "RTN=0\tC1=Abc\tC2=aBC\n"
              "RTN=-5, C1=dsc1\tC2=dsc1.jpg\n"
              "RTN=-1, C1=_a.jpg\tC2=A.jpg\n");
}

TEST(Trace, CollationDump) {
    TestPlatform p;
    Trace(p, {.collation = true}).collation(buildCollationTable());
    std::string expected;
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 16; ++col) {
            int v = row * 16 + col;
            // Two hex digits, a space and the terminating zero fill these four bytes exactly, as v
            // stops at 255.
            char cell[4];
            snprintf(cell, sizeof cell, "%02x ", v >= 'A' && v <= 'Z' ? v + 32 : v);
            expected += cell;
        }
        expected += '\n';
    }
    EXPECT_EQ(p.out(), expected);
    // A row is 16 cells of 3 characters and a line end, 49 in all, so row 4 starts at 4 * 49. In
    // it 0x40 stands for itself, while 0x41 to 0x4f show the lower-case codes.
    EXPECT_EQ(p.out().substr(4 * 49, 49), "40 61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f \n");
}

class TraceRun : public RunTest {};

// "." and ".." give two entries with a longest name of 2, and max1 is one more than that; neither
// takes a slot, so n1 stays 0.
TEST_F(TraceRun, DotEntriesAloneAreCounted) {
    p.makeDirectory("card");
    p.input = "y\n";
    run({"card", "-dbg1", "-dbg3", "-dbg4"});
    std::string out = p.out();
    EXPECT_EQ(out.substr(0, out.find("ORGDIR")),
              "Entries = 2\tMaxLength = 2\tcard\nMAX_PATH = 260\nBUF1 -\nLgh = 0  n1=0  max1=3\n"
              "BUF1 - 0 entries, Max1 = 3\n");
}

// lgh leaves out the line end but ANS prints it, so an empty line follows each answer. The empty
// answer and the blanks are both asked again; pass 1 starts only after "yes".
TEST_F(TraceRun, AnswerLinesShowTheirLineEnds) {
    picture("DSC1.JPG");
    p.input = "\n  \nyes\n";
    run({"card", "-dbg3", "-q"});
    EXPECT_EQ(p.out(),
              "BUF1 -\nDSC1.JPGLgh = 8  n1=1  max1=9\n"
              "Pass 0, reset nn (0) to 0\n"
              "lgh=0, ANS=\n\n"
              "lgh=2, ANS=  \n\n"
              "lgh=3, ANS=yes\n\n"
              "Pass 1, reset nn (0) to 0\n");
}

// One run with every switch on, through a collision fall-back and a
// date-change restart, compared line by line with the trace points; and the
// same run without the switches, which must do all the rest the same.
struct CardRun {
    int status = -1;
    std::string transcript, files;
};

using Setup = void (*)(TestPlatform&);

const char* const kSwitches[] = {"-dbg1", "-dbg2", "-dbg3", "-dbg4", "-dbg5", "-dbg6", "-dbg8"};

CardRun runCard(Setup setup, std::vector<std::string> args, bool traced) {
    TestPlatform p;
    setup(p);
    args.insert(args.begin(), "tolvane");
    if (traced) args.insert(args.end(), std::begin(kSwitches), std::end(kSwitches));
    CardRun r;
    r.status = runCommand(args, p);
    r.transcript = p.transcript();
    // Each name is paired with its content, so a file that ended up under another name shows even
    // when the set of names is the same.
    for (const std::string& n : p.listing("card")) r.files += n + "=" + p.readFile("card/" + n) + ";";
    r.files += p.readFile("number.nxt");
    return r;
}

// p0305_001.jpg already holds the first name DSC0005.JPG would get, which forces the fall-back to
// the counter's 50. DSC0007.JPG is a day later, which forces the restart at 1.
void restartAndFallbackCard(TestPlatform& p) {
    p.makeFile("number.nxt", "50\n");
    p.makeFile("card/DSC0005.JPG", "five", noonOf(2003, 3, 5));
    p.makeFile("card/DSC0007.JPG", "seven", noonOf(2003, 3, 6));
    p.makeFile("card/p0305_001.jpg", "earlier", noonOf(2003, 3, 1));
    p.input = "y\n";
}

// The pictures are made out of order and in mixed letter case, beside a text file, a dot name and
// a directory.
void workedExampleCard(TestPlatform& p) {
    p.makeFile("number.nxt", "41\n");
    for (const char* n : {"DSC00012.JPG", "DSC00007.JPG", "dsc00009.jpg", "notes.txt", ".hidden"})
        p.makeFile(std::string("card/") + n, n);
    p.makeDirectory("card/old");
    p.input = "y\n";
}

const std::vector<std::string> kRestartArgs{"-r1", "-u", "p", "-f", "mm", "-f", "dd", "-u", "_", "-n3", "-u", ".jpg", "card"};

// The lines of `inner`, in order, each found in `outer` after the one before.
bool linesWithin(const std::string& inner, const std::string& outer) {
    // The search resumes behind the last match, so a line that occurs twice in `inner` needs two
    // lines in `outer`. `inner` must end with a line end: npos + 1 is 0, which would send the loop
    // back to the start.
    std::size_t at = 0;
    for (std::size_t i = 0, end; i < inner.size(); i = end + 1) {
        end = inner.find('\n', i);
        std::string line = inner.substr(i, end - i + 1);
        std::size_t found = outer.find(line, at);
        // A match must start a line of `outer`; one in the middle of a line fails the whole check.
        if (found == std::string::npos || (found > 0 && outer[found - 1] != '\n')) return false;
        at = found + line.size();
    }
    return true;
}

std::string withoutLines(const std::string& transcript, const std::string& marker) {
    std::string kept;
    for (std::size_t at = 0, end; at < transcript.size(); at = end + 1) {
        end = transcript.find('\n', at);
        std::string line = transcript.substr(at, end - at + 1);
        // rfind from position 0 can match only there, so this tests for a prefix.
        if (line.rfind(marker, 0) != 0) kept += line;
    }
    return kept;
}

TEST(Trace, EverySwitchInOrderChangingNothingElse) {
    CardRun plain = runCard(restartAndFallbackCard, kRestartArgs, false),
            traced = runCard(restartAndFallbackCard, kRestartArgs, true);
    EXPECT_EQ(traced.status, plain.status);
    EXPECT_EQ(traced.files, plain.files);
    // The trace goes to standard output, so what is left without it, standard error and the
    // sleeps, must be equal.
    EXPECT_EQ(withoutLines(traced.transcript, "1>"), withoutLines(plain.transcript, "1>"));
    EXPECT_TRUE(linesWithin(plain.transcript, traced.transcript)) << traced.transcript;

    std::string lines = withoutLines(traced.transcript, "2>");
    std::size_t listed = lines.find("1>name1 = ");
    ASSERT_NE(listed, std::string::npos);
    EXPECT_EQ(lines.rfind("1>ff= 1, nnumb= 1, oldnnumb = 50\n1>00 01 ", 0), 0u);
    // One line of starting numbers and the 16 rows of the collation dump.
    EXPECT_EQ(std::count(lines.begin(), lines.begin() + static_cast<long>(listed), '\n'), 17);
    // The comparison lines go too, since which pairs the sort compares depends on the order of the
    // listing.
    lines = withoutLines(withoutLines(lines.substr(listed), "1>name1 = "), "1>RTN=");
    // The first slot holds the first name in listing order, which the directory decides.
    std::size_t slot = lines.find("1>BUF1 -\n1>") + 11, slotEnd = lines.find("Lgh = ", slot);
    std::string first = lines.substr(slot, slotEnd - slot);
    EXPECT_TRUE(first == "DSC0005.JPG" || first == "DSC0007.JPG" || first == "p0305_001.jpg") << first;
    // Each of the three names has 11 or 13 characters, so the length takes two digits. The 8
    // characters here are erased below together with the name, leaving "1>  n1=3  max1=14".
    EXPECT_EQ(lines.substr(slotEnd, 6 + 2), "Lgh = " + std::to_string(first.size()));
    lines.erase(slot, slotEnd + 8 - slot);
    lines = withoutLines(lines, "1>ORGDIR = ");
    const std::string t5 = std::to_string(noonOf(2003, 3, 5)), t6 = std::to_string(noonOf(2003, 3, 6)),
                      t1 = std::to_string(noonOf(2003, 3, 1));
    // Both passes make the same decisions, as pass 0 renames nothing and the files are unchanged
    // when pass 1 looks; only the "Renamed" lines differ.
    auto pass = [&](bool executing) {
        return "1>FNAME=DSC0005.JPG\n1>" + t5 + " DSC0005.JPG\n"
               "1>ff=1 new= 0305 old=  newname= p0305_001.jpg\n"
               "1>STAT p0305_001.jpg = 0\n"
               "1>RESTART nn/oldnnumb= 50\n"
               "1>FNAME=DSC0005.JPG\n1>" + t5 + " DSC0005.JPG\n"
               "1>STAT p0305_050.jpg = -1\n" +
               (executing ? "1>Renamed DSC0005.JPG p0305_050.jpg\n" : "") +
               "1>FNAME=DSC0007.JPG\n1>" + t6 + " DSC0007.JPG\n"
               "1>olddate= 0306 nn=1 TRYOLDN\n"
               "1>FNAME=DSC0007.JPG\n1>" + t6 + " DSC0007.JPG\n"
               "1>STAT p0306_001.jpg = -1\n" +
               (executing ? "1>Renamed DSC0007.JPG p0306_001.jpg\n" : "") +
               "1>FNAME=p0305_001.jpg\n1>" + t1 + " p0305_001.jpg\n";
    };
    // DSC0007.JPG takes number 1 last, so nn stands at 2 when pass 1 resets it, and 2 is what the
    // counter file gets.
    EXPECT_EQ(lines,
              "1>Entries = 5\tMaxLength = 13\tcard\n1>MAX_PATH = 260\n"
              "1>BUF1 -\n1>  n1=3  max1=14\n"
              "1>BUF1 - 3 entries, Max1 = 14\n1>DSC0005.JPG\n1>DSC0007.JPG\n1>p0305_001.jpg\n"
              "1>FIRSTDIR = card\n1>PROBLEM = 0\n"
              "1>Pass 0, reset nn (0) to 1\n" + pass(false) +
              "1>lgh=1, ANS=y\n1>\n"
              "1>Pass 1, reset nn (2) to 1\n" + pass(true) +
              "1>Write 2 to number.nxt\nsleep 2\n");
}

TEST(Trace, SwitchesChangeNothingInTheWorkedExample) {
    const std::vector<std::string> args{"-u", "cm", "-n4", "-u", ".jpg", "card"};
    CardRun plain = runCard(workedExampleCard, args, false), traced = runCard(workedExampleCard, args, true);
    EXPECT_EQ(traced.status, plain.status);
    EXPECT_EQ(traced.files, plain.files);
    EXPECT_EQ(withoutLines(traced.transcript, "1>"), withoutLines(plain.transcript, "1>"));
    EXPECT_TRUE(linesWithin(plain.transcript, traced.transcript)) << traced.transcript;
    // Without this, switches that printed nothing would pass every check above.
    EXPECT_NE(plain.transcript, traced.transcript);
}

}  // namespace
}  // namespace tolvane::testing
