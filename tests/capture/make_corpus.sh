#!/bin/sh
# Makes the capture-date corpus in tests/capture/corpus/ from pictures that
# ImageMagick, heif-enc and ffmpeg make and date tags that exiftool writes.
# Raw formats that none of them makes are built here around those files: a
# TIFF with rewritten header bytes, a RAF header before a JPEG, a CR3 box tree
# around TIFF blocks.  The files are committed; run this only to change them,
# then check the expected dates in capture_corpus_test.cc.
set -eu
cd "$(dirname "$0")"
out=$PWD/corpus

need=""
command -v convert >/dev/null 2>&1 || need="$need imagemagick"
command -v heif-enc >/dev/null 2>&1 || need="$need libheif-examples"
command -v ffmpeg >/dev/null 2>&1 || need="$need ffmpeg"
command -v exiftool >/dev/null 2>&1 || need="$need libimage-exiftool-perl"
if [ -n "$need" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $need
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-corpus-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Byte surgery that no tool here does.
cat >bytes.py <<'PY'
import struct, sys

def read(p): return open(p, 'rb').read()
def write(p, b): open(p, 'wb').write(b)

def box(kind, body): return struct.pack('>I', 8 + len(body)) + kind + body

def tiff(ifd0, exif=(), head=b''):
    """A little-endian TIFF structure: IFD0 after `head` with the ASCII tags
    `ifd0` (tag, text), and an Exif IFD with `exif` when that is not empty."""
    ifd_at = 8 + len(head)
    n0 = len(ifd0) + (1 if exif else 0)
    exif_at = ifd_at + 2 + 12 * n0 + 4
    data_at = exif_at + (2 + 12 * len(exif) + 4 if exif else 0)
    data = b''
    def ifd(tags, extra):
        nonlocal data
        out = b''
        for tag, text in sorted(tags):
            value = text.encode() + b'\0'
            out += struct.pack('<HHII', tag, 2, len(value), data_at + len(data))
            data += value + b'\0' * (len(value) % 2)
        out += extra
        return struct.pack('<H', len(tags) + len(extra) // 12) + out + struct.pack('<I', 0)
    first = ifd(ifd0, struct.pack('<HHII', 0x8769, 4, 1, exif_at) if exif else b'')
    second = ifd(exif, b'') if exif else b''
    return b'II*\0' + struct.pack('<I', ifd_at) + head + first + second + data

cmd, args = sys.argv[1], sys.argv[2:]
if cmd == 'app2':        # in out count: `count` APP2 segments of 64 KiB after SOI
    b = read(args[0])
    seg = b'\xff\xe2' + struct.pack('>H', 65535) + b'\0' * 65533
    write(args[1], b[:2] + seg * int(args[2]) + b[2:])
elif cmd == 'replace':   # file old new: the text of one date replaced
    b = read(args[0])
    assert b.count(args[1].encode()) == 1
    write(args[0], b.replace(args[1].encode(), args[2].encode()))
elif cmd == 'poke':      # file offset text: bytes overwritten
    b = bytearray(read(args[0]))
    t = args[2].encode().decode('unicode_escape').encode('latin-1')
    b[int(args[1]):int(args[1]) + len(t)] = t
    write(args[0], bytes(b))
elif cmd == 'raf':       # jpeg out: a RAF header in front of the JPEG
    j = read(args[0])
    head = b'FUJIFILMCCD-RAW 0201FF129502' + b'X-T5'.ljust(32, b'\0') + b'0100'
    head = head.ljust(84, b'\0') + struct.pack('>II', 160, len(j))
    head = head + struct.pack('>IIII', 160 + len(j), 0, 160 + len(j), 0)
    write(args[1], head.ljust(160, b'\0') + j)
elif cmd == 'cr2':       # out original: a CR2 header, IFD0 after its "CR" version bytes
    write(args[0], tiff([(0x010f, 'Canon'), (0x0110, 'Canon EOS 5D Mark IV')], [(0x9003, args[1])],
                        b'CR\x02\x00\0\0\0\0'))
elif cmd == 'cr3':       # cmt1 out original digitized: a CR3 box tree
    canon = bytes.fromhex('85c0b687820f11e08111f4ce462b6a48')
    cmt1 = read(args[0])
    cmt2 = tiff([(0x9003, args[2]), (0x9004, args[3])])  # the Exif tags in its IFD0
    uuid = box(b'uuid', canon + box(b'CNCV', b'CanonCR3_001/00.09.00/00.00.00') +
               box(b'CMT1', cmt1) + box(b'CMT2', cmt2))
    ftyp = box(b'ftyp', b'crx \0\0\0\1crx isom')
    write(args[1], ftyp + box(b'moov', uuid) + box(b'mdat', b'\0' * 64))
PY
bytes() { python3 bytes.py "$@"; }
dates() {  # file original digitized datetime; "-" leaves a tag out
    set -- "$1" "${2:+-DateTimeOriginal=$2}" "${3:+-CreateDate=$3}" "${4:+-ModifyDate=$4}"
    f=$1
    shift
    for a in "$@"; do [ "$a" = "-DateTimeOriginal=-" ] || [ "$a" = "-CreateDate=-" ] || [ "$a" = "-ModifyDate=-" ] || set -- "$@" "$a"; shift; done
    [ $# -eq 0 ] || exiftool -q -overwrite_original "$@" "$f"
}

rm -rf "$out"
mkdir -p "$out"

# JPEG
convert -size 16x16 xc:gray plain.jpg
cp plain.jpg "$out/jpeg_no_exif.jpg"
cp plain.jpg j.jpg && dates j.jpg "2025:06:14 15:30:12" "2025:06:14 15:30:13" "2025:06:20 09:00:00" && cp j.jpg "$out/jpeg_original.jpg"
cp plain.jpg j.jpg && dates j.jpg - "2024:02:29 23:59:59" "2024:03:01 08:00:00" && cp j.jpg "$out/jpeg_digitized.jpg"
cp plain.jpg j.jpg && dates j.jpg - - "2023:12:31 00:00:00" && cp j.jpg "$out/jpeg_datetime.jpg"
cp plain.jpg j.jpg && dates j.jpg "2011:11:11 11:11:11" - - && bytes replace j.jpg "2011:11:11 11:11:11" "0000:00:00 00:00:00" && cp j.jpg "$out/jpeg_zero_date.jpg"
cp plain.jpg j.jpg && dates j.jpg "2011:11:11 11:11:11" - - && bytes replace j.jpg "2011:11:11 11:11:11" "    :  :     :  :  " && cp j.jpg "$out/jpeg_blank_date.jpg"
cp plain.jpg j.jpg && dates j.jpg "2011:11:11 11:11:11" - "2022:07:04 12:00:00" && bytes replace j.jpg "2011:11:11 11:11:11" "2022:13:04 12:00:00" && cp j.jpg "$out/jpeg_month13.jpg"
cp plain.jpg j.jpg && dates j.jpg "2011:11:11 11:11:11" "2021:02:28 10:10:10" - && bytes replace j.jpg "2011:11:11 11:11:11" "2021:02:29 10:10:10" && cp j.jpg "$out/jpeg_feb29.jpg"
# A thumbnail in the Exif block, and APP2 segments that push the Exif past the first read and past the prefix.
convert -size 160x120 plasma:fractal -seed 1 -quality 95 thumb.jpg
cp "$out/jpeg_original.jpg" j.jpg && exiftool -q -overwrite_original "-ThumbnailImage<=thumb.jpg" j.jpg && cp j.jpg "$out/jpeg_thumbnail.jpg"
# The camera model and the offsets beside the dates: each offset tag goes with its own date only.
cp plain.jpg j.jpg && exiftool -q -overwrite_original "-DateTimeOriginal=2025:08:10 23:30:00" "-OffsetTimeOriginal=+02:00" \
    "-Make=Canon" "-Model=Canon EOS R5  " j.jpg && cp j.jpg "$out/jpeg_model_offset.jpg"
cp plain.jpg j.jpg && exiftool -q -overwrite_original "-CreateDate=2025:12:31 23:59:59" "-OffsetTimeDigitized=-09:30" \
    "-OffsetTimeOriginal=+01:00" "-OffsetTime=+03:00" "-Model=PHONE 15 Pro" j.jpg && cp j.jpg "$out/jpeg_digitized_offset.jpg"
cp plain.jpg j.jpg && exiftool -q -overwrite_original "-DateTimeOriginal=2025:03:30 01:59:59" "-OffsetTimeOriginal=+02:00" j.jpg &&
    bytes replace j.jpg "+02:00" "   :  " && cp j.jpg "$out/jpeg_blank_offset.jpg"
cp plain.jpg j.jpg && exiftool -q -overwrite_original "-DateTimeOriginal=2025:03:30 01:59:59" "-OffsetTimeOriginal=+02:00" j.jpg &&
    bytes replace j.jpg "+02:00" "+15:00" && cp j.jpg "$out/jpeg_offset_too_far.jpg"
bytes app2 "$out/jpeg_original.jpg" "$out/jpeg_after_64k.jpg" 1
bytes app2 "$out/jpeg_original.jpg" "$out/jpeg_after_256k.jpg" 5
head -c 60 "$out/jpeg_original.jpg" >"$out/jpeg_cut_in_exif.jpg"
size=$(wc -c <"$out/jpeg_original.jpg")
head -c $((size - 40)) "$out/jpeg_original.jpg" >"$out/jpeg_cut_in_image.jpg"

# TIFF and the raw formats built on it
convert -size 16x16 xc:gray -define tiff:endian=lsb -compress none t_le.tif
convert -size 16x16 xc:gray -define tiff:endian=msb -compress none t_be.tif
raw() {  # base name original digitized datetime make
    cp "$1" "$2"
    dates "$2" "$3" "$4" "$5"
    exiftool -q -overwrite_original "-Make=$6" "$2"
}
raw t_le.tif tiff_little.tif "2020:01:02 03:04:05" - "2020:01:03 00:00:00" ""
raw t_be.tif tiff_big.tif "2020:05:06 07:08:09" - "2020:05:07 00:00:00" ""
raw t_le.tif tiff_datetime.tif - - "2019:09:09 19:19:19" ""
cp t_le.tif tiff_no_exif.tif
raw t_le.tif dng.dng "2024:10:01 06:30:00" - - "Leica" && exiftool -q -overwrite_original "-DNGVersion=1.4.0.0" dng.dng
raw t_be.tif nef.nef "2024:10:02 06:30:00" - - "NIKON CORPORATION"
raw t_le.tif arw.arw "2024:10:03 06:30:00" - - "SONY"
bytes cr2 cr2.cr2 "2024:10:04 06:30:00"  # exiftool does not write a CR2 without its image IFDs
raw t_le.tif orf.orf "2024:10:05 06:30:00" - - "OLYMPUS IMAGING CORP." && bytes poke orf.orf 2 'RO'
raw t_be.tif orf_big.orf "2024:10:06 06:30:00" - - "OLYMPUS IMAGING CORP." && bytes poke orf_big.orf 2 'OR'
raw t_le.tif rw2.rw2 "2024:10:07 06:30:00" - - "Panasonic" && bytes poke rw2.rw2 2 'U\x00'
raw t_be.tif pef.pef "2024:10:08 06:30:00" - - "PENTAX"
raw t_le.tif srw.srw "2024:10:09 06:30:00" - - "SAMSUNG"
# A model short enough to lie in its entry, and an offset that belongs to DateTime, not to the date used.
cp tiff_big.tif tiff_big_model.tif && exiftool -q -overwrite_original "-Model=X1" "-OffsetTime=-03:30" tiff_big_model.tif
cp tiff_*.tif dng.dng nef.nef arw.arw cr2.cr2 orf.orf orf_big.orf rw2.rw2 pef.pef srw.srw "$out/"
head -c 200 tiff_little.tif >"$out/tiff_cut.tif"

# Fujifilm RAF around a JPEG with Exif
cp plain.jpg r.jpg && dates r.jpg "2023:08:15 17:45:00" - - && bytes raf r.jpg "$out/raf.raf"

# HEIF and AVIF from a JPEG with Exif, which heif-enc carries over
convert -size 16x16 xc:gray plain.png
heif-enc -q 50 plain.png -o "$out/heic_no_exif.heic"
cp plain.jpg h.jpg && dates h.jpg "2026:01:01 00:00:01" "2026:01:01 00:00:02" "2026:01:01 00:00:03"
heif-enc -q 50 h.jpg -o "$out/heic.heic"
heif-enc -A -q 50 h.jpg -o "$out/avif.avif"

# CR3: CMT1 is an exiftool-written TIFF with DateTime, CMT2 the Exif tags
raw t_le.tif cmt1.tif - - "2022:02:02 02:02:02" "Canon"
bytes cr3 cmt1.tif "$out/cr3.cr3" "2022:02:01 13:14:15" "2022:02:01 13:14:16"

# Movies: a header at the start, a header after 300 KiB of media data, none set
lavfi="color=c=gray:s=16x16:d=0.04"
ffmpeg -loglevel error -fflags +bitexact -f lavfi -i "$lavfi" -c:v mjpeg -frames:v 1 -movflags +faststart \
    -metadata creation_time=2025-07-01T10:20:30Z "$out/mov_faststart.mov"
ffmpeg -loglevel error -fflags +bitexact -f lavfi -i "color=c=gray:s=640x480:d=0.04" -c:v rawvideo -pix_fmt gray -frames:v 1 \
    -metadata creation_time=2025-07-02T22:59:58Z "$out/mov_moov_at_end.mov"
ffmpeg -loglevel error -fflags +bitexact -f lavfi -i "$lavfi" -c:v mjpeg -frames:v 1 "$out/mp4_no_date.mp4"
ffmpeg -loglevel error -fflags +bitexact -f lavfi -i "$lavfi" -c:v mjpeg -frames:v 1 \
    -metadata creation_time=1999-12-31T23:59:59Z "$out/mp4.mp4"
head -c 300000 "$out/mov_moov_at_end.mov" >"$out/mov_cut_before_moov.mov"

# Not a picture at all, and too short to be one.
printf 'just some text, no picture\n' >"$out/text.jpg"
printf '\377\330' >"$out/jpeg_two_bytes.jpg"

ls -l "$out"
