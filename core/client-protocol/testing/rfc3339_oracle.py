# Reference reader of RFC 3339 timestamps for the tests: one text a line on
# standard input, one answer a line on standard output ("none" or the
# milliseconds since the epoch). The grammar is a regular expression; the
# calendar and the arithmetic are Python's datetime, and whenever
# datetime.fromisoformat accepts the text it gives the value.
import datetime
import re
import sys

R = re.compile(r'(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{0,9}))?)?([Zz]|[+-]\d{2}(?::\d{2}(?::\d{2})?)?)')
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def reference(text):
    m = R.fullmatch(text)
    if not m:
        return None
    y, mo, d, h, mi = (int(m.group(i)) for i in range(1, 6))
    s = int(m.group(6)) if m.group(6) is not None else 0
    frac = m.group(7) or ''
    off = m.group(8)
    full = m.group(6) is not None and (off in 'Zz' or len(off) > 3)
    extra_day = 0
    if full and (h, mi, s) == (24, 0, 0):
        if frac.strip('0'):
            return None
        h, extra_day = 0, 1
    elif full and (h, mi, s) == (23, 59, 60):
        s = 59
    if off in 'Zz':
        offset = 0
    else:
        parts = [int(p) for p in off[1:].split(':')]
        parts += [0] * (3 - len(parts))
        if parts[1] > 59 or parts[2] > 59:
            return None
        offset = parts[0] * 3600 + parts[1] * 60 + parts[2]
        if offset > 64800:
            return None
        if off[0] == '-':
            offset = -offset
    try:
        day = datetime.date(y, mo, d)
        datetime.time(h, mi, s)
    except ValueError:
        return None
    days = (day - EPOCH.date()).days + extra_day
    value = (days * 86400 + h * 3600 + mi * 60 + s - offset) * 1000 + int((frac + '000')[:3])
    if len(frac) <= 6 and (h, mi, s) == (int(m.group(4)), mi, int(m.group(6) or 0)) and not extra_day:
        try:
            iso = datetime.datetime.fromisoformat(text.replace('t', 'T').replace('z', 'Z'))
        except ValueError:
            iso = None
        if iso is not None and iso.tzinfo is not None:
            python_value = (iso - EPOCH) // datetime.timedelta(milliseconds=1)
            if python_value != value:
                return 'mismatch %d %d' % (python_value, value)
    return value


for line in sys.stdin.read().split('\n')[:-1]:
    answer = reference(line)
    print('none' if answer is None else answer)
