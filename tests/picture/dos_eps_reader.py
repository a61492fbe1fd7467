#!/usr/bin/env python3
"""Reads a DOS EPS binary file's 30-byte header, written from the format's description
(Adobe technical note 5002), and prints its fields and checks, one a line:

    magic C5D0D3C6
    postscript 30 LENGTH starts %!PS-Adobe
    metafile 0 0
    tiff OFFSET LENGTH ends-at-file-end
    checksum FFFF

Exit status 1 when the file is not a DOS EPS file or its parts do not add up."""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    if len(data) < 30:
        print("short file")
        return 1
    magic, ps_off, ps_len, wmf_off, wmf_len, tif_off, tif_len, checksum = struct.unpack(
        "<IIIIIIIH", data[:30])
    print("magic %08X" % struct.unpack(">I", data[:4])[0])
    ps = data[ps_off:ps_off + ps_len]
    print("postscript %d %d %s" % (ps_off, ps_len,
                                   "starts %!PS-Adobe" if ps.startswith(b"%!PS-Adobe") else "bad"))
    print("metafile %d %d" % (wmf_off, wmf_len))
    whole = tif_off + tif_len == len(data) and tif_off == ps_off + ps_len
    print("tiff %d %d %s" % (tif_off, tif_len, "ends-at-file-end" if whole else "misplaced"))
    print("checksum %04X" % checksum)
    return 0 if magic == 0xC6D3D0C5 and whole and ps.startswith(b"%!PS-Adobe") else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
