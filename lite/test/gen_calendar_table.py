#!/usr/bin/env python3
"""Writes calendar_table.inc: period indexes of dates and the first and last days of periods
for every kind of frequency code, computed from Python's datetime and the plain meaning of
each frequency, for calendar_test.cpp to check the calendar against in both directions.

Daily and weekly indexes count the days of the mask after Tuesday 1 January 1901; a date off
the mask moves to the next mask day (forward) or the previous one.

Run from this folder: python3 gen_calendar_table.py > calendar_table.inc
"""
import calendar
import datetime as dt

DAY0 = dt.date(1901, 1, 1)
REGULAR = [100, 200, 300, 600, 700, 701, 800, 5, 7, 52]
MASKS = [401, 402, 404, 408, 416, 432, 464, 462, 463, 465, 410, 527]
SUNDAY_FIRST = [6, 0, 1, 2, 3, 4, 5]  # Python weekday (Monday 0) of Sunday .. Saturday


def in_mask(code, d):
    bit = 64 >> SUNDAY_FIRST.index(d.weekday())
    return (code - 400) & bit != 0


def mask_index(code, d, forward):
    while not in_mask(code, d):
        d += dt.timedelta(days=1 if forward else -1)
    n = 0
    day = DAY0 + dt.timedelta(days=1)
    week = sum(1 for i in range(7) if in_mask(code, day + dt.timedelta(days=i)))
    whole = (d - day).days // 7
    n = whole * week
    day += dt.timedelta(days=7 * whole)
    while day <= d:
        n += in_mask(code, day)
        day += dt.timedelta(days=1)
    return n


def mask_date(code, k):
    """The k-th mask day after 1 January 1901."""
    week = sum(1 for i in range(7) if in_mask(code, DAY0 + dt.timedelta(days=1 + i)))
    whole = max(0, (k - 1) // week)
    day = DAY0 + dt.timedelta(days=7 * whole)
    n = whole * week
    while n < k:
        day += dt.timedelta(days=1)
        n += in_mask(code, day)
    return day


def regular_index(code, d):
    y = d.year - 1900
    m = d.month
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
        return 6 * (y + 1) if m == 12 else 6 * y + m // 2
    if code == 800:
        return 36 * y + 3 * (m - 1) + (0 if d.day <= 10 else 1 if d.day <= 20 else 2)
    # periodic: a year of twelve months of 30 days, cut into `code` equal periods
    day_of_year = 30 * (m - 1) + min(d.day, 30) - 1
    return code * y + (code * day_of_year) // 360


def month_end(y, m):
    return calendar.monthrange(y, m)[1]


def regular_dates(code, index):
    per = {100: 1, 200: 4, 300: 12, 600: 2, 700: 6, 701: 6, 800: 36}.get(code, code)
    y, p = 1900 + index // per, index % per + 1
    if code == 100:
        return dt.date(y, 1, 1), dt.date(y, 12, 31)
    if code == 700:
        return dt.date(y, 2 * p - 1, 1), dt.date(y, 2 * p, month_end(y, 2 * p))
    if code == 701:
        first = dt.date(y - 1, 12, 1) if p == 1 else dt.date(y, 2 * p - 2, 1)
        return first, dt.date(y, 2 * p - 1, month_end(y, 2 * p - 1))
    if code == 800:
        m, third = (p - 1) // 3 + 1, (p - 1) % 3
        last = month_end(y, m) if third == 2 else 10 * third + 10
        return dt.date(y, m, 10 * third + 1), dt.date(y, m, last)
    months = 12 // per if per in (2, 4, 12) else 0
    if months:
        m = (p - 1) * months + 1
        return dt.date(y, m, 1), dt.date(y, m + months - 1, month_end(y, m + months - 1))

    def day_of(f):
        m = f // 30 + 1
        return dt.date(y, m, f % 30 + 1 if f % 30 < 28 else month_end(y, m))

    return day_of((360 * p - 360) // per), day_of(360 * p // per - 1)


def dates():
    seen = []
    for y in range(1901, 2101):
        seen += [dt.date(y, 1, 1), dt.date(y, 12, 31)]
    d = dt.date(1901, 1, 3)
    while d <= dt.date(2100, 12, 31):
        seen.append(d)
        d += dt.timedelta(days=173)
    seen += [dt.date(2004, 4, 9), dt.date(2004, 4, 10), dt.date(2004, 4, 11), dt.date(2004, 2, 29),
             dt.date(2004, 3, 31), dt.date(2003, 12, 15), dt.date(2000, 2, 29), dt.date(2100, 2, 28)]
    return sorted(set(seen))


def main():
    columns = [(c, True) for c in REGULAR] + [(c, f) for c in MASKS for f in (True, False)]
    print("// Written by gen_calendar_table.py; do not edit.")
    print("inline constexpr int kCalendarColumns[][2] = {")
    print(",\n".join("    {%d, %d}" % (c, int(f)) for c, f in columns) + "};")
    print("inline constexpr int kCalendarRows[][%d] = {" % (3 + len(columns)))
    for d in dates():
        values = [regular_index(c, d) if c in REGULAR else mask_index(c, d, f) for c, f in columns]
        print("    {%d, %d, %d, %s}," % (d.year, d.month, d.day, ", ".join(map(str, values))))
    print("};")
    print("// code, index, first day (y, m, d), last day (y, m, d)")
    print("inline constexpr int kPeriodDates[][8] = {")
    for code in REGULAR:
        for y in (1900, 1901, 2004, 2100):
            days = sorted({dt.date(y, m, dd) for m in range(1, 13) for dd in (1, 11, 21, 28)})
            for index in sorted({regular_index(code, d) for d in days} - {0}):
                a, b = regular_dates(code, index)
                print("    {%d, %d, %d, %d, %d, %d, %d, %d}," % (code, index, a.year, a.month, a.day,
                                                             b.year, b.month, b.day))
    for code in MASKS:
        for k in list(range(1, 12)) + [mask_index(code, dt.date(2004, 4, 9), True) + i for i in range(8)] + \
                [mask_index(code, dt.date(2100, 12, 31), False) - i for i in range(4)]:
            a = mask_date(code, k)
            print("    {%d, %d, %d, %d, %d, %d, %d, %d}," % (code, k, a.year, a.month, a.day,
                                                         a.year, a.month, a.day))
    print("};")


if __name__ == "__main__":
    main()
