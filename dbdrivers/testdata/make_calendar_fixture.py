#!/usr/bin/env python3
"""Writes calendar_fixture.txt: period numbers and first days of periods for a sample of
dates over 1901-2099, with day numbers and weekdays taken from Python's datetime rather
than from the driver's own arithmetic. Each line: code year month day period, then the
first day of that period (year month day). Run once; the output is kept beside it."""
import datetime
import os

DAY0 = datetime.date(1901, 1, 1)
CODES = [1, 7, 12, 13, 45, 52, 99, 100, 200, 300, 401, 402, 462, 527, 465,
         600, 700, 701, 800, 900, 913, 927]
PER_YEAR = {100: 1, 200: 4, 300: 12, 600: 2, 700: 6, 701: 6, 800: 36}


def tdiv(a, b):
    return int(a / b)


def daynum(d):
    return (d - DAY0).days


def weekday(d):  # 0 Sunday .. 6 Saturday
    return (d.weekday() + 1) % 7


def in_mask(mask, w):
    return (mask >> (6 - w)) & 1 == 1


def day2per(d, code):
    y, m, day = d.year - 1900, d.month, min(d.day, 30)
    if 1 <= code <= 99:
        return tdiv(((m - 1) * 30 + day - 1) * code, 360) + code * y
    if code == 100:
        return y
    if code == 200:
        return 4 * y + (m - 1) // 3
    if code == 300:
        return 12 * y + m - 1
    if code == 600:
        return 2 * y + (m - 1) // 6
    if code == 700:
        return 6 * y + (m - 1) // 2
    if code == 701:
        if m == 12:
            m, y = 1, y + 1
        else:
            m += 1
        return 6 * y + (m - 1) // 2
    if code == 800:
        return 36 * y + 3 * (m - 1) + (day - 1) // 10
    if 900 <= code <= 927:
        p = tdiv(daynum(d) - (code - 900) + 28, 28)
        return 1 if p == 0 else p
    mask = (code - 400) & 0x7F
    c = bin(mask).count("1")
    while not in_mask(mask, weekday(d)):
        d += datetime.timedelta(days=1)
    w = weekday(d)
    after = 0
    k = 3
    while w != 2:
        after += in_mask(mask, k)
        if k == w:
            break
        k = (k + 1) % 7
    return (daynum(d) // 7) * c + after


def month_days(y, m):
    if m == 2:
        return 29 if y % 4 == 0 else 28
    return [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1]


def first_day(p, code, sample):
    n = code if code <= 99 else PER_YEAR.get(code)
    if n and 360 % n == 0:
        y, r = p // n, p % n
        o = r * 360 // n
        m, d = o // 30 + 1, o % 30 + 1
        if d > 28:
            d = month_days(1900 + y, m)
        if code == 701:
            return (1900 + y - 1, 12, 1) if r == 0 else (1900 + y, 2 * r, 1)
        return (1900 + y, m, d)
    if 900 <= code <= 927:
        t = DAY0 + datetime.timedelta(days=28 * (p - 1) + code - 900)
        return (t.year, t.month, t.day)
    mask = (code - 400) & 0x7F
    if 400 <= code <= 599 and bin(mask).count("1") > 1:
        # The period is its mask day: the last day whose period it is.
        d = sample
        while day2per(d + datetime.timedelta(days=1), code) == p:
            d += datetime.timedelta(days=1)
        return (d.year, d.month, d.day)
    # Parts of the year that do not divide 360, and weeks: the first day of the period.
    d = sample
    while day2per(d - datetime.timedelta(days=1), code) == p:
        d -= datetime.timedelta(days=1)
    return (d.year, d.month, d.day)


def main():
    dates = [DAY0 + datetime.timedelta(days=k) for k in range(0, 72683, 367)]
    for y in (1901, 1904, 1990, 1991, 2000, 2096, 2099):
        for m, d in ((1, 1), (1, 31), (2, 28), (3, 1), (12, 15), (12, 31)):
            dates.append(datetime.date(y, m, d))
        if y % 4 == 0:
            dates.append(datetime.date(y, 2, 29))
    dates.append(datetime.date(1991, 1, 15))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "calendar_fixture.txt")
    with open(out, "w") as f:
        for code in CODES:
            for d in sorted(set(dates)):
                p = day2per(d, code)
                fy, fm, fd = first_day(p, code, d)
                f.write(f"{code} {d.year} {d.month} {d.day} {p} {fy} {fm} {fd}\n")


main()
