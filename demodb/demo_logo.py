#!/usr/bin/env python3
"""Draws the demo logo of company 1 (blue hills over "SERRA AZUL") as a PNG and writes
84_demo_logo.sql beside this script. Run again after changing the drawing."""
import os
import struct
import zlib

W, H = 300, 96
WHITE, BLUE, DARK, LIGHT = (255, 255, 255), (33, 90, 160), (20, 45, 90), (120, 170, 220)

# 5 x 7 capitals, one string per row ('#' = ink).
GLYPHS = {
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "A": [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "Z": ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
    "U": ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "F": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "],
    "I": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"],
    "G": [" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ### "],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "C": [" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"],
    " ": ["     "] * 7,
}

pixels = [[WHITE] * W for _ in range(H)]


def hill(peak_x, peak_y, half_width, colour):
    for y in range(peak_y, 70):
        spread = (y - peak_y) * half_width // (70 - peak_y)
        for x in range(max(0, peak_x - spread), min(W, peak_x + spread + 1)):
            pixels[y][x] = colour


def text(s, left, top, scale, colour):
    x = left
    for ch in s:
        for row, line in enumerate(GLYPHS[ch]):
            for col, mark in enumerate(line):
                if mark == "#":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[top + row * scale + dy][x + col * scale + dx] = colour
        x += 6 * scale


hill(30, 14, 28, LIGHT)
hill(58, 24, 26, BLUE)
for x in range(4, 86):  # the ground
    for y in range(70, 74):
        pixels[y][x] = DARK
text("SERRA AZUL", 96, 18, 3, DARK)
text("FRIGORIFICO", 98, 52, 2, BLUE)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

here = os.path.dirname(os.path.abspath(__file__))
hexed = png.hex()
lines = [hexed[i:i + 100] for i in range(0, len(hexed), 100)]
with open(os.path.join(here, "84_demo_logo.sql"), "w") as out:
    out.write("-- Demo logo of company 1 (a %dx%d PNG drawn by demo_logo.py), set only when it has none.\n" % (W, H))
    out.write("UPDATE vorna_fis.empresa\n   SET logotipo = decode(\n")
    out.write("\n".join("       '%s'%s" % (l, " ||" if i < len(lines) - 1 else "") for i, l in enumerate(lines)))
    out.write(", 'hex')\n WHERE codigo_empresa = 1 AND logotipo IS NULL;\n")
