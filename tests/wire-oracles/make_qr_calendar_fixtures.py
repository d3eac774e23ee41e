#!/usr/bin/python3
# Writes desktop/RenderWire/testdata/qr_calendar.txt from two outside tools:
#   - qrencode's module matrix (qrencode -t ASCII -m 0), packed row-major, most
#     significant bit first, dark = 1, into a QR symbol render value;
#   - Python's calendar.monthdatescalendar weeks (Sunday first) of a few
#     months, written as bubbles calendars whose out-of-month slots are null.
# Every value is encoded by Python's cbor2 (8-byte floats, keys ascending).
# Lines: "qr <hex>", "row <0/1...>" per symbol row, "calendar <year> <month>
# <hex>", "week <d d d d d d d>" (0 for an empty slot).
import calendar
import subprocess
from pathlib import Path

import cbor2

out = []
text = "tavrin://invite/7f3a9c"
ascii_art = subprocess.run(["qrencode", "-t", "ASCII", "-m", "0", text], check=True,
                           capture_output=True, text=True).stdout
rows = [line for line in ascii_art.split("\n") if line]
matrix = [[1 if line[2 * c] == "#" else 0 for c in range(len(line) // 2)] for line in rows]
side = len(matrix)
bits = [b for row in matrix for b in row]
modules = []
for i in range(0, len(bits), 8):
    chunk = bits[i:i + 8] + [0] * (8 - len(bits[i:i + 8]))
    modules.append(int("".join(map(str, chunk)), 2))
symbol = {0: side, 1: modules, 2: {0: 2}, 3: {0: 2, 1: 3}, 4: text}
out.append("qr " + cbor2.dumps([22, symbol]).hex())
out += ["row " + "".join(map(str, row)) for row in matrix]

ink = [0, [0, 0, 0, 1.0]]
cal = calendar.Calendar(firstweekday=6)
for year, month in [(2026, 2), (2026, 12), (2024, 2), (2027, 5)]:
    weeks = []
    for week in cal.monthdatescalendar(year, month):
        weeks.append([[d.isoformat(), d.day, d.day % 3] if d.month == month else None for d in week])
    key = f"{year:04d}-{month:02d}"
    record = {0: [[key, calendar.month_name[month], weeks]], 1: ["S", "M", "T", "W", "T", "F", "S"], 2: 0,
              5: ink, 6: ink, 7: ink, 8: ink, 9: ink}
    out.append(f"calendar {year} {month} " + cbor2.dumps(record).hex())
    for week in cal.monthdatescalendar(year, month):
        out.append("week " + " ".join(str(d.day if d.month == month else 0) for d in week))

target = Path(__file__).resolve().parents[2] / "desktop/RenderWire/testdata/qr_calendar.txt"
target.parent.mkdir(parents=True, exist_ok=True)
target.write_text("\n".join(out) + "\n")
print(f"wrote {target} ({side}x{side} symbol)")
