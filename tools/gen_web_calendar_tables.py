#!/usr/bin/env python3
"""Writes tools/web_calendar_tables.inc: period numbers of calendar dates and the first and
last day of those periods for every frequency code group of the web link's calendar, worked
out with Python's datetime and the plain meaning of each frequency, for the web calendar's
unit test to check the runtime's own arithmetic against.

Only 1901..2099 is used, where every fourth year is a leap year in both calendars.
Run from the repository root: python3 tools/gen_web_calendar_tables.py
"""
import calendar
import datetime as dt
import os
import random

DAY0 = dt.date(1901, 1, 1)  # day number 0
ONE = dt.timedelta(days=1)

# One or more codes of every group, and codes outside them all.
FIXED = {200: 4, 300: 12, 600: 2, 700: 6, 701: 6, 800: 36, 1: 1, 12: 12, 24: 24, 52: 52, 99: 99}
WEEKDAY_CODES = (402, 401, 464, 462, 527, 443, 591)  # weekly Fri/Sat/Sun, daily sets
MOON_CODES = (900, 905, 927)
OUTSIDE = (0, 150, 400, 528, 928, 1000)  # 400 and 528 mark no weekday


def marked(code, day):
    # Sunday is the highest bit (64), Saturday the lowest (1).
    sunday_first = (day.weekday() + 1) % 7
    return (code - 400) & (1 << (6 - sunday_first)) != 0


def marked_days(code):
    days, day = [], DAY0 + ONE  # counted from day number 1
    while day.year < 2101:
        if marked(code, day):
            days.append(day)
        day += ONE
    return days


MARKED = {code: marked_days(code) for code in WEEKDAY_CODES}


def period_of(code, day):
    y, m, d = day.year - 1900, day.month, min(day.day, 30)
    if code == 100:
        return y
    if code in (700, 701):
        return (m // 2 if code == 701 else (m - 1) // 2) + 6 * y
    if code in FIXED:
        p = FIXED[code]
        return p * y + (p * (30 * (m - 1) + d - 1)) // 360
    if code in MOON_CODES:
        n = (day - DAY0).days
        q = (n - (code - 900) + 28) // 28
        return q if q else 1
    if code in MARKED:
        while not marked(code, day):
            day += ONE
        return MARKED[code].index(day) + 1
    return 0


def first_day(code, period):
    if code == 100:
        return dt.date(1900 + period, 1, 1)
    if code in FIXED:
        p = FIXED[code]
        year, r = 1900 + period // p, period % p
        e = r * 360 // p
        month, day = e // 30 + 1, e % 30 + 1
        # A period starting on day 29 or 30 starts on the month's last day instead.
        return dt.date(year, month, calendar.monthrange(year, month)[1] if day > 28 else day)
    if code in MOON_CODES:
        return DAY0 + dt.timedelta(days=28 * (period - 1) + code - 900)
    days = MARKED[code]
    if bin((code - 400) & 127).count("1") == 1:
        return days[period - 1] - dt.timedelta(days=6)
    return days[period - 1]


def last_day(code, period):
    day = first_day(code, period + 1)
    if code in MARKED and bin((code - 400) & 127).count("1") > 1:
        while not marked(code, day - ONE):  # a daily period ends on its own marked day
            day -= ONE
    return day - ONE


def sample_dates(rng):
    dates = [dt.date(1901, 1, 1), dt.date(1901, 1, 2), dt.date(1999, 3, 15), dt.date(2000, 1, 31),
             dt.date(2000, 2, 29), dt.date(2001, 2, 28), dt.date(2004, 12, 31), dt.date(2098, 12, 31),
             dt.date(1999, 12, 31), dt.date(2000, 1, 1)]
    start, span = DAY0.toordinal(), (dt.date(2098, 12, 31) - DAY0).days
    dates += [dt.date.fromordinal(start + rng.randrange(span)) for _ in range(30)]
    return dates


def main():
    rng = random.Random(58)
    rows = []
    for code in (100, *FIXED, *WEEKDAY_CODES, *MOON_CODES):
        for day in sample_dates(rng):
            if code in MARKED and day == DAY0:
                continue  # before the first counted marked day
            period = period_of(code, day)
            first, last = first_day(code, period), last_day(code, period)
            rows.append((code, day, period, first, last))
    for code in OUTSIDE:
        rows.append((code, dt.date(1999, 3, 15), 0, None, None))
    path = os.path.join("tools", "web_calendar_tables.inc")
    with open(path, "w") as out:
        out.write("// Written by tools/gen_web_calendar_tables.py; do not edit.\n")
        out.write("// {code, {y, m, d}, period, {first y, m, d}, {last y, m, d}}\n")
        for code, day, period, first, last in rows:
            f = (first.year, first.month, first.day) if first else (0, 0, 0)
            l = (last.year, last.month, last.day) if last else (0, 0, 0)
            out.write("{%d, {%d, %d, %d}, %d, {%d, %d, %d}, {%d, %d, %d}},\n"
                      % (code, day.year, day.month, day.day, period, *f, *l))


if __name__ == "__main__":
    main()
