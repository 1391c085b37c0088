#!/usr/bin/env python3
"""Draws the programs' button and control pictures and packs them, with codecs.txt,
into the resource archive Res.dat.

Every picture is drawn here from signed distance functions, so the archive needs no
binary files in the source tree and no imaging library: zlib and struct write the
RGBA PNGs, zipfile writes the archive. The output is byte-for-byte reproducible.

Usage: make_resdat.py --codecs codecs.txt --output Res.dat
"""

import argparse
import math
import os
import struct
import sys
import zipfile
import zlib

# Shapes: functions (x, y) -> signed distance in pixels, negative inside.


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def box(x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hw, abs(y - cy) - hh
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r

    return d


def _segment_distance(x, y, ax, ay, bx, by):
    ex, ey = bx - ax, by - ay
    wx, wy = x - ax, y - ay
    ee = ex * ex + ey * ey
    t = 0.0 if ee == 0 else max(0.0, min(1.0, (wx * ex + wy * ey) / ee))
    return math.hypot(wx - ex * t, wy - ey * t)


def stroke(points, width):
    """A polyline of the given width with round joins and caps."""
    segments = list(zip(points, points[1:]))

    def d(x, y):
        return min(_segment_distance(x, y, *a, *b) for a, b in segments) - width / 2

    return d


def polygon(points):
    pts = list(points)

    def d(x, y):
        best = float("inf")
        inside = False
        j = len(pts) - 1
        for i in range(len(pts)):
            (xi, yi), (xj, yj) = pts[i], pts[j]
            best = min(best, _segment_distance(x, y, xj, yj, xi, yi))
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return -best if inside else best

    return d


def arc(cx, cy, r, start, end, width):
    """A stroked arc from angle start to end (degrees, clockwise on screen)."""
    a0, a1 = math.radians(start), math.radians(end)
    p0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
    p1 = (cx + r * math.cos(a1), cy + r * math.sin(a1))

    def d(x, y):
        a = math.atan2(y - cy, x - cx)
        while a < a0:
            a += 2 * math.pi
        if a <= a1:
            dist = abs(math.hypot(x - cx, y - cy) - r)
        else:
            dist = min(math.hypot(x - p0[0], y - p0[1]), math.hypot(x - p1[0], y - p1[1]))
        return dist - width / 2

    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def grow(shape, k):
    return lambda x, y: shape(x, y) - k


def flip_y(shape, height):
    return lambda x, y: shape(x, height - y)


def rotate(shape, degrees, cx, cy):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))

    def d(x, y):
        px, py = x - cx, y - cy
        return shape(cx + c * px + s * py, cy - s * px + c * py)

    return d


# Paint: colours are (r, g, b[, a]) with 0..255 components, or functions of (x, y).


def vgrad(y0, c0, y1, c1):
    return lambda x, y: _mix(c0, c1, (y - y0) / (y1 - y0))


def _mix(c0, c1, t):
    t = max(0.0, min(1.0, t))
    c0, c1 = _rgba(c0), _rgba(c1)
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def _rgba(c):
    return tuple(c) if len(c) == 4 else (c[0], c[1], c[2], 255)


class Canvas:
    """A premultiplied RGBA picture that shapes are painted onto with anti-aliased edges."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def paint(self, shape, colour):
        for y in range(self.height):
            for x in range(self.width):
                cover = 0.5 - shape(x + 0.5, y + 0.5)
                if cover <= 0.0:
                    continue
                c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                r, g, b, a = _rgba(c)
                a = a / 255.0 * min(cover, 1.0)
                p = self.px[y * self.width + x]
                k = 1.0 - a
                p[0] = r / 255.0 * a + p[0] * k
                p[1] = g / 255.0 * a + p[1] * k
                p[2] = b / 255.0 * a + p[2] * k
                p[3] = a + p[3] * k

    def framed(self, shape, fill, edge, width=1.0):
        """A filled shape with an edge of its own, drawn inside the shape's outline."""
        self.paint(shape, edge)
        self.paint(grow(shape, -width), fill)

    def pixels(self):
        """Straight (not premultiplied) RGBA rows of 0..255 values."""
        rows = []
        for y in range(self.height):
            row = []
            for p in self.px[y * self.width:(y + 1) * self.width]:
                a = p[3]
                if a <= 0.0:
                    row.append((0, 0, 0, 0))
                    continue
                row.append(tuple(_byte(v / a) for v in p[:3]) + (_byte(a),))
            rows.append(row)
        return rows

    def map(self, fn):
        """A copy whose straight colours went through fn((r, g, b, a)) -> (r, g, b, a)."""
        out = Canvas(self.width, self.height)
        for i, p in enumerate(self.px):
            if p[3] <= 0.0:
                continue
            r, g, b, a = fn((p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]))
            out.px[i] = [r * a, g * a, b * a, a]
        return out


def _byte(v):
    return max(0, min(255, int(round(v * 255.0))))


def greyed(canvas):
    """The disabled look: the picture's lightness in pale grey, with the same outline."""

    def grey(p):
        r, g, b, a = p
        lum = 0.299 * r + 0.587 * g + 0.114 * b
        v = 0.42 + 0.5 * lum
        return (v, v, v, a)

    return canvas.map(grey)


def hard_edged(canvas):
    """Binary transparency, for image lists that cannot blend alpha."""

    def solid(p):
        r, g, b, a = p
        # Blend soft edges onto the window face so they do not turn dark once opaque.
        face = 0.94
        return (r * a + face * (1 - a), g * a + face * (1 - a), b * a + face * (1 - a),
                1.0 if a >= 0.5 else 0.0)

    return canvas.map(solid)


GREEN = dict(hi=(150, 220, 100), lo=(40, 140, 35), edge=(30, 95, 25))
RED = dict(hi=(250, 130, 115), lo=(195, 35, 30), edge=(125, 20, 20))
BLUE = dict(hi=(120, 180, 245), lo=(30, 100, 205), edge=(20, 60, 135))
FOLDER = dict(hi=(255, 226, 135), lo=(235, 175, 55), edge=(165, 112, 25))
PAPER = dict(hi=(255, 255, 255), lo=(222, 228, 238), edge=(95, 108, 128))
METAL = dict(hi=(200, 208, 220), lo=(112, 124, 145), edge=(60, 68, 85))
DISK = dict(hi=(95, 145, 220), lo=(40, 80, 160), edge=(22, 48, 105))
GLYPH = dict(hi=(105, 115, 132), lo=(38, 44, 56), edge=(30, 34, 44))
GLYPH_HOVER = dict(hi=(110, 185, 255), lo=(20, 95, 200), edge=(15, 60, 140))


def framed(cv, shape, pal, top=0.0, bottom=16.0, width=1.0):
    cv.framed(shape, vgrad(top, pal["hi"], bottom, pal["lo"]), pal["edge"], width)


# Icon parts, on a 16 x 16 grid unless said otherwise.


def plus_shape(x0=1.5, y0=1.5, size=13.0, arm=5.0):
    c0 = (size - arm) / 2
    return union(box(x0 + c0, y0, x0 + c0 + arm, y0 + size, 1.0),
                 box(x0, y0 + c0, x0 + size, y0 + c0 + arm, 1.0))


def arrow_up(top=1.5, bottom=14.5):
    head = top + 6.5
    return grow(polygon([(8, top + 0.5), (14.0, head), (10.5, head), (10.5, bottom - 0.5),
                         (5.5, bottom - 0.5), (5.5, head), (2.0, head)]), 0.5)


def check_box(cv, x0, y0, x1, y1):
    framed(cv, box(x0, y0, x1, y1, 1.5), PAPER, y0, y1)


def tick(cv, scale=1.0, dx=0.0, dy=0.0):
    pts = [(3.8, 8.2), (6.8, 11.3), (12.6, 4.2)]
    pts = [(dx + 8 + (x - 8) * scale, dy + 8 + (y - 8) * scale) for x, y in pts]
    cv.paint(stroke(pts, 3.6 * scale), (25, 95, 25))
    cv.paint(stroke(pts, 2.0 * scale), vgrad(3, (95, 200, 60), 12, (35, 150, 35)))


def folder_back(cv):
    framed(cv, polygon([(1.5, 3.0), (6.0, 3.0), (7.5, 4.5), (14.0, 4.5), (14.0, 13.5),
                        (1.5, 13.5)]), dict(FOLDER, hi=(240, 190, 80), lo=(215, 150, 40)))


def folder_front(cv):
    framed(cv, polygon([(3.8, 7.0), (15.5, 7.0), (13.8, 13.5), (1.5, 13.5)]), FOLDER, 7, 14)


def floppy(cv, label_lines=0):
    body = polygon([(1.5, 1.5), (12.3, 1.5), (14.5, 3.7), (14.5, 14.5), (1.5, 14.5)])
    framed(cv, body, DISK)
    cv.paint(box(4.5, 1.5, 11.5, 6.0, 0.5), (205, 212, 222))
    cv.paint(box(9.0, 2.5, 10.5, 5.0), (60, 70, 90))
    cv.paint(box(3.5, 8.5, 12.5, 14.0, 0.8), (250, 250, 252))
    for i in range(label_lines):
        y = 10.3 + i * 2.0
        cv.paint(box(5.0, y - 0.45, 11.0, y + 0.45), (80, 120, 190))


def badge_plus(cv):
    shape = plus_shape(8.5, 8.5, 7.0, 2.8)
    cv.paint(grow(shape, 1.2), (255, 255, 255, 230))
    framed(cv, shape, GREEN, 8.5, 15.5, 0.8)


def film(cv, x0, y0, x1, y1):
    cv.framed(box(x0, y0, x1, y1, 0.8), vgrad(y0, (90, 95, 110), y1, (40, 42, 52)), (25, 25, 32))
    y = y0 + 1.8
    while y + 1.2 <= y1 - 0.8:
        cv.paint(box(x0 + 1.0, y, x0 + 2.3, y + 1.2), (235, 235, 240))
        cv.paint(box(x1 - 2.3, y, x1 - 1.0, y + 1.2), (235, 235, 240))
        y += 2.4
    cv.paint(box(x0 + 3.2, y0 + 2.0, x1 - 3.2, y1 - 2.0), vgrad(y0, (140, 200, 250), y1, (70, 130, 200)))


def gear(cv, cx=8.0, cy=8.0, r=5.0, pal=METAL):
    teeth = [rotate(box(cx - 1.4, cy - r - 2.2, cx + 1.4, cy, 0.5), a, cx, cy)
             for a in range(0, 360, 45)]
    shape = subtract(union(circle(cx, cy, r), *teeth), circle(cx, cy, 2.1))
    framed(cv, shape, pal, cy - r - 2, cy + r + 2)


def out_arrow(cv):
    shaft = stroke([(6.2, 11.0), (12.0, 5.2)], 2.2)
    head = polygon([(15.3, 1.4), (14.8, 9.0), (7.7, 1.9)])
    shape = union(shaft, head)
    cv.paint(grow(shape, 1.3), (255, 255, 255, 235))
    cv.framed(shape, vgrad(2, (110, 215, 90), 12, (30, 140, 35)), (25, 90, 20), 0.8)


# The pictures. Each drawing returns a Canvas.


def draw_add():
    cv = Canvas(16, 16)
    framed(cv, plus_shape(), GREEN)
    return cv


def draw_remove():
    cv = Canvas(16, 16)
    framed(cv, box(1.5, 5.5, 14.5, 10.5, 1.0), RED, 5.5, 10.5)
    return cv


def draw_delete():
    cv = Canvas(16, 16)
    cross = union(stroke([(3.5, 3.5), (12.5, 12.5)], 4.2), stroke([(12.5, 3.5), (3.5, 12.5)], 4.2))
    framed(cv, cross, RED)
    return cv


def draw_up():
    cv = Canvas(16, 16)
    framed(cv, arrow_up(), BLUE)
    return cv


def draw_top():
    cv = Canvas(16, 16)
    framed(cv, union(box(2.0, 1.0, 14.0, 4.0, 0.8), arrow_up(5.0, 15.0)), BLUE)
    return cv


def draw_down():
    cv = Canvas(16, 16)
    framed(cv, flip_y(arrow_up(), 16), BLUE)
    return cv


def draw_bottom():
    cv = Canvas(16, 16)
    framed(cv, flip_y(union(box(2.0, 1.0, 14.0, 4.0, 0.8), arrow_up(5.0, 15.0)), 16), BLUE)
    return cv


def draw_check():
    cv = Canvas(16, 16)
    check_box(cv, 1.5, 2.5, 13.5, 14.5)
    tick(cv, 1.0, 0.5, 1.0)
    return cv


def draw_uncheck():
    cv = Canvas(16, 16)
    check_box(cv, 1.5, 2.5, 13.5, 14.5)
    return cv


def draw_checkall(ticked=True):
    cv = Canvas(16, 16)
    for x, y in ((5.5, 0.5), (0.5, 5.5)):
        check_box(cv, x, y, x + 10.0, y + 10.0)
        if ticked:
            tick(cv, 0.72, x + 5.0 - 8.0 + 0.3, y + 5.0 - 8.0 + 0.4)
    return cv


def draw_openlist():
    cv = Canvas(16, 16)
    folder_back(cv)
    cv.framed(box(4.5, 1.5, 13.0, 10.0, 0.5), (255, 255, 255), (110, 120, 140), 0.8)
    for i in range(3):
        y = 3.6 + i * 1.9
        cv.paint(box(6.0, y - 0.4, 11.6, y + 0.4), (70, 110, 185))
    folder_front(cv)
    return cv


def draw_savelist():
    cv = Canvas(16, 16)
    floppy(cv, label_lines=2)
    return cv


def draw_saveas():
    cv = Canvas(16, 16)
    floppy(cv, label_lines=1)
    badge_plus(cv)
    return cv


def draw_prop():
    cv = Canvas(16, 16)
    gear(cv)
    return cv


def draw_advprop():
    cv = Canvas(16, 16)
    for i, knob in enumerate((10.5, 5.0, 8.5)):
        y = 3.5 + i * 4.5
        cv.framed(box(1.5, y - 1.0, 14.5, y + 1.0, 1.0), (215, 220, 228), (95, 105, 120), 0.8)
        framed(cv, box(knob - 2.0, y - 2.6, knob + 2.0, y + 2.6, 1.0), BLUE, y - 2.6, y + 2.6)
    return cv


def draw_convert():
    cv = Canvas(16, 16)
    film(cv, 0.5, 1.0, 10.0, 15.0)
    arrow = grow(polygon([(5.5, 7.0), (10.0, 7.0), (10.0, 3.8), (15.3, 9.0), (10.0, 14.2),
                          (10.0, 11.0), (5.5, 11.0)]), 0.3)
    cv.paint(grow(arrow, 1.2), (255, 255, 255, 235))
    framed(cv, arrow, GREEN, 4, 14)
    return cv


def draw_stopconv():
    cv = Canvas(16, 16)
    octagon = [(8 + 7.0 * math.cos(math.radians(22.5 + 45 * i)),
                8 + 7.0 * math.sin(math.radians(22.5 + 45 * i))) for i in range(8)]
    framed(cv, grow(polygon(octagon), 0.3), RED)
    cv.paint(box(5.0, 5.0, 11.0, 11.0, 0.8), (255, 255, 255))
    return cv


def draw_jump2out():
    cv = Canvas(16, 16)
    folder_back(cv)
    folder_front(cv)
    out_arrow(cv)
    return cv


def draw_openfolder():
    cv = Canvas(16, 16)
    folder_back(cv)
    cv.framed(box(4.0, 2.5, 12.5, 9.0, 0.5), (255, 255, 255), (120, 130, 145), 0.8)
    folder_front(cv)
    return cv


def draw_exit():
    cv = Canvas(16, 16)
    cv.framed(box(1.5, 1.0, 10.5, 15.0, 0.6), vgrad(1, (150, 110, 75), 15, (105, 70, 40)),
              (70, 45, 25))
    cv.paint(box(2.8, 2.3, 9.2, 15.0), vgrad(1, (60, 62, 70), 15, (25, 26, 30)))
    cv.framed(polygon([(2.8, 2.3), (7.5, 3.8), (7.5, 15.5), (2.8, 15.0)]),
              vgrad(2, (205, 160, 110), 15, (150, 105, 60)), (90, 60, 30), 0.8)
    cv.paint(circle(6.4, 9.0, 0.7), (255, 220, 120))
    arrow = grow(polygon([(8.0, 7.2), (11.3, 7.2), (11.3, 4.6), (15.4, 8.6), (11.3, 12.6),
                          (11.3, 10.0), (8.0, 10.0)]), 0.2)
    cv.paint(grow(arrow, 1.1), (255, 255, 255, 235))
    framed(cv, arrow, GREEN, 4.6, 12.6, 0.8)
    return cv


def draw_combobtn():
    cv = Canvas(12, 12)
    cv.paint(grow(polygon([(2.6, 4.3), (9.4, 4.3), (6.0, 8.2)]), 0.4),
             vgrad(4, (70, 75, 85), 8.5, (25, 28, 34)))
    return cv


def draw_list_check(ticked):
    cv = Canvas(16, 16)
    check_box(cv, 2.5, 2.5, 13.5, 13.5)
    if ticked:
        tick(cv, 0.85, 0.3, 0.3)
    return cv


def draw_busy(frame):
    """One of three frames of a spinner of three comet arcs, turning 40 degrees a frame,
    so that the loop 1, 2, 3, 1 turns on without a jump."""
    cv = Canvas(16, 16)
    offset = -90 + 40 * frame
    sweep = 66

    def colour_at(start):
        def c(x, y):
            a = math.degrees(math.atan2(y - 8, x - 8))
            return _mix((165, 205, 250), (15, 85, 195), ((a - start + 180) % 360 - 180) / sweep)

        return c

    for k in range(3):
        start = offset + 120 * k
        cv.paint(arc(8, 8, 5.0, start, start + sweep, 3.0), colour_at(start))
    return cv


def draw_player(kind, pal):
    cv = Canvas(16, 16)
    if kind == "stop":
        framed(cv, box(3.0, 3.0, 13.0, 13.0, 1.2), pal, 3, 13)
    elif kind == "play":
        framed(cv, grow(polygon([(4.5, 2.5), (13.5, 8.0), (4.5, 13.5)]), 0.8), pal, 2, 14)
    elif kind == "pause":
        framed(cv, union(box(3.0, 2.5, 7.0, 13.5, 0.8), box(9.0, 2.5, 13.0, 13.5, 0.8)), pal, 2, 14)
    elif kind == "capture":
        body = union(box(1.0, 4.5, 15.0, 14.0, 1.6), box(4.8, 2.2, 10.2, 5.5, 1.0))
        framed(cv, subtract(body, circle(8.0, 9.2, 3.7)), pal, 2, 14)
        cv.framed(circle(8.0, 9.2, 3.0), vgrad(6, (225, 235, 250), 12, (150, 170, 200)),
                  pal["edge"], 0.9)
        cv.paint(circle(8.0, 9.2, 1.2), pal["lo"])
        cv.paint(box(11.8, 6.0, 13.6, 7.2, 0.4), (250, 230, 140))
    return cv


def draw_track(width, height, pal, wedge=False):
    cv = Canvas(width, height)
    if wedge:
        shape = grow(polygon([(1.0, 12.0), (width - 1.0, 12.0), (width - 1.0, 3.0)]), 0.5)
    else:
        shape = box(0.5, 5.0, width - 0.5, 11.0, 3.0)
    framed(cv, shape, pal, 3 if wedge else 5, 12 if wedge else 11)
    return cv


TRACK = dict(hi=(150, 156, 168), lo=(222, 226, 234), edge=(110, 116, 128))
SEEK_FILL = dict(hi=(120, 185, 250), lo=(35, 110, 210), edge=(20, 70, 150))
VOLUME_FILL = dict(hi=(150, 225, 110), lo=(45, 150, 40), edge=(30, 95, 25))
THUMB = dict(hi=(255, 255, 255), lo=(200, 206, 216), edge=(95, 105, 122))
THUMB_HOVER = dict(hi=(255, 255, 255), lo=(190, 215, 245), edge=(25, 90, 190))


def draw_seek_thumb(hover):
    cv = Canvas(14, 14)
    framed(cv, circle(7.0, 7.0, 6.5), THUMB_HOVER if hover else THUMB, 0, 14, 1.1 if hover else 1.0)
    cv.paint(circle(7.0, 7.0, 2.8 if hover else 2.3), vgrad(4, (120, 185, 250), 10, (30, 100, 205)))
    return cv


def draw_volume_thumb(hover):
    cv = Canvas(7, 16)
    framed(cv, box(0.5, 1.0, 6.5, 15.0, 2.2), THUMB_HOVER if hover else THUMB, 1, 15,
           1.1 if hover else 1.0)
    for y in (6.0, 8.0, 10.0):
        cv.paint(box(2.0, y - 0.4, 5.0, y + 0.4), (30, 100, 205) if hover else (120, 128, 142))
    return cv


def pictures():
    """Every member picture by name, drawn afresh."""
    out = {}

    def pair(stem, draw):
        normal = draw()
        out[stem + "1.png"] = normal
        out[stem + "2.png"] = greyed(normal)

    for stem, draw in (("add", draw_add), ("remove", draw_remove), ("openlist", draw_openlist),
                       ("savelist", draw_savelist), ("prop", draw_prop), ("up", draw_up),
                       ("top", draw_top), ("down", draw_down), ("bottom", draw_bottom),
                       ("check", draw_check), ("checkall", draw_checkall),
                       ("uncheck", draw_uncheck),
                       ("uncheckall", lambda: draw_checkall(False)), ("convert", draw_convert),
                       ("stopconv", draw_stopconv)):
        pair(stem, draw)

    # The output-folder picture serves the profile panel, the tool bar and the
    # Express window's button; none of them is a disabled look.
    for name in ("jump2out.png", "jump2out1.png", "jump2out2.png"):
        out[name] = draw_jump2out()
    out["saveas.png"] = draw_saveas()
    out["delete.png"] = draw_delete()
    out["advprop.png"] = draw_advprop()
    out["openfolder1.png"] = draw_openfolder()
    out["exit1.png"] = draw_exit()
    out["combobtn1.png"] = draw_combobtn()

    out["listcheck.png"] = draw_list_check(True)
    out["listuncheck.png"] = draw_list_check(False)
    for frame in (1, 2, 3):
        busy = draw_busy(frame - 1)
        out["ana%d.png" % frame] = busy
        out["ana%d_5.png" % frame] = hard_edged(busy)

    for kind in ("stop", "play", "pause", "capture"):
        normal = draw_player(kind, GLYPH)
        out[kind + ".png"] = normal
        out[kind + "1.png"] = draw_player(kind, GLYPH_HOVER)
        out[kind + "2.png"] = greyed(normal)

    out["sldbk.png"] = draw_track(200, 16, TRACK)
    out["sldbka.png"] = draw_track(200, 16, SEEK_FILL)
    out["sldtn.png"] = draw_seek_thumb(False)
    out["sldtna.png"] = draw_seek_thumb(True)
    out["vol.png"] = draw_track(50, 16, TRACK, wedge=True)
    out["vola.png"] = draw_track(50, 16, VOLUME_FILL, wedge=True)
    out["voltb.png"] = draw_volume_thumb(False)
    out["voltba.png"] = draw_volume_thumb(True)
    return out


def png_bytes(canvas):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for row in canvas.pixels():
        raw.append(0)  # filter type None
        for px in row:
            raw.extend(px)
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def _member(name):
    # A fixed time stamp keeps the archive identical from build to build.
    info = zipfile.ZipInfo(name, date_time=(2000, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    return info


def write_archive(path, codecs_text):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    # Written beside the target and renamed, so a failed run never leaves half an archive.
    tmp = path + ".tmp"
    try:
        with zipfile.ZipFile(tmp, "w") as zf:
            for name, canvas in sorted(pictures().items()):
                zf.writestr(_member(name), png_bytes(canvas))
            zf.writestr(_member("codecs.txt"), codecs_text)
        os.replace(tmp, path)
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)


def read_codecs(path):
    with open(path, "rb") as f:
        data = f.read()
    data.decode("utf-8")  # refuse a file that the programs could not read as UTF-8
    if b"\r" in data:
        raise ValueError("%s: carriage returns would end up in the menu texts" % path)
    return data


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--codecs", required=True, help="the codec download list")
    parser.add_argument("--output", required=True, help="the archive to write")
    args = parser.parse_args(argv)
    try:
        write_archive(args.output, read_codecs(args.codecs))
    except (OSError, ValueError) as e:
        print("make_resdat: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
