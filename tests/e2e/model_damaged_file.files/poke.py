#!/usr/bin/env python3
"""poke.py FILE OFFSET BYTE...: writes the bytes (hexadecimal) into FILE from OFFSET on."""
import sys

with open(sys.argv[1], "r+b") as f:
    f.seek(int(sys.argv[2]))
    f.write(bytes(int(b, 16) for b in sys.argv[3:]))
