#!/usr/bin/python3
# Writes utf8_stress.txt: one "hex verdict" line per case, the verdict taken
# from Python's strict UTF-8 decoder. check_utf8_stress.js confirms that Node's
# fatal TextDecoder gives the same verdicts.
import random

cases = [b"", b"a", b"\x7f", b"\xc2\x80", b"\xc1\xbf", b"\xc0\x80", b"\xdf\xbf",
         b"\xe0\x9f\xbf", b"\xe0\xa0\x80", b"\xed\x9f\xbf", b"\xed\xa0\x80", b"\xed\xbf\xbf",
         b"\xee\x80\x80", b"\xef\xbf\xbf", b"\xf0\x8f\xbf\xbf", b"\xf0\x90\x80\x80",
         b"\xf4\x8f\xbf\xbf", b"\xf4\x90\x80\x80", b"\xf5\x80\x80\x80", b"\xff", b"\xfe",
         b"\x80", b"\xbf", b"a\xc3\x28", b"\xc3", b"\xe2\x82", b"\xf0\x9f\x98", b"\xf0\x9f\x98\x80",
         b"\xe2\x82\xac", b"\xc3\xa9t\xc3\xa9", b"\xed\xa0\xbd\xed\xb8\x80", b"\xf8\x88\x80\x80\x80",
         "한국어".encode(), b"\x00", b"\xe1\x80", b"\xe1\x80\x41"]
rng = random.Random(7)
alphabet = [0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf,
            0xe0, 0xe1, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff]
for _ in range(400):
    cases.append(bytes(rng.choice(alphabet) for _ in range(rng.randint(1, 6))))

with open("utf8_stress.txt", "w") as out:
    for c in cases:
        try:
            c.decode("utf-8", errors="strict")
            ok = 1
        except UnicodeDecodeError:
            ok = 0
        out.write(f"{c.hex() or '-'} {ok}\n")
