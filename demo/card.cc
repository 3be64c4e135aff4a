// The demo's sample card.
//   card make DIR   lays out DIR/card afresh, with number.nxt beside it
//   card again DIR  does the same, saying so in one line
//   card show DIR   prints what the card and the counter file hold
//   card camera DIR lays out DIR/camera, a camera's card, and an empty DIR/library
//   card library DIR prints what DIR/library holds
// The pictures are real baseline JPEG files, small and grey, each with its
// own shading and a modification time at noon of a fixed local date, the
// day the card was copied; all but the last carry an Exif block with the
// earlier date and time they were taken.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes entropy-coded bits, most significant first, with the 0xff stuffing.
struct BitWriter {
    Bytes& out;
    std::uint32_t acc = 0;
    int used = 0;

    void put(std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc = acc << 1 | ((bits >> i) & 1);
            if (++used == 8) emit();
        }
    }
    void emit() {
        out.push_back(static_cast<std::uint8_t>(acc));
        if (acc == 0xff) out.push_back(0);
        acc = 0;
        used = 0;
    }
    void finish() {
        while (used != 0) put(1, 1);  // pad with one bits
    }
};

void segment(Bytes& out, std::uint8_t marker, const Bytes& body) {
    std::size_t length = body.size() + 2;
    out.insert(out.end(), {0xff, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), body.begin(), body.end());
}

// The usual luminance DC table: code lengths per category 0 to 11.
constexpr std::uint8_t kDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};

struct Code {
    std::uint32_t bits;
    int length;
};

// Canonical Huffman codes for the DC categories 0 to 11, in order.
std::vector<Code> dcCodes() {
    std::vector<Code> codes;
    std::uint32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int n = 0; n < kDcCounts[length - 1]; ++n) codes.push_back({code++, length});
        code <<= 1;
    }
    return codes;
}

void little16(Bytes& out, unsigned v) { out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); }
void little32(Bytes& out, unsigned v) {
    little16(out, v & 0xffff);
    little16(out, v >> 16);
}

void entry(Bytes& out, unsigned tag, unsigned type, unsigned count, unsigned value) {
    little16(out, tag);
    little16(out, type);
    little32(out, count);
    little32(out, value);
}

// An APP1 Exif block whose Exif IFD holds DateTimeOriginal, `taken`
// ("YYYY:MM:DD HH:MM:SS"): after its signature a little-endian TIFF
// structure of IFD0 with the Exif IFD's offset alone, the Exif IFD with the
// date alone, then the date.  Offsets count from the TIFF header.
Bytes exifBlock(const char* taken) {
    Bytes block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    little32(block, 8);
    little16(block, 1);
    entry(block, 0x8769, 4, 1, 26);  // the Exif IFD
    little32(block, 0);
    little16(block, 1);
    entry(block, 0x9003, 2, 20, 44);  // DateTimeOriginal, with its NUL
    little32(block, 0);
    for (int i = 0; i < 20; ++i) block.push_back(static_cast<std::uint8_t>(taken[i]));
    return block;
}

// A grey picture of flat 8x8 blocks: each block is its DC coefficient alone,
// and the one AC symbol, end of block, has the one-bit code 0.  With `taken`,
// an Exif block says when it was taken.
Bytes jpeg(int blocksWide, int blocksHigh, int shade, const char* taken = nullptr) {
    Bytes out = {0xff, 0xd8};
    segment(out, 0xe0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    if (taken) segment(out, 0xe1, exifBlock(taken));
    Bytes dqt(65, 1);
    dqt[0] = 0;
    segment(out, 0xdb, dqt);
    int h = blocksHigh * 8, w = blocksWide * 8;
    segment(out, 0xc0,
            {8, static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(w >> 8),
             static_cast<std::uint8_t>(w), 1, 1, 0x11, 0});
    Bytes dht = {0x00};
    dht.insert(dht.end(), std::begin(kDcCounts), std::end(kDcCounts));
    for (std::uint8_t c = 0; c < 12; ++c) dht.push_back(c);
    dht.insert(dht.end(), {0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    segment(out, 0xc4, dht);
    segment(out, 0xda, {1, 1, 0x00, 0, 63, 0});

    std::vector<Code> codes = dcCodes();
    BitWriter bits{out};
    int previous = 0;
    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
            int level = std::clamp(shade + 12 * bx + 9 * by, 0, 255);
            int dc = 8 * (level - 128);  // the DC term of a flat block, quantised by 1
            int diff = dc - previous;
            previous = dc;
            int magnitude = diff < 0 ? -diff : diff;
            int category = 0;
            while (magnitude >> category) ++category;
            bits.put(codes[static_cast<std::size_t>(category)].bits, codes[static_cast<std::size_t>(category)].length);
            if (category > 0) bits.put(static_cast<std::uint32_t>(diff < 0 ? diff - 1 : diff), category);
            bits.put(0, 1);  // end of block
        }
    }
    bits.finish();
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}

// Noon of a local date, so that the date reads the same in every time zone.
fs::file_time_type localNoon(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    auto sys = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    return std::chrono::file_clock::from_sys(sys);
}

bool writeFile(const fs::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

bool writeText(const fs::path& path, const std::string& text) {
    return writeFile(path, Bytes(text.begin(), text.end()));
}

struct Picture {
    const char* name;
    int year, month, day;  // modified: the day the card was copied
    const char* taken;     // as Exif writes it; nullptr for a picture without
};

// Two shots of one second, and the last picture with no Exif block at all.
constexpr Picture kPictures[] = {
    {"DSC00041.JPG", 2025, 6, 14, "2025:06:13 19:02:11"}, {"DSC00042.JPG", 2025, 6, 14, "2025:06:13 19:02:11"},
    {"DSC00043.JPG", 2025, 6, 14, "2025:06:13 21:40:05"}, {"DSC00044.JPG", 2025, 6, 15, "2025:06:14 08:15:30"},
    {"DSC00045.JPG", 2025, 6, 15, nullptr},
};

int make(const fs::path& dir, bool listed) {
    fs::path card = dir / "card";
    std::error_code ec;
    fs::remove_all(card, ec);
    if (ec || !fs::create_directories(card / "old", ec)) {
        std::cerr << "card: cannot lay out " << card.string() << '\n';
        return 1;
    }
    std::ostringstream shown;
    shown << "The sample card, card:\n";
    int shade = 40;
    for (const Picture& p : kPictures) {
        fs::path file = card / p.name;
        if (!writeFile(file, jpeg(4, 3, shade, p.taken))) return 1;
        fs::last_write_time(file, localNoon(p.year, p.month, p.day), ec);
        if (ec) {
            std::cerr << "card: cannot date " << file.string() << '\n';
            return 1;
        }
        shade += 30;
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", p.year, p.month, p.day);
        shown << "    " << p.name << "  modified " << date;
        if (p.taken) shown << ", taken " << std::string(p.taken).replace(4, 1, "-").replace(7, 1, "-");
        shown << '\n';
    }
    bool ok = writeFile(card / "old" / "DSC00040.JPG", jpeg(4, 3, 20)) &&
              writeText(card / "notes.txt", "Pictures of the weekend of 14 June 2025.\n") &&
              writeText(dir / "number.nxt", "# the next running number\n41\n");
    if (!ok) {
        std::cerr << "card: cannot write the sample files\n";
        return 1;
    }
    shown << "    notes.txt\n    old/DSC00040.JPG\nnumber.nxt beside it holds 41\n\n";
    std::cout << (listed ? shown.str() : "The sample card laid out again, number.nxt beside it holds 41\n\n");
    return 0;
}

std::vector<std::string> sortedNames(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string() + (it->is_directory(ec) ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// Prints a text file without its carriage returns.
void printFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::cout << "    " << line << '\n';
    }
}

int show(const fs::path& dir) {
    fs::path card = dir / "card";
    std::cout << "\ncard now holds:\n";
    for (const std::string& name : sortedNames(card)) std::cout << "    " << name << '\n';
    std::cout << "card/old holds:\n";
    for (const std::string& name : sortedNames(card / "old")) std::cout << "    " << name << '\n';
    std::cout << "card/tolvane.his:\n";
    printFile(card / "tolvane.his");
    std::cout << "number.nxt:\n";
    printFile(dir / "number.nxt");
    return 0;
}

// A camera's card for an import: a raw+JPEG pair, a burst of two shots in
// one second, a picture of the next day, and the camera's catalogue file,
// which the import leaves on the card.
constexpr Picture kCameraPictures[] = {
    {"IMG_0001.JPG", 2025, 6, 14, "2025:06:13 19:02:11"}, {"IMG_0002.JPG", 2025, 6, 14, "2025:06:13 21:40:05"},
    {"IMG_0003.JPG", 2025, 6, 14, "2025:06:13 21:40:05"}, {"IMG_0004.JPG", 2025, 6, 15, "2025:06:14 08:15:30"},
};

int camera(const fs::path& dir) {
    fs::path card = dir / "camera", folder = card / "DCIM" / "100CANON", library = dir / "library";
    std::error_code ec;
    fs::remove_all(card, ec);
    fs::remove_all(library, ec);
    if (!fs::create_directories(folder, ec) || !fs::create_directories(card / "DCIM" / "CANONMSC", ec) ||
        !fs::create_directories(library, ec)) {
        std::cerr << "card: cannot lay out " << card.string() << '\n';
        return 1;
    }
    std::cout << "The camera's card, camera/DCIM:\n";
    int shade = 50;
    for (const Picture& p : kCameraPictures) {
        if (!writeFile(folder / p.name, jpeg(4, 3, shade, p.taken))) return 1;
        fs::last_write_time(folder / p.name, localNoon(p.year, p.month, p.day), ec);
        shade += 40;
        std::cout << "    100CANON/" << p.name << "  taken " << std::string(p.taken).replace(4, 1, "-").replace(7, 1, "-")
                  << '\n';
    }
    // The raw file beside the first JPEG: its name and its bytes are the pair's.
    bool ok = writeText(folder / "IMG_0001.CR3", "the raw file of IMG_0001\n") &&
              writeText(card / "DCIM" / "CANONMSC" / "M0100.CTG", "the camera's catalogue\n");
    if (!ok) return 1;
    std::cout << "    100CANON/IMG_0001.CR3  the raw file of IMG_0001.JPG\n    CANONMSC/M0100.CTG  the camera's catalogue\n"
                 "and an empty library\n\n";
    return 0;
}

int showLibrary(const fs::path& dir) {
    fs::path library = dir / "library";
    std::vector<std::string> paths;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(library, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) paths.push_back(fs::relative(it->path(), library, ec).generic_string());
    std::sort(paths.begin(), paths.end());
    std::cout << "\nlibrary now holds:\n";
    for (const std::string& path : paths) std::cout << "    " << path << '\n';
    std::cout << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string what = argc == 3 ? argv[1] : "";
    if (what == "make" || what == "again") return make(argv[2], what == "make");
    if (what == "show") return show(argv[2]);
    if (what == "camera") return camera(argv[2]);
    if (what == "library") return showLibrary(argv[2]);
    std::cerr << "usage: card make|again|show|camera|library DIR\n";
    return 2;
}
