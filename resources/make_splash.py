#!/usr/bin/env python3
"""Draws an edition's splash picture, shown while the program starts: Splash.png for Quorvex,
Splashx.png for Quorvex Express.

The shapes, canvas and PNG writer are those of make_resdat.py, so the picture matches the
program's other pictures and needs no binary file in the source tree. The editions differ only
in their colour, the colour of their icons.

Usage: make_splash.py --edition full|express --output Splash.png
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import make_resdat as pic  # noqa: E402

WIDTH, HEIGHT = 360, 200
# Light and dark shade of the background and its edge: the full edition is blue, the Express
# edition green, as in their icons.
EDITIONS = {
    "full": dict(hi=(95, 160, 240), lo=(25, 70, 170), edge=(15, 40, 105)),
    "express": dict(hi=(130, 215, 100), lo=(35, 130, 40), edge=(20, 80, 25)),
}


def draw_splash(pal):
    cv = pic.Canvas(WIDTH, HEIGHT)
    cv.framed(pic.box(0.0, 0.0, WIDTH, HEIGHT), pic.vgrad(0, pal["hi"], HEIGHT, pal["lo"]),
              pal["edge"], 2.0)
    # A film strip with a forward arrow, the icon's picture at a larger scale.
    film = pic.box(60.0, 50.0, 180.0, 150.0, 8.0)
    holes = pic.union(*[pic.box(68.0, y, 80.0, y + 12.0, 2.0) for y in (60.0, 94.0, 128.0)],
                      *[pic.box(160.0, y, 172.0, y + 12.0, 2.0) for y in (60.0, 94.0, 128.0)])
    cv.paint(pic.subtract(film, holes), (250, 250, 252))
    cv.paint(pic.box(95.0, 62.0, 145.0, 138.0, 3.0), pal["lo"])
    arrow = pic.polygon([(200.0, 60.0), (300.0, 100.0), (200.0, 140.0)])
    cv.paint(pic.union(arrow, pic.box(180.0, 88.0, 210.0, 112.0, 3.0)), (255, 225, 90))
    return cv


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--edition", required=True, choices=sorted(EDITIONS),
                        help="whose picture to draw")
    parser.add_argument("--output", required=True, help="the PNG file to write")
    args = parser.parse_args(argv)
    try:
        data = pic.png_bytes(draw_splash(EDITIONS[args.edition]))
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
