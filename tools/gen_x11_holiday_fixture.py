#!/usr/bin/env python3
"""Writes tests/data/x11/holidays.txt: the holiday date numbers of each year 1901..2099 from
dateutil's Easter and Python's calendar: Easter Sunday as days after 22 March, the day of
September of the first Monday, the day of November of the fourth Thursday minus 21.
Run once: python3 tools/gen_x11_holiday_fixture.py > tests/data/x11/holidays.txt"""
import calendar
import datetime

from dateutil.easter import easter

for year in range(1901, 2100):
    e = (easter(year) - datetime.date(year, 3, 22)).days
    september = calendar.monthcalendar(year, 9)
    labor = next(week[calendar.MONDAY] for week in september if week[calendar.MONDAY])
    thursdays = [w[calendar.THURSDAY] for w in calendar.monthcalendar(year, 11) if w[calendar.THURSDAY]]
    print(year, e, labor, thursdays[3] - 21)
