#!/usr/bin/env python3
"""Draws the program icon and the welcome picture of the agreement window as small PNG files.

Run once from the repository root; the results are committed under resources/. Only the standard
library is used: shapes are drawn by their distance functions with one pixel of antialiasing.
"""
import math
import os
import struct
import zlib


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def _blend(self, x, y, colour, coverage):
        if coverage <= 0.0:
            return
        r, g, b, a = colour
        a *= min(coverage, 1.0)
        p = self.pixels[y * self.width + x]
        out = a + p[3] * (1.0 - a)
        if out > 0.0:
            for i, c in enumerate((r, g, b)):
                p[i] = (c * a + p[i] * p[3] * (1.0 - a)) / out
        p[3] = out

    def shape(self, box, distance, colour):
        x0, y0, x1, y1 = box
        for y in range(max(0, int(y0) - 2), min(self.height, int(y1) + 3)):
            for x in range(max(0, int(x0) - 2), min(self.width, int(x1) + 3)):
                self._blend(x, y, colour, 0.5 - distance(x + 0.5, y + 0.5))

    def rounded_rect(self, x0, y0, x1, y1, radius, colour):
        cx, cy, hw, hh = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2

        def distance(x, y):
            qx, qy = abs(x - cx) - hw + radius, abs(y - cy) - hh + radius
            return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius

        self.shape((x0, y0, x1, y1), distance, colour)

    def circle(self, cx, cy, radius, colour, ring=0.0):
        def distance(x, y):
            d = math.hypot(x - cx, y - cy) - radius
            return abs(d) - ring / 2 if ring else d

        self.shape((cx - radius - ring, cy - radius - ring, cx + radius + ring, cy + radius + ring), distance, colour)

    def line(self, ax, ay, bx, by, width, colour):
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy or 1.0

        def distance(x, y):
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
            return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2

        pad = width
        self.shape((min(ax, bx) - pad, min(ay, by) - pad, max(ax, bx) + pad, max(ay, by) + pad), distance, colour)

    def png(self, path):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            for x in range(self.width):
                r, g, b, a = self.pixels[y * self.width + x]
                rows += bytes(round(max(0.0, min(1.0, v)) * 255) for v in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                      + chunk(b"IEND", b""))


def rgb(hex_text, alpha=1.0):
    return [int(hex_text[i:i + 2], 16) / 255 for i in (1, 3, 5)] + [alpha]


def icon(path):
    c = Canvas(256, 256)
    c.rounded_rect(8, 8, 248, 248, 52, rgb("#142135"))
    c.rounded_rect(8, 8, 248, 248, 52, rgb("#52a0ff", 0.10))
    blue, teal, light = rgb("#528bff"), rgb("#3fd0c9"), rgb("#dce3ef")
    c.line(88, 52, 88, 204, 14, blue)
    c.line(88, 150, 168, 96, 14, teal)
    c.line(168, 96, 168, 60, 14, teal)
    for cx, cy, colour in ((88, 60, blue), (88, 196, blue), (168, 64, teal), (88, 128, blue)):
        c.circle(cx, cy, 20, rgb("#142135"))
        c.circle(cx, cy, 17, colour, ring=8)
    c.circle(168, 64, 8, light)
    c.png(path)


def welcome(path):
    c = Canvas(840, 296)
    c.rounded_rect(0, 0, 840, 296, 24, rgb("#111620"))
    lanes = (rgb("#528bff"), rgb("#3fd0c9"), rgb("#f2b35b"))
    xs = (70, 120, 170)
    rows = [34 + 38 * i for i in range(7)]
    c.line(xs[0], rows[0], xs[0], rows[-1], 5, lanes[0])
    c.line(xs[0], rows[5], xs[1], rows[4], 5, lanes[1])
    c.line(xs[1], rows[4], xs[1], rows[1], 5, lanes[1])
    c.line(xs[1], rows[1], xs[0], rows[0], 5, lanes[1])
    c.line(xs[1], rows[3], xs[2], rows[2], 5, lanes[2])
    c.line(xs[2], rows[2], xs[2], rows[1], 5, lanes[2])
    dots = ((0, 0), (0, 1), (1, 1), (2, 1), (0, 2), (2, 2), (0, 3), (1, 3), (0, 4), (1, 4), (0, 5), (0, 6))
    for lane, row in dots:
        c.circle(xs[lane], rows[row], 10, rgb("#111620"))
        c.circle(xs[lane], rows[row], 8, lanes[lane])
    for i, y in enumerate(rows):
        width = (420, 300, 360, 250, 390, 280, 330)[i]
        c.rounded_rect(230, y - 7, 230 + width, y + 7, 7, rgb("#dce3ef", 0.22))
        c.rounded_rect(690, y - 7, 800, y + 7, 7, rgb("#528bff", 0.30))
    c.png(path)


if __name__ == "__main__":
    icon("resources/icon_256x256.png")
    welcome("resources/Tutorial/Wolcome Tutorial Images-GUIGraph.png")
