#!/usr/bin/python3
"""Random expressions of the language's JavaScript subset, parsed by the core and by acorn.

    expression_acorn_oracle.py TREE_PRINT ACORN_TREE_JS NODE_MODULES [COUNT] [SEED]

Both parsers must give the same fully parenthesised tree for every expression (the subset has
no `??`, no escapes in strings, no leading zeros and no exponents, where the two languages
differ). A few hand-written expressions that the language refuses must be faults in the core.
"""

import os
import random
import subprocess
import sys

NAMES = ["a", "b", "foo", "bar_1", "_x", "Zed", "items", "n2"]
OPERATORS = ["*", "/", "%", "+", "-", "<", "<=", ">", ">=", "in", "==", "!=", "&&", "||"]


def space(rng):
    # Line breaks are left to the unit tests: the two parsers read one expression a line.
    return rng.choice(["", " ", " ", "  ", "\t", " \t "])


def number(rng):
    whole = str(rng.randint(0, 10 ** rng.randint(0, 6)))
    if rng.random() < 0.3:
        whole += "." + str(rng.randint(0, 99)).rjust(rng.randint(1, 2), "0")
    return ("-" if rng.random() < 0.3 else "") + whole


def operand(rng, depth):
    choice = rng.random()
    if choice < 0.2:
        return number(rng)
    if choice < 0.3:
        return "'" + "".join(rng.choice("abc XYZ_.-") for _ in range(rng.randint(0, 6))) + "'"
    if choice < 0.35:
        return rng.choice(["true", "false", "null"])
    if choice < 0.8 or depth <= 0:
        text = rng.choice(NAMES)
        for _ in range(rng.randint(0, 3)):
            step = rng.random()
            if step < 0.5:
                text += "." + rng.choice(NAMES)
            elif step < 0.75:
                text += "[" + space(rng) + str(rng.randint(0, 99)) + space(rng) + "]"
            elif depth > 0:
                # A computed index may not start with a digit: that reads as a literal index.
                inner = expression(rng, depth - 1)
                if inner[0].isdigit():
                    inner = "(" + inner + ")"
                text += "[" + space(rng) + inner + space(rng) + "]"
        return text
    return "(" + space(rng) + expression(rng, depth - 1) + space(rng) + ")"


def expression(rng, depth):
    text = ""
    for _ in range(rng.choice([0, 0, 0, 1, 2])):
        text += "!" + space(rng)
    text += operand(rng, depth)
    for _ in range(rng.randint(0, 3) if depth > 0 else 0):
        op = rng.choice(OPERATORS)
        right = operand(rng, depth - 1)
        # "a - -1" must keep a space so that it never reads as "--".
        # A word operator needs a space in front in JavaScript ("0in" is no number).
        text += (" " if op == "in" else "") + space(rng) + op + " " + space(rng) + right
    if depth > 0 and rng.random() < 0.15:
        text += space(rng) + "?" + space(rng) + expression(rng, depth - 1) + space(rng) + ":" + space(rng) + \
            expression(rng, depth - 1)
    return text


def run(command, lines, env=None):
    result = subprocess.run(command, input="\n".join(lines) + "\n", capture_output=True, text=True, env=env,
                            check=True)
    return result.stdout.split("\n")[: len(lines)]


def main():
    tree_print, acorn_tree, node_modules = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 3000
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 20261217
    if not os.path.isdir(os.path.join(node_modules, "acorn")):
        print("acorn is missing under %s: run scripts/install-deps" % node_modules, file=sys.stderr)
        return 2
    rng = random.Random(seed)
    expressions = [expression(rng, rng.randint(0, 4)) for _ in range(count)]
    ours = run([tree_print], expressions)
    env = dict(os.environ, NODE_PATH=node_modules)
    theirs = run(["node", acorn_tree], expressions, env=env)
    mismatches = 0
    for text, mine, other in zip(expressions, ours, theirs):
        if mine != other:
            mismatches += 1
            if mismatches <= 10:
                print("expression: %r\n  core:  %s\n  acorn: %s" % (text, mine, other), file=sys.stderr)
    refused = ["-a", "a = b", "a ?? b ?? ", ".5", "\"x\"", "a[1 + 2]", "1e3"]
    for text, mine in zip(refused, run([tree_print], refused)):
        if not mine.startswith("FAULT "):
            mismatches += 1
            print("expression %r should be refused, core gave %s" % (text, mine), file=sys.stderr)
    print("%d expressions, %d mismatches" % (count, mismatches))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
