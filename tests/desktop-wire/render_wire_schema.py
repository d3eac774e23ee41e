#!/usr/bin/python3
"""The render wire's schema, as an independent checker of its bytes.

Reads "name hex" lines (one render-wire message each) from the files named on
the command line, or from standard input. Each message must be the strict
canonical CBOR subset of the render wire (shortest heads, definite lengths,
no byte strings, negative integers, tags, half or single floats, no -0.0, no
bytes after the envelope), must decode with cbor2 to the same value, and
must follow the grammar of envelopes, whole trees, transactions, nodes,
values, paints, curves, motions and styles. Per name prefix before the first
"/", a mirror of the instance's node ids checks that whole trees come first,
ids are unique, and changes name nodes that exist. Exits 1 on the first
fault, naming the message and the path of the fault.
"""

import struct
import sys

import cbor2


class Fault(Exception):
    pass


class Map(list):
    """A decoded map: its (key, value) pairs in wire order."""


def decode(data):
    pos = 0

    def take(n):
        nonlocal pos
        if pos + n > len(data):
            raise Fault("truncated")
        out = data[pos:pos + n]
        pos += n
        return out

    def head():
        initial = take(1)[0]
        major, info = initial >> 5, initial & 31
        if major == 7:
            return major, info
        if info < 24:
            return major, info
        widths = {24: 1, 25: 2, 26: 4, 27: 8}
        if info not in widths:
            raise Fault("indefinite or reserved length")
        value = int.from_bytes(take(widths[info]), "big")
        smallest = 24 if info == 24 else 1 << (8 * widths[info] // 2)
        if value < smallest:
            raise Fault("head not in its shortest form")
        return major, value

    def item():
        major, arg = head()
        if major == 0:
            return arg
        if major == 3:
            return take(arg).decode("utf-8")
        if major == 4:
            return [item() for _ in range(arg)]
        if major == 5:
            return Map((item(), item()) for _ in range(arg))
        if major == 7:
            if arg == 20:
                return False
            if arg == 21:
                return True
            if arg == 22:
                return None
            if arg == 27:
                raw = take(8)
                if raw == b"\x80" + b"\x00" * 7:
                    raise Fault("negative zero")
                return struct.unpack(">d", raw)[0]
            raise Fault("simple value or float width %d not allowed" % arg)
        raise Fault("major type %d not allowed" % major)

    value = item()
    if pos != len(data):
        raise Fault("bytes after the envelope")
    return value


class Check:
    def __init__(self):
        self.node_depth = 0
        self.node_ids = []
        self.gate_ids = []

    # -- basic forms
    def uint(self, v, path, top=None):
        if not isinstance(v, int) or isinstance(v, bool):
            raise Fault("%s: uint expected" % path)
        if top is not None and v > top:
            raise Fault("%s: %d above %d" % (path, v, top))
        return v

    def f64(self, v, path):
        if not isinstance(v, float):
            raise Fault("%s: f64 expected" % path)

    def text(self, v, path):
        if not isinstance(v, str):
            raise Fault("%s: text expected" % path)

    def boolean(self, v, path):
        if not isinstance(v, bool):
            raise Fault("%s: bool expected" % path)

    def true(self, v, path):
        if v is not True:
            raise Fault("%s: written only as true" % path)

    def array(self, v, path, n=None, at_least=0):
        if not isinstance(v, list) or isinstance(v, Map):
            raise Fault("%s: array expected" % path)
        if n is not None and len(v) != n:
            raise Fault("%s: %d elements, %d expected" % (path, len(v), n))
        if len(v) < at_least:
            raise Fault("%s: at least %d elements" % (path, at_least))
        return v

    def record(self, v, path, fields, required=(), allow_empty=True):
        if not isinstance(v, Map):
            raise Fault("%s: record expected" % path)
        last = -1
        seen = {}
        for key, value in v:
            self.uint(key, path + " key")
            if key <= last:
                raise Fault("%s: keys not strictly ascending" % path)
            last = key
            if key not in fields:
                raise Fault("%s: key %d not in the schema" % (path, key))
            seen[key] = value
        for key in required:
            if key not in seen:
                raise Fault("%s: key %d missing" % (path, key))
        if not allow_empty and not seen:
            raise Fault("%s: empty record" % path)
        for key, value in seen.items():
            fields[key](value, "%s.%d" % (path, key))
        return seen

    def text_map(self, v, path, each):
        if not isinstance(v, Map):
            raise Fault("%s: map expected" % path)
        previous = None
        for key, value in v:
            self.text(key, path + " key")
            encoded = key.encode("utf-8")
            if previous is not None and (len(previous), previous) >= (len(encoded), encoded):
                raise Fault("%s: keys not in canonical order" % path)
            previous = encoded
            each(value, "%s[%s]" % (path, key))

    # -- paints
    def rgba(self, v, path):
        self.array(v, path, 4)
        for i in range(3):
            self.uint(v[i], path, 255)
        self.f64(v[3], path)

    def colour(self, v, path):
        self.array(v, path, at_least=2)
        case = self.uint(v[0], path, 2)
        if case == 0:
            self.array(v, path, 2)
            self.rgba(v[1], path)
        elif case == 1:
            self.array(v, path, 3)
            self.rgba(v[1], path)
            self.rgba(v[2], path)
        else:
            self.array(v, path, 2)
            self.f64(v[1], path)

    def pair(self, v, path):
        self.array(v, path, 2)
        self.f64(v[0], path)
        self.f64(v[1], path)

    def gradient(self, v, path):
        def stops(s, p):
            self.array(s, p, at_least=1)
            for stop in s:
                self.array(stop, p, 2)
                self.colour(stop[0], p)
                self.f64(stop[1], p)
        self.record(v, path, {0: self.pair, 1: self.pair, 2: stops}, required=(0, 1))

    def fill(self, v, path):
        self.array(v, path, 2)
        if self.uint(v[0], path, 1) == 0:
            self.colour(v[1], path)
        else:
            self.gradient(v[1], path)

    def shadows(self, v, path):
        self.array(v, path)
        for layer in v:
            self.array(layer, path, 5)
            self.colour(layer[0], path)
            for x in layer[1:]:
                self.f64(x, path)

    # -- curves and motion
    def curve(self, v, path):
        def kind(k, p):
            self.array(k, p, at_least=1)
            case = self.uint(k[0], p, 3)
            sizes = {0: 6, 1: 3, 2: 4, 3: 5}
            self.array(k, p, sizes[case])
            if case == 1:
                self.uint(k[1], p, 3)
                self.f64(k[2], p)
            else:
                for x in k[1:]:
                    self.f64(x, p)
        seen = self.record(v, path, {0: kind, 1: self.f64, 2: self.true, 3: self.true}, required=(0,))
        if 3 in seen and 2 not in seen:
            raise Fault("%s: key 3 without key 2" % path)

    def play(self, v, path):
        def shape(s, p):
            self.record(s, p, {0: self.f64, 1: lambda x, q: self.uint(x, q, 8), 2: self.f64, 3: self.f64,
                               4: lambda x, q: self.uint(x, q, 3), 5: self.true, 6: self.f64},
                        required=(0, 1, 2, 3))
            for key, value in s:
                if key == 6 and value == 1.0:
                    raise Fault("%s: distance 1.0 written" % p)
        self.record(v, path, {0: shape, 1: self.curve}, required=(0, 1))

    def stack_play(self, v, path):
        self.array(v, path, 2)
        self.play(v[0], path)
        self.play(v[1], path)

    def json(self, v, path, depth=0):
        if depth > 128:
            raise Fault("%s: JSON nested beyond 128" % path)
        if v is None or isinstance(v, (bool, float, str)):
            return
        if isinstance(v, Map):
            self.text_map(v, path, lambda x, p: self.json(x, p, depth + 1))
        elif isinstance(v, list):
            for x in v:
                self.json(x, path, depth + 1)
        else:
            raise Fault("%s: not a JSON value (uints are not)" % path)

    def atom(self, v, path):
        def phases(ps, p):
            self.array(ps, p, at_least=1)
            for phase in ps:
                self.array(phase, p, at_least=2)
                if self.uint(phase[0], p, 1) == 0:
                    self.array(phase, p, 3)
                    self.f64(phase[1], p)
                    if phase[2] is not None:
                        self.curve(phase[2], p)
                else:
                    self.array(phase, p, 2)
                    self.f64(phase[1], p)
        self.record(v, path, {0: lambda x, p: self.uint(x, p, 26),
                              1: lambda x, p: self.text_map(x, p, self.curve),
                              2: lambda x, p: self.text_map(x, p, self.f64), 3: self.text,
                              4: lambda x, p: self.uint(x, p, 1), 5: phases}, required=(0,))

    def motion(self, v, path):
        seen = self.record(v, path, {0: self.atom, 1: self.curve, 2: self.f64, 3: self.f64, 4: self.json,
                                     5: lambda x, p: self.uint(x, p, 5), 10: self.true,
                                     11: lambda x, p: x is False or self.fail(p, "written only as false"),
                                     12: self.true, 13: self.true}, required=(0,))
        if 10 in seen and 11 in seen:
            raise Fault("%s: keys 10 and 11 together" % path)
        if 13 in seen and 12 not in seen:
            raise Fault("%s: key 13 without key 12" % path)

    def fail(self, path, why):
        raise Fault("%s: %s" % (path, why))

    def press_visual(self, v, path):
        self.record(v, path, {0: self.atom, 1: self.colour, 2: self.f64}, required=(0,))

    # -- styles
    MEMBER_OF_KEY = {0: 0, 1: 1, 2: 2, 3: 3, 4: 4, 5: 6, 6: 7, 7: 7, 8: 8, 9: 8, 10: 9, 11: 10, 12: 12, 13: 18,
                     14: 20, 15: 30, 16: 37, 17: 38, 19: 40, 20: 41, 21: 42, 22: 45, 24: 4, 25: 4, 26: 5,
                     27: 7, 28: 11, 29: 13, 30: 14, 31: 15, 32: 16, 35: 19, 36: 21, 37: 22, 38: 23, 39: 24,
                     40: 25, 42: 26, 43: 27, 44: 28, 47: 31, 48: 32, 49: 33, 50: 34, 51: 35, 52: 36, 53: 39,
                     55: 43, 57: 44, 58: 17, 59: 29}
    DECLARABLE_KEYS = {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 26, 28, 29, 30, 31,
                       32, 35, 36, 37, 38, 39, 40, 42, 43, 44, 47, 48, 49, 50, 51, 52, 53, 55, 57, 58, 59}

    def glass(self, v, path):
        def border(b, p):
            self.array(b, p, 2)
            self.colour(b[0], p)
            self.f64(b[1], p)

        def material(m, p):
            self.array(m, p, 2)
            self.uint(m[0], p, 1)
            if m[1] is not None:
                self.f64(m[1], p)

        def native(n, p):
            self.record(n, p, {0: lambda x, q: self.uint(x, q, 1), 1: self.true, 2: self.true,
                               3: lambda x, q: x == 1 or self.fail(q, "reaction is 1")}, required=(0,))

        def drop(d, p):
            self.array(d, p, 3)
            self.colour(d[0], p)
            self.f64(d[1], p)
            self.f64(d[2], p)
        self.record(v, path, {0: self.colour, 1: border, 2: lambda x, p: self.shadows(x, p) or
                              (len(x) > 0 or self.fail(p, "empty shadows")), 3: material, 4: native,
                              5: drop}, required=(3,))

    def style(self, v, path, allow_empty):
        f = self.f64
        t = self.text
        c = self.colour

        def edges(e, p):
            self.array(e, p)
            if e != sorted(set(e)) or any(self.uint(x, p, 3) is None for x in e):
                raise Fault("%s: edges not ascending and unique" % p)

        def radii(r, p):
            self.array(r, p, 4)
            for x in r:
                self.f64(x, p)

        def press_motion(m, p):
            self.record(m, p, {1: self.boolean, 2: self.press_visual}, required=(1, 2))
        fields = {0: f, 1: f, 2: f, 3: f, 4: f, 5: f, 6: f, 7: self.true, 8: f, 9: self.true,
                  10: lambda x, p: self.uint(x, p, 8), 11: t, 12: c, 13: f, 14: t, 15: f, 16: c, 17: f,
                  18: lambda x, p: self.uint(x, p, 3) > 0 or self.fail(p, "regular weight written"),
                  19: f, 20: f, 21: t, 22: self.true, 23: self.true, 24: f, 25: f, 26: f, 27: f, 28: f,
                  29: self.gradient, 30: c, 31: t, 32: f, 35: radii, 36: c, 37: f,
                  38: lambda x, p: self.uint(x, p, 1), 39: self.shadows, 40: self.shadows, 41: self.true,
                  42: t, 43: f, 44: press_motion, 47: f, 48: f, 49: f, 50: f, 51: f, 52: edges, 53: f,
                  54: self.true, 55: t, 57: f, 58: self.glass, 59: c}
        seen = self.record(v, path, fields, allow_empty=allow_empty)
        width = {k for k in (4, 24, 25) if k in seen}
        if width and width not in ({4}, {24}, {24, 25}):
            raise Fault("%s: width forms %s" % (path, sorted(width)))
        if len({k for k in (6, 7, 27) if k in seen}) > 1:
            raise Fault("%s: more than one maximum width" % path)
        if len({k for k in (8, 9) if k in seen}) > 1:
            raise Fault("%s: more than one maximum height" % path)
        return {self.MEMBER_OF_KEY[k] for k in seen if k in self.MEMBER_OF_KEY}

    # -- nodes and values
    def new_id(self, ids, v, path):
        self.uint(v, path)
        ids.append(v)

    def loading(self, v, path):
        seen = self.record(v, path, {0: self.true, 1: self.true, 2: self.true})
        if (0 in seen or 2 in seen) and 1 not in seen:
            raise Fault("%s: impossible loading record" % path)

    def element(self, v, path):
        self.record(v, path, {0: lambda x, p: self.uint(x, p, 1), 1: lambda x, p: self.uint(x, p, 1),
                              2: lambda x, p: len(x) > 0 or self.fail(p, "empty label")}, required=(0, 1))

    def gesture(self, v, path):
        self.array(v, path, at_least=2)
        case = self.uint(v[0], path, 4)
        if case == 1:
            self.array(v, path, 4)
            self.uint(v[1], path)
            self.f64(v[2], path)
            self.f64(v[3], path)
        elif case == 2:
            self.array(v, path, 2)
            self.uint(v[1], path, 0xFFFFFFFF)
        else:
            self.array(v, path, 2)
            self.f64(v[1], path)

    def names(self, v, path):
        self.array(v, path, at_least=1)
        keys = [x.encode("utf-8") for x in v if isinstance(x, str) or self.fail(path, "text expected")]
        if any((len(a), a) >= (len(b), b) for a, b in zip(keys, keys[1:])):
            raise Fault("%s: names not distinct and ordered" % path)

    def node(self, v, path):
        self.node_depth += 1
        if self.node_depth > 128:
            raise Fault("%s: nodes nested beyond 128" % path)
        carried = set()
        declared = set()

        def style(s, p):
            carried.update(self.style(s, p, allow_empty=False))

        def members(m, p):
            self.array(m, p, at_least=1)
            if m != sorted(set(m)):
                raise Fault("%s: members not ascending" % p)
            for key in m:
                if key not in self.DECLARABLE_KEYS:
                    raise Fault("%s: key %r names no member" % (p, key))
                declared.add(self.MEMBER_OF_KEY[key])

        def entrance(e, p):
            self.record(e, p, {0: self.play,
                               2: lambda x, q: [self.play(y, q) for y in self.array(x, q, at_least=1)]},
                        allow_empty=False)
        self.record(v, path, {0: lambda x, p: self.new_id(self.node_ids, x, p), 1: self.text,
                              2: lambda x, p: self.text_map(x, p, self.value) if len(x) else self.fail(p, "empty"),
                              3: style, 5: self.names, 6: self.motion, 7: self.gesture, 8: self.loading,
                              9: self.fixed_uses, 11: entrance,
                              12: lambda x, p: [self.item(y, p) for y in self.array(x, p, at_least=1)],
                              13: members, 14: self.true, 16: self.true, 17: self.element},
                    required=(0, 1))
        if not carried <= declared:
            raise Fault("%s: style members %s not declared" % (path, sorted(carried - declared)))
        self.node_depth -= 1

    # -- fixed looks
    def cycle(self, v, path):
        self.array(v, path, 2)
        self.f64(v[0], path)
        self.uint(v[1], path, 2)

    def fixed_uses(self, v, path, allow_empty=False):
        self.array(v, path, at_least=0 if allow_empty else 1)
        cases = []
        for use in v:
            self.array(use, path, 2)
            case = self.uint(use[0], path, 7)
            p = "%s<%d>" % (path, case)
            if case == 4:
                raise Fault("%s: fixed use 4 is not used" % path)
            if case in cases:
                raise Fault("%s: fixed use %d listed twice" % (path, case))
            cases.append(case)
            if case in (0, 2):
                self.cycle(use[1], p)
            elif case == 1:
                self.curve(use[1], p)
            elif case == 3:
                self.skeleton(use[1], p)
            elif case == 5:
                self.uint(use[1], p, 2)
            elif case == 6:
                self.chat_room_style(use[1], p)
            else:
                self.calendar(use[1], p)

    def skeleton(self, v, path):
        def band(b, p):
            self.array(b, p, 3)
            self.colour(b[0], p)
            self.f64(b[1], p)
            self.cycle(b[2], p)
        self.record(v, path, {0: self.colour, 1: self.f64, 2: band}, required=(0, 1, 2))

    def calendar(self, v, path):
        def day(d, p):
            if d is None:
                return
            self.array(d, p, 3)
            self.text(d[0], p)
            self.uint(d[1], p, 0xFFFFFFFF)
            self.uint(d[2], p)

        def month(m, p):
            self.array(m, p, 3)
            self.text(m[0], p)
            self.text(m[1], p)
            for week in self.array(m[2], p):
                for slot in self.array(week, p, 7):
                    day(slot, p)

        def months(ms, p):
            for m in self.array(ms, p, at_least=1):
                month(m, p)

        def weekdays(w, p):
            for name in self.array(w, p, 7):
                self.text(name, p)
        fields = {0: months, 1: weekdays, 2: lambda x, p: self.uint(x, p, 0xFFFFFFFF), 3: self.text,
                  4: self.text, 10: self.press_visual}
        for key in range(5, 10):
            fields[key] = self.colour
        seen = self.record(v, path, fields, required=(0, 1, 2, 5, 6, 7, 8, 9))
        if seen[2] >= len(seen[0]):
            raise Fault("%s: the shown month is not one of the months" % path)

    def chat_room_style(self, v, path):
        def positional(curves, numbers):
            def check(x, p):
                self.array(x, p, curves + numbers)
                for c in x[:curves]:
                    self.curve(c, p)
                for n in x[curves:]:
                    self.f64(n, p)
            return check

        def floats(keys, first_curve=False):
            def check(x, p):
                fields = {k: self.f64 for k in keys}
                if first_curve:
                    fields[0] = self.curve
                self.record(x, p, fields, required=tuple(fields))
            return check

        def host_press(x, p):
            self.record(x, p, {0: self.press_visual, 1: self.colour}, required=(0,))

        def typing(x, p):
            self.record(x, p, {0: self.cycle, 1: self.f64, 2: self.f64}, required=(0, 1, 2))

        def file_mark(x, p):
            def fills(f, q):
                self.record(f, q, {k: self.colour for k in range(10)}, required=tuple(range(10)))
            self.record(x, p, {0: self.pair, 1: self.f64, 2: lambda y, q: self.uint(y, q, 3), 3: self.f64,
                               4: self.f64, 5: self.f64, 6: self.f64, 7: fills}, required=tuple(range(8)))

        def arc(x, p):
            self.record(x, p, {2: self.f64, 3: self.f64, 4: self.f64, 5: self.cycle,
                               6: lambda y, q: self.uint(y, q, 1), 7: self.f64}, required=(2, 3, 4, 5, 6, 7))

        def non_empty_shadows(x, p):
            self.array(x, p, at_least=1)
            self.shadows(x, p)

        def elevated(x, p):
            self.array(x, p, 3)
            self.colour(x[0], p)
            self.colour(x[1], p)
            self.shadows(x[2], p)

        def running_not_written(x, p):
            if self.uint(x, p, 2) == 0:
                raise Fault("%s: a running playback is not written" % p)
        fields = {k: self.colour for k in (0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 22, 23, 27, 31, 33, 34, 35,
                                           51, 52, 53)}
        fields.update({9: self.f64, 16: self.f64, 17: self.f64, 39: self.f64, 48: self.f64,
                       10: self.glass, 25: self.glass, 15: positional(1, 1), 18: positional(2, 2),
                       19: typing, 20: positional(2, 0), 21: host_press, 38: host_press, 47: host_press,
                       24: running_not_written, 26: non_empty_shadows, 45: non_empty_shadows,
                       28: positional(2, 1), 29: positional(1, 2), 30: positional(1, 1), 32: file_mark,
                       36: floats(range(1, 5), first_curve=True), 37: arc, 40: floats(range(5)),
                       41: positional(1, 0), 46: positional(1, 0), 50: positional(1, 0), 44: floats(range(8)),
                       49: elevated})
        self.record(v, path, fields, required=tuple(range(10)))

    def item(self, v, path):
        self.array(v, path, at_least=2)
        if self.uint(v[0], path, 1) == 0:
            self.array(v, path, 2)
            self.node(v[1], path)
        else:
            self.array(v, path, 4)
            self.new_id(self.gate_ids, v[1], path)
            self.uint(v[2], path, 1)
            if v[3] is not None:
                self.node(v[3], path)

    def value(self, v, path):
        self.array(v, path, at_least=2)
        kind = self.uint(v[0], path, 22)
        p = "%s<%d>" % (path, kind)
        if kind in (7, 14):
            raise Fault("%s: kind %d is not used" % (path, kind))
        self.array(v, p, 3 if kind in (13, 19) else 2)
        x = v[1]
        if kind == 0:
            self.boolean(x, p)
        elif kind == 1:
            self.f64(x, p)
        elif kind == 2:
            for n in self.array(x, p):
                self.f64(n, p)
        elif kind == 3:
            self.text(x, p)
        elif kind == 4:
            self.colour(x, p)
        elif kind == 5:
            self.fill(x, p)
        elif kind == 6:
            self.pair(x, p)
        elif kind == 8:
            self.json(x, p)
        elif kind == 9:
            self.shadows(x, p)
        elif kind == 10:
            for run in self.array(x, p):
                self.record(run, p, {0: self.text, 1: self.colour, 2: self.f64,
                                     3: lambda y, q: self.uint(y, q, 3), 4: self.true, 5: self.true,
                                     7: self.uint, 8: self.text, 9: self.text, 10: self.true,
                                     11: lambda y, q: self.uint(y, q, 2) > 0 or self.fail(q, "face 0 written")},
                            required=(0,))
        elif kind == 11:
            for segment in self.array(x, p):
                self.array(segment, p, 2)
                self.text(segment[0], p)
                self.text(segment[1], p)
        elif kind == 12:
            for row in self.array(x, p):
                self.record(row, p, {0: self.text, 1: self.text, 2: self.text, 3: self.boolean, 4: self.true,
                                     5: self.uint}, required=(0,))
        elif kind == 13:
            for entry in self.array(x, p):
                self.array(entry, p, 2)
                self.text(entry[0], p)
                self.node(entry[1], p)
            if v[2] is not None:
                self.array(v[2], p, 2)
                if self.uint(v[2][0], p, 2) == 0:
                    raise Fault("%s: step case 0" % p)
                self.stack_play(v[2][1], p)
        elif kind == 15:
            self.record(x, p, {0: lambda y, q: self.uint(y, q, 3), 1: self.f64, 2: self.text, 3: self.text,
                               4: self.true, 5: lambda y, q: self.uint(y, q, 3)}, required=(0,))
        elif kind == 16:
            self.array(x, p, 2)
            if self.uint(x[0], p, 1) == 0:
                self.text(x[1], p)
            else:
                self.press_visual(x[1], p)
        elif kind == 17:
            self.curve(x, p)
        elif kind == 18:
            self.text_map(x, p, self.json)
        elif kind == 19:
            self.text(x, p)
            for index in self.array(v[2], p):
                self.uint(index, p, 0xFFFFFFFF)
        elif kind == 20:
            self.item(x, p)
        elif kind == 21:
            self.array(x, p, at_least=1)
            if self.uint(x[0], p, 3) == 2:
                self.array(x, p, 2)
                self.uint(x[1], p)
            else:
                self.array(x, p, 1)
        elif kind == 22:
            def paint(y, q):
                self.record(y, q, {0: lambda z, r: self.uint(z, r, 0xFFFF),
                                   1: lambda z, r: self.uint(z, r, 0xFFFF)}, required=(0,))
            seen = self.record(x, p, {0: lambda y, q: self.uint(y, q, 0xFFFF),
                                      1: lambda y, q: [self.uint(z, q, 255) for z in self.array(y, q)],
                                      2: paint, 3: paint, 4: self.text}, required=(0, 1, 2, 3, 4))
            if len(seen[1]) != (seen[0] * seen[0] + 7) // 8:
                raise Fault("%s: module bytes do not fit the size" % p)

    # -- messages
    def scroll(self, v, path):
        self.array(v, path, at_least=2)
        if self.uint(v[0], path, 1) == 0:
            self.array(v, path, 4)
            self.uint(v[1], path)
            self.uint(v[2], path, 1)
            self.f64(v[3], path)
        else:
            self.array(v, path, 2)
            self.uint(v[1], path)

    def parent(self, v, path):
        self.array(v, path, at_least=1)
        case = self.uint(v[0], path, 2)
        self.array(v, path, 2 if case == 2 else 1)
        return None if case < 2 else self.uint(v[1], path)

    def change(self, v, path, mirror):
        self.array(v, path, at_least=3)
        kind = self.uint(v[0], path)
        if kind == 3:
            self.array(v, path, 3)
            mirror.existing(v[1], path)
            self.record(v[2], path, {0: lambda x, p: self.text_map(x, p, lambda y, q: y is None or self.value(y, q)),
                                     1: lambda x, p: self.style(x, p, allow_empty=True),
                                     2: lambda x, p: x is None or self.motion(x, p),
                                     3: lambda x, p: x is None or self.gesture(x, p), 4: self.loading,
                                     5: lambda x, p: self.fixed_uses(x, p, allow_empty=True),
                                     7: lambda x, p: x is None or self.element(x, p)})
        elif kind == 5:
            self.array(v, path, 4)
            mirror.existing(v[1], path)
            parent = self.parent(v[2], path)
            if parent is not None:
                mirror.existing(parent, path)
            self.uint(v[3], path, 0xFFFFFFFF)
        elif kind == 6:
            self.array(v, path, 3)
            mirror.remove(v[1], path)
            if v[2] is not None:
                self.play(v[2], path)
        elif kind == 7:
            self.array(v, path, 4)
            parent = self.parent(v[1], path)
            if parent is not None:
                mirror.existing(parent, path)
            self.uint(v[2], path, 0xFFFFFFFF)
            self.node_ids, self.gate_ids = [], []
            self.item(v[3], path)
            mirror.add(self.node_ids + self.gate_ids, path)
        else:
            raise Fault("%s: change kind %d" % (path, kind))


class Mirror:
    """The node and gate ids one instance's messages have introduced."""

    def __init__(self):
        self.ids = None

    def add(self, ids, path):
        if len(set(ids)) != len(ids) or self.ids & set(ids):
            raise Fault("%s: an id is used twice" % path)
        self.ids |= set(ids)

    def existing(self, node, path):
        if node not in self.ids:
            raise Fault("%s: node %r does not exist" % (path, node))

    def remove(self, node, path):
        self.existing(node, path)
        # The subtree's ids leave with it; without the tree's shape here only
        # the node itself is dropped, so a later change naming it fails.
        self.ids.discard(node)


def check_message(name, raw, mirrors):
    value = decode(raw)
    if cbor2.loads(raw) != plain(value):
        raise Fault("cbor2 reads another value")
    check = Check()
    check.array(value, "envelope", 3)
    if value[0] != 28:
        raise Fault("version %r" % value[0])
    kind = check.uint(value[1], "kind")
    mirror = mirrors.setdefault(name.split("/")[0], Mirror())
    if kind == 3:
        def roots(v, p):
            for item in check.array(v, p, at_least=1):
                check.item(item, p)
        check.record(value[2], "tree", {0: roots, 1: roots, 2: lambda x, p: x == 1 or check.fail(p, "only 1"),
                                        3: lambda x, p: check.uint(x, p, 1), 4: check.scroll}, required=(3,))
        mirror.ids = set()
        mirror.add(check.node_ids + check.gate_ids, "tree")
    elif kind == 0:
        if mirror.ids is None:
            raise Fault("a transaction before the instance's whole tree")

        def changes(v, p):
            for i, change in enumerate(check.array(v, p, at_least=1)):
                check.change(change, "%s[%d]" % (p, i), mirror)

        def animation(v, p):
            check.array(v, p, at_least=1)
            if check.uint(v[0], p, 1) == 1:
                check.array(v, p, 1)
            else:
                check.array(v, p, 2)
                for scope in check.array(v[1], p, at_least=1):
                    check.array(scope, p, 2)
                    check.uint(scope[0], p)
                    if scope[1] is not None:
                        check.curve(scope[1], p)
        check.record(value[2], "transaction", {0: changes, 3: check.scroll, 4: animation,
                                               5: lambda x, p: check.uint(x, p, 1)})
    elif kind == 2:
        # Window changes have their own tests on both sides; only the record.
        check.record(value[2], "window change", {k: (lambda x, p: None) for k in range(10)})
    else:
        raise Fault("kind %d" % kind)


def plain(v):
    if isinstance(v, Map):
        return {k: plain(x) for k, x in v}
    if isinstance(v, list):
        return [plain(x) for x in v]
    return v


def main():
    sources = [open(path) for path in sys.argv[1:]] or [sys.stdin]
    mirrors = {}
    count = 0
    for source in sources:
        for line in source:
            if not line.strip():
                continue
            name, hexed = line.split()
            try:
                check_message(name, bytes.fromhex(hexed), mirrors)
            except (Fault, UnicodeDecodeError, ValueError) as fault:
                print("%s: %s" % (name, fault))
                return 1
            count += 1
    if count == 0:
        print("no messages")
        return 1
    print("%d messages follow the render wire" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
