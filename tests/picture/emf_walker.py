#!/usr/bin/env python3
"""An independent walk over an enhanced metafile's records, written from the record layout:
prints each record's type and size and the census (unused, draw, text, blt) as
"census U D T B". Used to check the C++ reader's census and to look inside fixtures."""
import struct
import sys

DRAW = set()
for first, last in ((2, 8), (15, 15), (41, 47), (53, 56), (61, 66), (71, 74), (85, 92)):
    DRAW.update(range(first, last + 1))
BLT = set(range(76, 82))
TEXT = {83, 84, 96, 97}


def texts(kind, rec):
    """The characters of a text record, all its strings together."""
    unit = 1 if kind in (83, 96) else 2
    blocks = [36] if kind in (83, 84) else [40 + 40 * i for i in range(struct.unpack_from("<I", rec, 36)[0])]
    out = ""
    for at in blocks:
        count, offset = struct.unpack_from("<II", rec, at + 8)
        raw = rec[offset:offset + count * unit]
        out += raw.decode("latin-1") if unit == 1 else raw.decode("utf-16-le", "replace")
    return out


def walk(data):
    records = []
    offset = 0
    while offset + 8 <= len(data):
        kind, size = struct.unpack_from("<II", data, offset)
        if size < 8 or offset + size > len(data):
            raise ValueError("bad record at %d" % offset)
        records.append((kind, data[offset:offset + size]))
        offset += size
        if kind == 14:
            return records
    raise ValueError("no end-of-file record")


def census(records):
    unused = draw = text = blt = 0
    for kind, rec in records:
        if kind in DRAW:
            draw += 1
        elif kind in BLT:
            blt += 1
        elif kind in TEXT:
            chars = texts(kind, rec)
            if not (len(chars) <= 9 and chars.strip(" ") == ""):
                text += 1
        else:
            unused += 1
    return unused, draw, text, blt


def main():
    with open(sys.argv[1], "rb") as f:
        records = walk(f.read())
    if "-v" in sys.argv:
        for kind, rec in records:
            print(kind, len(rec))
    print("census %d %d %d %d" % census(records))


if __name__ == "__main__":
    main()
