#!/usr/bin/env python3
"""Writes transfer_tables.txt: the output file of a transfer run for every combination of
IncludeNames, IncludeDates, NamesAcross, Tabs, FormatDates and Decimals 0 to 3, over two series
of three observations (one value missing, one long name), by an independent transcription of the
table rules: values rounded half to even below one decimal place, else printed with that many
decimals; 1.0E+15 or more in magnitude written as the missing text; column width 15 raised to the
longest header when names are included and tabs are off; dates left in 11 across, headers left in
W + 1 down, everything else right in W + 1; TAB between cells; CR LF after every line."""
import itertools
import os

SERIES = [("GDP", [1.5, 2.5, 1.0e15]), ("A_VERY_LONG_SERIES_NAME", [-0.125, 1234.5678, 3.5])]
CODES = ["2001Q01", "2001Q02", "2001Q03"]
DATES = ["01/01/2001", "04/01/2001", "07/01/2001"]
MISSING = "NA"


def number(value, decimals):
    if abs(value) >= 1.0e15:
        return MISSING
    if decimals < 1:
        return "%d" % round(value)  # Python's round is half to even
    return "%.*f" % (decimals, value)


def table(names, dates, across, tabs, format_dates, decimals):
    blocks = []
    if dates:
        blocks.append((["Date"] if names else []) + (DATES if format_dates else CODES))
    for name, values in SERIES:
        blocks.append(([name] if names else []) + [number(v, decimals) for v in values])
    width = 15
    if names and not tabs:
        width = max([width] + [len(b[0]) for b in blocks])
    rows = len(blocks[0])
    lines = []
    if across:
        grid = [[b[r] for b in blocks] for r in range(rows)]
    else:
        grid = [list(b) for b in blocks]
    for r, line in enumerate(grid):
        cells = []
        for c, text in enumerate(line):
            if tabs:
                cells.append(text)
                continue
            block = c if across else r
            if across and dates and block == 0:
                cells.append(text.ljust(11))
            elif not across and names and c == 0:
                cells.append(text.ljust(width + 1))
            else:
                cells.append(text.rjust(width + 1))
        lines.append(("\t" if tabs else "").join(cells) + "\r\n")
    return "".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "transfer_tables.txt"), "w", newline="") as out:
        for flags in itertools.product([0, 1], repeat=5):
            for decimals in range(4):
                text = table(*flags, decimals)
                key = "".join(str(f) for f in flags) + str(decimals)
                out.write(key + " " + text.replace("\\", "\\\\").replace("\t", "\\t")
                          .replace("\r", "\\r").replace("\n", "\\n") + "\n")


if __name__ == "__main__":
    main()
