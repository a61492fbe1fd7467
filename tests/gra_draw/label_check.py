#!/usr/bin/env python3
"""Period axis labels, written out once from the rules in plain Python with datetime.

Writes label_cases.txt beside this script: one line per axis, tab-separated: its name, the
label format ("-" for the default one chosen by the span; newlines written as \\n), the label
frequency code, the data frequency code, the first and last dates, the first label index and
the step, then the label texts joined by "|". The renderer's unit test
(GraPeriodLabels.MatchPythonTranscription) reads the file and builds the same labels in C++.
Run again only when a rule changes:

    python3 tests/gra_draw/label_check.py
"""

import datetime
import os

MONTHS = ["JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY", "AUGUST",
          "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"]
ABBREV = ["Jan.", "Feb.", "Mar.", "Apr.", "May", "June", "July", "Aug.", "Sep.", "Oct.",
          "Nov.", "Dec."]
ROMAN = ["I", "II", "III", "IV"]
BEFORE = [0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334]
LETTERS = {"y": 0, "d": 1, "q": 2, "m": 3, "n": 4, "i": 5, "s": 6}
INVALID = [[("lit", "?")]]
ANNUAL, SEMI, QUARTERLY, MONTHLY, DAILY = 100, 600, 200, 300, 527
MONTHS_PER = {ANNUAL: 12, SEMI: 6, QUARTERLY: 3, MONTHLY: 1}


def parse(text):
    """Lines of tokens, or INVALID."""
    lines = []
    longest = 0
    for n, line in enumerate(text.split("\n")):
        if n:
            longest += 4
        tokens = []
        group = False
        i = 0
        while i < len(line):
            c = line[i]
            i += 1
            if c in LETTERS:
                offset, width = 0, 0
                if c == "y" and i < len(line) and line[i] == ".":
                    j = i + 1
                    while j < len(line) and line[j].isdigit():
                        j += 1
                    if j == i + 1 or j >= len(line) or line[j] != ":":
                        return INVALID
                    offset = int(line[i + 1:j])
                    if offset > 2**31 - 1:
                        return INVALID
                    i = j + 1
                    j = i
                    while j < len(line) and line[j].isdigit():
                        j += 1
                    if j > i:
                        width = int(line[i:j])
                        if width > 255:
                            return INVALID
                    i = j
                elif i < len(line) and line[i] == ":":
                    j = i + 1
                    while j < len(line) and line[j].isdigit():
                        j += 1
                    if j == i + 1:
                        return INVALID
                    width = int(line[i + 1:j])
                    if width > 255:
                        return INVALID
                    i = j
                tokens.append((c, width, offset))
            elif c == "h":
                tokens.append(("h", 0, 0))
            elif c == "'":
                j = line.find("'", i)
                if j < 0:
                    return INVALID
                tokens.append(("lit", line[i:j]))
                i = j + 1
            elif c == ",":
                if tokens and tokens[-1][0] == "blank":
                    tokens[-1] = ("blank", tokens[-1][1] + " ")
                    continue
                tokens.append(("blank", " "))
            elif c == "[":
                if group:
                    return INVALID
                group = True
                tokens.append(("[",))
            elif c == "]":
                if not group:
                    return INVALID
                group = False
                tokens.append(("]",))
            else:
                return INVALID
            if len(tokens) > 10:
                return INVALID
        if group:
            return INVALID
        for t in tokens:
            if t[0] in "ydmi":
                longest += t[1] if t[1] > 0 else 11
            elif t[0] == "n":
                longest += t[1] if t[1] > 0 else 9
            elif t[0] == "q":
                longest += 3
            elif t[0] == "s":
                longest += 1
            elif t[0] == "h":
                longest += 4
            elif t[0] in ("lit", "blank"):
                longest += len(t[1])
        lines.append(tokens)
    if longest > 255:
        return INVALID
    return lines


def fit(digits, width):
    if width <= 0:
        return digits
    if len(digits) > width:
        return digits[-width:]
    return digits.rjust(width)


def token_text(t, start, index):
    kind = t[0]
    if kind == "y":
        year = start.year - t[2]
        digits = str(year)
        if 0 <= year < 10:
            digits = "0" + digits
        return fit(digits, t[1])
    if kind == "d":
        return fit(str(start.day), t[1])
    if kind == "q":
        return ROMAN[(start.month - 1) // 3]
    if kind == "m":
        return fit(str(start.month), t[1])
    if kind == "n":
        name = MONTHS[start.month - 1]
        return name if t[1] <= 0 else name[:t[1]].ljust(t[1])
    if kind == "i":
        return fit(str(index), t[1])
    if kind == "s":
        return "1" if start.month <= 6 else "2"
    if kind == "h":
        return ABBREV[start.month - 1]
    return t[1]


def periods(code, first, last):
    """(start date, index in year from 1) of each period from the first starting on or after
    `first` to the one holding `last`."""
    out = []
    if code == DAILY:
        d = first
        while d <= last:
            out.append((d, d.timetuple().tm_yday))
            d += datetime.timedelta(days=1)
        return out
    per = MONTHS_PER[code]
    start_month = (first.month - 1) // per * per + 1
    start = datetime.date(first.year, start_month, 1)
    if start < first:
        m = start.month - 1 + per
        start = datetime.date(start.year + m // 12, m % 12 + 1, 1)
    while start <= last:
        out.append((start, (start.month - 1) // per + 1))
        m = start.month - 1 + per
        start = datetime.date(start.year + m // 12, m % 12 + 1, 1)
    return out


def span(first, last):
    return ((last.year - first.year) * 365 + (BEFORE[last.month - 1] + last.day)
            - (BEFORE[first.month - 1] + first.day))


def default_format(first, last, data):
    s = span(first, last)
    if data in (ANNUAL, SEMI) or s > 1095:
        return "y:2", ANNUAL
    if data == QUARTERLY or s > 730:
        return "q\n[y]", QUARTERLY
    by_days = data not in (700, 701, MONTHLY, 900, 800) and not (400 < data <= 527 and
                                                                 bin(data - 400).count("1") == 1)
    if s <= 180 and by_days and s < 32:
        return "d:1\n[n],[y]", DAILY
    if s <= 180:
        return "h\n[y]", MONTHLY
    return "n:1\n[y]", MONTHLY


def labels(fmt, code, data, first, last, first_index, step):
    if fmt == "-":
        fmt, code = default_format(first, last, data)
    lines = parse(fmt)
    shown = {}
    out = []
    all_periods = periods(code, first, last)
    for k in range(max(first_index, 1) - 1, len(all_periods), max(step, 1)):
        start, index = all_periods[k]
        text = []
        g = 0
        for line in lines:
            part = ""
            group = None
            for t in line:
                if t[0] == "[":
                    group = ""
                elif t[0] == "]":
                    if not out or shown.get(g) != group:
                        part += group
                        shown[g] = group
                    g += 1
                    group = None
                elif group is not None:
                    group += token_text(t, start, index)
                else:
                    part += token_text(t, start, index)
            text.append(part)
        out.append("<br>".join(text))
    return out


D = datetime.date
CASES = [
    # name, format, label code, data code, first, last, first index, step
    ("annual_twenty_years", "-", 0, ANNUAL, D(1995, 1, 1), D(2014, 1, 1), 1, 1),
    ("annual_long_span_monthly_data", "-", 0, MONTHLY, D(1990, 1, 1), D(1996, 12, 1), 1, 1),
    ("quarterly", "-", 0, QUARTERLY, D(1997, 1, 1), D(1999, 10, 1), 1, 1),
    ("quarterly_by_span", "-", 0, MONTHLY, D(1997, 1, 1), D(1999, 3, 1), 1, 1),
    ("monthly_424_days", "-", 0, MONTHLY, D(1995, 1, 1), D(1996, 3, 1), 1, 1),
    ("monthly_180_days", "-", 0, MONTHLY, D(1995, 9, 1), D(1996, 2, 28), 1, 1),
    ("daily_under_32_days", "-", 0, DAILY, D(1999, 12, 20), D(2000, 1, 12), 1, 1),
    ("weekly_data_60_days", "-", 0, 464, D(2001, 3, 5), D(2001, 5, 4), 1, 1),
    ("daily_data_100_days", "-", 0, DAILY, D(2001, 3, 5), D(2001, 6, 13), 1, 1),
    ("every_third_from_second", "-", 0, MONTHLY, D(1995, 1, 1), D(1996, 3, 1), 2, 3),
    ("first_date_inside_a_month", "h", MONTHLY, MONTHLY, D(1995, 1, 15), D(1995, 6, 1), 1, 1),
    ("month_width_two", "m:2", MONTHLY, MONTHLY, D(2005, 1, 1), D(2005, 12, 1), 1, 1),
    ("year_width_two", "y:2", ANNUAL, ANNUAL, D(1998, 1, 1), D(2010, 1, 1), 1, 1),
    ("day_width_one", "d:1", DAILY, DAILY, D(2001, 1, 10), D(2001, 1, 16), 1, 1),
    ("quarter_slash_year", "q'/'y", QUARTERLY, QUARTERLY, D(1998, 1, 1), D(1998, 12, 1), 1, 1),
    ("year_offset", "y.1900:", ANNUAL, ANNUAL, D(1995, 1, 1), D(1999, 1, 1), 1, 1),
    ("year_offset_single_digit", "y.2000:3", ANNUAL, ANNUAL, D(2003, 1, 1), D(2012, 1, 1), 1, 3),
    ("names_cut_and_padded", "n:3,'/'n:12'.'", MONTHLY, MONTHLY, D(2001, 8, 1), D(2001, 10, 1), 1, 1),
    ("period_of_year", "i:3','s", QUARTERLY, QUARTERLY, D(2002, 1, 1), D(2002, 12, 1), 1, 1),
    ("days_of_year", "i", DAILY, DAILY, D(2004, 12, 30), D(2005, 1, 2), 1, 1),
    ("half_years", "s'H'[y]", SEMI, SEMI, D(2000, 1, 1), D(2002, 12, 1), 1, 1),
    ("blanks_run", "m,,,y", MONTHLY, MONTHLY, D(2000, 11, 1), D(2001, 2, 1), 1, 1),
    ("two_groups_one_line", "[y][q]m", MONTHLY, MONTHLY, D(2000, 2, 1), D(2000, 8, 1), 1, 1),
    ("ends_in_a_letter", "m", MONTHLY, MONTHLY, D(2000, 1, 1), D(2000, 3, 1), 1, 1),
    ("bad_letter", "qx", QUARTERLY, QUARTERLY, D(1998, 1, 1), D(1998, 12, 1), 1, 1),
    ("open_quote", "q'x", QUARTERLY, QUARTERLY, D(1998, 1, 1), D(1998, 6, 1), 1, 1),
    ("colon_without_digits", "m:", MONTHLY, MONTHLY, D(1998, 1, 1), D(1998, 2, 1), 1, 1),
    ("nested_group", "[[y]]", ANNUAL, ANNUAL, D(1998, 1, 1), D(1999, 1, 1), 1, 1),
    ("close_without_open", "y]", ANNUAL, ANNUAL, D(1998, 1, 1), D(1999, 1, 1), 1, 1),
    ("group_left_open", "[y\nq", QUARTERLY, QUARTERLY, D(1998, 1, 1), D(1998, 6, 1), 1, 1),
    ("eleven_tokens", "y,y,y,y,y,y", ANNUAL, ANNUAL, D(1998, 1, 1), D(1999, 1, 1), 1, 1),
    ("ten_tokens", "y,y,y,y,y'.'", ANNUAL, ANNUAL, D(1998, 1, 1), D(1999, 1, 1), 1, 1),
    ("width_past_32_bits", "m:99999999999", MONTHLY, MONTHLY, D(1998, 1, 1), D(1998, 2, 1), 1, 1),
    ("label_past_255", "m:200,m:60", MONTHLY, MONTHLY, D(1998, 1, 1), D(1998, 2, 1), 1, 1),
    ("offset_past_32_bits", "y.99999999999:", ANNUAL, ANNUAL, D(1998, 1, 1), D(1999, 1, 1), 1, 1),
    ("largest_offset", "y.2147483647:", ANNUAL, ANNUAL, D(1998, 1, 1), D(1999, 1, 1), 1, 1),
]


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "label_cases.txt")
    with open(path, "w") as out:
        out.write("# name\tformat\tlabel code\tdata code\tfirst\tlast\tfirst index\tstep\tlabels\n")
        for name, fmt, code, data, first, last, first_index, step in CASES:
            texts = labels(fmt, code, data, first, last, first_index, step)
            out.write("\t".join([name, fmt.replace("\n", "\\n"), str(code), str(data),
                                 first.isoformat(), last.isoformat(), str(first_index), str(step),
                                 "|".join(texts)]) + "\n")


if __name__ == "__main__":
    main()
