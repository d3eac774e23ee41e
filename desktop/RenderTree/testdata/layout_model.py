#!/usr/bin/python3
# An independent model of the layout of frames, stacks, spacers, layers and
# texts, written from the layout rules (not from the C++), run on seeded
# random trees. Prints each tree and the frame the model gives every node:
#   T <region width> <region height>
#   N <id> <parent id, 0 for the root> box <width> <height>
#   N <id> <parent> text <characters>
#   N <id> <parent> spacer <min length> <weight, -1 for none>
#   N <id> <parent> stack <h|v|z> <spacing> <align or -> <padding>
#   F <id> <x> <y> <width> <height>
#   E
# Texts measure as the test's measurer does: 7 per character on one line,
# wrapping at a width limit into ceil(width / limit) lines of 19 (the line
# height of 16-unit text), on a grid of one pixel per unit.
import math
import random
import sys

INF = math.inf


def of(x):
    if x != x:
        return ("u", 0.0)
    if x == INF:
        return ("i", 0.0)
    return ("f", max(x, 0.0))


U = ("u", 0.0)
I = ("i", 0.0)


def resolved(p, ideal):
    return ideal if p[0] == "u" else (p[1] if p[0] == "f" else INF)


def less(p, a):
    return of(p[1] - a) if p[0] == "f" else p


def placing(p, length):
    return of(length) if p[0] == "u" else p


def nb0(v):
    return v if v != v else max(v, 0.0)


def along(axis, s):
    return s[0] if axis == "h" else s[1]


def across(axis, s):
    return s[1] if axis == "h" else s[0]


def size_of(axis, a, c):
    a, c = nb0(a), nb0(c)
    return (a, c) if axis == "h" else (c, a)


def point_of(axis, a, c):
    return (a, c) if axis == "h" else (c, a)


def offset(place, size, space):
    return 0.0 if place == 0 else ((space - size) * 0.5 if place == 1 else space - size)


def origin(align, size, space):
    return (offset(align[0], size[0], space[0]), offset(align[1], size[1], space[1]))


def up(x):
    return math.ceil(x * 1.0 - 1e-6) / 1.0


FRAMES = {}


class Node:
    def __init__(self, id_, inner):
        self.id, self.inner = id_, inner

    def spacer(self):
        return self.inner.spacer()

    def measure(self, p):
        return self.inner.measure(p)

    def place(self, frame, p):
        FRAMES[self.id] = frame
        s = self.inner.measure(p)
        self.inner.place((frame[0], frame[1], nb0(s[0]), nb0(s[1])), p)


class Leaf:
    def spacer(self):
        return None

    def place(self, frame, p):
        pass


class Empty(Leaf):
    def measure(self, p):
        return (0.0, 0.0)


class Fixed(Leaf):
    # A fixed width and height framing an empty layer.
    def __init__(self, w, h):
        self.w, self.h, self.content = w, h, Empty()

    def measure(self, p):
        return (nb0(self.w), nb0(self.h))


class Padded(Leaf):
    def __init__(self, pad, content):
        self.pad, self.content = pad, content

    def offer(self, p):
        return (less(p[0], 2 * self.pad), less(p[1], 2 * self.pad))

    def measure(self, p):
        s = self.content.measure(self.offer(p))
        return (nb0(s[0] + 2 * self.pad), nb0(s[1] + 2 * self.pad))

    def place(self, frame, p):
        cp = self.offer(p)
        s = self.content.measure(cp)
        self.content.place((frame[0] + self.pad, frame[1] + self.pad, nb0(s[0]), nb0(s[1])), cp)


class Text(Leaf):
    def __init__(self, n):
        self.n = n

    def measure(self, p):
        limit = p[0][1] if p[0][0] == "f" else None
        width = 7.0 * self.n
        if limit is None or limit >= width:
            mw, lines = width, 1
        else:
            lines = math.ceil(width / limit) if limit > 0 else 1
            mw = limit
        w = up(mw) if limit is None else min(up(mw), limit)
        return (nb0(w), nb0(up(lines * 19.0)))


class Spacer(Leaf):
    def __init__(self, axis, weight, minimum):
        self.axis, self.weight, self.min = axis, weight, minimum

    def spacer(self):
        return (self.weight, self.min)

    def measure(self, p):
        def length(l):
            return max(resolved(l, self.min), self.min)

        if self.axis is None:
            return (length(p[0]), length(p[1]))
        a = length(p[0] if self.axis == "h" else p[1])
        return size_of(self.axis, a, 0.0)


class Layers(Leaf):
    def __init__(self, kids, align):
        self.kids, self.align = kids, align

    def measure(self, p):
        w = h = 0.0
        for k in self.kids:
            s = k.measure(p)
            w, h = max(w, s[0]), max(h, s[1])
        return (w, h)

    def place(self, frame, p):
        size = (frame[2], frame[3])
        offer = (placing(p[0], size[0]), placing(p[1], size[1]))
        for k in self.kids:
            s = k.measure(offer)
            o = origin(self.align, s, size)
            k.place((frame[0] + o[0], frame[1] + o[1], nb0(s[0]), nb0(s[1])), offer)


class Linear(Leaf):
    def __init__(self, kids, axis, spacing, cross):
        self.kids, self.axis, self.spacing, self.cross = kids, axis, spacing, cross

    def prop(self, a, c):
        return (a, c) if self.axis == "h" else (c, a)

    def share(self, idx, remaining, across_p, sizes, offers):
        flex = []
        for i in idx:
            k = self.kids[i]
            f = along(self.axis, k.measure(self.prop(I, across_p))) - along(self.axis, k.measure(self.prop(of(0), across_p)))
            flex.append((0.0 if f != f else f, i))
        order = [i for _, i in sorted(flex, key=lambda t: t[0])]  # sorted() is stable
        n = len(order)
        for k, i in enumerate(order):
            portion = remaining / (n - k)
            offered = portion if portion != portion else max(0.0, portion)
            offer = self.prop(of(offered), across_p)
            s = self.kids[i].measure(offer)
            sizes[i], offers[i] = s, offer
            remaining -= along(self.axis, s)
        return remaining

    def settle(self, p):
        n = len(self.kids)
        total = self.spacing * max(0, n - 1)
        along_p = p[0] if self.axis == "h" else p[1]
        across_p = p[1] if self.axis == "h" else p[0]
        fin = along_p[1] if along_p[0] == "f" else None
        spacers = [k.spacer() for k in self.kids]
        weighted = any(s is not None and s[0] is not None for s in spacers)
        sizes, offers = [None] * n, [None] * n
        if weighted:
            available = fin - total if fin is not None else 0.0
            osum = oacross = wsum = msum = 0.0
            for i, k in enumerate(self.kids):
                if spacers[i] is not None:
                    wsum += spacers[i][0] if spacers[i][0] is not None else 1.0
                    msum += spacers[i][1]
                    continue
                offer = self.prop(U, across_p)
                s = k.measure(offer)
                sizes[i], offers[i] = s, offer
                osum += along(self.axis, s)
                oacross = max(oacross, across(self.axis, s))
            free = max(0.0, available - osum - msum)
            for i in range(n):
                if spacers[i] is None:
                    continue
                w = spacers[i][0] if spacers[i][0] is not None else 1.0
                length = (w * free / wsum if wsum > 0 else 0.0) + spacers[i][1]
                sizes[i] = size_of(self.axis, length, oacross)
                offers[i] = self.prop(of(length), across_p)
        elif fin is not None:
            sp = [i for i in range(n) if spacers[i] is not None]
            ot = [i for i in range(n) if spacers[i] is None]
            msum = sum(spacers[i][1] for i in sp)
            left = self.share(ot, fin - total - msum, across_p, sizes, offers)
            self.share(sp, left + msum, across_p, sizes, offers)
        else:
            for i, k in enumerate(self.kids):
                offer = self.prop(U, across_p)
                sizes[i], offers[i] = k.measure(offer), offer
        a = total + sum(along(self.axis, s) for s in sizes)
        c = max([across(self.axis, s) for i, s in enumerate(sizes) if spacers[i] is None] + [0.0])
        if weighted and fin is not None:
            a = max(a, fin)
        return sizes, offers, size_of(self.axis, a, c)

    def arrange(self, p):
        first = self.settle(p)
        across_p = p[1] if self.axis == "h" else p[0]
        if across_p[0] != "u":
            return first
        along_p = p[0] if self.axis == "h" else p[1]
        return self.settle(self.prop(along_p, of(across(self.axis, first[2]))))

    def measure(self, p):
        return self.arrange(p)[2]

    def place(self, frame, p):
        sizes, offers, size = self.arrange(p)
        space = size_of(self.axis, along(self.axis, size), across(self.axis, (frame[2], frame[3])))
        align = (0, self.cross) if self.axis == "h" else (self.cross, 0)
        running = 0.0
        for i, k in enumerate(self.kids):
            if i > 0:
                running += self.spacing
            s = sizes[i]
            base = point_of(self.axis, running, 0.0)
            o = origin(align, s, space)
            at = (frame[0] + base[0] + o[0], frame[1] + base[1] + o[1])
            m = k.measure(offers[i])
            k.place((at[0], at[1], nb0(m[0]), nb0(m[1])), offers[i])
            running += along(self.axis, s)


LAYER_ALIGN = {"-": (1, 1), "top_leading": (0, 0), "bottom_trailing": (2, 2), "top": (1, 0)}


def random_tree(rng):
    lines, ids = [], [0]

    def make(parent, depth, parent_axis):
        ids[0] += 1
        my = ids[0]
        kinds = ["box", "text", "stack"] + (["spacer"] if parent else [])
        kind = rng.choice(kinds if depth < 4 else kinds[:2])
        if kind == "box":
            w, h = rng.choice([0, 10, 24, 60, 150]), rng.choice([0, 8, 30, 90])
            lines.append("N %d %d box %g %g" % (my, parent, w, h))
            return Node(my, Fixed(w, h))
        if kind == "text":
            n = rng.choice([0, 3, 12, 40, 90])
            lines.append("N %d %d text %d" % (my, parent, n))
            return Node(my, Text(n))
        if kind == "spacer":
            m, w = rng.choice([0, 8, 20]), rng.choice([-1, -1, 1, 2])
            lines.append("N %d %d spacer %g %g" % (my, parent, m, w))
            return Node(my, Spacer(parent_axis, None if w < 0 else float(w), float(m)))
        axis = rng.choice(["h", "v", "z"])
        spacing = rng.choice([0, 4, 10])
        align = rng.choice({"h": ["-", "top", "bottom"], "v": ["-", "leading", "trailing"],
                            "z": ["-", "top_leading", "bottom_trailing", "top"]}[axis])
        pad = rng.choice([0, 0, 6])
        lines.append("N %d %d stack %s %g %s %g" % (my, parent, axis, spacing, align, pad))
        kids = [make(my, depth + 1, None if axis == "z" else axis) for _ in range(rng.randint(0, 4))]
        if axis == "z":
            inner = Layers(kids, LAYER_ALIGN[align])
        else:
            cross = {"-": 1, "top": 0, "bottom": 2, "leading": 0, "trailing": 2}[align]
            inner = Linear(kids, axis, float(spacing), cross)
        return Node(my, Padded(pad, inner) if pad else inner)

    return make(0, 0, None), lines


def main():
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 7)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    for _ in range(count):
        FRAMES.clear()
        root, lines = random_tree(rng)
        width, height = rng.choice([(400, 300), (120, 500), (1000, 60)])
        p = (of(width), of(height))
        s = root.measure(p)
        o = ((width - s[0]) * 0.5, (height - s[1]) * 0.5)
        root.place((o[0], o[1], nb0(s[0]), nb0(s[1])), p)
        print("T %g %g" % (width, height))
        print("\n".join(lines))
        for id_, f in sorted(FRAMES.items()):
            print("F %d %.9f %.9f %.9f %.9f" % (id_, f[0], f[1], f[2], f[3]))
        print("E")


main()
