#!/usr/bin/env python3
"""Writes the GIF goldens beside this script: NAME.ppm holds the pixels, NAME.gif the file
gif_reference.py makes of them. Run by hand when a case is added; the unit tests compare the
picture object's GIF files with these."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gif_reference  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def lcg(seed):
    while True:
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        yield seed >> 8


def cases():
    # Two colours in order of first appearance: white first, then black.
    w, h = 7, 5
    yield "two_colours", w, h, [(255, 255, 255) if (x + y) % 3 else (0, 0, 0)
                                for y in range(h) for x in range(w)]
    # Near colours that one mask folds together, white kept exact, odd width.
    w, h = 13, 11
    yield "odd_width", w, h, [((x * 19) & 0xFF, (y * 23) & 0xFF, 3 if x == y else 1)
                              if (x + y) % 5 else (255, 255, 255)
                              for y in range(h) for x in range(w)]
    # A single column.
    w, h = 1, 37
    yield "width_one", w, h, [(y * 7, 255 - y * 5, y) for y in range(h)]
    # More than 256 colours after the first mask: coarser masks follow.
    w, h = 40, 30
    yield "many_colours", w, h, [((x * 6) & 0xFF, (y * 8) & 0xFF, ((x + y) * 5) & 0xFF)
                                 for y in range(h) for x in range(w)]
    # Noise over 200 colours: the code table fills and is cleared at 4093.
    rand = lcg(2024)
    palette = [((i * 37) & 0xFC, (i * 91) & 0xFE, (i * 13) & 0xFC) for i in range(200)]
    w, h = 101, 81
    yield "table_clear", w, h, [palette[next(rand) % 200] for _ in range(w * h)]


def main():
    for name, w, h, pixels in cases():
        stats = {}
        data = gif_reference.gif_file(w, h, pixels, stats)
        if name == "table_clear" and not stats.get("clears"):
            raise SystemExit("table_clear does not clear the code table")
        with open(os.path.join(HERE, name + ".ppm"), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h))
            f.write(bytes(c for p in pixels for c in p))
        with open(os.path.join(HERE, name + ".gif"), "wb") as f:
            f.write(data)
        print(name, w, h, len(data), "bytes", stats)


if __name__ == "__main__":
    main()
