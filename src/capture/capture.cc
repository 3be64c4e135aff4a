#include "capture/capture.h"

#include <cstring>
#include <limits>

namespace tolvane {

namespace {

constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kFirstRead = 64 * 1024;  // most files keep their metadata within this
constexpr std::size_t kFarSize = 16 * 1024;    // one read beyond the prefix
constexpr int kFarReads = 32;                  // reads beyond the prefix, per file
constexpr int kSegments = 512;                 // JPEG segments walked
constexpr int kBoxes = 256;                    // boxes walked at one level
constexpr std::uint32_t kItems = 4096;         // HEIF item entries looked through
constexpr std::uint32_t kIfdEntries = 1024;    // entries in one IFD
constexpr int kPieces = 4;                     // extents of one HEIF item
constexpr std::uint64_t kLatestUtc = 253402300799;  // 9999-12-31 23:59:59
constexpr std::int64_t kMovieEpoch = 2082844800;    // 1904-01-01 to 1970-01-01 in seconds

std::uint32_t be16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) << 8 | p[1]; }
std::uint32_t be32(const std::uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
std::uint64_t be64(const std::uint64_t hi, const std::uint8_t* p) { return hi << 32 | be32(p); }

constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[2])) << 8 | static_cast<std::uint8_t>(s[3]);
}

// a + b, or kUnknown when that passes the largest offset.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return a > kUnknown - b ? kUnknown : a + b; }

// The file as the parsers see it: a prefix read once, grown once, and a small
// window that serves a bounded number of reads further on.
class Window {
public:
    Window(ByteSource& src, std::uint8_t* prefix, std::uint8_t* far) : src_(src), prefix_(prefix), far_(far) {}

    /// `n` (at most kFarSize) bytes at `off`, valid until the next call, or
    /// nullptr when the file does not hold them or they cannot be read.
    const std::uint8_t* at(std::uint64_t off, std::size_t n) {
        if (n > kFarSize || off > kUnknown - n) return nullptr;
        if (off + n <= kCapturePrefix) return fromPrefix(off, n);
        if (off >= farStart_ && off + n <= farStart_ + farLength_) return far_ + (off - farStart_);
        if (farReads_ == kFarReads || off + n > knownSize_) return nullptr;
        ++farReads_;
        std::int64_t got = src_.read(off, far_, kFarSize);
        farStart_ = off;
        farLength_ = got < 0 ? 0 : static_cast<std::size_t>(got);
        if (got >= 0 && farLength_ < kFarSize) knownSize_ = off + farLength_;
        return farLength_ >= n ? far_ : nullptr;
    }

    bool copy(std::uint64_t off, std::size_t n, std::uint8_t* out) {
        const std::uint8_t* p = at(off, n);
        if (p) std::memcpy(out, p, n);
        return p != nullptr;
    }

    /// The file's size, kUnknown when it cannot be learnt.
    std::uint64_t size() {
        if (knownSize_ == kUnknown) {
            std::uint64_t s = 0;
            if (src_.size(s)) knownSize_ = s;
        }
        return knownSize_;
    }

private:
    const std::uint8_t* fromPrefix(std::uint64_t off, std::size_t n) {
        if (off + n > prefixLength_ && !prefixDone_) {
            // The first read takes what nearly every file needs; the second the rest of the prefix.
            std::size_t want = prefixLength_ == 0 && off + n <= kFirstRead ? kFirstRead : kCapturePrefix;
            std::int64_t got = src_.read(prefixLength_, prefix_ + prefixLength_, want - prefixLength_);
            if (got < 0) {
                prefixDone_ = true;
            } else {
                prefixLength_ += static_cast<std::size_t>(got);
                if (prefixLength_ < want) {
                    prefixDone_ = true;
                    knownSize_ = prefixLength_;
                }
                if (prefixLength_ == kCapturePrefix) prefixDone_ = true;
            }
        }
        return off + n <= prefixLength_ ? prefix_ + off : nullptr;
    }

    ByteSource& src_;
    std::uint8_t* prefix_;
    std::uint8_t* far_;
    std::size_t prefixLength_ = 0;
    bool prefixDone_ = false;
    std::uint64_t farStart_ = 0;
    std::size_t farLength_ = 0;
    int farReads_ = 0;
    std::uint64_t knownSize_ = kUnknown;
};

// A run of the file's bytes that a parser sees as one: a TIFF structure inside
// an APP1 segment, a box or a HEIF item that may lie in several extents.
struct Block {
    struct Piece {
        std::uint64_t at;
        std::uint64_t length;
    };
    Piece pieces[kPieces];
    int count = 0;

    static Block of(std::uint64_t at, std::uint64_t length) {
        Block b;
        b.pieces[0] = {at, length};
        b.count = 1;
        return b;
    }

    /// Copies `n` bytes from `off` within the block, across pieces.
    bool copy(Window& w, std::uint64_t off, std::size_t n, std::uint8_t* out) const {
        for (int i = 0; i < count && n > 0; ++i) {
            const Piece& p = pieces[i];
            if (off >= p.length) {
                off -= p.length;
                continue;
            }
            std::size_t take = p.length - off < n ? static_cast<std::size_t>(p.length - off) : n;
            if (!w.copy(p.at + off, take, out)) return false;
            out += take;
            n -= take;
            off = 0;
        }
        return n == 0;
    }

    /// Drops the first `n` bytes.  @returns false when the block is shorter.
    bool skip(std::uint64_t n) {
        while (count > 0 && n >= pieces[0].length) {
            n -= pieces[0].length;
            for (int i = 1; i < count; ++i) pieces[i - 1] = pieces[i];
            --count;
            if (n == 0) return true;
        }
        if (count == 0) return false;
        pieces[0].at += n;
        pieces[0].length -= n;
        return true;
    }
};

// What a file has shown so far: the first real date of each tag, the
// offset recorded beside it, and the camera model.
struct Dates {
    bool have[3] = {false, false, false};  // DateTimeOriginal, DateTimeDigitized, DateTime
    CaptureFields fields[3];
    bool haveOffset[3] = {false, false, false};  // OffsetTimeOriginal, OffsetTimeDigitized, OffsetTime
    int offsetMinutes[3] = {0, 0, 0};
    bool haveModel = false;
    std::size_t modelLength = 0;
    char model[kModelMax];
    bool haveMovie = false;
    std::int64_t movieUtc = 0;

    bool anyExif() const { return have[0] || have[1] || have[2]; }
};

// ---- TIFF ----------------------------------------------------------------

struct Tiff {
    Window& w;
    const Block& block;
    bool little;

    std::uint32_t u16(const std::uint8_t* p) const { return little ? p[1] << 8 | p[0] : be16(p); }
    std::uint32_t u32(const std::uint8_t* p) const {
        return little ? static_cast<std::uint32_t>(u16(p + 2)) << 16 | u16(p) : be32(p);
    }

    /// The first `n` bytes of an ASCII (or undefined) entry's value, which
    /// lies in the entry itself when it fits in four bytes.
    bool text(const std::uint8_t* entry, std::size_t n, std::uint8_t* out) const {
        if (n <= 4) {
            std::memcpy(out, entry + 8, n);
            return true;
        }
        return block.copy(w, u32(entry + 8), n, out);
    }

    void offset(const std::uint8_t* entry, int slot, Dates& d) const {
        std::uint32_t type = u16(entry + 2), count = u32(entry + 4);
        if (d.haveOffset[slot] || (type != 2 && type != 7) || count < 6) return;
        std::uint8_t t[6];
        if (text(entry, sizeof t, t) && parseExifOffset(t, sizeof t, d.offsetMinutes[slot])) d.haveOffset[slot] = true;
    }

    void model(const std::uint8_t* entry, Dates& d) const {
        std::uint32_t type = u16(entry + 2), count = u32(entry + 4);
        if (d.haveModel || type != 2 || count == 0) return;
        std::uint8_t t[kModelMax];
        std::size_t n = count < kModelMax ? count : kModelMax;
        if (!text(entry, n, t)) return;
        std::size_t length = 0;
        while (length < n && t[length] != 0) ++length;
        while (length > 0 && t[length - 1] == ' ') --length;
        std::memcpy(d.model, t, length);
        d.modelLength = length;
        d.haveModel = true;
    }

    void date(const std::uint8_t* entry, int slot, Dates& d) const {
        std::uint32_t type = u16(entry + 2), count = u32(entry + 4);
        if (d.have[slot] || (type != 2 && type != 7) || count < 19) return;
        std::uint8_t text[19];
        if (block.copy(w, u32(entry + 8), sizeof text, text) && parseExifDate(text, sizeof text, d.fields[slot]))
            d.have[slot] = true;
    }

    /// Reads the dates of the IFD at `off`, and the model when it is IFD0.
    /// @returns the Exif IFD's offset when the IFD points at one, else 0.
    std::uint32_t ifd(std::uint32_t off, bool first, Dates& d) const {
        std::uint8_t head[2];
        if (!block.copy(w, off, 2, head)) return 0;
        std::uint32_t n = u16(head), exif = 0;
        if (n > kIfdEntries) return 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint8_t e[12];
            if (!block.copy(w, std::uint64_t{off} + 2 + 12ull * i, sizeof e, e)) return exif;
            switch (u16(e)) {
                case 0x9003: date(e, 0, d); break;
                case 0x9004: date(e, 1, d); break;
                case 0x0132: date(e, 2, d); break;
                case 0x9011: offset(e, 0, d); break;
                case 0x9012: offset(e, 1, d); break;
                case 0x9010: offset(e, 2, d); break;
                case 0x0110:
                    if (first) model(e, d);
                    break;
                case 0x8769:
                    if ((u16(e + 2) == 4 || u16(e + 2) == 13) && u32(e + 4) == 1) exif = u32(e + 8);
                    break;
            }
        }
        return exif;
    }
};

// The dates of the TIFF structure in `block`: IFD0 and the Exif IFD it points
// at.  ORF ("IIRO", "MMOR", "IIRS") and RW2 ("IIU") have their own numbers in
// place of 42.
void readTiff(Window& w, const Block& block, Dates& d) {
    std::uint8_t h[8];
    if (!block.copy(w, 0, sizeof h, h)) return;
    bool little = h[0] == 'I' && h[1] == 'I';
    if (!little && !(h[0] == 'M' && h[1] == 'M')) return;
    Tiff t{w, block, little};
    std::uint32_t magic = t.u16(h + 2);
    if (magic != 42 && magic != 0x4f52 && magic != 0x5352 && magic != 0x55) return;
    std::uint32_t exif = t.ifd(t.u32(h + 4), true, d);
    if (exif != 0) t.ifd(exif, false, d);
}

// ---- JPEG ----------------------------------------------------------------

// The dates of the JPEG that starts at `start` and ends before `end`: the
// Exif of the first APP1 segment that has one, up to the start of scan.
void readJpeg(Window& w, std::uint64_t start, std::uint64_t end, Dates& d) {
    const std::uint8_t* p = w.at(start, 2);
    if (!p || p[0] != 0xff || p[1] != 0xd8) return;
    std::uint64_t pos = start + 2;
    for (int segment = 0; segment < kSegments && pos < end; ++segment) {
        p = w.at(pos, 4);
        if (!p || p[0] != 0xff) return;
        std::uint8_t marker = p[1];
        if (marker == 0xff) {  // fill byte before a marker
            ++pos;
            continue;
        }
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) return;
        std::uint32_t length = be16(p + 2);
        if (length < 2 || pos + 2 + length > end) return;
        if (marker == 0xe1 && length >= 8 + 8) {
            const std::uint8_t* sig = w.at(pos + 4, 6);
            if (sig && std::memcmp(sig, "Exif\0\0", 6) == 0) {
                readTiff(w, Block::of(pos + 10, length - 8), d);
                if (d.anyExif()) return;
            }
        }
        pos += 2 + length;
    }
}

// ---- Fujifilm RAF ----------------------------------------------------------

// A RAF file holds a JPEG whose offset and length sit at bytes 84 and 88.
void readRaf(Window& w, Dates& d) {
    const std::uint8_t* p = w.at(84, 8);
    if (!p) return;
    std::uint64_t at = be32(p), length = be32(p + 4);
    if (at < 92) return;
    readJpeg(w, at, at + length, d);
}

// ---- ISO base media files ----------------------------------------------------

struct Box {
    std::uint32_t type = 0;
    std::uint64_t start = 0;  // of its header
    std::uint64_t body = 0;   // first byte after the header
    std::uint64_t end = 0;    // one past its last byte
};

// The box at `pos` within a parent that ends at `end` (kUnknown at the top
// level).  @returns false at the parent's end or when the box is malformed.
bool boxAt(Window& w, std::uint64_t pos, std::uint64_t end, Box& b) {
    if (end != kUnknown && (pos >= end || end - pos < 8)) return false;
    const std::uint8_t* p = w.at(pos, 8);
    if (!p) return false;
    std::uint64_t size = be32(p);
    b.type = be32(p + 4);
    b.start = pos;
    b.body = pos + 8;
    if (size == 1) {
        p = w.at(pos + 8, 8);
        if (!p) return false;
        size = be64(be32(p), p + 4);
        b.body = pos + 16;
        if (size < 16) return false;
    } else if (size == 0) {
        std::uint64_t limit = end == kUnknown ? w.size() : end;
        if (limit == kUnknown || limit < b.body) return false;
        size = limit - pos;
    } else if (size < 8) {
        return false;
    }
    b.end = plus(pos, size);
    return end == kUnknown || b.end <= end;
}

// A full box's version, and the first byte after its version and flags.
bool fullBox(Window& w, const Box& b, int& version, std::uint64_t& body) {
    const std::uint8_t* p = w.at(b.body, 4);
    if (!p || b.end - b.body < 4) return false;
    version = p[0];
    body = b.body + 4;
    return true;
}

// Reads an unsigned big-endian field of `bytes` (0, 4 or 8) at `pos`, moving past it.
bool field(Window& w, std::uint64_t& pos, int bytes, std::uint64_t& out) {
    out = 0;
    if (bytes == 0) return true;
    const std::uint8_t* p = w.at(pos, static_cast<std::size_t>(bytes));
    if (!p) return false;
    for (int i = 0; i < bytes; ++i) out = out << 8 | p[i];
    pos += static_cast<std::uint64_t>(bytes);
    return true;
}

// The ID of the item whose type is "Exif" in an "iinf" box.
bool exifItem(Window& w, const Box& iinf, std::uint32_t& id) {
    int version;
    std::uint64_t pos;
    if (!fullBox(w, iinf, version, pos)) return false;
    std::uint64_t entries;
    if (!field(w, pos, version == 0 ? 2 : 4, entries)) return false;
    if (entries > kItems) entries = kItems;
    Box infe;
    for (std::uint64_t i = 0; i < entries && boxAt(w, pos, iinf.end, infe); ++i, pos = infe.end) {
        int v;
        std::uint64_t at;
        if (infe.type != fourcc("infe") || !fullBox(w, infe, v, at) || v < 2) continue;
        std::size_t idBytes = v == 2 ? 2 : 4;
        const std::uint8_t* p = w.at(at, idBytes + 6);
        if (!p || infe.end - at < idBytes + 6) continue;
        if (be32(p + idBytes + 2) == fourcc("Exif")) {
            id = idBytes == 2 ? be16(p) : be32(p);
            return true;
        }
    }
    return false;
}

// Where item `id` lies, by the "iloc" box; construction method 1 counts from
// the start of `idat`'s data.
bool itemBlock(Window& w, const Box& iloc, std::uint32_t id, const Box* idat, Block& out) {
    int version;
    std::uint64_t pos;
    if (!fullBox(w, iloc, version, pos) || version > 2) return false;
    const std::uint8_t* p = w.at(pos, 2);
    if (!p) return false;
    int offsetSize = p[0] >> 4, lengthSize = p[0] & 15, baseSize = p[1] >> 4;
    int indexSize = version == 0 ? 0 : p[1] & 15;
    for (int s : {offsetSize, lengthSize, baseSize, indexSize})
        if (s != 0 && s != 4 && s != 8) return false;
    pos += 2;
    std::uint64_t items;
    if (!field(w, pos, version < 2 ? 2 : 4, items)) return false;
    if (items > kItems) items = kItems;
    for (std::uint64_t i = 0; i < items; ++i) {
        std::uint64_t itemId, method = 0, ignored, base, extents;
        if (!field(w, pos, version < 2 ? 2 : 4, itemId)) return false;
        if (version > 0 && !field(w, pos, 2, method)) return false;
        if (!field(w, pos, 2, ignored) || !field(w, pos, baseSize, base) || !field(w, pos, 2, extents))
            return false;
        std::uint64_t extentBytes = static_cast<std::uint64_t>(indexSize + offsetSize + lengthSize);
        if (itemId != id) {
            pos += extents * extentBytes;
            if (pos >= iloc.end) return false;
            continue;
        }
        method &= 15;
        if (extents == 0 || extents > kPieces || method > 1 || (method == 1 && !idat)) return false;
        std::uint64_t origin = method == 1 ? idat->body : 0;
        std::uint64_t limit = method == 1 ? idat->end : kUnknown;
        out.count = 0;
        for (std::uint64_t e = 0; e < extents; ++e) {
            std::uint64_t index, offset, length;
            if (!field(w, pos, indexSize, index) || !field(w, pos, offsetSize, offset) ||
                !field(w, pos, lengthSize, length) || length == 0)
                return false;
            std::uint64_t at = plus(plus(origin, base), offset);
            if (at == kUnknown || plus(at, length) > limit) return false;
            out.pieces[out.count++] = {at, length};
        }
        return pos <= iloc.end;
    }
    return false;
}

// HEIF and AVIF: the Exif item of the top-level "meta" box.  Its bytes start
// with the distance from their fifth byte to the TIFF header.
void readMeta(Window& w, const Box& meta, Dates& d) {
    int version;
    std::uint64_t pos;
    if (!fullBox(w, meta, version, pos)) return;
    Box child, iinf, iloc, idat;
    bool haveIinf = false, haveIloc = false, haveIdat = false;
    for (int i = 0; i < kBoxes && boxAt(w, pos, meta.end, child); ++i, pos = child.end) {
        if (child.type == fourcc("iinf")) iinf = child, haveIinf = true;
        if (child.type == fourcc("iloc")) iloc = child, haveIloc = true;
        if (child.type == fourcc("idat")) idat = child, haveIdat = true;
    }
    std::uint32_t id;
    Block item;
    if (!haveIinf || !haveIloc || !exifItem(w, iinf, id) || !itemBlock(w, iloc, id, haveIdat ? &idat : nullptr, item))
        return;
    std::uint8_t head[4];
    if (!item.copy(w, 0, 4, head) || !item.skip(plus(4, be32(head)))) return;
    readTiff(w, item, d);
}

// CR3: a "uuid" box in "moov" whose "CMT1" child holds IFD0 as a TIFF
// structure and whose "CMT2" child holds the Exif IFD as one.
void readCanonUuid(Window& w, const Box& uuid, Dates& d) {
    static const std::uint8_t kCanon[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                            0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
    const std::uint8_t* p = w.at(uuid.body, 16);
    if (!p || uuid.end - uuid.body < 16 || std::memcmp(p, kCanon, 16) != 0) return;
    std::uint64_t pos = uuid.body + 16;
    Box child;
    for (int i = 0; i < kBoxes && boxAt(w, pos, uuid.end, child); ++i, pos = child.end) {
        if (child.type == fourcc("CMT1") || child.type == fourcc("CMT2"))
            readTiff(w, Block::of(child.body, child.end - child.body), d);
    }
}

// A movie header's creation time; 0 means none was set.
void readMvhd(Window& w, const Box& mvhd, Dates& d) {
    int version;
    std::uint64_t pos, created;
    if (d.haveMovie || !fullBox(w, mvhd, version, pos) || !field(w, pos, version == 1 ? 8 : 4, created)) return;
    if (pos > mvhd.end || created == 0 || created > kLatestUtc + kMovieEpoch) return;
    d.haveMovie = true;
    d.movieUtc = static_cast<std::int64_t>(created) - kMovieEpoch;
}

void readMoov(Window& w, const Box& moov, Dates& d) {
    std::uint64_t pos = moov.body;
    Box child;
    for (int i = 0; i < kBoxes && boxAt(w, pos, moov.end, child); ++i, pos = child.end) {
        if (child.type == fourcc("mvhd")) readMvhd(w, child, d);
        if (child.type == fourcc("uuid")) readCanonUuid(w, child, d);
    }
}

bool isBoxFile(const std::uint8_t* p) {
    std::uint32_t type = be32(p + 4);
    for (const char* t : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"})
        if (type == be32(reinterpret_cast<const std::uint8_t*>(t))) return true;
    return false;
}

void readBoxes(Window& w, Dates& d) {
    std::uint64_t pos = 0;
    Box b;
    for (int i = 0; i < kBoxes && boxAt(w, pos, kUnknown, b); ++i, pos = b.end) {
        if (b.type == fourcc("meta")) readMeta(w, b, d);
        if (b.type == fourcc("moov")) {
            readMoov(w, b, d);
            return;
        }
        if (b.end == kUnknown) return;
    }
}

int daysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool parseExifDate(const std::uint8_t* text, std::size_t n, CaptureFields& out) {
    static const int starts[] = {0, 5, 8, 11, 14, 17};
    if (n < 19) return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        int at = starts[i], width = i == 0 ? 4 : 2;
        v[i] = 0;
        for (int k = 0; k < width; ++k) {
            std::uint8_t c = text[at + k];
            if (c < '0' || c > '9') return false;
            v[i] = v[i] * 10 + (c - '0');
        }
        if (i > 0 && text[at - 1] >= '0' && text[at - 1] <= '9') return false;
    }
    if (v[0] < 1 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > daysIn(v[0], v[1]) || v[3] > 23 || v[4] > 59 ||
        v[5] > 59)
        return false;
    out = {v[0], v[1], v[2], v[3], v[4], v[5]};
    return true;
}

CaptureFields utcFields(std::int64_t t) {
    std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    std::int64_t secs = t - days * 86400;
    // Days since 1970-01-01 to a civil date, by 400-year eras from 0000-03-01.
    std::int64_t z = days + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), static_cast<int>(secs / 3600),
            static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60)};
}

bool parseExifOffset(const std::uint8_t* text, std::size_t n, int& minutes) {
    if (n < 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return false;
    for (int i : {1, 2, 4, 5})
        if (text[i] < '0' || text[i] > '9') return false;
    int hours = (text[1] - '0') * 10 + (text[2] - '0'), mins = (text[4] - '0') * 10 + (text[5] - '0');
    if (mins > 59 || hours * 60 + mins > kLargestOffset) return false;
    minutes = text[0] == '-' ? -(hours * 60 + mins) : hours * 60 + mins;
    return true;
}

CaptureReader::CaptureReader() : prefix_(new std::uint8_t[kCapturePrefix]), far_(new std::uint8_t[kFarSize]) {}

namespace {

void readAny(Window& w, Dates& d) {
    const std::uint8_t* p = w.at(0, 16);
    if (!p) return;
    if (p[0] == 0xff && p[1] == 0xd8) {
        readJpeg(w, 0, kUnknown, d);
    } else if (std::memcmp(p, "FUJIFILMCCD-RAW ", 16) == 0) {
        readRaf(w, d);
    } else if ((p[0] == 'I' && p[1] == 'I') || (p[0] == 'M' && p[1] == 'M')) {
        readTiff(w, Block::of(0, kUnknown), d);
    } else if (isBoxFile(p)) {
        readBoxes(w, d);
    }
}

}  // namespace

void CaptureReader::readFacts(ByteSource& src, CaptureFacts& out) {
    Window w(src, prefix_.get(), far_.get());
    Dates d;
    readAny(w, d);
    out.date = CaptureDate();
    out.offsetMinutes.reset();
    out.model.assign(d.model, d.modelLength);
    tag_ = CaptureTag::None;
    static const CaptureTag tags[] = {CaptureTag::DateTimeOriginal, CaptureTag::DateTimeDigitized, CaptureTag::DateTime};
    for (int i = 0; i < 3; ++i) {
        if (d.have[i]) {
            out.date.kind = CaptureDate::Local;
            out.date.fields = d.fields[i];
            if (d.haveOffset[i]) out.offsetMinutes = d.offsetMinutes[i];
            tag_ = tags[i];
            return;
        }
    }
    if (d.haveMovie) {
        out.date.kind = CaptureDate::Utc;
        out.date.utc = d.movieUtc;
        tag_ = CaptureTag::MovieCreation;
    }
}

CaptureDate CaptureReader::read(ByteSource& src) {
    readFacts(src, facts_);
    return facts_.date;
}

}  // namespace tolvane
