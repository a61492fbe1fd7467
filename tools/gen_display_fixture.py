#!/usr/bin/env python3
"""Writes the WORK bank of the display_objects end-to-end test: objects that no command of
the engine writes yet (matrices, documentation, help), laid down straight from the bank file
layout so that the engine's reading of them is checked by something it shares no code with.

Usage: gen_display_fixture.py OUTPUT.BNK
"""
import struct
import sys

BLOCK = 256
DATA = 248
NA = 1.0e15
DATE = (2020 - 1980) * 512 + 6 * 32 + 1  # 1 June 2020


def key(name, type_code):
    return name.encode().ljust(15, b" ")[:15] + bytes([type_code])


class Bank:
    def __init__(self):
        self.blocks = {}

    def block(self, n):
        return self.blocks.setdefault(n, bytearray(BLOCK))

    def save(self, path, count):
        with open(path, "wb") as out:
            for n in range(1, count + 1):
                out.write(bytes(self.block(n)))


class Writer:
    """Items of one record: fixed-width items never straddle two blocks."""

    def __init__(self, bank, first, stamp):
        self.bank, self.current, self.stamp, self.pos = bank, first, stamp, 0
        self.used = [first]
        self._begin()

    def _begin(self):
        b = self.bank.block(self.current)
        b[:] = bytes(BLOCK)
        struct.pack_into("<ii", b, 0, self.stamp, 0)

    def _next(self):
        nxt = self.current + 1
        struct.pack_into("<i", self.bank.block(self.current), 4, nxt)
        self.current, self.pos = nxt, 0
        self.used.append(nxt)
        self._begin()

    def raw(self, data, width=None):
        if width is not None and self.pos + width > DATA:
            self._next()
        for byte in data:
            if self.pos >= DATA:
                self._next()
            self.bank.block(self.current)[8 + self.pos] = byte
            self.pos += 1

    def byte(self, v):
        self.raw(bytes([v]))

    def int16(self, v):
        self.raw(struct.pack("<h", v), 2)

    def int32(self, v):
        self.raw(struct.pack("<i", v), 4)

    def real(self, v):
        self.raw(struct.pack("<d", v), 8)

    def key(self, k):
        self.raw(k, 16)

    def name(self, s):
        self.raw(s.encode().ljust(16, b" ")[:16], 16)

    def text(self, s):
        data = s.encode("latin-1")
        self.int32(len(data))
        self.raw(data)

    def head(self, k, label, version=3):
        self.byte(version)
        self.byte(255)
        self.key(k)
        self.text(label)
        self.int32(DATE)


def matrix(rows, columns):
    def body(w):
        w.int16(rows)
        w.int16(columns)
        for r in range(1, rows + 1):
            for c in range(1, columns + 1):
                w.real(NA if (r, c) == (2, 3) else r * 10 + c / 100)
    return body


def lines(*texts):
    def body(w):
        w.int16(len(texts))
        for t in texts:
            w.text(t)
    return body


OBJECTS = [
    ("WIDE", 4, "Twelve columns, four rows", matrix(4, 12)),
    ("LONG", 4, "", matrix(30, 2)),
    ("WIDE", 5, "", lines("The WIDE matrix is made up for the display tests.",
                          "Its values are the row plus a hundredth of the column.")),
    ("NAMES", 12, "Row names", lambda w: w.text('ONE,TWO,"Three"')),
    ("GUIDE", 24, "How to read the fixture", lines("Every object here was laid down",
                                                   "by the fixture writer.")),
]


def main():
    bank = Bank()
    objects = sorted(OBJECTS, key=lambda o: key(o[0], o[1]))
    index = []
    block, stamp = 4, 10
    for name, type_code, label, body in objects:
        stamp += 1
        w = Writer(bank, block, stamp)
        w.head(key(name, type_code), label)
        body(w)
        index.append((key(name, type_code), block))
        block = w.used[-1] + 1

    def node(n, entries):
        b = bank.block(n)
        b[:] = bytes(BLOCK)
        struct.pack_into("<iii", b, 0, 0, 0, len(entries))
        for i, (k, data) in enumerate(entries):
            b[12 + 16 * i:28 + 16 * i] = k
            struct.pack_into("<i", b, 172 + 4 * i, data)

    node(2, [(key("NULL", 0), 3)])
    node(3, index)
    count = block - 1
    w = Writer(bank, 1, stamp)
    w.int32(DATE)
    w.name("FIXTURE")
    for v in (0, DATE, stamp, count, 0, 2):
        w.int32(v)
    w.byte(3)
    w.byte(255)
    w.byte(0)
    w.byte(0)
    bank.save(sys.argv[1], count)


if __name__ == "__main__":
    main()
