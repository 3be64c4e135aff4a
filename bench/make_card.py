#!/usr/bin/env python3
"""Makes a camera card for the benchmarks.

    make_card.py KIND DIR N [--bytes TOTAL] [--days D] [--shuffle-times]
                 [--template JPEG] [--flat] [--folders F]

DIR/DCIM/100MSDCF, 101MSDCF ... (at most 100 folders, at least 1,000
pictures each where N allows) hold N pictures DSC00001.JPG upwards, folder
by folder; DIR/MISC/notes.txt and a dot folder DIR/.Trashes/DSC00001.JPG are
there too, and a link DIR/DCIM/trash to that dot folder, which no tool
should take or follow.  Picture i of the card, in the order
of its paths, is dated 2024-12-30 00:00 UTC plus i * D days / N, so each of
the D days is one run of neighbours (2024 and 2025 both appear); its
modification time is that date.

KIND:
  empty   empty files
  random  random bytes, TOTAL / N bytes each
  exif    a JPEG with an Exif DateTimeOriginal of that date (the template,
          the repository's jpeg_original.jpg, padded to 4 KiB, its date
          bytes patched per file)

--shuffle-times shuffles the times among the pictures of each day, so the
days stay runs of neighbours in name order but the times within a day do
not follow it.  --flat puts the N pictures into DIR itself, with nothing
beside them.  --folders F makes F folders instead (100MSDCF upwards, then
1000MSDCF and so on).
"""
import argparse
import datetime
import os
import random
import struct

START = datetime.datetime(2024, 12, 30, tzinfo=datetime.timezone.utc)
TEMPLATE_DATE = b'2025:06:14 15:30:12'


def folders_for(n):
    return max(1, min(100, n // 1000))


def dates(n, days, shuffle):
    span = days * 86400
    stamps = [int(START.timestamp()) + i * span // n for i in range(n)]
    if shuffle:
        rng = random.Random(25)
        by_day = {}
        for i, t in enumerate(stamps):
            by_day.setdefault(t // 86400, []).append(i)
        for members in by_day.values():
            times = [stamps[i] for i in members]
            rng.shuffle(times)
            for i, t in zip(members, times):
                stamps[i] = t
    return stamps


def exif_template(path):
    jpeg = open(path, 'rb').read()
    pad = 4096 - len(jpeg) - 4
    app2 = b'\xff\xe2' + struct.pack('>H', pad + 2) + b'\0' * pad
    shot = bytearray(jpeg[:2] + app2 + jpeg[2:])
    offsets = []
    at = shot.find(TEMPLATE_DATE)
    while at >= 0:
        offsets.append(at)
        at = shot.find(TEMPLATE_DATE, at + 1)
    return shot, offsets


def main():
    p = argparse.ArgumentParser()
    p.add_argument('kind', choices=('empty', 'random', 'exif'))
    p.add_argument('dir')
    p.add_argument('n', type=int)
    p.add_argument('--bytes', type=int, default=0)
    p.add_argument('--days', type=int, default=100)
    p.add_argument('--shuffle-times', action='store_true')
    p.add_argument('--template')
    p.add_argument('--flat', action='store_true')
    p.add_argument('--folders', type=int, default=0)
    a = p.parse_args()

    stamps = dates(a.n, a.days, a.shuffle_times)
    size = a.bytes // a.n if a.kind == 'random' else 0
    if a.kind == 'exif':
        shot, offsets = exif_template(a.template)
    if a.flat:
        nf = 1
        os.makedirs(a.dir)
    else:
        nf = a.folders or folders_for(a.n)
        os.makedirs(os.path.join(a.dir, 'MISC'))
        open(os.path.join(a.dir, 'MISC', 'notes.txt'), 'w').write('notes\n')
        os.makedirs(os.path.join(a.dir, '.Trashes'))
        open(os.path.join(a.dir, '.Trashes', 'DSC00001.JPG'), 'w').close()
        os.makedirs(os.path.join(a.dir, 'DCIM'))
        os.symlink('../.Trashes', os.path.join(a.dir, 'DCIM', 'trash'))
    i = 0
    for f in range(nf):
        folder = a.dir if a.flat else os.path.join(a.dir, 'DCIM', '%dMSDCF' % (100 + f))
        os.makedirs(folder, exist_ok=True)
        count = a.n // nf + (1 if f < a.n % nf else 0)
        width = max(5, len(str(count)))
        for k in range(1, count + 1):
            path = os.path.join(folder, 'DSC%0*d.JPG' % (width, k))
            t = stamps[i]
            with open(path, 'wb') as out:
                if a.kind == 'random':
                    out.write(os.urandom(size))
                elif a.kind == 'exif':
                    text = datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime('%Y:%m:%d %H:%M:%S').encode()
                    for at in offsets:
                        shot[at:at + len(text)] = text
                    out.write(shot)
            os.utime(path, (t, t))
            i += 1


if __name__ == '__main__':
    main()
