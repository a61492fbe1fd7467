#!/usr/bin/env python3
"""Writes engine/report/table_dates_test_table.inc: the date texts of styles 1 to 4 and the
time texts of styles 1 to 3, composed from Python's datetime, for the table formatting test."""
import datetime
import sys

DATES = [datetime.date(1995, 3, 5), datetime.date(2001, 12, 31), datetime.date(1999, 7, 14),
         datetime.date(2000, 1, 1)]
TIMES = [datetime.time(0, 5), datetime.time(9, 30), datetime.time(12, 0), datetime.time(13, 7),
         datetime.time(23, 59)]


def two(n, zero):
    return ("%02d" if zero else "%2d") % (n % 100)


def date_text(d, style, comma):
    if style in (1, 2):
        sep = "/" if style == 1 else "-"
        first, second = (d.day, d.month) if comma else (d.month, d.day)
        return two(first, False) + sep + two(second, True) + sep + two(d.year, True)
    month = d.strftime("%B" if style == 4 else "%b").upper()
    year = "%5d" % d.year
    if comma:
        return two(d.day, False) + " " + month + "," + year
    return month + " " + two(d.day, False) + "," + year


def time_text(t, style):
    hour = t.hour if style == 1 or t.hour <= 12 else t.hour - 12
    text = two(hour, False) + ":" + t.strftime("%M")
    if style == 2:
        text += t.strftime("%p").lower()
    return text


out = [sys.argv[0].split("/")[-1] + " wrote this table; do not edit."]
lines = ["// " + out[0]]
lines.append("const date_case DateCases[] = {")
for d in DATES:
    for style in (1, 2, 3, 4):
        for comma in (False, True):
            lines.append('    {%d, %d, %d, %d, %s, "%s"},' % (d.year - 1900, d.month, d.day, style,
                                                            "true" if comma else "false",
                                                            date_text(d, style, comma)))
lines.append("};")
lines.append("const time_case TimeCases[] = {")
for t in TIMES:
    for style in (1, 2, 3):
        lines.append('    {%d, %d, %d, "%s"},' % (t.hour, t.minute, style, time_text(t, style)))
lines.append("};")
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
