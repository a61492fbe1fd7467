#!/usr/bin/env python3
"""Writes engine/kernel/dates_test_tables.inc: expected period numbers and period dates of the
engine's frequencies, computed from Python's own calendar (datetime) and the plain meaning of
each frequency, for the calendar unit's tests to check the engine's arithmetic against.

Run from the repository root: python3 tools/gen_date_tables.py
"""
import bisect
import datetime as dt
import os

DAY0 = dt.date(1901, 1, 1)  # day number 0, a Tuesday
LAST = dt.date(2099, 12, 31)
LAST_DAY = (LAST - DAY0).days
MOON_PHASE = (dt.date(1980, 1, 1) - DAY0).days % 28  # CALENDAR default MOONDATE
WEEKEND = 5  # CALENDAR default: Friday
MONTHEND_CODE = 700  # CALENDAR default: the first bimonthly period ends in February

# The frequencies tested, by numeric code.
CODES = (
    [100, 600, 200, 700, 701, 300, 800]
    + [1, 5, 7, 12, 50, 97]  # PERIODIC
    + [900, 905, 914, 927]  # LUNAR phases
    + [400 + (1 << (6 - w)) for w in range(7)]  # WEEKLY ending Sunday .. Saturday
    + [462, 463, 465, 410, 484, 527]  # DAILY masks
)


def day_number(d):
    return (d - DAY0).days


def from_day(n):
    return DAY0 + dt.timedelta(days=n)


def weekday(d):
    return d.isoweekday() % 7  # 0 = Sunday


def mask_days(code):
    bits = (code - 400) & 127
    return [i for i in range(7) if bits & (1 << (6 - i))]


def family(code):
    return code // 100


def kind_of(code):
    f = family(code)
    if f == 0:
        return 9
    if f in (4, 5):
        return 7 if len(mask_days(code)) == 1 else 8
    return {1: 0, 2: 2, 3: 4, 6: 1, 7: 3, 8: 5, 9: 6}[f]


# Live days (WEEKLY: the week's last day; DAILY: the live weekdays) among day numbers 1, 2, ...
LIVE = {}


def live_days(code):
    if code not in LIVE:
        days = set(mask_days(code))
        LIVE[code] = [n for n in range(1, LAST_DAY + 400) if weekday(from_day(n)) in days]
    return LIVE[code]


def add_months(d, k):
    m = d.month - 1 + k
    return dt.date(d.year + m // 12, m % 12 + 1, 1)


def position(d):
    """Index of a day on a year of twelve 30-day months; the 31st shares the 30th's."""
    return (d.month - 1) * 30 + min(d.day, 30) - 1


def period_of(code, d):
    """Period number of the period that holds day d; period numbers start at 1."""
    return max(1, raw_period_of(code, d))


def raw_period_of(code, d):
    y = d.year - 1900
    f = family(code)
    if f == 0:
        return code * y + position(d) * code // 360
    if f == 1:
        return y
    if f == 6:
        return 2 * y + (d.month - 1) // 6
    if f == 2:
        return 4 * y + (d.month - 1) // 3
    if f == 3:
        return 12 * y + d.month - 1
    if f == 7:
        if code == 701:  # December opens the next year's first period
            d = add_months(d, 1)
        return 6 * (d.year - 1900) + (d.month - 1) // 2
    if f == 8:
        return 36 * y + 3 * (d.month - 1) + min((d.day - 1) // 10, 2)
    if f == 9:  # 28-day periods, the first starting on day `phase`; earlier days count as 1
        return (day_number(d) - (code - 900)) // 28 + 1
    # WEEKLY and DAILY: the live day on or after d, counted among days 1, 2, ...
    live = live_days(code)
    n = day_number(d)
    count = bisect.bisect_right(live, n)
    if count == 0 or live[count - 1] != n:
        count += 1
    return count


def month_end(y, m):
    return add_months(dt.date(y, m, 1), 1) - dt.timedelta(days=1)


def notation_range(code, kind, year, k):
    """First and last day of period k of `year` written in the notation of `kind`; LUNAR,
    WEEKLY and BIMONTHLY take their variant from `code` when it is of that kind."""
    if kind == 0:
        return dt.date(year, 1, 1), dt.date(year, 12, 31)
    if kind in (1, 2, 4):
        span = {1: 6, 2: 3, 4: 1}[kind]
        m = (k - 1) * span + 1
        return dt.date(year, m, 1), month_end(year, m + span - 1)
    if kind == 3:
        january = code == 701 if family(code) == 7 else MONTHEND_CODE == 701
        first = dt.date(year, 2 * k - 1, 1)
        if january:
            first = add_months(first, -1)
        last = add_months(first, 2) - dt.timedelta(days=1)
        return first, last
    if kind == 5:
        m = (k - 1) // 3 + 1
        j = (k - 1) % 3
        last = dt.date(year, m, 10 * j + 10) if j < 2 else month_end(year, m)
        return dt.date(year, m, 10 * j + 1), last
    if kind == 6:
        phase = code - 900 if family(code) == 9 else MOON_PHASE
        jan1 = day_number(dt.date(year, 1, 1))
        starts = [n for n in range(jan1, jan1 + 28 * 16) if n % 28 == phase]
        return from_day(starts[k - 1]), from_day(starts[k - 1] + 27)
    if kind == 7:
        w = mask_days(code)[0] if kind_of(code) == 7 else WEEKEND
        jan1 = dt.date(year, 1, 1)
        ends = [jan1 + dt.timedelta(days=i) for i in range(7 * 55)]
        ends = [d for d in ends if weekday(d) == w]
        return ends[k - 1] - dt.timedelta(days=6), ends[k - 1]
    if kind == 9:
        days = [dt.date(year, 1, 1) + dt.timedelta(days=i) for i in range(366)]
        days = [d for d in days if d.year == year and position(d) * code // 360 == k - 1]
        return days[0], days[-1]
    raise ValueError(kind)


def period_dates(code, p):
    """First day, last day, notation year and notation period of period p."""
    kind = kind_of(code)
    if kind in (0, 1, 2, 3, 4, 5, 9):
        n = {0: 1, 1: 2, 2: 4, 3: 6, 4: 12, 5: 36, 9: code}[kind]
        year, k = 1900 + p // n, p % n + 1
        first, last = notation_range(code, kind, year, k)
        return first, last, year, k
    if kind == 6:
        first = from_day(28 * (p - 1) + code - 900)
        jan1 = day_number(dt.date(first.year, 1, 1))
        k = sum(1 for n in range(jan1, day_number(first) + 1) if n % 28 == code - 900)
        return first, first + dt.timedelta(days=27), first.year, k
    last = from_day(live_days(code)[p - 1])
    if kind == 8:
        return last, last, last.year, 0
    jan1 = dt.date(last.year, 1, 1)
    k = sum(1 for i in range((last - jan1).days + 1)
            if weekday(jan1 + dt.timedelta(days=i)) == weekday(last))
    return last - dt.timedelta(days=6), last, last.year, k


def sample_days():
    days = {from_day(n) for n in range(0, LAST_DAY + 1, 193)}
    for y in list(range(1901, 2100, 14)) + [2099]:
        days |= {dt.date(y, 1, 1), dt.date(y, 12, 31)}
    for y in (1904, 2000):  # every month start and end
        for m in range(1, 13):
            days |= {dt.date(y, m, 1), month_end(y, m)}
    for y in range(1904, 2100, 24):  # leap days
        days |= {dt.date(y, 2, 28), dt.date(y, 2, 29), dt.date(y, 3, 1)}
    return sorted(days)


def sample_periods(code):
    out = {period_of(code, from_day(n)) for n in range(0, LAST_DAY + 1, 3989)}
    for y in (1901, 1904, 2000, 2098):  # the periods either side of a new year
        for d in (dt.date(y, 1, 1), dt.date(y, 12, 31)):
            p = period_of(code, d)
            out |= {p, p + 1}
    return sorted(out)


NOTATION_SESSIONS = [100, 600, 200, 700, 701, 300, 800, 1, 7, 12, 50,
                     900, 914, 402, 416, 462, 465]
NOTATION_YEARS = [1901, 2000, 2098]


def notation_cases(code):
    kinds = [0, 1, 2, 3, 4, 5, 6, 7] + ([9] if family(code) == 0 else [])
    for kind in kinds:
        n = {0: 1, 1: 2, 2: 4, 3: 6, 4: 12, 5: 36, 6: 14, 7: 53, 9: code}[kind]
        for year in NOTATION_YEARS:
            for k in sorted(k for k in {1, 2, (n + 1) // 2, n} if k <= n):
                first, last = notation_range(code, kind, year, k)
                yield kind, year, k, period_of(code, first), period_of(code, last)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    path = os.path.join(root, "engine", "kernel", "dates_test_tables.inc")
    out = ["// Generated by tools/gen_date_tables.py from Python's calendar; do not edit.",
           "// Codes of the columns of DayRows."]
    out.append("inline constexpr std::array<std::int32_t, %d> TableCodes{%s};"
               % (len(CODES), ", ".join(map(str, CODES))))
    out.append("// year, month, day, day number, weekday, period number at each of TableCodes")
    out.append("inline constexpr day_row DayRows[] = {")
    for d in sample_days():
        periods = ",".join(str(period_of(c, d)) for c in CODES)
        out.append("    {%d,%d,%d,%d,%d,{%s}}," % (d.year, d.month, d.day, day_number(d),
                                                    weekday(d), periods))
    out.append("};")
    out.append("// code, period, first day (y,m,d), last day (y,m,d), notation year and period")
    out.append("inline constexpr period_row PeriodRows[] = {")
    for c in CODES:
        for p in sample_periods(c):
            first, last, ny, k = period_dates(c, p)
            if last > LAST:
                continue
            out.append("    {%d,%d,%d,%d,%d,%d,%d,%d,%d,%d}," % (
                c, p, first.year, first.month, first.day, last.year, last.month, last.day,
                ny, k))
    out.append("};")
    out.append("// session code, notation kind, year, period; first and last period touched")
    out.append("inline constexpr notation_row NotationRows[] = {")
    for c in NOTATION_SESSIONS:
        for kind, year, k, first, last in notation_cases(c):
            out.append("    {%d,%d,%d,%d,%d,%d}," % (c, kind, year, k, first, last))
    out.append("};")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
