#!/usr/bin/env python3
"""Draws the two programs' icons and writes them as PNG bytes in a C++ include file.

The shapes, canvas and PNG writer are those of resources/make_resdat.py, so the icons
match the rest of the program's pictures and need no binary file in the source tree.

Usage: make_icons.py --output ProgramIconData.inc
"""

import argparse
import os
import sys

sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources"))

import make_resdat as pic  # noqa: E402

SIZES = (16, 32, 48)
# The full edition is blue, the Express edition green.
EDITIONS = {
    "Full": dict(hi=(95, 160, 240), lo=(25, 70, 170), edge=(15, 40, 105)),
    "Express": dict(hi=(130, 215, 100), lo=(35, 130, 40), edge=(20, 80, 25)),
}


def draw_icon(size, pal):
    """A rounded tile with a film frame and a forward arrow, drawn on a 32 grid."""
    k = size / 32.0

    def s(shape):
        return lambda x, y: shape(x / k, y / k) * k

    cv = pic.Canvas(size, size)
    tile = s(pic.box(1.0, 1.0, 31.0, 31.0, 6.0))
    cv.framed(tile, pic.vgrad(0, pal["hi"], size, pal["lo"]), pal["edge"], max(1.0, k))
    film = pic.box(5.0, 8.0, 19.0, 24.0, 1.5)
    holes = pic.union(*[pic.box(6.5, y, 8.5, y + 2.0, 0.4) for y in (10.0, 14.0, 18.0)],
                      *[pic.box(15.5, y, 17.5, y + 2.0, 0.4) for y in (10.0, 14.0, 18.0)])
    cv.paint(s(pic.subtract(film, holes)), (250, 250, 252))
    cv.paint(s(pic.box(10.0, 10.5, 14.0, 21.5, 0.6)), pal["lo"])
    arrow = pic.polygon([(20.0, 11.0), (28.0, 16.0), (20.0, 21.0)])
    cv.paint(s(pic.union(arrow, pic.box(17.5, 14.2, 21.0, 17.8, 0.5))), (255, 225, 90))
    return cv


def write_include(path):
    lines = ["// Drawn by make_icons.py; PNG bytes of the program icons, one array per size."]
    for edition, pal in EDITIONS.items():
        for size in SIZES:
            data = pic.png_bytes(draw_icon(size, pal))
            lines.append("static const unsigned char k%sIcon%d[] = {" % (edition, size))
            for i in range(0, len(data), 16):
                lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
            lines.append("};")
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", required=True, help="the include file to write")
    args = parser.parse_args(argv)
    try:
        write_include(args.output)
    except OSError as e:
        print("make_icons: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
