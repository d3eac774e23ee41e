#!/usr/bin/python3
"""Screen-data targets, load keys and render-wire items against outside readers.

    screen_data_oracle.py SCREEN_DATA_PRINT [COUNT] [SEED]

Request targets must equal what Node's URLSearchParams writes for the params sorted by
JavaScript's default order (UTF-16 code units; a stable sort), then "_language"; load keys
must follow the same order of names. Node items and number codes are decoded by cbor2: every
number comes back equal, a negative zero as a positive zero, and floats as 0xFB heads.
"""

import json
import math
import random
import struct
import subprocess
import sys

import cbor2

PIECES = ["a", "b", "Z", "0", "9", " ", "~", "*", "-", ".", "_", "&", "=", "%", "+", "/", "?",
          "\u00e9", "\uff21", "\U0001f600", "\U00010000", "\ud7ff", "\ue000", "\u4e2d"]

NODE = r"""
const lines = require('fs').readFileSync(0, 'utf8').split('\n').filter(Boolean).map(JSON.parse);
for (const c of lines) {
  const sorted = [...c.params].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  const query = new URLSearchParams(sorted).toString();
  const language = new URLSearchParams([['_language', c.language]]).toString();
  const target = c.path + '?' + (query ? query + '&' : '') + language;
  const names = c.params.map((p) => p[0]).sort();
  const values = Object.fromEntries(c.params);
  const key = c.source + names.map((n) => '|' + n + '=' + values[n]).join('');
  console.log(JSON.stringify({target, key}));
}
"""


def text(rng):
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 4)))


def targets(tool, rng, count):
    cases = []
    for _ in range(count):
        names = []
        while len(names) < rng.randint(0, 5):
            name = text(rng) or "n"
            if name not in names:
                names.append(name)
        cases.append({"source": "feed", "path": "/p/" + str(rng.randint(0, 9)), "language": rng.choice(["en", "ko", "zh Hant"]),
                      "params": [[n, text(rng)] for n in names]})
    stdin = "".join(json.dumps(c) + "\n" for c in cases)
    ours = subprocess.run([tool, "targets"], input=stdin, capture_output=True, text=True, check=True).stdout.splitlines()
    node = subprocess.run(["node", "-e", NODE], input=stdin, capture_output=True, text=True, check=True).stdout.splitlines()
    for case, a, b in zip(cases, ours, node):
        if json.loads(a) != json.loads(b):
            sys.exit(f"mismatch for {case}: ours {a} node {b}")
    if len(ours) != len(cases) or len(node) != len(cases):
        sys.exit("missing lines")


def items(tool, rng, count):
    specials = [0.0, -0.0, 1.5, -2.25, 1e300, -1e-300, 5e-324, math.inf, -math.inf]
    cases = []
    for _ in range(count):
        line = []
        for _ in range(rng.randint(0, 6)):
            kind = rng.choice([0, 2, 5])
            number = float(rng.randint(0, 255)) if kind == 5 else rng.choice(specials + [rng.uniform(-1e6, 1e6)])
            line.append([kind, number])
        cases.append(line)
    stdin = "".join(json.dumps([[k, struct.pack(">d", n).hex()] for k, n in c]) + "\n" for c in cases)
    out = subprocess.run([tool, "items"], input=stdin, capture_output=True, text=True, check=True).stdout.splitlines()
    for case, row in zip(cases, out):
        fields = row.split(" ")
        decoded = cbor2.loads(bytes.fromhex(fields[0]))
        if len(decoded) != len(case):
            sys.exit(f"item count for {case}")
        for (kind, number), item in zip(case, decoded):
            if item[0] != kind:
                sys.exit(f"kind for {case}: {item}")
            expected = int(number) if kind == 5 else number + 0.0
            if item[1] != expected or (kind != 5 and math.copysign(1, item[1]) != math.copysign(1, expected)):
                sys.exit(f"value for {case}: {item}")
        for index, (field, (_, number)) in enumerate(zip(fields[1:], case)):
            raw = bytes.fromhex(field)
            if raw[1] != 0xFB or struct.unpack(">d", raw[2:10])[0] != number + 0.0:
                sys.exit(f"number code bytes {field} for {number}")
            if cbor2.loads(raw) != [number + 0.0, index]:
                sys.exit(f"number code {field}")


def main():
    tool = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 8)
    targets(tool, rng, count)
    items(tool, rng, count)
    print("ok")


if __name__ == "__main__":
    main()
