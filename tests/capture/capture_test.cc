// The capture-date reader over the committed corpus, against exiftool where it
// is installed, and over hostile bytes built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture.h"

namespace tolvane::testing {
namespace {

const std::string kCorpus = TOLVANE_CAPTURE_CORPUS;

// A file's bytes in memory; counts what the reader asked for.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    // Counted, so that a test can show the reader managed without asking for the size.
    bool size(std::uint64_t& out) override {
        ++sizeCalls;
        out = bytes_.size();
        return true;
    }
    std::int64_t read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
        // Counted before the end check, so a read that starts past the end is a read too.
        ++reads;
        if (offset >= bytes_.size()) return 0;
        // A read that crosses the end comes back short: with 100 bytes held, 64 asked for at
        // offset 90 yield 10. The check above keeps the subtraction from wrapping around.
        std::size_t got = std::min<std::uint64_t>(n, bytes_.size() - offset);
        std::memcpy(buf, bytes_.data() + offset, got);
        bytesRead += got;
        return static_cast<std::int64_t>(got);
    }
    int reads = 0, sizeCalls = 0;
    // The bytes handed over, not the bytes asked for, so short reads add only what they returned.
    std::uint64_t bytesRead = 0;

private:
    std::string bytes_;
};

// Reads in binary mode, so no byte is translated. A file that cannot be opened gives an empty
// string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string shown(const CaptureFields& f) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return text;
}

// "absent", or the date as exiftool prints it, with " UTC" for a movie header.
std::string shown(const CaptureDate& d) {
    if (d.kind == CaptureDate::Absent) return "absent";
    // A movie date arrives as seconds and is split into fields first; the suffix keeps it from
    // passing for a camera's local time with the same digits.
    return d.kind == CaptureDate::Utc ? shown(utcFields(d.utc)) + " UTC" : shown(d.fields);
}

// What one reading gave, together with the source it read, whose counters then show what the
// reading cost.
struct Read {
    std::string date;
    CaptureTag tag;
    MemorySource source;
};

Read readFile(CaptureReader& reader, const std::string& name) {
    MemorySource src(fileBytes(kCorpus + "/" + name));
    CaptureDate d = reader.read(src);
    // The source is copied after the read, so the copy carries the final counters. lastTag()
    // belongs to this read and must be taken before the reader is used again.
    return {shown(d), reader.lastTag(), src};
}

// The date as `shown` gives it, its offset as "+HH:MM" and the model in brackets.
std::string shown(const CaptureFacts& facts) {
    std::string out = shown(facts.date);
    if (facts.offsetMinutes) {
        // The sign is split off before dividing: -570 becomes 570, then 9 and 30, and prints as
        // -09:30. Without this an offset of -30 would lose its sign in the hours, as -30 / 60 is
        // 0.
        int m = *facts.offsetMinutes, a = m < 0 ? -m : m;
        char text[16];
        std::snprintf(text, sizeof text, " %c%02d:%02d", m < 0 ? '-' : '+', a / 60, a % 60);
        out += text;
    }
    // Without a model the brackets are left out as well, so a bare date means that neither an
    // offset nor a model was found.
    return facts.model.empty() ? out : out + " [" + facts.model + "]";
}

std::string readFacts(CaptureReader& reader, const std::string& name) {
    MemorySource src(fileBytes(kCorpus + "/" + name));
    CaptureFacts facts;
    reader.readFacts(src, facts);
    return shown(facts);
}

struct CorpusCase {
    const char* file;
    const char* date;  // "absent", or as `shown` gives it
    CaptureTag tag;
};

// GoogleTest finds this by argument type and uses it to print the parameter, so a failure names
// the file instead of dumping the struct's bytes.
void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file; }

using T = CaptureTag;
// A file added to the corpus needs a row here, or EveryFileHasAnExpectedDate fails. The tag is
// checked besides the date, so a right date taken from the wrong tag is noticed.
const CorpusCase kCorpusCases[] = {
    {"jpeg_original.jpg", "2025:06:14 15:30:12", T::DateTimeOriginal},
    {"jpeg_digitized.jpg", "2024:02:29 23:59:59", T::DateTimeDigitized},
    {"jpeg_datetime.jpg", "2023:12:31 00:00:00", T::DateTime},
    {"jpeg_no_exif.jpg", "absent", T::None},
    {"jpeg_zero_date.jpg", "absent", T::None},
    {"jpeg_blank_date.jpg", "absent", T::None},
    {"jpeg_month13.jpg", "2022:07:04 12:00:00", T::DateTime},
    {"jpeg_feb29.jpg", "2021:02:28 10:10:10", T::DateTimeDigitized},
    {"jpeg_thumbnail.jpg", "2025:06:14 15:30:12", T::DateTimeOriginal},
    {"jpeg_after_64k.jpg", "2025:06:14 15:30:12", T::DateTimeOriginal},
    {"jpeg_after_256k.jpg", "2025:06:14 15:30:12", T::DateTimeOriginal},
    {"jpeg_cut_in_exif.jpg", "absent", T::None},
    {"jpeg_cut_in_image.jpg", "2025:06:14 15:30:12", T::DateTimeOriginal},
    {"jpeg_two_bytes.jpg", "absent", T::None},
    {"text.jpg", "absent", T::None},
    {"tiff_little.tif", "2020:01:02 03:04:05", T::DateTimeOriginal},
    {"tiff_big.tif", "2020:05:06 07:08:09", T::DateTimeOriginal},
    {"tiff_datetime.tif", "2019:09:09 19:19:19", T::DateTime},
    {"tiff_no_exif.tif", "absent", T::None},
    {"tiff_cut.tif", "absent", T::None},
    {"dng.dng", "2024:10:01 06:30:00", T::DateTimeOriginal},
    {"nef.nef", "2024:10:02 06:30:00", T::DateTimeOriginal},
    {"arw.arw", "2024:10:03 06:30:00", T::DateTimeOriginal},
    {"cr2.cr2", "2024:10:04 06:30:00", T::DateTimeOriginal},
    {"orf.orf", "2024:10:05 06:30:00", T::DateTimeOriginal},
    {"orf_big.orf", "2024:10:06 06:30:00", T::DateTimeOriginal},
    {"rw2.rw2", "2024:10:07 06:30:00", T::DateTimeOriginal},
    {"pef.pef", "2024:10:08 06:30:00", T::DateTimeOriginal},
    {"srw.srw", "2024:10:09 06:30:00", T::DateTimeOriginal},
    {"raf.raf", "2023:08:15 17:45:00", T::DateTimeOriginal},
    {"heic.heic", "2026:01:01 00:00:01", T::DateTimeOriginal},
    {"heic_no_exif.heic", "absent", T::None},
    {"avif.avif", "2026:01:01 00:00:01", T::DateTimeOriginal},
    {"cr3.cr3", "2022:02:01 13:14:15", T::DateTimeOriginal},
    {"mov_faststart.mov", "2025:07:01 10:20:30 UTC", T::MovieCreation},
    {"mov_moov_at_end.mov", "2025:07:02 22:59:58 UTC", T::MovieCreation},
    {"mov_cut_before_moov.mov", "absent", T::None},
    {"mp4.mp4", "1999:12:31 23:59:59 UTC", T::MovieCreation},
    {"mp4_no_date.mp4", "absent", T::None},
    {"jpeg_model_offset.jpg", "2025:08:10 23:30:00", T::DateTimeOriginal},
    {"jpeg_digitized_offset.jpg", "2025:12:31 23:59:59", T::DateTimeDigitized},
    {"jpeg_blank_offset.jpg", "2025:03:30 01:59:59", T::DateTimeOriginal},
    {"jpeg_offset_too_far.jpg", "2025:03:30 01:59:59", T::DateTimeOriginal},
    {"tiff_big_model.tif", "2020:05:06 07:08:09", T::DateTimeOriginal},
};

class CaptureCorpus : public ::testing::TestWithParam<CorpusCase> {};

// The date and the tag it came from, within the reads the reader allows itself.
TEST_P(CaptureCorpus, ReadsTheDate) {
    const CorpusCase& c = GetParam();
    CaptureReader reader;
    Read r = readFile(reader, c.file);
    EXPECT_EQ(r.date, c.date);
    EXPECT_EQ(r.tag, c.tag);
    // Besides the prefix, the reader may take at most 32 blocks of 16 KiB, 524288 bytes, however
    // large the file is.
    EXPECT_LE(r.source.bytesRead, kCapturePrefix + 32 * 16 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Files, CaptureCorpus, ::testing::ValuesIn(kCorpusCases),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so cr2.cr2 becomes cr2_cr2. Two files whose names differ
                             // only in a dot and an underscore would collide.
                             std::string n = info.param.file;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

std::vector<std::string> corpusFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(kCorpus)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting makes the tests go through the files in
    // the same order on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CaptureCorpusFiles, EveryFileHasAnExpectedDate) {
    for (const std::string& name : corpusFiles()) {
        // The cases are searched for each file found on disk, which catches a file that was added
        // without an expectation.
        bool listed = std::any_of(std::begin(kCorpusCases), std::end(kCorpusCases),
                                  [&](const CorpusCase& c) { return name == c.file; });
        EXPECT_TRUE(listed) << name << " is in the corpus but not in kCorpusCases";
    }
}

// The model and the offset of the date used, where exiftool cannot be asked.
TEST(CaptureCorpusFiles, ModelAndOffset) {
    // Each text is compared whole, so it also proves what is absent: the blank and the too distant
    // offset leave only the date, and the movie has no model.
    const std::pair<const char*, const char*> cases[] = {
        {"jpeg_model_offset.jpg", "2025:08:10 23:30:00 +02:00 [Canon EOS R5]"},   // trailing spaces dropped
        {"jpeg_digitized_offset.jpg", "2025:12:31 23:59:59 -09:30 [PHONE 15 Pro]"},  // the digitized date's own
        {"jpeg_blank_offset.jpg", "2025:03:30 01:59:59"},
        {"jpeg_offset_too_far.jpg", "2025:03:30 01:59:59"},
        {"tiff_big_model.tif", "2020:05:06 07:08:09 [X1]"},  // in the entry; OffsetTime is DateTime's
        {"cr2.cr2", "2024:10:04 06:30:00 [Canon EOS 5D Mark IV]"},
        {"mov_faststart.mov", "2025:07:01 10:20:30 UTC"},
    };
    CaptureReader reader;
    for (const auto& [file, facts] : cases) EXPECT_EQ(readFacts(reader, file), facts) << file;
}

// One reader for many files: nothing of one file leaks into the next.
TEST(CaptureCorpusFiles, OneReaderForAll) {
    CaptureReader reader;
    for (const CorpusCase& c : kCorpusCases) EXPECT_EQ(readFile(reader, c.file).date, c.date) << c.file;
    std::string first = readFacts(reader, "jpeg_model_offset.jpg");
    // This picture has neither model nor offset, so anything left from the picture before it would
    // show in the text. Reading the first one again then proves that the second left nothing
    // behind either.
    EXPECT_EQ(readFacts(reader, "jpeg_original.jpg"), "2025:06:14 15:30:12");
    EXPECT_EQ(first, readFacts(reader, "jpeg_model_offset.jpg"));
}

// A small picture costs one read and no size query: the first read comes back short.
TEST(CaptureCorpusFiles, SmallJpegIsOneRead) {
    CaptureReader reader;
    Read r = readFile(reader, "jpeg_original.jpg");
    EXPECT_EQ(r.source.reads, 1);
    EXPECT_EQ(r.source.sizeCalls, 0);
}

#ifndef _WIN32
// exiftool's columns (file, the three Exif dates, the movie date, the model,
// the three offsets) read as `shown` shows the reader's facts: the first
// real date, in the reader's order of tags, with the offset of that tag.
std::string oracleFacts(const std::vector<std::string>& cols) {
    std::string date = "absent";
    CaptureFields f;
    // Columns 1 to 3 are the Exif dates and column 4 is the movie date. The loop ends at the first
    // one that parses.
    for (std::size_t i = 1; i <= 4 && date == "absent"; ++i) {
        auto text = reinterpret_cast<const std::uint8_t*>(cols[i].data());
        // exiftool prints a dash for a missing tag; that does not parse, so the next column is
        // tried, just as for a date that is not real.
        if (!parseExifDate(text, cols[i].size(), f)) continue;
        date = shown(f) + (i == 4 ? " UTC" : "");
        if (i == 4) continue;
        // The offsets stand five columns after their dates: the digitized date in column 2 has its
        // offset in column 7. A bad offset is dropped and the date is kept.
        const std::string& offset = cols[i + 5];
        int minutes;
        if (parseExifOffset(reinterpret_cast<const std::uint8_t*>(offset.data()), offset.size(), minutes))
            date += " " + offset;
    }
    return cols[5] == "-" ? date : date + " [" + cols[5] + "]";
}

// exiftool's reading of every corpus file, taken in the same order of tags.
TEST(CaptureOracle, AgreesWithExiftool) {
    // A nonzero status means that exiftool could not be run, so the test is skipped and does not
    // fail.
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool is not installed";
    // The order of the tags here fixes the column numbers that oracleFacts() relies on. -T gives
    // one tab-separated line per file, with a dash where a tag is missing.
    std::string command = "cd '" + kCorpus +
                          "' && exiftool -q -q -m -T -FileName -EXIF:DateTimeOriginal -EXIF:CreateDate "
                          "-EXIF:ModifyDate -QuickTime:CreateDate -IFD0:Model -ExifIFD:OffsetTimeOriginal "
                          "-ExifIFD:OffsetTimeDigitized -ExifIFD:OffsetTime";
    std::vector<std::string> files = corpusFiles();
    // All files go into one command, so exiftool starts only once. The single quotes protect
    // spaces, but a file name must not hold a single quote itself.
    for (const std::string& f : files) command += " '" + f + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, std::string> oracle;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::vector<std::string> cols;
        // Cuts the line at its first CR or LF, so the last column carries no line end.
        std::stringstream s(std::string(line, std::strcspn(line, "\r\n")));
        for (std::string col; std::getline(s, col, '\t');) cols.push_back(col);
        // Nine tags were asked for, so a line with another number of columns is not a result. A
        // file left out of the map is expected to be absent below.
        if (cols.size() != 9) continue;
        oracle[cols[0]] = oracleFacts(cols);
    }
    pclose(pipe);
    CaptureReader reader;
    for (const std::string& f : files) {
        auto it = oracle.find(f);
        std::string expected = it == oracle.end() ? "absent" : it->second;  // a file exiftool does not know
        EXPECT_EQ(readFacts(reader, f), expected) << f;
    }
}
#endif

// ---- hostile and edge bytes --------------------------------------------------

std::string be32(std::uint32_t v) {
    // Movie boxes store numbers with the high byte first, the TIFF data built below with the low
    // byte first, hence the two families of helpers.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// The size in front counts its own four bytes and the four of the type, so a body of 12 bytes
// gives a box of size 20.
std::string box(const std::string& type, const std::string& body) { return be32(8 + body.size()) + type + body; }
std::string le16(int v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
// The low half goes first: 0x00434241 becomes the bytes 41 42 43 00, which read as the text ABC
// with its end.
std::string le32(std::uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }
// One 12-byte IFD entry. The last field is the value itself when it fits into four bytes,
// otherwise the offset of the value from the start of the data.
std::string entry(int tag, int type, std::uint32_t count, std::uint32_t value) {
    return le16(tag) + le16(type) + le32(count) + le32(value);
}
// Four zero bytes of version and flags, the creation time, then zeros up to the 100-byte body of a
// version 0 header. The time counts seconds from 1904, so 3000000000 less 2082844800 is 917155200
// in Unix time, or 1999-01-24 05:20:00.
std::string mvhd(std::uint32_t created) { return box("mvhd", std::string(4, '\0') + be32(created) + std::string(92, '\0')); }
const std::string kFtyp = box("ftyp", "isom" + std::string(4, '\0') + "isom");
// Nineteen characters and the closing zero make the count of 20 that the date entries state.
const std::string kDate = std::string("2021:03:04 05:06:07") + '\0';

struct HostileCase {
    const char* title;
    std::string bytes;
    const char* date;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.title; }

class CaptureHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(CaptureHostile, StaysInsideAndBounded) {
    CaptureReader reader;
    MemorySource src(GetParam().bytes);
    EXPECT_EQ(shown(reader.read(src)), GetParam().date);
    // A limit on reads as well as on the result: data that points back at itself must not keep the
    // reader going.
    EXPECT_LE(src.reads, 2 + 32);
}

// With two entries IFD0 ends at 8 + 2 + 24 + 4 = 38, where the date follows; its Exif pointer
// leads back to 8, a loop. With one entry the end is 26. Box size 0 means up to the end of the
// file, and size 1 means that a 64-bit size follows: 16 is then an empty box, with moov right
// behind it. The huge size would wrap around if added to its position: 20 + 0xfffffffffffffff0 is
// 4 in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CaptureHostile,
    ::testing::Values(
        HostileCase{"ExifIfdIsIfd0",
                    "II*" + std::string(1, '\0') + le32(8) + le16(2) + entry(0x0132, 2, 20, 38) +
                        entry(0x8769, 4, 1, 8) + le32(0) + kDate,
                    "2021:03:04 05:06:07"},
        HostileCase{"DateOffsetPastEnd",
                    "II*" + std::string(1, '\0') + le32(8) + le16(1) + entry(0x9003, 2, 20, 0xfffffff0) + le32(0),
                    "absent"},
        HostileCase{"IfdOffsetWrapsAround",
                    "II*" + std::string(1, '\0') + le32(0xffffffff) + std::string(16, '\0'), "absent"},
        HostileCase{"EntryCountPastEnd", "II*" + std::string(1, '\0') + le32(8) + le16(0x7fff) + std::string(8, '\0'),
                    "absent"},
        HostileCase{"DateTooShort",
                    "II*" + std::string(1, '\0') + le32(8) + le16(1) + entry(0x0132, 2, 18, 26) + le32(0) + kDate,
                    "absent"},
        HostileCase{"App1LongerThanFile",
                    "\xff\xd8\xff\xe1\xff\xff" + std::string("Exif") + std::string(2, '\0') + std::string(20, 'x'),
                    "absent"},
        HostileCase{"BoxSmallerThanItsHeader", kFtyp + be32(4) + "moov" + mvhd(3000000000u), "absent"},
        HostileCase{"BoxSizeZeroRunsToTheEnd", kFtyp + be32(0) + "moov" + mvhd(3000000000u),
                    "1999:01:24 05:20:00 UTC"},
        HostileCase{"HugeLargeSizeBox",
                    kFtyp + be32(1) + "mdat" + be32(0xffffffff) + be32(0xfffffff0) + box("moov", mvhd(3000000000u)),
                    "absent"},
        HostileCase{"SixtyFourBitSize",
                    kFtyp + be32(1) + "mdat" + be32(0) + be32(16) + box("moov", mvhd(3000000000u)),
                    "1999:01:24 05:20:00 UTC"},
        HostileCase{"UnsetCreationTime", kFtyp + box("moov", mvhd(0)), "absent"}),
    [](const auto& info) { return std::string(info.param.title); });

// Hostile model and offset entries: the model is cut at kModelMax bytes and
// read from IFD0 only; an offset whose text lies past the end is absent.
TEST(CaptureHostile, ModelAndOffsetEntries) {
    // Eight bytes: the little-endian mark, the number 42 that an asterisk stands for, and the
    // offset of IFD0, which follows at once. The offsets in the entries below count from the start
    // of this text.
    const std::string head = "II*" + std::string(1, '\0') + le32(8);
    auto facts = [](const std::string& bytes) {
        MemorySource src(bytes);
        CaptureReader reader;
        CaptureFacts f;
        reader.readFacts(src, f);
        return f;
    };
    std::string longModel(100, 'M');  // IFD0 of 3 entries ends at 8 + 2 + 36 + 4 = 50
    // The date takes bytes 50 to 69 and the model starts at 70; its count of 101 includes the
    // closing zero.
    CaptureFacts f = facts(head + le16(3) + entry(0x0110, 2, 101, 70) + entry(0x0132, 2, 20, 50) +
                           entry(0x9010, 2, 7, 0xfffffff0) + le32(0) + kDate + longModel + '\0');
    EXPECT_EQ(f.model, std::string(kModelMax, 'M'));
    EXPECT_FALSE(f.offsetMinutes);
    // Camera time without an offset does not fix a moment, so there is no instant.
    EXPECT_FALSE(f.instant());
    // A model in the Exif IFD is not the camera's; a wrong type is no text.
    f = facts(head + le16(2) + entry(0x0110, 3, 3, 0x4142) + entry(0x8769, 4, 1, 38) + le32(0) + le16(1) +
              entry(0x0110, 2, 4, 0x00434241) + le32(0));
    // Tag 0x0110 occurs twice, in IFD0 with a type that is not text and in the Exif IFD as the
    // text ABC. Neither may become the model.
    EXPECT_EQ(f.model, "");
    // DateTime in IFD0 and its offset in the Exif IFD: an instant.
    f = facts(head + le16(2) + entry(0x0132, 2, 20, 56) + entry(0x8769, 4, 1, 38) + le32(0) + le16(1) +
              entry(0x9010, 2, 7, 76) + le32(0) + kDate + "-01:30" + '\0');
    // IFD0 ends at 38, where the Exif IFD starts; that one ends at 38 + 2 + 12 + 4 = 56. The date
    // fills 56 to 75, so the offset text is at 76.
    EXPECT_EQ(shown(f), "2021:03:04 05:06:07 -01:30");
    EXPECT_TRUE(f.instant());
}

// A movie whose media data runs past the prefix: the header is reached by
// seeking, and only the box headers and the header itself are read.
TEST(CaptureSeeks, MovieHeaderAfterLargeMediaData) {
    std::string media(3 * 1024 * 1024, '\0');
    MemorySource src(kFtyp + box("mdat", media) + box("moov", mvhd(3000000000u)));
    CaptureReader reader;
    EXPECT_EQ(shown(reader.read(src)), "1999:01:24 05:20:00 UTC");
    // At most 80 KiB of more than 3 MiB, which a reader that went through the media data could not
    // meet.
    EXPECT_LE(src.bytesRead, 64 * 1024 + 16 * 1024);
}

struct DateText {
    const char* text;
    bool valid;
};

TEST(CaptureDates, RealDatesOnly) {
    // Other separators are accepted, as the form with dashes and a T shows, but each field must
    // stand at its place: a one-digit hour fails even when padded to the full length. The year
    // 1900 is no leap year, since a century counts as one only when divisible by 400.
    const DateText cases[] = {
        {"2025:06:14 15:30:12", true},  {"2024:02:29 00:00:00", true},  {"2025-06-14T15:30:12", true},
        {"9999:12:31 23:59:59", true},  {"0000:00:00 00:00:00", false}, {"    :  :     :  :  ", false},
        {"2025:13:01 00:00:00", false}, {"2025:00:10 00:00:00", false}, {"2023:02:29 00:00:00", false},
        {"1900:02:29 00:00:00", false}, {"2025:04:31 00:00:00", false}, {"2025:06:14 24:00:00", false},
        {"2025:06:14 12:60:00", false}, {"2025:06:14 12:00:60", false}, {"2025:06:14 1:30:12 ", false},
        {"20250614153012 xxxxx", false},
    };
    for (const DateText& c : cases) {
        CaptureFields f;
        // Exactly 19 bytes are passed, without the closing zero, so the parser has to go by the
        // length.
        EXPECT_EQ(parseExifDate(reinterpret_cast<const std::uint8_t*>(c.text), 19, f), c.valid) << c.text;
    }
}

TEST(CaptureDates, Offsets) {
    // The sign covers the minutes too: -09:30 is -(9 * 60 + 30) = -570. Fourteen hours either way
    // is the last offset accepted.
    const std::pair<const char*, int> good[] = {{"+00:00", 0}, {"+02:00", 120}, {"-09:30", -570},
                                                {"+14:00", 840}, {"-14:00", -840}, {"+05:45", 345}};
    for (const auto& [text, minutes] : good) {
        // Starts at 1, which no case expects, so a parser that returned true without setting the
        // minutes would fail at +00:00.
        int m = 1;
        EXPECT_TRUE(parseExifOffset(reinterpret_cast<const std::uint8_t*>(text), 6, m)) << text;
        EXPECT_EQ(m, minutes) << text;
    }
    // One minute past the limit, sixty minutes, a missing sign, a one-digit hour, a wrong
    // separator and a bare Z are all refused.
    for (const char* text : {"   :  ", "+14:01", "-15:00", "+02:60", "02:00 ", "+2:00 ", "+02-00", "Z     "}) {
        int m;
        EXPECT_FALSE(parseExifOffset(reinterpret_cast<const std::uint8_t*>(text), 6, m)) << text;
    }
}

TEST(CaptureDates, UtcFields) {
    EXPECT_EQ(shown(utcFields(0)), "1970:01:01 00:00:00");
    // Times before 1970 must round down to the day before; division that rounds toward zero would
    // put -1 on 1 January 1970.
    EXPECT_EQ(shown(utcFields(-1)), "1969:12:31 23:59:59");
    // The year 2000 is divisible by 400 and so has a 29 February.
    EXPECT_EQ(shown(utcFields(951782400)), "2000:02:29 00:00:00");
    // The zero of movie time, 24107 days before 1970.
    EXPECT_EQ(shown(utcFields(-2082844800)), "1904:01:01 00:00:00");
    EXPECT_EQ(shown(utcFields(253402300799)), "9999:12:31 23:59:59");
}

}  // namespace
}  // namespace tolvane::testing
