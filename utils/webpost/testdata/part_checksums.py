#!/usr/bin/env python3
"""Writes part_checksums.txt: texts (as hex bytes) and the checksum of all their bytes, computed
by an independent transcription of the rule: rotate the 32-bit sum left by one bit, add the byte
as a signed value (the addition wrapping at 32 bits), keep the remainder of 1,000,000 with the
sign of the dividend."""
import os
import random


def to_int32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def checksum(data):
    total = 0
    for byte in data:
        bits = total & 0xFFFFFFFF
        rotated = ((bits << 1) | (bits >> 31)) & 0xFFFFFFFF
        signed = byte - 256 if byte > 127 else byte
        added = to_int32(rotated + signed)
        remainder = abs(added) % 1000000
        total = -remainder if added < 0 else remainder
    return total


def main():
    rng = random.Random(20261217)
    texts = [b"abc", b"", b"\x80", b"\xff" * 40, b"SERIES GDP = CP + INV;\r\n" * 3,
             bytes(range(256))]
    texts += [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200))) for _ in range(8)]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "part_checksums.txt"), "w") as out:
        for text in texts:
            out.write(f"{text.hex() or '-'} {checksum(text)}\n")


if __name__ == "__main__":
    main()
