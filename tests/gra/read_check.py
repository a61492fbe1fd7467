#!/usr/bin/env python3
"""Graph files of every layout, written by gra_fixture.py from the file's item list, read by
the renderer (`gradraw --dump`): each listing must hold the lines the fixture expects. Then one
row per failure: a file damaged at one item gives its result, and its path is set.

Usage: read_check.py GRADRAW
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gra_fixture  # noqa: E402

def dump(gradraw, paths):
    run = subprocess.run([gradraw, "--dump"] + paths, capture_output=True, timeout=600)
    if run.returncode != 0:
        raise RuntimeError("gradraw failed: %s" % run.stderr.decode("latin-1"))
    listings = {}
    current = None
    for line in run.stdout.decode("latin-1").split("\n"):
        if line.startswith("file "):
            current = line[5:]
            listings[current] = []
        elif current is not None:
            listings[current].append(line)
    return listings


def main():
    gradraw = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        paths, wants = [], {}
        for header, minor in gra_fixture.LAYOUTS:
            data, expect, _, _ = gra_fixture.write(minor, header)
            path = os.path.join(work, gra_fixture.name_of(header, minor) + ".gra")
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
            wants[path] = expect
        listings = dump(gradraw, paths)
        for path in paths:
            have = listings.get(path, [])
            for want in wants[path]:
                if not any(line == want or line.startswith(want + " ") for line in have):
                    failures.append("%s: no line %r" % (os.path.basename(path), want))
            if ('FilePath = "%s"' % path) not in have:
                failures.append("%s: the path is not the file's" % os.path.basename(path))

        # One row per failure: a minor-12 file damaged at one item, or a header of its own.
        old, _, _, marks = gra_fixture.write(12)

        def damaged(name, value, size=1):
            at = marks[name]
            return old[:at] + value.to_bytes(size, "little", signed=True) + old[at + size:]

        rows = [
            ("bad header", b"1.5 " + old[4:], 8),
            ("minor 16", b"2.00" + (16).to_bytes(2, "little") + old[6:], 9),
            ("only a minor 16 header", b"2.00" + (16).to_bytes(2, "little"), 9),
            ("only a minor 15 header", b"2.00" + (15).to_bytes(2, "little"), 12),
            ("a legend anchor outside its table", damaged("legend_anchor", 11), 8),
            ("an old colour above 99", damaged("series_colour", 100, 2), 8),
            ("a negative old colour", damaged("series_colour", -1, 2), 8),
            ("an old series kind 16", damaged("series_kinds", 16), 9),
            ("an old series kind 19", damaged("series_kinds", 19), 9),
            ("an old series kind 21", damaged("series_kinds", 21), 8),
            ("two X series", damaged("series_kinds", 20), 13),
            ("a truncated file", old[:-1], 12),
        ]
        row_paths = []
        for i, (_, content, _) in enumerate(rows):
            path = os.path.join(work, "row%02d.gra" % i)
            with open(path, "wb") as f:
                f.write(content)
            row_paths.append(path)
        listings = dump(gradraw, row_paths)
        for (what, _, result), path in zip(rows, row_paths):
            got = listings[path]
            if got[0] != "result %d" % result:
                failures.append("%s: %s, not %d" % (what, got[0], result))
            if ('FilePath = "%s"' % path) not in got:
                failures.append("%s: the path is not set" % what)

    for failure in failures[:60]:
        print(failure)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("%d layouts and %d failure rows read as expected" % (len(gra_fixture.LAYOUTS),
                                                               len(rows)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
