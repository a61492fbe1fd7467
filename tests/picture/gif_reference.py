#!/usr/bin/env python3
"""An independent GIF writer for the picture object's goldens: the colour reduction by
masking, the LZW compression with its 5003-entry hash table and the fixed GIF89a layout,
written from the file format's description alone, plainly and slowly.

make_gif_goldens.py uses it to write NAME.ppm (the pixels) and NAME.gif (the file the
picture object must write for them, byte for byte)."""

import struct


def reduce_colours(pixels):
    """pixels: list of (R, G, B). Returns (indices, table of keys)."""
    mask, step = 0xFCFEFC, 0x020102
    while True:
        keys, indices = [], []
        for r, g, b in pixels:
            v = r + 256 * g + 65536 * b
            key = v if v == 0xFFFFFF else v & mask
            if key in keys:
                indices.append(keys.index(key))
            else:
                keys.append(key)
                indices.append(len(keys) - 1)
        if len(keys) <= 256:
            return indices, keys
        mask -= 2 * step
        step *= 2


class BitSink:
    """Codes least significant bit first, cut into sub-blocks of 255 bytes."""

    def __init__(self):
        self.blocks = bytearray()
        self.block = bytearray()
        self.acc = 0
        self.nbits = 0

    def put_byte(self, byte):
        self.block.append(byte)
        if len(self.block) == 255:
            self.flush_block()

    def flush_block(self):
        if self.block:
            self.blocks.append(len(self.block))
            self.blocks += self.block
            self.block = bytearray()

    def write(self, code, width):
        self.acc |= code << self.nbits
        self.nbits += width
        while self.nbits >= 8:
            self.put_byte(self.acc & 0xFF)
            self.acc >>= 8
            self.nbits -= 8

    def finish(self):
        if self.nbits > 0:
            self.put_byte(self.acc & 0xFF)
        self.acc = self.nbits = 0
        self.flush_block()


def lzw(indices, stats=None):
    """The image data: minimum code size 8, sub-blocks and the terminator."""
    HSIZE, CLEAR, END, FIRST, LAST = 5003, 256, 257, 258, 4093
    sink = BitSink()
    state = {"width": 9, "largest": 511, "free": FIRST}
    htab = [None] * HSIZE
    ctab = [0] * HSIZE

    def output(code):
        sink.write(code, state["width"])
        if code == CLEAR:
            state["width"], state["largest"] = 9, 511
        elif state["free"] > state["largest"]:
            state["width"] += 1
            state["largest"] = LAST if state["width"] == 12 else (1 << state["width"]) - 1

    output(CLEAR)
    prefix = indices[0]
    for index in indices[1:]:
        key = index * 4096 + prefix
        slot = (index * 16) ^ prefix
        hit = None
        if htab[slot] == key:
            hit = slot
        elif htab[slot] is not None:
            disp = 1 if slot == 0 else HSIZE - slot
            while True:
                slot -= disp
                if slot < 0:
                    slot += HSIZE
                if htab[slot] == key:
                    hit = slot
                    break
                if htab[slot] is None:
                    break
        if hit is not None:
            prefix = ctab[hit]
            continue
        output(prefix)
        if state["free"] < LAST:
            htab[slot] = key
            ctab[slot] = state["free"]
            state["free"] += 1
        else:
            htab = [None] * HSIZE
            state["free"] = FIRST
            if stats is not None:
                stats["clears"] = stats.get("clears", 0) + 1
            output(CLEAR)
        prefix = index
    output(prefix)
    output(END)
    sink.finish()
    return bytes([8]) + bytes(sink.blocks) + b"\x00"


def colour_table(keys):
    table = bytearray(768)
    for i, key in enumerate(keys):
        table[3 * i:3 * i + 3] = bytes([key & 0xFF, (key >> 8) & 0xFF, key >> 16])
    return bytes(table)


def gif_file(width, height, pixels, stats=None):
    indices, keys = reduce_colours(pixels)
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    out += colour_table(keys)
    out += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    out += lzw(indices, stats)
    out += b";"
    return bytes(out)


def gif_frame(width, height, pixels):
    indices, keys = reduce_colours(pixels)
    out = bytearray(b"," + struct.pack("<HHHHB", 0, 0, width, height, 0x87))
    out += colour_table(keys)
    out += lzw(indices)
    out += b";"
    return bytes(out)
