#!/usr/bin/python3
"""Hosts read by the link reader against Node's WHATWG URL parser and GNU idn2.

    host_oracle.py LINK_HOST_PRINT [COUNT] [SEED]

For every generated host, Node's `new URL("http://" + host + "/").hostname` (empty on failure)
is the expected ASCII form, after the link reader's own extra rule (labels of ASCII letters,
digits, "-" and "_" only; no IPv6). For the internationalised domains both accept, GNU idn2's
UTS #46 non-transitional processing (`idn2 --tr46nt --no-alabelroundtrip`) must agree too.
Characters are drawn from scripts assigned long before Unicode 14, so the three Unicode
versions involved agree, and from left-to-right scripts only: Node's parser does not apply the
bidirectional rule (CheckBidi) that the URL standard asks for.
"""

import os
import random
import re
import subprocess
import sys

PIECES = ["a", "b", "z", "0", "1", "9", "-", "_", ".", "..", "x", "ex", "xn--bcher-kva", "A", "Q",
          "\u00fc", "\u00df", "\u00e9", "\u03c3", "\u03c2", "\u0436", "\u4e2d", "\u6587",
          "\u200d", "\u00ad", "\uff21", "\u2160", "%41", "%2e", "%", "0x", "0x7f", "255", "256", "017",
          "1.2.3.4", "\u3002", " ", "!", "~", "*", "\u0301"]


def host(rng):
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 6)))


LABEL = re.compile(r"^[A-Za-z0-9_-]+$")


def expected_from_node(hostname):
    if hostname == "" or hostname.startswith("["):
        return "FAULT"
    if re.match(r"^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$", hostname):
        return hostname
    labels = hostname[:-1] if hostname.endswith(".") else hostname
    if all(LABEL.match(label) for label in labels.split(".")):
        return hostname
    return "FAULT"


def main():
    tool = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1217)
    hosts = sorted({host(rng) for _ in range(count)})
    hosts = [h for h in hosts if "\n" not in h and "/" not in h and "?" not in h and "#" not in h and ":" not in h
             and "@" not in h and "\\" not in h]
    ours = subprocess.run([tool], input="\n".join(hosts) + "\n", capture_output=True, text=True,
                          check=True).stdout.split("\n")
    script = ("const lines = require('fs').readFileSync(0, 'utf8').split('\\n');"
              "for (const h of lines.slice(0, -1)) { let out = ''; try { out = new URL('http://' + h + '/').hostname; }"
              " catch (e) {} console.log(out); }")
    node = subprocess.run(["node", "-e", script], input="\n".join(hosts) + "\n", capture_output=True, text=True,
                          check=True).stdout.split("\n")
    mismatches = 0
    for text, mine, theirs in zip(hosts, ours, node):
        # Node also takes A-labels whose Punycode decodes to ASCII only or not at all ("xn--a-"),
        # which UTS #46 marks as errors; the unit tests pin those.
        if "xn--" in text.replace("\u00ad", ""):
            continue
        # Node lowercases; the link reader keeps the ASCII case of plain labels as UTS #46 maps them.
        expected = expected_from_node(theirs)
        if mine != expected:
            mismatches += 1
            if mismatches <= 10:
                print("host %r: link reader %r, node %r" % (text, mine, theirs), file=sys.stderr)
    # idn2 on the domains both accepted that hold non-ASCII letters.
    # (idn2 knows no IPv4 addresses: those are left to Node.)
    unicode_hosts = [h for h, mine in zip(hosts, ours)
                     if mine != "FAULT" and not h.isascii() and "%" not in h and " " not in h
                     and not re.match(r"^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$", mine)]
    checked = 0
    for text in unicode_hosts[:200]:
        # idn2 reads its argument in the locale's encoding.
        result = subprocess.run(["idn2", "--tr46nt", "--no-alabelroundtrip", text], capture_output=True,
                                text=True, errors="replace", env=dict(os.environ, LC_ALL="C.UTF-8"))
        if result.returncode != 0:
            continue
        checked += 1
        mine = ours[hosts.index(text)]
        if result.stdout.strip() != mine.lower():
            mismatches += 1
            print("host %r: link reader %r, idn2 %r" % (text, mine, result.stdout.strip()), file=sys.stderr)
    print("%d hosts, %d checked with idn2, %d mismatches" % (len(hosts), checked, mismatches))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
