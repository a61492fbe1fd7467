#!/usr/bin/env python3
"""TABULATE's cells in tests/e2e/tabulate.out against the numpy figures of
tabulate_reference.txt: every value a table shows, in order, equals its reference to the
decimals shown. The e2e test pins that the engine prints that file.
Usage: tabulate_check.py
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
HEADINGS = {
    "Quarters": "Quarters",
    "Fifteen": "A name cut to 15",
    "Years": "Years",
    "Span": "Span",
    "Based": "Based",
    "Deflated": "Deflated",
}
# Tables after the last one checked, where a section ends too.
OTHERS = {"Grid"}
NUMBER = re.compile(r"-?\d+\.(\d+)")


def shown_values(lines, heading):
    start = next(i for i, line in enumerate(lines) if line.strip() == heading)
    values = []
    for line in lines[start + 1:]:
        if line.strip() in HEADINGS.values() or line.strip() in OTHERS or line.startswith(" **") or "Blank cells" in line:
            break
        values += [(float(m.group(0)), len(m.group(1))) for m in NUMBER.finditer(line)]
    return values


def main():
    with open(os.path.join(HERE, "..", "e2e", "tabulate.out")) as f:
        lines = f.read().splitlines()
    failures = 0
    with open(os.path.join(HERE, "tabulate_reference.txt")) as f:
        for entry in f:
            name, *expected = entry.split()
            shown = shown_values(lines, HEADINGS[name])
            if len(shown) != len(expected):
                print(f"{name}: {len(shown)} values shown, {len(expected)} expected")
                failures += 1
                continue
            for (value, places), want in zip(shown, map(float, expected)):
                if abs(value - want) > 0.5 * 10 ** -places + 1e-12:
                    print(f"{name}: shows {value}, numpy gives {want}")
                    failures += 1
    print("ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
