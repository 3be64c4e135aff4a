#!/usr/bin/env python3
"""Adds N pictures of another camera to a library that tolvane imported into:
IMG_00001.JPG upwards from /media/other/DCIM/100CANON, of sizes from 3,000 to
9,000 bytes (never that of the card's pictures), into the day folders the
library has, round robin, each with its copy line in DIR/tolvane.his (its
checksum a made-up one: no run reads it for a picture of another name).

    bench/add_library.py DIR N
"""
import os
import sys


def main():
    lib, n = sys.argv[1], int(sys.argv[2])
    days = sorted(os.path.join(y, d) for y in os.listdir(lib) if os.path.isdir(os.path.join(lib, y))
                  for d in os.listdir(os.path.join(lib, y)))
    lines = ['=== 01/02/2026 at 10:00 ===\n']
    for i in range(n):
        size = 3000 + (i * 7919) % 6000
        size += size == 4096
        folder = days[i % len(days)]
        name = 'img_%05d.jpg' % (i + 1)
        with open(os.path.join(lib, folder, name), 'wb') as out:
            out.write(os.urandom(size))
        lines.append('copy "/media/other/DCIM/100CANON/IMG_%05d.JPG" "%s/%s" %d %d xxh128:%032x\n'
                     % (i + 1, folder, name, size, 1735000000 + i, i * 0x9e3779b97f4a7c15 % (1 << 128)))
    with open(os.path.join(lib, 'tolvane.his'), 'a') as his:
        his.writelines(lines)


main()
