#!/usr/bin/python3
# Writes the fixtures of the JSON reader's cross tests with Python's json
# module and float(), an independent reader and writer:
#   document_indented.json  indent=2, ensure_ascii=True (\u escapes, surrogate pairs)
#   document_compact.json   compact, ensure_ascii=False (raw UTF-8)
#   numbers.txt             "<decimal text> <float.hex() of it> <repr of it>" per line
# Run from this folder: /usr/bin/python3 generate.py
import json
import random

document = {
    "account": {
        "id": "acct_7f3a",
        "display_name": "Zoë Ångström",
        "greeting": "안녕하세요 👋 \"quoted\" back\\slash / slash",
        "controls": "tab\tline\nreturn\rbell\x07nul\x00unit\x1f",
        "flags": [True, False, None],
        "limits": {"daily": 250, "ratio": 0.75, "tiny": 5e-324, "huge": 1.7976931348623157e308},
    },
    "rooms": [
        {"room": i, "title": "Room №%d — 日本語" % i, "score": i * 1.1, "members": list(range(i % 5))}
        for i in range(12)
    ],
    "empty_object": {},
    "empty_list": [],
    "nested": [[[[{"deep": [1, [2, [3]]]}]]]],
    "big_integer": 12345678901234567890,
    "negative": -42,
    "negative_zero": -0.0,
}

with open("document_indented.json", "w", encoding="ascii") as out:
    json.dump(document, out, indent=2, ensure_ascii=True)
    out.write("\n")
with open("document_compact.json", "w", encoding="utf-8") as out:
    json.dump(document, out, separators=(",", ":"), ensure_ascii=False)

rng = random.Random(20240601)
texts = [
    "0", "-0", "1", "0.1", "0.2", "0.30000000000000004", "1e15", "1e16", "1e-5", "1e-6",
    "9007199254740993", "9007199254740995", "18446744073709551616", "123456789012345678901234567890",
    "2.2250738585072011e-308", "2.2250738585072014e-308", "4.9406564584124654e-324",
    "2.4703282292062328e-324", "2.4703282292062327e-324", "1.7976931348623157e308",
    "1.7976931348623158e308", "1e-400", "-1e-400", "0.000001234", "123.45", "1E2", "1e+2",
    "0." + "0" * 400 + "1e390", "1" + "0" * 330 + "e-320", "3.141592653589793238462643383279502884197",
    "7.2057594037927933e16", "1.00000000000000011102230246251565404236316680908203125",
    "1.00000000000000011102230246251565404236316680908203124",
    "1.00000000000000011102230246251565404236316680908203126",
]
for _ in range(300):
    bits = rng.getrandbits(64)
    import struct
    value = struct.unpack("<d", struct.pack("<Q", bits))[0]
    if value != value or value in (float("inf"), float("-inf")):
        continue
    texts.append(repr(value))
for _ in range(100):
    digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 40)))
    texts.append("%s%s.%se%d" % (rng.choice(["", "-"]), rng.randint(1, 9), digits, rng.randint(-330, 310)))

with open("numbers.txt", "w", encoding="ascii") as out:
    for text in texts:
        value = float(text)
        out.write("%s %s %r\n" % (text, value.hex(), value))
