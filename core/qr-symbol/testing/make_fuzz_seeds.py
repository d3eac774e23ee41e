#!/usr/bin/python3
"""Writes the seed corpora of the QR fuzz targets from symbols qrencode
makes: small grey pictures (two bytes of width, then the pixels) for the
picture reader, and version byte plus packed modules for the grid decoder.
Run from anywhere; it writes beside itself under ../fuzz-corpus."""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "fuzz-corpus")


def grid(text, level, extra=()):
    art = subprocess.run(["qrencode", "-t", "ASCII", "-m", "0", "-l", level, *extra, text],
                         check=True, capture_output=True, text=True).stdout
    return [[1 if row[i] == "#" else 0 for i in range(0, len(row), 2)] for row in art.splitlines() if row]


def picture(rows, scale, quiet):
    side = len(rows)
    width = (side + 2 * quiet) * scale
    pixels = bytearray([255]) * (width * width)
    for y, row in enumerate(rows):
        for x, dark in enumerate(row):
            if not dark:
                continue
            for dy in range(scale):
                start = ((quiet + y) * scale + dy) * width + (quiet + x) * scale
                pixels[start:start + scale] = bytes(scale)
    return bytes([width & 0xFF, width >> 8]) + bytes(pixels)


def packed(rows):
    bits = [b for row in rows for b in row]
    out = bytearray((len(bits) + 7) // 8)
    for i, b in enumerate(bits):
        if b:
            out[i // 8] |= 0x80 >> (i % 8)
    version = (len(rows) - 17) // 4
    return bytes([version - 1]) + bytes(out)


def write(folder, name, data):
    os.makedirs(os.path.join(CORPUS, folder), exist_ok=True)
    with open(os.path.join(CORPUS, folder, name), "wb") as f:
        f.write(data)


symbols = {
    "byte_v1": grid("tavrin", "H", ["-8"]),
    "numeric_v1": grid("0123456789", "L"),
    "alnum_v2": grid("HTTPS://TAVRIN.EXAMPLE/A", "Q"),
    "kanji_v1": grid("漢字", "M", ["-k"]),
    "byte_v7": grid("x" * 60, "H", ["-8"]),
}
for name, rows in symbols.items():
    write("qr_grid", name, packed(rows))
for name in ("byte_v1", "numeric_v1", "kanji_v1"):
    write("qr_picture", name, picture(symbols[name], 2, 2))
write("qr_picture", "alnum_v2_scale3", picture(symbols["alnum_v2"], 3, 4))
