#!/usr/bin/env python3
"""Reads a placeable Windows metafile as its published layout describes it and checks it.

Usage: wmf_check.py FILE WIDTH_UNITS HEIGHT_UNITS

The 22-byte placeable header: key 0x9AC6CDD7, handle 0, the box (left, top, right, bottom),
units an inch, reserved 0 and the XOR of the ten 16-bit words before it. Then the metafile
header (type 1 or 2, 9 words, version 0x0300, the size in words, the object count, the largest
record, no parameters) and records of a size in words and a function, each inside the file,
the last one the end record (size 3, function 0) at the file's end. Prints what it read and
exits 1 on the first thing that is not so.
"""
import struct
import sys


def fail(why):
    print("FAIL " + why)
    sys.exit(1)


def main():
    path, want_w, want_h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, "rb").read()
    if len(data) < 22 + 18:
        fail("too short for a placeable metafile: %d bytes" % len(data))
    key, handle, left, top, right, bottom, inch, reserved, checksum = struct.unpack_from(
        "<IHhhhhHIH", data, 0)
    if key != 0x9AC6CDD7:
        fail("key %08X" % key)
    words = struct.unpack_from("<10H", data, 0)
    xor = 0
    for w in words:
        xor ^= w
    if xor != checksum:
        fail("checksum %04X, the words give %04X" % (checksum, xor))
    if handle != 0 or reserved != 0:
        fail("handle %d, reserved %d" % (handle, reserved))
    if (left, top, right, bottom) != (0, 0, want_w, want_h):
        fail("box %s, expected (0, 0, %d, %d)" % ((left, top, right, bottom), want_w, want_h))
    if inch != 100:
        fail("%d units an inch" % inch)
    body = data[22:]
    kind, header_words, version, size_words, objects, max_record, params = struct.unpack_from(
        "<HHHIHIH", body, 0)
    if kind not in (1, 2) or header_words != 9 or version != 0x0300 or params != 0:
        fail("metafile header %s" % ((kind, header_words, version, params),))
    if size_words * 2 != len(body):
        fail("size %d words, the file holds %d bytes after the placeable header" %
             (size_words, len(body)))
    at, records, largest, functions = 18, 0, 0, set()
    while True:
        if at + 6 > len(body):
            fail("record %d at byte %d runs past the end" % (records, at))
        size, function = struct.unpack_from("<IH", body, at)
        if size < 3 or at + size * 2 > len(body):
            fail("record %d at byte %d has size %d words" % (records, at, size))
        records += 1
        largest = max(largest, size)
        functions.add(function)
        at += size * 2
        if function == 0:
            break
    if at != len(body):
        fail("the end record is at byte %d of %d" % (at, len(body)))
    if largest != max_record:
        fail("largest record %d words, the header says %d" % (largest, max_record))
    if objects < 1:
        fail("no objects")
    # A drawing has pens and brushes, lines and texts.
    for function, name in ((0x02FA, "CreatePenIndirect"), (0x0325, "Polyline"),
                           (0x0A32, "ExtTextOut"), (0x020C, "SetWindowExt")):
        if function not in functions:
            fail("no %s record" % name)
    print("placeable WMF: box %d x %d at %d an inch, %d records, largest %d words, %d objects" %
          (right, bottom, inch, records, largest, objects))


if __name__ == "__main__":
    main()
