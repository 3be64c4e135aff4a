// Whole runs that name pictures by when they were taken: a card of mixed
// formats in both passes, a date that changes between the passes, and a
// picture whose date cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "run_fixture.h"

namespace tolvane::testing {
namespace {

const std::string kCorpus = TOLVANE_CAPTURE_CORPUS;

// Binary mode keeps the bytes as stored, with no line-end translation on Windows. A file that
// cannot be opened gives an empty string.
std::string corpusFile(const std::string& name) {
    std::ifstream in(kCorpus + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A corpus file with its one date text `from` written as `to`.
std::string redated(const std::string& name, const std::string& from, const std::string& to) {
    std::string bytes = corpusFile(name);
    std::size_t at = bytes.find(from);
    // A missing date text fails the test here but does not end it; the bytes then go back
    // unchanged.
    EXPECT_NE(at, std::string::npos) << name;
    // The callers pass texts of equal length, 19 characters for 19, so the offsets and sizes
    // stored in the file still hold after the replacement.
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}

// "yyyymmdd_hhmiss" of calendar seconds in local time.
std::string localStamp(TestPlatform& p, std::int64_t t) {
    LocalTime l;
    // Converting through the test platform makes the expected name follow the same local time as
    // the run, whatever the zone.
    p.localTime(t, l);
    char s[32];
    std::snprintf(s, sizeof s, "%04d%02d%02d_%02d%02d%02d", l.year, l.month, l.day, l.hour, l.minute, l.second);
    return s;
}

// With these options a name is the stamp, a two-digit number, a dot and the old extension in lower
// case. The range 10 13 covers the extension of names like DSC00003.HEIC, whose H is the tenth
// character and whose C is the thirteenth.
const std::vector<std::string> kByTaken = {"-e", "yyyy", "-e", "mm", "-e", "dd", "-u", "_", "-e", "hh", "-e", "mi",
                                           "-e", "ss", "-u", "_", "-n2", "-u", ".", "-c", "10", "13", "-r1", "card"};

class CaptureRun : public RunTest {
protected:
    void card() {
        // Differs from all the capture dates on the card, so a picture wrongly named by its
        // modification time shows up in its new name.
        const std::int64_t modified = noonOf(2026, 1, 2);
        p.makeFile("card/DSC00001.JPG", corpusFile("jpeg_original.jpg"), modified);  // 2025:06:14 15:30:12
        p.makeFile("card/DSC00002.NEF", redated("nef.nef", "2024:10:02 06:30:00", "2025:06:14 15:30:12"), modified);
        p.makeFile("card/DSC00003.HEIC", redated("heic.heic", "2026:01:01 00:00:01", "2025:06:14 18:05:00"), modified);
        p.makeFile("card/DSC00004.MOV", corpusFile("mov_faststart.mov"), modified);  // 2025-07-01 10:20:30 UTC
        // With no date inside, this one has to be named by its modification time, so it gets a day
        // of its own.
        p.makeFile("card/DSC00005.JPG", corpusFile("jpeg_no_exif.jpg"), noonOf(2025, 7, 2));
        p.makeFile("card/DSC00006.RAF", redated("raf.raf", "2023:08:15 17:45:00", "2025:07:03 09:00:00"), modified);
        p.makeFile("card/DSC00007.CR3", redated("cr3.cr3", "2022:02:01 13:14:15", "2025:07:03 09:00:00"), modified);
        p.makeFile("card/DSC00008.TIF", corpusFile("tiff_big.tif"), modified);  // 2020:05:06 07:08:09
        // None of the expected names carries 41: numbering starts again at 1 with each new stamp.
        counterFile("41\n");
    }
    // The new names, in the order of the card.
    std::vector<std::string> newNames() {
        // Pictures 1 and 2 share a stamp, as do 6 and 7, so the second of each pair gets 02
        // although its format differs. The movie's 1751365230 is 2025-07-01 10:20:30 UTC, shown in
        // local time.
        return {"20250614_153012_01.jpg",
                "20250614_153012_02.nef",
                "20250614_180500_01.heic",
                localStamp(p, 1751365230) + "_01.mov",
                localStamp(p, noonOf(2025, 7, 2)) + "_01.jpg",
                "20250703_090000_01.raf",
                "20250703_090000_02.cr3",
                "20200506_070809_01.tif"};
    }
};

TEST_F(CaptureRun, MixedCardInTwoPasses) {
    card();
    // Answers the question between the planning pass and the executing pass.
    p.input = "y\n";
    RunResult r = run(kByTaken);
    std::vector<std::string> to = newNames();
    std::string planned, renamed, batch, history;
    for (std::size_t i = 0; i < to.size(); ++i) {
        static const char* const kExt[] = {"JPG", "NEF", "HEIC", "MOV", "JPG", "RAF", "CR3", "TIF"};
        std::string from = "DSC0000" + std::to_string(i + 1) + "." + kExt[i];
        // Picture 5 is the one without a capture date. The note belongs to the planning pass only
        // and comes just before the picture's own line.
        if (i == 4) planned += "2>No capture date in DSC00005.JPG, its modification time is used\n";
        planned += "2>About to rename " + from + " " + to[i] + "\n";
        renamed += "1>Renamed " + from + " " + to[i] + "\n";
        batch += "rename \"" + from + "\" \"" + to[i] + "\"\r\n";
        history += "rename " + from + " " + to[i] + "\r\n";
    }
    EXPECT_EQ(r.transcript, planned + "2>OK to continue?    [no line end]\n" + renamed + "sleep 2\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.readFile("card/rtolvane.bat"), batch);
    LocalTime start;
    p.localTime(p.now, start);
    char header[64];
    std::snprintf(header, sizeof header, "=== %02d/%02d/%04d at %02d:%02d ===\r\n", start.month, start.day, start.year,
                  start.hour, start.minute);
    EXPECT_EQ(p.readFile("card/tolvane.his"), header + history);
    // The last picture took number 1, so the counter is left at 2.
    EXPECT_EQ(p.readFile("number.nxt"), "2\r\n");
    for (const std::string& n : to) EXPECT_TRUE(p.has("card/" + n)) << n;
}

TEST_F(CaptureRun, OnePassUnderNoq) {
    card();
    RunResult r = run([] {
        std::vector<std::string> a = kByTaken;
        // The options go in front because the list ends with the directory. With -noq there is no
        // plan and no question; -q also drops the Renamed lines, but the note about the missing
        // date still appears.
        a.insert(a.begin(), {"-noq", "-q"});
        return a;
    }());
    EXPECT_EQ(r.transcript, "2>No capture date in DSC00005.JPG, its modification time is used\nsleep 10\n");
    for (const std::string& n : newNames()) EXPECT_TRUE(p.has("card/" + n)) << n;
}

// The executing pass reads each date again: a picture whose date changed
// since the plan was confirmed stops the run before it is renamed.
TEST_F(CaptureRun, DateChangedSinceThePlanStops) {
    p.makeFile("card/DSC00001.JPG", corpusFile("jpeg_original.jpg"));
    p.makeFile("card/DSC00002.JPG", redated("jpeg_original.jpg", "2025:06:14 15:30:12", "2025:06:14 15:30:13"));
    p.input = "y\n";
    // The file is replaced as the answer is read, after the plan was printed and before the
    // executing pass reads the date again.
    p.beforeCall = [&](Call call, const std::string&) {
        if (call == Call::ReadInput)
            p.makeFile("card/DSC00002.JPG", redated("jpeg_original.jpg", "2025:06:14 15:30:12", "2025:06:14 15:31:00"));
    };
    RunResult r = run({"-e", "hh", "-e", "mi", "-e", "ss", "-u", ".jpg", "card"});
    // The first picture is unchanged and is renamed before the run stops at the second, so that
    // rename stands.
    EXPECT_EQ(r.transcript,
              "2>About to rename DSC00001.JPG 153012.jpg\n2>About to rename DSC00002.JPG 153013.jpg\n"
              "2>OK to continue?    [no line end]\n1>Renamed DSC00001.JPG 153012.jpg\n"
              "2>STOP, rename DSC00002.JPG 153100.jpg differs from the confirmed plan\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(p.has("card/DSC00002.JPG"));
}

// A file that cannot be opened has no capture date it can give: its
// modification time names it, and the run goes on.
TEST_F(CaptureRun, UnreadableFileFallsBackToItsModificationTime) {
    // The file does hold a readable date, 2025:06:14, which would give 2025165.jpg. Only the
    // failed open leads to 2024060, since 29 February is day 60 of its year.
    p.makeFile("card/DSC00001.JPG", corpusFile("jpeg_original.jpg"), noonOf(2024, 2, 29));
    p.fail(Call::OpenBytes, 1, "DSC00001.JPG");
    RunResult r = run({"-noq", "-e", "yyyy", "-e", "jjj", "-u", ".jpg", "card"});
    EXPECT_EQ(r.transcript,
              "2>No capture date in DSC00001.JPG, its modification time is used\n"
              "1>Renamed DSC00001.JPG 2024060.jpg\nsleep 10\n");
}

}  // namespace
}  // namespace tolvane::testing
