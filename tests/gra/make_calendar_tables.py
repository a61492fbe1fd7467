#!/usr/bin/env python3
"""Writes the renderer calendar's fixture tables from Python's own calendar (datetime).

Run once from this folder; the tables are kept beside it and read by the renderer's unit
tests. Day numbers are date.toordinal() - 1 (1 January of year 1 is day 0); weekdays run
0 Sunday to 6 Saturday. The period rules are written out again here in terms of dates.
"""
import calendar
import datetime as dt

FIRST_YEAR, LAST_YEAR = 1901, 2079
BASE = dt.date(1901, 1, 1)


def dn(d):
    return d.toordinal() - 1


def wd(d):
    return d.isoweekday() % 7


def valid_ymd(y, m, d):
    if not (FIRST_YEAR <= y <= LAST_YEAR and 1 <= m <= 12):
        return False
    return 1 <= d <= calendar.monthrange(y, m)[1]


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


class Freq:
    def __init__(self, code):
        self.code = code
        self.valid = False
        self.kind = self.ctype = self.ppy = self.mpp = 0
        self.letter = '-'
        self.bistart = -1
        self.anchor = None
        self.days = 0
        self.lunar = 0
        self.wdays = set()
        self.maxp = 0
        months = {100: (0, 'A', 1), 600: (1, 'S', 2), 200: (2, 'Q', 4), 700: (3, 'B', 6),
                  701: (3, 'B', 6), 300: (4, 'M', 12), 800: (6, 'T', 36)}
        if code in months:
            self.valid = True
            self.kind, self.letter, self.ppy = months[code]
            self.mpp = 12 // self.ppy if code != 800 else 0
            self.maxp = self.ppy
            if self.kind == 3:
                self.bistart = 1 if code == 700 else 0
        elif 900 <= code <= 927:
            self.valid, self.kind, self.ctype, self.letter = True, 5, 1, 'L'
            self.days, self.lunar, self.maxp = 28, 1, 14
            self.anchor = dt.date(1901, 1, code - 900 + 1) + dt.timedelta(days=27)
        elif 401 <= code <= 527:
            mask = code - 400
            # Sunday is 64, Saturday 1.
            self.wdays = {i for i in range(7) if mask & (64 >> i)}
            self.valid = True
            if len(self.wdays) == 1:
                (w,) = self.wdays
                self.kind, self.ctype, self.letter, self.days, self.maxp = 7, 1, 'W', 7, 53
                # The first of that weekday on or after 2 January 1901.
                d = dt.date(1901, 1, 2)
                while wd(d) != w:
                    d += dt.timedelta(days=1)
                self.anchor = d
            else:
                self.kind, self.ctype, self.letter = 8, 2, 'D'
                self.maxp = 53 * len(self.wdays)

    def shift(self):
        return 1 if self.kind == 3 and self.bistart == 0 else 0

    def chosen(self, d):
        return wd(d) in self.wdays


def month_period(f, d, rule):
    n = (d.year - 1900) * f.ppy
    last = calendar.monthrange(d.year, d.month)[1]
    if f.kind == 6:
        base = n + 3 * (d.month - 1)
        decade = 0 if d.day <= 10 else 1 if d.day <= 20 else 2
        start = dt.date(d.year, d.month, 1 + 10 * decade)
        end = dt.date(d.year, d.month, 10 + 10 * decade if decade < 2 else last)
        number = base + decade
    else:
        months = d.year * 12 + d.month - 1 - f.shift()
        first_months = months - months % f.mpp
        number = n + (months - (d.year * 12)) // f.mpp
        sy, sm = divmod(first_months + f.shift(), 12)
        start = dt.date(sy, sm + 1, 1)
        ey, em = divmod(first_months + f.shift() + f.mpp - 1, 12)
        end = dt.date(ey, em + 1, calendar.monthrange(ey, em + 1)[1])
    if rule == -1:
        return number if d == start else number + 1
    if rule == 1:
        return number if d == end else number - 1
    return number


def run_period(f, d, rule):
    if not f.lunar and f.anchor == dt.date(1901, 1, 8) and d == BASE:
        d = dt.date(1901, 1, 2)
    diff = (d - f.anchor).days
    size = f.days
    if rule == 1:
        return 0 if diff < 0 else diff // size + 1
    if rule == -1:
        return tdiv(diff + 2 * (size - 1), size) + 1
    return tdiv(diff + size - 1, size) + 1


def chosen_days():
    d = dt.date(1901, 1, 2)
    while True:
        yield d
        d += dt.timedelta(days=1)


def day_period(f, d, rule):
    nxt = rule in (-1, 2)
    if d == BASE:
        if 2 in f.wdays:
            return 1 if nxt else None
        if rule == 0:
            return None
        return 1 if nxt else 0
    # Count the chosen days from 2 January 1901 to d.
    count = 0
    full_weeks = (d - dt.date(1901, 1, 2)).days // 7
    count = full_weeks * len(f.wdays)
    day = dt.date(1901, 1, 2) + dt.timedelta(days=7 * full_weeks)
    while day <= d:
        count += 1 if f.chosen(day) else 0
        day += dt.timedelta(days=1)
    if f.chosen(d):
        return count
    if rule == 0:
        return None
    return count + 1 if nxt else count


def period_of_date(f, d, rule):
    if not f.valid or not valid_ymd(d.year, d.month, d.day):
        return None
    if f.ctype == 0:
        p = month_period(f, d, rule)
    elif f.ctype == 1:
        p = run_period(f, d, rule)
    else:
        p = day_period(f, d, rule)
    return p if p is not None and p >= 0 else None


def nth_chosen_day(f, number):
    if number == 0:
        return BASE
    k = number
    for day in chosen_days():
        if f.chosen(day):
            k -= 1
            if k == 0:
                return day


def period_dates(f, number):
    if f.ctype == 1:
        end = f.anchor + dt.timedelta(days=(number - 1) * f.days)
        return end - dt.timedelta(days=f.days - 1), end
    if f.ctype == 2:
        d = nth_chosen_day(f, number)
        return d, d
    year = 1900 + number // f.ppy
    index = number % f.ppy
    if f.kind == 6:
        month, decade = index // 3 + 1, index % 3
        last = calendar.monthrange(year, month)[1]
        return (dt.date(year, month, 1 + 10 * decade),
                dt.date(year, month, 10 + 10 * decade if decade < 2 else last))
    months = year * 12 + index * f.mpp + f.shift()
    sy, sm = divmod(months, 12)
    ey, em = divmod(months + f.mpp - 1, 12)
    return dt.date(sy, sm + 1, 1), dt.date(ey, em + 1, calendar.monthrange(ey, em + 1)[1])


BOUND = [1, 2, 4, 6, 12, 14, 36, 53, 366]


def year_period_to_number(f, year, index):
    if not f.valid or year < 1901 or index < 0 or index >= BOUND[f.kind] or index >= f.maxp:
        return None
    if f.ctype == 0:
        return (year - 1900) * f.ppy + index
    if f.ctype == 1:
        if year == 1901:
            return index + 1
        diff = (dt.date(year, 1, 1) - f.anchor).days + 1 + (f.days - 1 if f.lunar else 0)
        return tdiv(diff, f.days) + 1 + index + 1
    first = period_of_date(f, dt.date(year, 1, 1), -1)
    return None if first is None else first + index


def number_to_year_period(f, number):
    if f.ctype == 0:
        year = 1900 + number // f.ppy
        return (year, number % f.ppy) if year >= 1901 else None
    year = period_dates(f, number)[1].year
    for y in (year, year - 1):
        first = year_period_to_number(f, y, 0)
        if y >= 1901 and first is not None and first <= number:
            return y, number - first
    return None


def fmt_date(d):
    return d.strftime('%Y-%m-%d') if d.year >= 1 else '-'


def write_days():
    with open('calendar_days.txt', 'w') as out:
        out.write('# year month day valid daynumber weekday (every day 1901-2079, then bad dates)\n')
        d = dt.date(FIRST_YEAR, 1, 1)
        while d.year <= LAST_YEAR:
            out.write(f'{d.year} {d.month} {d.day} 1 {dn(d)} {wd(d)}\n')
            d += dt.timedelta(days=1)
        for y in (1899, 1900, 1901, 1904, 2000, 2078, 2079, 2080, 2100):
            for m in range(0, 14):
                if 1 <= m <= 12:
                    last = calendar.monthrange(y, m)[1]
                    days = (0, last + 1, 29) if m == 2 else (0, last + 1)
                else:
                    days = (1,)
                for day in days:
                    if not valid_ymd(y, m, day):
                        out.write(f'{y} {m} {day} 0 - -\n')


def write_frequencies():
    with open('calendar_frequencies.txt', 'w') as out:
        out.write('# code valid kind type letter perYear monthsPer bimonthlyStart anchor '
                  'periodDays lunar weekdays count maxPerYear\n')
        for code in range(0, 1001):
            f = Freq(code)
            if not f.valid:
                out.write(f'{code} 0\n')
                continue
            anchor = fmt_date(f.anchor) if f.anchor else '-'
            days = ''.join(str(i) for i in sorted(f.wdays)) or '-'
            out.write(f'{code} 1 {f.kind} {f.ctype} {f.letter} {f.ppy} {f.mpp} {f.bistart} '
                      f'{anchor} {f.days} {f.lunar} {days} {len(f.wdays)} {f.maxp}\n')


CODES = [100, 600, 200, 700, 701, 300, 800, 900, 913, 927, 402, 401, 434, 462, 527, 424]


def sample_days():
    spans = [(dt.date(1901, 1, 1), dt.date(1901, 3, 31)),
             (dt.date(1901, 12, 1), dt.date(1902, 1, 31)),
             (dt.date(1950, 2, 1), dt.date(1950, 3, 31)),
             (dt.date(1999, 12, 1), dt.date(2000, 3, 31)),
             (dt.date(2079, 11, 15), dt.date(2079, 12, 31))]
    for first, last in spans:
        d = first
        while d <= last:
            yield d
            d += dt.timedelta(days=1)


def write_periods():
    with open('calendar_periods.txt', 'w') as out:
        out.write('# code date rule number (- when invalid)\n')
        for code in CODES:
            f = Freq(code)
            for d in sample_days():
                for rule in (-2, -1, 0, 1, 2):
                    p = period_of_date(f, d, rule)
                    out.write(f'{code} {fmt_date(d)} {rule} {"-" if p is None else p}\n')


def write_numbers():
    with open('calendar_numbers.txt', 'w') as out:
        out.write('# code number start end year index\n')
        for code in CODES:
            f = Freq(code)
            top = {0: 40, 1: 60, 2: 400}[f.ctype]
            numbers = list(range(1, top)) + [f.maxp * 50 + k for k in range(-3, 4)]
            for n in numbers:
                start, end = period_dates(f, n)
                yp = number_to_year_period(f, n)
                yp_text = '- -' if yp is None else f'{yp[0]} {yp[1]}'
                out.write(f'{code} {n} {fmt_date(start)} {fmt_date(end)} {yp_text}\n')


def write_year_periods():
    with open('calendar_yearperiods.txt', 'w') as out:
        out.write('# code year index number (- when invalid)\n')
        for code in CODES:
            f = Freq(code)
            for year in (1900, 1901, 1902, 1950, 2000, 2079):
                for index in list(range(0, 16)) + [f.maxp - 1, f.maxp, 35, 36, 52, 53]:
                    n = year_period_to_number(f, year, index)
                    out.write(f'{code} {year} {index} {"-" if n is None else n}\n')


def convert(target, source, number, rule, flag):
    if target.code == source.code:
        return number
    if target.kind == 8 and rule == -2 and flag:
        rule = -1
    start, end = period_dates(source, number)
    if rule in (-1, -2):
        return period_of_date(target, start, rule)
    if rule in (1, 2):
        return period_of_date(target, end, rule)
    a, b = period_of_date(target, start, -2), period_of_date(target, end, 2)
    return a if a is not None and a == b else None


def write_conversions():
    with open('calendar_conversions.txt', 'w') as out:
        out.write('# from number to rule flag result (- when invalid)\n')
        pairs = [(300, 100), (100, 300), (300, 200), (200, 300), (462, 300), (300, 462),
                 (402, 462), (462, 402), (900, 300), (300, 900), (800, 300), (300, 800),
                 (700, 701), (701, 200), (462, 527), (527, 462), (402, 100)]
        for src_code, dst_code in pairs:
            src, dst = Freq(src_code), Freq(dst_code)
            first = year_period_to_number(src, 1950, 0)
            for n in range(first, first + 30):
                for rule in (-2, -1, 0, 1, 2):
                    for flag in (0, 1):
                        r = convert(dst, src, n, rule, flag)
                        out.write(f'{src_code} {n} {dst_code} {rule} {flag} '
                                  f'{"-" if r is None else r}\n')


if __name__ == '__main__':
    write_days()
    write_frequencies()
    write_periods()
    write_numbers()
    write_year_periods()
    write_conversions()
