// Whole runs of -t, -r2, -shift and -tz over cards of small Exif pictures,
// in both modes: the plan, the renames, the batch file and the history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "run_fixture.h"

namespace tolvane::testing {
namespace {

std::string le16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff)}; }
std::string le32(unsigned v) { return le16(v & 0xffff) + le16(v >> 16); }
std::string be16(unsigned v) { return {static_cast<char>(v >> 8 & 0xff), static_cast<char>(v & 0xff)}; }

// A JPEG whose Exif holds DateTimeOriginal "YYYY:MM:DD HH:MM:SS" and, when
// given, IFD0's Model and OffsetTimeOriginal ("+09:00").
std::string exifJpeg(const std::string& date, const std::string& model = {}, const std::string& offset = {}) {
    struct Entry {
        unsigned tag;
        std::string text;  // with its NUL
    };
    std::vector<Entry> ifd0, exif;
    if (!model.empty()) ifd0.push_back({0x0110, model + '\0'});
    exif.push_back({0x9003, date + '\0'});
    if (!offset.empty()) exif.push_back({0x9011, offset + '\0'});
    unsigned exifAt = 8 + 2 + 12 * (static_cast<unsigned>(ifd0.size()) + 1) + 4;
    unsigned dataAt = exifAt + 2 + 12 * static_cast<unsigned>(exif.size()) + 4;
    std::string data;
    auto entries = [&](const std::vector<Entry>& list) {
        std::string out;
        for (const Entry& e : list) {
            auto count = static_cast<unsigned>(e.text.size());
            out += le16(e.tag) + le16(2) + le32(count);
            if (count <= 4) {
                out += e.text + std::string(4 - count, '\0');
            } else {
                out += le32(dataAt + static_cast<unsigned>(data.size()));
                data += e.text;
            }
        }
        return out;
    };
    std::string tiff = "II*" + std::string(1, '\0') + le32(8) + le16(static_cast<unsigned>(ifd0.size()) + 1) +
                       entries(ifd0) + le16(0x8769) + le16(4) + le32(1) + le32(exifAt) + le32(0);
    tiff += le16(static_cast<unsigned>(exif.size())) + entries(exif) + le32(0);
    tiff += data;
    std::string app1 = "Exif" + std::string(2, '\0') + tiff;
    return "\xff\xd8\xff\xe1" + be16(static_cast<unsigned>(app1.size()) + 2) + app1 + "\xff\xd9";
}

// A file of the card: its name, its bytes and when it was modified.
struct CardFile {
    std::string name;
    std::string bytes;
    std::int64_t mtime = 0;
};

struct Move {
    std::string from, to;
};

struct OrderCase {
    const char* title;
    std::vector<CardFile> card;
    std::vector<std::string> args;  // before the target directory "card"
    std::vector<Move> moves;        // in the order of the run
};

enum class Mode { TwoPass, Noq };

const std::string kDay = "-e yyyy -e mm -e dd -u _";

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

class Order : public RunTest, public ::testing::WithParamInterface<std::tuple<OrderCase, Mode>> {
protected:
    std::string historyHeader() {
        LocalTime start;
        p.localTime(p.now, start);
        char header[64];
        std::snprintf(header, sizeof header, "=== %02d/%02d/%04d at %02d:%02d ===\r\n", start.month, start.day,
                      start.year, start.hour, start.minute);
        return header;
    }
};

TEST_P(Order, PlansAndRenamesInTheRunsOrder) {
    const auto& [c, mode] = GetParam();
    // The counter file stands beside the card, every other file in it.
    for (const CardFile& f : c.card) p.makeFile(f.name == "number.nxt" ? f.name : "card/" + f.name, f.bytes, f.mtime);
    std::vector<std::string> args = c.args;
    if (mode == Mode::Noq) args.insert(args.begin(), "-noq");
    args.push_back("card");
    p.input = "y\n";
    RunResult r = run(args);
    std::string planned, renamed, batch, history;
    for (const Move& m : c.moves) {
        planned += "2>About to rename " + m.from + " " + m.to + "\n";
        renamed += "1>Renamed " + m.from + " " + m.to + "\n";
        batch += "rename \"" + m.from + "\" \"" + m.to + "\"\r\n";
        history += "rename " + m.from + " " + m.to + "\r\n";
    }
    EXPECT_EQ(r.status, 0);
    if (mode == Mode::TwoPass) {
        EXPECT_EQ(r.transcript, planned + "2>OK to continue?    [no line end]\n" + renamed + "sleep 2\n");
        EXPECT_EQ(p.readFile("card/rtolvane.bat"), batch);
    } else {
        EXPECT_EQ(r.transcript, renamed + "sleep 10\n");
    }
    EXPECT_EQ(p.readFile("card/tolvane.his"), historyHeader() + history);
    for (const Move& m : c.moves) EXPECT_TRUE(p.has("card/" + m.to)) << m.to;
    // -r2 counts each day by the names in the folder: the counter file is never made.
    if (std::find(args.begin(), args.end(), "-r2") != args.end()) {
        EXPECT_FALSE(p.has("number.nxt"));
    }
}

std::vector<std::string> argsOf(const std::string& line) { return words(line); }

const std::int64_t kNoon = noonOf(2025, 8, 10);

const OrderCase kCases[] = {
    // Two cameras interleaved in time: -t takes them as they were taken.
    {"TwoCamerasInTimeOrder",
     {{"DSC00001.JPG", exifJpeg("2025:08:10 09:00:00", "ILCE-7M4"), kNoon},
      {"DSC00002.JPG", exifJpeg("2025:08:10 11:00:00", "ILCE-7M4"), kNoon},
      {"DSC_0001.JPG", exifJpeg("2025:08:10 10:00:00", "NIKON Z 6"), kNoon},
      {"DSC_0002.JPG", exifJpeg("2025:08:11 08:00:00", "NIKON Z 6"), kNoon}},
     argsOf("-t -r2 " + kDay + " -n3 -x"),
     {{"DSC00001.JPG", "20250810_001.jpg"},
      {"DSC_0001.JPG", "20250810_002.jpg"},
      {"DSC00002.JPG", "20250810_003.jpg"},
      {"DSC_0002.JPG", "20250811_001.jpg"}}},
    // The trip of the README: the Nikon an hour behind, both cameras
    // numbered per day in time order, then a second import the same day.
    {"TripFirstImport",
     {{"DSC00001.JPG", exifJpeg("2025:08:10 09:00:00", "ILCE-7M4"), kNoon},
      {"DSC00002.JPG", exifJpeg("2025:08:10 10:00:00", "ILCE-7M4"), kNoon},
      {"DSC_0001.JPG", exifJpeg("2025:08:10 09:10:00", "NIKON Z 6"), kNoon},
      {"DSC_0002.JPG", exifJpeg("2025:08:10 23:20:00", "NIKON Z 6"), kNoon}},
     {"-t", "-r2", "-shift", "NIKON=+1:00", "-e", "yyyy", "-e", "mm", "-e", "dd", "-u", "_", "-n3", "-x"},
     {{"DSC00001.JPG", "20250810_001.jpg"},
      {"DSC00002.JPG", "20250810_002.jpg"},
      {"DSC_0001.JPG", "20250810_003.jpg"},
      {"DSC_0002.JPG", "20250811_001.jpg"}}},
    {"TripSecondImport",
     {{"20250810_001.jpg", "", kNoon},
      {"20250810_002.jpg", "", kNoon},
      {"20250810_003.jpg", "", kNoon},
      {"20250811_001.jpg", "", kNoon},
      {"DSC00003.JPG", exifJpeg("2025:08:10 18:00:00", "ILCE-7M4"), kNoon},
      {"DSC_0003.JPG", exifJpeg("2025:08:11 08:00:00", "NIKON Z 6"), kNoon}},
     {"-t", "-r2", "-shift", "NIKON=+1:00", "-e", "yyyy", "-e", "mm", "-e", "dd", "-u", "_", "-n3", "-x"},
     {{"DSC00003.JPG", "20250810_004.jpg"}, {"DSC_0003.JPG", "20250811_002.jpg"}}},
    // -t alone keeps the counter file's numbering, restarting at each new day.
    {"TimeOrderWithTheCounterFile",
     {{"DSC00001.JPG", exifJpeg("2025:08:10 09:00:00"), kNoon},
      {"DSC00002.JPG", exifJpeg("2025:08:10 11:00:00"), kNoon},
      {"DSC_0001.JPG", exifJpeg("2025:08:10 10:00:00"), kNoon},
      {"number.nxt", "7\n", kNoon}},
     argsOf("-t -e hh -u _ -n2 -x"),
     {{"DSC00001.JPG", "09_07.jpg"}, {"DSC_0001.JPG", "10_01.jpg"}, {"DSC00002.JPG", "11_01.jpg"}}},
    // -r2 in name order: each day counts on from its own last number.
    {"ThreeDaysOutOfNameOrder",
     {{"DSC00001.JPG", exifJpeg("2025:08:10 09:00:00"), kNoon},
      {"DSC00002.JPG", exifJpeg("2025:08:09 10:00:00"), kNoon},
      {"DSC00003.JPG", exifJpeg("2025:08:10 08:00:00"), kNoon},
      {"DSC00004.JPG", exifJpeg("2025:08:11 07:00:00"), kNoon},
      {"DSC00005.JPG", exifJpeg("2025:08:09 23:59:59"), kNoon}},
     argsOf("-r2 " + kDay + " -n3 -x"),
     {{"DSC00001.JPG", "20250810_001.jpg"},
      {"DSC00002.JPG", "20250809_001.jpg"},
      {"DSC00003.JPG", "20250810_002.jpg"},
      {"DSC00004.JPG", "20250811_001.jpg"},
      {"DSC00005.JPG", "20250809_002.jpg"}}},
    // A second import goes on after the highest number of each day, a raw
    // file and its picture counting once, a gap below it left alone.
    {"SecondImportTheSameDayContinues",
     {{"20250810_001.nef", "raw", kNoon},
      {"20250810_001.jpg", "picture", kNoon},
      {"20250810_002.jpg", "picture", kNoon},
      {"20250809_005.jpg", "picture", kNoon},
      {"20250811_004.jpg", "picture", kNoon},
      {"DSC00010.JPG", exifJpeg("2025:08:10 09:00:00"), kNoon},
      {"DSC00011.JPG", exifJpeg("2025:08:09 10:00:00"), kNoon},
      {"DSC00012.JPG", exifJpeg("2025:08:11 10:00:00"), kNoon},
      {"DSC00013.JPG", exifJpeg("2025:08:12 10:00:00"), kNoon}},
     argsOf("-t -r2 " + kDay + " -n3 -x"),
     {{"DSC00011.JPG", "20250809_006.jpg"},
      {"DSC00010.JPG", "20250810_003.jpg"},
      {"DSC00012.JPG", "20250811_005.jpg"},
      {"DSC00013.JPG", "20250812_001.jpg"}}},
    // The time of day in the name does not part the day's numbers.
    {"TimeOfDayBesideADayCounter",
     {{"20250810_190211_07.jpg", "picture", kNoon},
      {"20250810_190211_07.nef", "raw", kNoon},
      {"DSC00001.JPG", exifJpeg("2025:08:10 20:00:00"), kNoon},
      {"DSC00002.JPG", exifJpeg("2025:08:10 20:00:01"), kNoon},
      {"DSC00003.JPG", exifJpeg("2025:08:11 07:00:00"), kNoon}},
     argsOf("-r2 " + kDay + " -e hh -e mi -e ss -u _ -n2 -x"),
     {{"DSC00001.JPG", "20250810_200000_08.jpg"},
      {"DSC00002.JPG", "20250810_200001_09.jpg"},
      {"DSC00003.JPG", "20250811_070000_01.jpg"}}},
    // Without a date in the name every day starts at the same first number:
    // a name the plan has given already moves the counter on.
    {"NameTakenByThePlanMovesOn",
     {{"DSC00001.JPG", "a", noonOf(2025, 8, 9)},
      {"DSC00002.JPG", "b", noonOf(2025, 8, 10)},
      {"DSC00003.JPG", "c", noonOf(2025, 8, 9)},
      {"img_0004.jpg", "d", kNoon}},
     argsOf("-r2 -u img_ -n4 -u .jpg"),
     {{"DSC00001.JPG", "img_0005.jpg"}, {"DSC00002.JPG", "img_0006.jpg"}, {"DSC00003.JPG", "img_0007.jpg"}}},
    // Forwards across midnight, a month's and a year's end.
    {"ShiftForwards",
     {{"DSC00001.JPG", exifJpeg("2025:08:31 23:30:00"), kNoon},
      {"DSC00002.JPG", exifJpeg("2025:12:31 23:30:00"), kNoon}},
     argsOf("-shift +1:00 " + kDay + " -e hh -e mi -x"),
     {{"DSC00001.JPG", "20250901_0030.jpg"}, {"DSC00002.JPG", "20260101_0030.jpg"}}},
    // Back across midnight and a month's end; a day field; the file date too.
    {"ShiftBack",
     {{"DSC00001.JPG", exifJpeg("2025:03:01 00:15:00"), noonOf(2025, 3, 1)}},
     argsOf("-shift -0:45 " + kDay + " -e hh -e mi -u _ -f dd -f hh -x"),
     {{"DSC00001.JPG", "20250228_2330_0111.jpg"}}},
    {"ShiftOfDays",
     {{"DSC00001.JPG", "no capture date", noonOf(2024, 3, 1)}},
     argsOf("-shift -1:12:00:00 -f yyyy -f mm -f dd -u _ -f hh -u .jpg"),
     {{"DSC00001.JPG", "20240229_00.jpg"}}},
    // By camera model, without regard to case; the shift without a model for
    // the others, a picture without a model among them.
    {"ShiftByModel",
     {{"DSC00001.JPG", exifJpeg("2025:08:10 10:00:00", "ILCE-7M4"), kNoon},
      {"DSC00002.JPG", exifJpeg("2025:08:10 10:00:00", "Pixel 8"), kNoon},
      {"DSC00003.JPG", exifJpeg("2025:08:10 10:00:00"), kNoon},
      {"DSC_0001.JPG", exifJpeg("2025:08:10 10:00:00", "NIKON Z 6"), kNoon}},
     argsOf("-shift nikon=+1:00 -shift ilce=-0:30:30 -shift +0:05 -e hh -e mi -e ss -u _ -c 1 8 -u .jpg"),
     {{"DSC00001.JPG", "092930_dsc00001.jpg"},
      {"DSC00002.JPG", "100500_dsc00002.jpg"},
      {"DSC00003.JPG", "100500_dsc00003.jpg"},
      {"DSC_0001.JPG", "110000_dsc_0001.jpg"}}},
    // A model's shift applies to the file date a name uses as well.
    {"ShiftByModelOfTheFileDate",
     {{"DSC00001.JPG", exifJpeg("2025:08:10 10:00:00", "ILCE-7M4"), kNoon},
      {"DSC00002.JPG", exifJpeg("2025:08:10 10:00:00", "NIKON Z 6"), kNoon}},
     {"-shift", "Z 6=+2:00", "-f", "hh", "-u", "_", "-c", "1", "8", "-u", ".jpg"},
     {{"DSC00001.JPG", "12_dsc00001.jpg"}, {"DSC00002.JPG", "14_dsc00002.jpg"}}},
    // An offset in the picture makes it an instant, seen in the zone; a time
    // without one is kept as written; a file's date is an instant.
    {"ZoneWithAndWithoutAnOffset",
     {{"DSC00001.JPG", exifJpeg("2025:08:10 18:00:00", {}, "+09:00"), kNoon},
      {"DSC00002.JPG", exifJpeg("2025:08:10 18:00:00"), kNoon}},
     argsOf("-tz +02:00 -e hh -e mi -u _ -f hh -f mi -u _ -c 1 8 -u .jpg"),
     {{"DSC00001.JPG", "1100_1400_dsc00001.jpg"}, {"DSC00002.JPG", "1800_1400_dsc00002.jpg"}}},
    {"LocalZone",
     {{"DSC00001.JPG", exifJpeg("2025:08:10 18:00:00", {}, "+09:00"), kNoon}},
     argsOf("-tz local -e hh -e mi -u .jpg"),
     {{"DSC00001.JPG", "0900.jpg"}}},
    // -t -g: a group at its leading member's time, one number for it.
    {"TimeOrderWithGroups",
     {{"DSC_0001.NEF", exifJpeg("2025:08:10 10:00:00"), kNoon},
      {"DSC_0001.JPG", exifJpeg("2025:08:10 10:00:01"), kNoon},
      {"DSC00001.ARW", exifJpeg("2025:08:10 09:00:00"), kNoon},
      {"DSC00001.JPG", exifJpeg("2025:08:10 09:00:01"), kNoon},
      {"DSC00002.JPG", exifJpeg("2025:08:10 11:00:00"), kNoon}},
     argsOf("-t -g -r2 " + kDay + " -n2 -x"),
     {{"DSC00001.ARW", "20250810_01.arw"},
      {"DSC00001.JPG", "20250810_01.jpg"},
      {"DSC_0001.JPG", "20250810_02.jpg"},
      {"DSC_0001.NEF", "20250810_02.nef"},
      {"DSC00002.JPG", "20250810_03.jpg"}}},
};

INSTANTIATE_TEST_SUITE_P(Cards, Order,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(Mode::TwoPass, Mode::Noq)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).title) +
                                    (std::get<1>(info.param) == Mode::Noq ? "_noq" : "_two_pass");
                         });

}  // namespace
}  // namespace tolvane::testing

namespace tolvane::testing {
namespace {

class ExactPlan : public RunTest {};

// Under -t a name planned is taken for every later picture: a plan that
// would give one name twice stops while planning, before the question.
TEST_F(ExactPlan, NamePlannedTwiceStopsThePlan) {
    p.makeFile("card/DSC00001.JPG", exifJpeg("2025:08:10 09:00:00"), noonOf(2025, 1, 1));
    p.makeFile("card/DSC00002.JPG", exifJpeg("2025:08:10 10:00:00"), noonOf(2025, 1, 2));
    p.makeFile("card/DSC00003.JPG", exifJpeg("2025:08:10 11:00:00"), noonOf(2025, 1, 1));
    counterFile("1\n");
    p.input = "y\n";
    RunResult r = run(argsOf("-t -e dd -u _ -f dd -u _ -n2 -u .jpg card"));
    EXPECT_EQ(r.transcript,
              "2>About to rename DSC00001.JPG 10_01_01.jpg\n2>About to rename DSC00002.JPG 10_02_01.jpg\n"
              "1>STOP 10_01_01.jpg already exists\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(p.has("card/DSC00001.JPG"));
}

// A -shift whose model no picture of the run has is said on standard error:
// before the question, or at the end of a -noq run; a model that matched
// and the shift without a model are not.
TEST_F(ExactPlan, AShiftThatMatchesNoPictureIsSaid) {
    p.makeFile("card/DSC_0001.JPG", exifJpeg("2025:08:10 09:00:00", "NIKON Z 6"), kNoon);
    const std::string shifts = "-shift NIKKON=+1:00 -shift nikon=+2:00 -shift Z=+3:00 -shift +0:05 ";
    p.input = "n\n";
    RunResult r = run(argsOf(shifts + "-e hh -u .jpg card"));
    EXPECT_EQ(r.transcript,
              "2>About to rename DSC_0001.JPG 11.jpg\n2>-shift NIKKON=+1:00 applied to no picture of this run\n"
              "2>-shift Z=+3:00 applied to no picture of this run\n2>OK to continue?    [no line end]\n"
              "1>Nothing Renamed\n1>Rename commands left in rtolvane.bat\nsleep 2\n");
    r = run(argsOf("-noq " + shifts + "-e hh -u .jpg card"));
    EXPECT_EQ(r.transcript,
              "1>Renamed DSC_0001.JPG 11.jpg\n2>-shift NIKKON=+1:00 applied to no picture of this run\n"
              "2>-shift Z=+3:00 applied to no picture of this run\nsleep 10\n");
    EXPECT_EQ(r.status, 0);
}

// The executing pass carries out the moves confirmed: a planned name taken
// since the plan is not numbered anew ...
TEST_F(ExactPlan, ExecutingPassTakesTheConfirmedMoves) {
    for (const char* name : {"DSC00001.JPG", "DSC00002.JPG", "DSC00003.JPG"})
        p.makeFile(std::string("card/") + name, exifJpeg("2025:08:10 09:00:00"), kNoon);
    p.input = "y\n";
    p.beforeCall = [&](Call call, const std::string&) {
        if (call != Call::ReadInput) return;
        p.makeFile("card/20250810_02.jpg", "dropped in", kNoon);
    };
    RunResult r = run(argsOf("-r2 " + kDay + " -n2 -x card"));
    EXPECT_EQ(r.transcript,
              "2>About to rename DSC00001.JPG 20250810_01.jpg\n2>About to rename DSC00002.JPG 20250810_02.jpg\n"
              "2>About to rename DSC00003.JPG 20250810_03.jpg\n2>OK to continue?    [no line end]\n"
              "1>Renamed DSC00001.JPG 20250810_01.jpg\n1>STOP 20250810_02.jpg already exists\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(p.has("card/DSC00002.JPG"));
    EXPECT_EQ(p.readFile("card/tolvane.his").find("DSC00002"), std::string::npos);
}

// The file date that stands in for a missing capture date orders the
// picture, and is said once, when the pass comes to the picture.
TEST_F(ExactPlan, MissingCaptureDateIsSaidOnceInTheRunsOrder) {
    p.makeFile("card/DSC00001.JPG", exifJpeg("2025:08:10 13:00:00"), kNoon);
    p.makeFile("card/DSC00002.JPG", "no Exif", kNoon);
    p.input = "y\n";
    RunResult r = run(argsOf("-t -r2 " + kDay + " -e hh -u _ -n2 -x card"));
    EXPECT_EQ(r.transcript,
              "2>No capture date in DSC00002.JPG, its modification time is used\n"
              "2>About to rename DSC00002.JPG 20250810_12_01.jpg\n2>About to rename DSC00001.JPG 20250810_13_02.jpg\n"
              "2>OK to continue?    [no line end]\n1>Renamed DSC00002.JPG 20250810_12_01.jpg\n"
              "1>Renamed DSC00001.JPG 20250810_13_02.jpg\nsleep 2\n");
}

// Running letters of -a1 end at z: a day that has used them all stops the
// plan rather than come round to a again.
TEST_F(ExactPlan, PerDayLettersRunOut) {
    p.makeFile("card/20250810_y.jpg", "", kNoon);
    p.makeFile("card/DSC00001.JPG", exifJpeg("2025:08:10 09:00:00"), kNoon);
    p.makeFile("card/DSC00002.JPG", exifJpeg("2025:08:10 10:00:00"), kNoon);
    RunResult r = run(argsOf("-r2 " + kDay + " -a1 -x card"));
    EXPECT_EQ(r.transcript,
              "2>About to rename DSC00001.JPG 20250810_z.jpg\n"
              "2>STOP, no running letters left for DSC00002.JPG\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
}

// -t -tree orders the whole card, whichever folder a picture is in.
TEST_F(ExactPlan, TimeOrderOverTheCard) {
    p.makeFile("card/DCIM/100MSDCF/DSC00001.JPG", exifJpeg("2025:08:10 09:00:00"), kNoon);
    p.makeFile("card/DCIM/100MSDCF/DSC00002.JPG", exifJpeg("2025:08:10 11:00:00"), kNoon);
    p.makeFile("card/DCIM/101NIKON/DSC_0001.JPG", exifJpeg("2025:08:10 10:00:00"), kNoon);
    RunResult r = run(argsOf("-noq -t -tree -e hh -u _ -c 1 8 -x card"));
    EXPECT_EQ(r.transcript,
              "1>Renamed DCIM/100MSDCF/DSC00001.JPG DCIM/100MSDCF/09_dsc00001.jpg\n"
              "1>Renamed DCIM/101NIKON/DSC_0001.JPG DCIM/101NIKON/10_dsc_0001.jpg\n"
              "1>Renamed DCIM/100MSDCF/DSC00002.JPG DCIM/100MSDCF/11_dsc00002.jpg\nsleep 10\n");
}

// ... and a picture modified since the plan stops it before it is renamed.
TEST_F(ExactPlan, PictureModifiedSinceThePlanStops) {
    p.makeFile("card/DSC00001.JPG", exifJpeg("2025:08:10 10:00:00"), kNoon);
    p.makeFile("card/DSC00002.JPG", exifJpeg("2025:08:10 09:00:00"), kNoon);
    p.input = "y\n";
    p.beforeCall = [&](Call call, const std::string&) {
        if (call == Call::ReadInput) p.makeFile("card/DSC00001.JPG", exifJpeg("2025:08:10 08:00:00"), kNoon + 1);
    };
    RunResult r = run(argsOf("-t -r2 " + kDay + " -n2 -x card"));
    EXPECT_EQ(r.transcript,
              "2>About to rename DSC00002.JPG 20250810_01.jpg\n2>About to rename DSC00001.JPG 20250810_02.jpg\n"
              "2>OK to continue?    [no line end]\n1>Renamed DSC00002.JPG 20250810_01.jpg\n"
              "2>STOP, rename DSC00001.JPG 20250810_02.jpg differs from the confirmed plan\nsleep 2\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace tolvane::testing
