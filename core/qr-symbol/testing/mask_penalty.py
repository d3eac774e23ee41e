#!/usr/bin/python3
"""Penalty of QR module grids, written straight from the rules the encoder
uses to choose a mask: runs of five or more (length - 2), finder-like
patterns with four light modules inside the line on either side (40 each),
2x2 squares of one colour (3 each), and 10 for every full 5 per cent of
distance from half dark.

Input: grids one per line, each "side bits" with bits row-major as 0 and 1.
Output: one penalty per line."""

import sys

FINDER = [1, 0, 1, 1, 1, 0, 1]


def line_penalty(line):
    score = 0
    i = 0
    while i < len(line):
        j = i
        while j < len(line) and line[j] == line[i]:
            j += 1
        if j - i >= 5:
            score += j - i - 2
        i = j
    for i in range(len(line) - 6):
        if line[i:i + 7] != FINDER:
            continue
        before = i >= 4 and not any(line[i - 4:i])
        after = i + 11 <= len(line) and not any(line[i + 7:i + 11])
        if before or after:
            score += 40
    return score


def penalty(side, bits):
    rows = [bits[y * side:(y + 1) * side] for y in range(side)]
    score = sum(line_penalty(r) for r in rows)
    score += sum(line_penalty([rows[y][x] for y in range(side)]) for x in range(side))
    for y in range(1, side):
        for x in range(1, side):
            if rows[y][x] == rows[y - 1][x] == rows[y][x - 1] == rows[y - 1][x - 1]:
                score += 3
    dark = sum(bits)
    total = side * side
    score += 10 * (abs(100 * dark - 50 * total) // (5 * total))
    return score


for text in sys.stdin:
    if not text.strip():
        continue
    side, bits = text.split()
    print(penalty(int(side), [int(b) for b in bits]))
