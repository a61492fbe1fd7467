#!/usr/bin/env python3
"""An independent reader and writer of the tables program's table file, kept apart from the
program's own code so that each checks the other.

  table_file_codec.py decode FILE            prints one "name value" line per field read
  table_file_codec.py encode VERSION FILE    writes a small table in that version
  table_file_codec.py encode-defs FILE       writes a definitions-only 1017 file
  table_file_codec.py encode-short FILE      a 1011 file whose tail ends after tag 1012
"""
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise EOFError("cut at %d" % self.at)
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def byte(self):
        return self.take(1)[0]

    def i16(self):
        return struct.unpack("<h", self.take(2))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def single(self):
        return struct.unpack("<f", self.take(4))[0]

    def double(self):
        return struct.unpack("<d", self.take(8))[0]

    def text(self):
        return self.take(self.byte()).decode("cp1252")

    def entries(self, rest):
        out = []
        while True:
            first = self.byte()
            if first == 0:
                return out
            out.append((first,) + tuple(f() for f in rest))


def font(r):
    return (r.text(), r.single(), r.byte(), r.byte(), r.byte(), r.byte(), r.byte(), r.i32(), r.i32())


def decode(data, full=True):
    r = Reader(data)
    f = {}
    v = f["version"] = r.i16()
    rows, cols = r.i16(), r.i16()
    f["notes"] = [t for _, t in r.entries([r.text])]
    f["options1"] = list(r.take(11))
    f["rows"] = []
    for _ in range(rows):
        g, row = r.byte(), r.byte()
        rec = [g, row, r.i16(), r.i16(), r.byte(), r.byte(), r.byte(), r.i16()]
        if v > 1010:
            rec.append(r.i16())
        rec.append(r.text())
        f["rows"].append(rec)
    f["columns"] = []
    for _ in range(cols):
        rec = [r.byte(), r.byte(), r.i16(), r.i16(), r.i16()] + list(r.take(6))
        rec += [r.i16(), r.byte(), r.byte(), r.byte(), r.i16(), r.text()]
        f["columns"].append(rec)
    f["values"] = r.entries([r.byte, r.single if v < 1015 else r.double])
    f["attributes"] = r.entries([r.byte, r.byte, r.byte])
    f["zero"] = r.entries([r.byte, r.byte])
    f["missing_zero"] = r.entries([r.byte])
    f["european"] = r.byte()
    f["printer"] = list(r.take(8)) if v > 1008 else [r.i16() for _ in range(4)]
    f["styles"] = r.entries([r.byte] * 5)
    f["options2"] = [r.byte(), r.i16(), r.byte(), r.i16(), r.i16(), r.i16()]
    f["convert"] = r.entries([r.byte, r.byte])
    f["hidden"] = r.entries([r.byte] if v >= 1010 else [r.byte, r.text])
    if v >= 1008:
        f["options3"] = [r.byte(), r.byte(), r.byte()] + ([r.byte()] if v > 1008 else [])
    if v > 1008:
        r.take(3), [r.i16() for _ in range(3)], r.byte(), [r.text() for _ in range(4)]
        [r.i16() for _ in range(3)]
        r.byte(), r.i16(), r.i16(), r.text(), r.text(), r.take(4), r.i16()
        r.byte(), r.i16(), r.i16(), r.text(), r.text()
        f["print_text"] = [r.text(), r.text(), r.i16()]
    if full:
        if v >= 1010:
            f["texts"] = r.entries([r.byte, r.text])
            f["font"] = font(r)
            f["formats"] = []
            while True:
                row = r.byte()
                if row == 0:
                    break
                f["formats"].append((row, r.byte(), font(r)))
            f["borders"] = r.entries([r.byte, r.i16, r.i16])
            if v >= 1016:
                f["widths"] = [r.i32() for _ in range(51)]
            if v >= 1017:
                f["heights"] = [r.i32() for _ in range(121)]
            f["grid"] = list(r.take(5))
        else:
            lines = []
            for _ in range(120 if v == 1009 else 99):
                line = ""
                while True:
                    b = r.byte()
                    if b == 13:
                        break
                    line += " " * r.byte() if b == 0 else bytes([b]).decode("cp1252")
                lines.append(line)
            f["lines"] = lines
    if v > 1010:
        f["heading"] = r.i16()
        if r.at < len(data) and r.i16() == 1012:
            f["page"] = [r.byte(), r.byte(), r.text(), r.text()] + [r.i32() for _ in range(4)]
            f["page"] += [r.byte(), r.byte(), r.byte(), r.i16()]
            if r.at < len(data) and r.i16() == 1013:
                f["header_font"], f["footer_font"] = font(r), font(r)
                if r.at < len(data) and r.i16() == 1014:
                    f["scale"] = r.single()
    f["left_over"] = len(data) - r.at
    return f


def b(*values):
    return bytes(v & 0xFF for v in values)


def i16(v):
    return struct.pack("<h", v)


def counted(text):
    raw = text.encode("cp1252")
    return b(len(raw)) + raw


def put_font(name):
    return counted(name) + struct.pack("<f", 8.0) + b(0, 1, 0, 0, 1) + struct.pack("<ii", 0, 0xFFFFFF)


def encode(v, full=True, tail=3):
    row_text = "E" * 80  # the program keeps its first 75 characters
    rec_row = b(1, 2) + i16(0) + i16(1) + b(1, 0, 0) + i16(1)
    if v > 1010:
        rec_row += i16(255)
    rec_row += counted(row_text)
    rec_col = b(1, 2) + i16(18) + i16(8) + i16(0) + b(0, 0, 0, 0, 0, 0) + i16(0) + b(0, 0, 0) + i16(1)
    rec_col += counted("1995Q1")
    out = i16(v) + i16(1) + i16(1)
    out += b(1) + counted("Made by the codec") + b(0)
    out += b(16, 8, 0, 0, 0, 1, 1, 0, 0, 0, 0)
    out += rec_row + rec_col
    value = struct.pack("<f", 0.1) if v < 1015 else struct.pack("<d", 0.1)
    out += b(2, 2) + value + b(0)
    out += b(0) + b(0) + b(0)  # attributes, zero formats, missing-is-zero
    out += b(0)  # European
    out += b(255) * 8 if v > 1008 else i16(255) * 4
    out += b(0)  # legacy styles
    out += b(0) + i16(0) + b(1) + i16(3) + i16(3) + i16(1)
    out += b(1, 2, 2) + b(0)  # convert methods: row 2 of group 1 takes method 1
    out += (b(1, 3) if v >= 1010 else b(1, 3) + counted("")) + b(0)
    if v >= 1008:
        out += b(0, 2, 0) + (b(1) if v > 1008 else b"")
    if v > 1008:
        out += b(0, 0, 1) + i16(32767) * 3 + b(1) + counted("") * 4 + i16(32767) * 3
        out += b(1) + i16(32767) * 2 + counted("") * 2 + b(0, 0, 0, 1) + i16(32767)
        out += b(1) + i16(32767) * 2 + counted("") * 2
        out += counted("Head") + counted("Foot") + i16(1)
    if full:
        if v >= 1010:
            out += b(2, 3) + counted("codec text") + b(0)
            out += put_font("Arial") + b(2, 3) + put_font("Courier") + b(0)
            out += b(2, 3) + i16(1) + i16(15) + b(0)
            if v >= 1016:
                out += b"".join(struct.pack("<i", 1200) for _ in range(51))
            if v >= 1017:
                out += b"".join(struct.pack("<i", 255) for _ in range(121))
            out += b(2, 1, 1, 1, 0)
        else:
            lines = 120 if v == 1009 else 99
            out += b"codec" + b(0, 3) + b"line" + b(13) + b(13) * (lines - 1)
    if v > 1010:
        out += i16(255)
        if tail >= 1:
            out += i16(1012) + b(1, 0) + counted("5") + counted("") + struct.pack("<iiii", 720, 720, 720, 720)
            out += b(0, 0, 0) + i16(2)
        if tail >= 2:
            out += i16(1013) + put_font("Times") + put_font("Times")
        if tail >= 3:
            out += i16(1014) + struct.pack("<f", 0.5)
    return out


def main(argv):
    if argv[1] == "decode":
        with open(argv[2], "rb") as f:
            fields = decode(f.read(), full=len(argv) < 4)
        for name, value in fields.items():
            print(name, value)
    elif argv[1] == "encode":
        with open(argv[3], "wb") as f:
            f.write(encode(int(argv[2])))
    elif argv[1] == "encode-defs":
        with open(argv[2], "wb") as f:
            f.write(encode(1017, full=False))
    elif argv[1] == "encode-short":
        with open(argv[2], "wb") as f:
            f.write(encode(1011, tail=1))


if __name__ == "__main__":
    main(sys.argv)
