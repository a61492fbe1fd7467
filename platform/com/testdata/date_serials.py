#!/usr/bin/env python3
"""Prints the automation serials of a few date-times with Python's own calendar, for the
date table of variant_test.cpp: whole days from 30 December 1899, the time of day running
forward from the day's start also before that date."""
from datetime import date, datetime

CASES = [(1899, 12, 30, 0, 0, 0), (1899, 12, 29, 6, 0, 0), (1900, 1, 1, 0, 0, 0),
         (1900, 3, 1, 12, 0, 0), (1800, 1, 1, 18, 30, 0), (2026, 12, 15, 9, 18, 21),
         (100, 1, 1, 0, 0, 0), (9999, 12, 31, 23, 59, 59), (1999, 12, 31, 23, 59, 59),
         (1899, 12, 30, 12, 0, 0), (1600, 2, 29, 3, 0, 0)]

for c in CASES:
    dt = datetime(*c)
    days = (dt.date() - date(1899, 12, 30)).days
    frac = (dt - datetime(dt.year, dt.month, dt.day)).total_seconds() / 86400
    serial = days + frac if days >= 0 else days - frac
    print('{%d, %d, %d, %d, %d, %d, %.17g},' % (c + (serial,)))
