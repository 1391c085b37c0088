#!/usr/bin/env python3
"""Draws the Express edition's splash picture, Splashx.png, shown while the program starts.

The shapes, canvas and PNG writer are those of resources/make_resdat.py, so the picture
matches the program's other pictures and needs no binary file in the source tree.

Usage: make_splash.py --output Splashx.png
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources"))

import make_resdat as pic  # noqa: E402

WIDTH, HEIGHT = 360, 200
# The Express edition's green, as in its icon.
HI, LO, EDGE = (130, 215, 100), (35, 130, 40), (20, 80, 25)


def draw_splash():
    cv = pic.Canvas(WIDTH, HEIGHT)
    cv.framed(pic.box(0.0, 0.0, WIDTH, HEIGHT), pic.vgrad(0, HI, HEIGHT, LO), EDGE, 2.0)
    # A film strip with a forward arrow, the icon's picture at a larger scale.
    film = pic.box(60.0, 50.0, 180.0, 150.0, 8.0)
    holes = pic.union(*[pic.box(68.0, y, 80.0, y + 12.0, 2.0) for y in (60.0, 94.0, 128.0)],
                      *[pic.box(160.0, y, 172.0, y + 12.0, 2.0) for y in (60.0, 94.0, 128.0)])
    cv.paint(pic.subtract(film, holes), (250, 250, 252))
    cv.paint(pic.box(95.0, 62.0, 145.0, 138.0, 3.0), LO)
    arrow = pic.polygon([(200.0, 60.0), (300.0, 100.0), (200.0, 140.0)])
    cv.paint(pic.union(arrow, pic.box(180.0, 88.0, 210.0, 112.0, 3.0)), (255, 225, 90))
    return cv


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", required=True, help="the PNG file to write")
    args = parser.parse_args(argv)
    try:
        data = pic.png_bytes(draw_splash())
        os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
        tmp = args.output + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, args.output)
    except OSError as e:
        print("make_splash: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
