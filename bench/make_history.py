#!/usr/bin/env python3
"""Writes DIR/tolvane.his as years of imports write it: LINES lines, a header
per card of 500 pictures, a folder line per day, the rest copy lines of
pictures DSC00001.JPG upwards (the camera's counter wrapping at 9999) into
yyyy/yyyymmdd/yyyymmdd_hhmmss.jpg.

    bench/make_history.py DIR [LINES]
"""
import os
import sys

def main():
    folder = sys.argv[1]
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    out = []
    written = 0
    number = 0
    day = 0
    while written < lines:
        if number % 500 == 0:
            out.append("=== 06/14/2025 at 19:02 ===\n")
            written += 1
        if number % 100 == 0:
            day += 1
            y, d = 2000 + day // 365, day % 365
            date = "%04d%02d%02d" % (y, d // 28 % 12 + 1, d % 28 + 1)
            out.append('folder "%04d/%s"\n' % (y, date))
            written += 1
        camera = number % 9999 + 1
        size = 4000000 + (number * 7919) % 3000000
        out.append('copy "/media/card/DCIM/%03dMSDCF/DSC%05d.JPG" "%s/%s/%s_%06d.jpg" %d %d xxh128:%032x\n'
                   % (100 + camera // 1000, camera, date[:4], date, date, number % 240000, size,
                      1400000000 + number * 60, (number * 0x9e3779b97f4a7c15) & ((1 << 128) - 1)))
        written += 1
        number += 1
    with open(os.path.join(folder, "tolvane.his"), "w") as f:
        f.writelines(out[:lines])

main()
