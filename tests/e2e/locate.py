#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Finds things on a screenshot, the way a person finds them by looking.

  locate.py image SHOT.png PICTURE.png [X Y W H]
      Centre "x y" of the first place where PICTURE (a toolbar or button
      image, transparent pixels ignored) appears on the screenshot, searched
      within the given rectangle (default: the whole screen).
  locate.py white SHOT.png X Y W H
      The white areas (list bodies, text fields) inside the rectangle, one
      "x y w h" line each, largest first.
  locate.py keylist SHOT.png X Y W H
      "x y w h" of the key list: the topmost white box 150 to 400 pixels wide
      and at least 60 high (its first line is at its top while no key is
      selected).
  locate.py filerows SHOT.png X Y W H
      The rows of the file list, selected or not, top to bottom, one "x y w h"
      line each: strips at least 400 pixels wide and 12 to 40 high, white or
      of the selection's colour (the list draws a rule under every row).
  locate.py ink SHOT.png X Y W H
      How many dark pixels (text) the rectangle holds.
  locate.py textlines SHOT.png X Y W H
      The lines of text inside the rectangle, top to bottom, one "y h" line
      each: bands of rows that hold dark pixels.

Exits with 1 when nothing is found.
"""
import re
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402


class Picture:
    """Pixels of a PNG file as rows of RGB bytes plus an opacity mask."""

    def __init__(self, path):
        pb = GdkPixbuf.Pixbuf.new_from_file(path)
        self.width, self.height = pb.get_width(), pb.get_height()
        n, stride = pb.get_n_channels(), pb.get_rowstride()
        data = pb.get_pixels()
        self.rows, self.opaque = [], []
        for y in range(self.height):
            line = data[y * stride:y * stride + self.width * n]
            if n == 4:
                self.rows.append(bytes(b for i, b in enumerate(line) if i % 4 != 3))
                self.opaque.append([line[x * 4 + 3] == 255 for x in range(self.width)])
            else:
                self.rows.append(bytes(line))
                self.opaque.append([True] * self.width)

    def pixel(self, x, y):
        r = self.rows[y]
        return r[3 * x], r[3 * x + 1], r[3 * x + 2]


def clip(shot, args):
    if not args:
        return 0, 0, shot.width, shot.height
    x, y, w, h = (int(a) for a in args)
    x0, y0 = max(0, x), max(0, y)
    return x0, y0, min(shot.width, x + w) - x0, min(shot.height, y + h) - y0


def find_image(shot, pic, area):
    ax, ay, aw, ah = area
    # The longest run of opaque pixels of the picture is searched as a byte
    # string in every screen row; each hit is then checked pixel by pixel.
    best = (0, 0, 0)  # length, row, start
    for y in range(pic.height):
        run = 0
        for x in range(pic.width + 1):
            if x < pic.width and pic.opaque[y][x]:
                run += 1
                continue
            if run > best[0]:
                best = (run, y, x - run)
            run = 0
    length, ry, rx = best
    if length < 8:
        return None
    needle = pic.rows[ry][3 * rx:3 * (rx + length)]
    for sy in range(ay + ry, ay + ah - (pic.height - ry) + 1):
        row = shot.rows[sy]
        start = 3 * ax
        end = 3 * (ax + aw)
        while True:
            hit = row.find(needle, start, end)
            if hit < 0:
                break
            start = hit + 1
            if hit % 3:
                continue
            x0, y0 = hit // 3 - rx, sy - ry
            if x0 < ax or x0 + pic.width > ax + aw:
                continue
            if matches(shot, pic, x0, y0):
                return x0 + pic.width // 2, y0 + pic.height // 2
    return None


def matches(shot, pic, x0, y0, tolerance=24):
    for y in range(pic.height):
        for x in range(pic.width):
            if not pic.opaque[y][x]:
                continue
            a, b = pic.pixel(x, y), shot.pixel(x0 + x, y0 + y)
            if any(abs(p - q) > tolerance for p, q in zip(a, b)):
                return False
    return True


WHITE = bytes(1 if b >= 250 else 0 for b in range(256))


def white_runs(row, x0, x1):
    """Runs [a, b) of white pixels (every channel at least 250) in a row."""
    flags = row[3 * x0:3 * x1].translate(WHITE)
    runs = []
    for m in re.finditer(b"\x01+", flags):
        a, b = -(-m.start() // 3), m.end() // 3
        if a < b:
            runs.append((x0 + a, x0 + b))
    return runs


def white_areas(shot, area, min_width=40, min_height=20):
    """Bounding boxes of the connected white areas, from runs of white pixels
    joined where they overlap a run of the row above."""
    ax, ay, aw, ah = area
    parent = []

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    boxes = []   # per run id: [x0, y0, x1, y1]
    above = []   # (x0, x1, id) of the previous row
    for y in range(ay, ay + ah):
        here = []
        for a, b in white_runs(shot.rows[y], ax, ax + aw):
            rid = len(parent)
            parent.append(rid)
            boxes.append([a, y, b - 1, y])
            for pa, pb, pid in above:
                if pa < b and a < pb:
                    r1, r2 = root(pid), root(rid)
                    if r1 != r2:
                        parent[r2] = r1
            here.append((a, b, rid))
        above = here
    merged = {}
    for i, (x0, y0, x1, y1) in enumerate(boxes):
        r = root(i)
        m = merged.setdefault(r, [x0, y0, x1, y1])
        m[0], m[1], m[2], m[3] = min(m[0], x0), min(m[1], y0), max(m[2], x1), max(m[3], y1)
    result = []
    for x0, y0, x1, y1 in merged.values():
        w, h = x1 - x0 + 1, y1 - y0 + 1
        if w >= min_width and h >= min_height:
            result.append((x0, y0, w, h))
    result.sort(key=lambda b: b[2] * b[3], reverse=True)
    return result


def file_rows(shot, box):
    """The rows inside a white list body, selected or not: white bands
    between the rules the list draws under its rows (lines that are mostly
    not white), and bands of the selection's colour, 12 to 40 pixels high.
    A white band that a line runs down from top to bottom is the column
    header, not a row."""
    x0, y0, w, h = box
    x1 = x0 + w

    def white(y):
        return sum(b - a for a, b in white_runs(shot.rows[y], x0, x1)) >= w / 2

    rows, start, kind = [], y0, white(y0)
    for y in range(y0 + 1, y0 + h + 1):
        here = white(y) if y < y0 + h else None
        if here == kind:
            continue
        if 12 <= y - start < 40:
            header = kind and any(all(min(shot.pixel(x, yy)) < 250 for yy in range(start, y))
                                  for x in range(x0 + 4, x1 - 4))
            if not header:
                rows.append((x0, start, w, y - start))
        start, kind = y, here
    return rows


def main(argv):
    if len(argv) >= 3 and argv[0] == "image":
        shot = Picture(argv[1])
        found = find_image(shot, Picture(argv[2]), clip(shot, argv[3:]))
        if not found:
            return 1
        print("%d %d" % found)
        return 0
    if len(argv) == 6 and argv[0] == "white":
        shot = Picture(argv[1])
        boxes = white_areas(shot, clip(shot, argv[2:]))
        for b in boxes:
            print("%d %d %d %d" % b)
        return 0 if boxes else 1
    if len(argv) == 6 and argv[0] == "ink":
        shot = Picture(argv[1])
        x0, y0, w, h = clip(shot, argv[2:])
        dark = 0
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                if sum(shot.pixel(x, y)) < 3 * 128:
                    dark += 1
        print(dark)
        return 0
    if len(argv) == 6 and argv[0] == "textlines":
        shot = Picture(argv[1])
        x0, y0, w, h = clip(shot, argv[2:])
        dark = [any(sum(shot.pixel(x, y)) < 3 * 128 for x in range(x0, x0 + w))
                for y in range(y0, y0 + h)] + [False]
        lines, top = [], None
        for i, d in enumerate(dark):
            if d and top is None:
                top = i
            elif not d and top is not None:
                lines.append((y0 + top, i - top))
                top = None
        for line in lines:
            print("%d %d" % line)
        return 0 if lines else 1
    if len(argv) == 6 and argv[0] in ("keylist", "filerows"):
        shot = Picture(argv[1])
        boxes = white_areas(shot, clip(shot, argv[2:]))
        if argv[0] == "keylist":
            boxes = [b for b in boxes if 150 <= b[2] < 400 and b[3] >= 60][:1]
        else:
            # The list's body: its white parts (the header, the rows and the
            # room below them) with the selected rows between them.
            widest = max(boxes, key=lambda b: b[2], default=None)
            wide = []
            if widest and widest[2] >= 400:
                # (the header's column cells are white boxes of their own)
                wide = [b for b in boxes if b[2] >= 100 and widest[0] <= b[0]
                        and b[0] + b[2] <= widest[0] + widest[2]]
            if wide:
                x0 = min(b[0] for b in wide)
                y0 = min(b[1] for b in wide)
                x1 = max(b[0] + b[2] for b in wide)
                y1 = max(b[1] + b[3] for b in wide)
                boxes = file_rows(shot, (x0, y0, x1 - x0, y1 - y0))
            else:
                boxes = []
        boxes.sort(key=lambda b: b[1])
        for b in boxes:
            print("%d %d %d %d" % b)
        return 0 if boxes else 1
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
