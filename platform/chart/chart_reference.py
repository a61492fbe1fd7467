"""Draws a data text as the chart control is asked to, with matplotlib, as an independent
reference: writes a PNG and prints the number of sets drawn and the value axis
("sets N", "axis LOW HIGH STEP").

usage: chart_reference.py DATA.txt line|bar OUT.png
"""
import math
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def read_sets(path):
    with open(path, newline="") as f:
        text = f.read()
    sets = []
    for line in text.split("\r\n"):
        if not line:
            continue
        values = []
        for field in line.split("\t"):
            try:
                values.append(float(field))
            except ValueError:
                values.append(math.nan)
        sets.append(values)
    return sets


def main():
    data, kind, out = sys.argv[1], sys.argv[2], sys.argv[3]
    sets = read_sets(data)
    fig, ax = plt.subplots(figsize=(8, 6), dpi=100)
    drawn = 0
    for i, values in enumerate(sets):
        x = [p + 1 for p in range(len(values))]
        if kind == "bar":
            width = 0.8 / len(sets)
            ax.bar([p + i * width for p in x], [0 if math.isnan(v) else v for v in values], width)
        else:
            ax.plot(x, values)
        drawn += 1
    fig.savefig(out)
    ticks = ax.get_yticks()
    low, high = ax.get_ylim()
    print(f"sets {drawn}")
    print(f"axis {low:.17g} {high:.17g} {ticks[1] - ticks[0]:.17g}")


if __name__ == "__main__":
    main()
