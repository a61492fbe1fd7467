#!/usr/bin/env python3
"""The independent encoder and decoder of the RPC stream's wire format (rpc_codec.py), checked
against the stream of the runtime in both directions.

Usage: rpc_wire.py PEER_PROGRAM

PEER_PROGRAM is the rpc_peer test program. Run as "PEER script FD ROLE" on one end of a socket
pair, it makes the item calls named on its standard input and prints what it reads. This script
keeps the other end: it decodes what the runtime writes and writes messages for the runtime to
read, and compares both with its own idea of the wire.
"""

import random
import socket
import struct
import subprocess
import sys
import threading

from rpc_codec import ESCAPE, SIZES, decode, encode, same_value


# ---- the worked examples, as the wire format fixes them ----

def chars(text):
    return [("char", ord(c)) for c in text]


def real_bits(kind, x):
    return int.from_bytes(struct.pack(">f" if kind == "sreal" else ">d", x), "big")


EXAMPLES = [
    ([("word", 5)] + chars("HELLO"), "24 08 00 05 48 45 1B 02 4C 4F"),
    ([("byte", 0)], "24 01 00"),
    ([], "24 00"),
    ([("bool", 1), ("bool", 0), ("bool", 1)], "24 03 1B 03 05"),
    ([("byte", 0x1B)], "24 02 1B 00"),
    ([("word", 0x1B00)], "24 03 1B 00 00"),
    ([("lint", 7)] * 3, "24 06 1B 03 00 00 00 07"),
    ([("byte", 0x41)] * 300, "24 06 1B FF 41 1B 2D 41"),
    ([("byte", 0x41)] * 255, "24 03 1B FF 41"),
    ([("byte", 0x41)] * 256, "24 04 1B FF 41 41"),
    ([("lreal", real_bits("lreal", 1.0))], "24 08 3F F0 00 00 00 00 00 00"),
    ([("bool", 1)] * 9, "24 04 1B 08 FF 01"),
    ([("byte", 0x41), ("char", 0x41)], "24 02 41 41"),
    ([("lreal", real_bits("lreal", 0.0)), ("lreal", real_bits("lreal", -0.0))],
     "24 0A 1B 02 00 00 00 00 00 00 00 00"),
    ([("byte", 5)] * 0x1B, "24 03 1B 1B 05"),
    ([("byte", i % 2) for i in range(256)],
     "23 " + " ".join("%02X" % (i % 2) for i in range(256)) + " 24 00"),
]


def check_examples():
    for items, text in EXAMPLES:
        want = bytes.fromhex(text)
        got = encode(items)
        if got != want:
            raise AssertionError("example %s: encoded %s" % (text, got.hex(" ")))
        values = decode(want, [k for k, _ in items])
        if values != expected_reads(items):
            raise AssertionError("example %s: decoded %s" % (text, values))


# ---- random messages ----

def random_value(rng, kind):
    if kind == "bool":
        return rng.randrange(2)
    if rng.randrange(5) == 0:
        # A value whose first byte is the escape byte.
        size = SIZES[kind]
        return (ESCAPE << (8 * (size - 1))) | rng.randrange(256 if size > 1 else 1)
    if kind == "sreal":
        if rng.randrange(10) == 0:
            return 0x7FC00000
        return real_bits("sreal", rng.choice([1.0, 0.5, -3.25, 1e15, rng.uniform(-1e6, 1e6)]))
    if kind == "lreal":
        if rng.randrange(10) == 0:
            return 0x7FF8000000000000
        return real_bits("lreal", rng.choice([1.0, 1e15, -7.5, rng.uniform(-1e9, 1e9)]))
    return rng.randrange(1 << (8 * SIZES[kind]))


def random_message(rng, most):
    items = []
    target = rng.randrange(most + 1)
    kinds = list(SIZES)
    while len(items) < target:
        kind = rng.choice(kinds)
        value = random_value(rng, kind)
        repeat = rng.choice([1, 1, 2, 3, rng.randrange(1, 600)])
        items.extend([(kind, value)] * repeat)
    return items


def expected_reads(items):
    """What a reader gets: a run of reals carries the value of its first item."""
    out = []
    run_kind, run_value, run_count = None, None, 0
    for kind, value in items:
        if (kind != "bool" and kind == run_kind and run_count < 255
                and same_value(kind, run_value, value)):
            run_count += 1
            out.append(run_value)
            continue
        run_kind, run_value, run_count = kind, value, 1
        out.append(value)
    return out


# ---- driving the peer program ----

def run_peer(peer, role, script, send=b""):
    """Runs the peer on one end of a socket pair; gives its output lines and the wire bytes
    that came out on the other end."""
    mine, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    received = bytearray()

    def collect():
        while True:
            chunk = mine.recv(65536)
            if not chunk:
                return
            received.extend(chunk)

    reader = threading.Thread(target=collect)
    reader.start()
    if send:
        mine.sendall(send)
    proc = subprocess.run([peer, "script", str(theirs.fileno()), str(role)],
                          input="\n".join(script) + "\n", capture_output=True, text=True,
                          pass_fds=[theirs.fileno()], timeout=60)
    theirs.close()
    reader.join(timeout=60)
    mine.close()
    if proc.returncode != 0:
        raise AssertionError("peer failed (%d): %s" % (proc.returncode, proc.stderr))
    return proc.stdout.split("\n"), bytes(received)


def send_script(rng, items):
    """Item calls that write the items: single calls, and strings for runs of characters."""
    script = []
    i = 0
    while i < len(items):
        kind, value = items[i]
        if kind == "char" and rng.randrange(2) == 0:
            j = i
            while j < len(items) and items[j][0] == "char" and j - i < 50:
                j += 1
            script.append("T " + bytes(v for _, v in items[i:j]).hex())
            i = j
            continue
        script.append("S %s %x" % (kind, value))
        i += 1
    script.append("F")
    return script


def check_runtime_writer(peer, rng, items, label):
    lines, wire = run_peer(peer, 1, send_script(rng, items))
    if lines[:2] != ["flush 0", "close 0"]:
        raise AssertionError("%s: writer said %s" % (label, lines))
    want = encode(items)
    if wire != want:
        raise AssertionError("%s: runtime wrote %s, expected %s" % (label, wire[:80].hex(" "),
                                                                   want[:80].hex(" ")))
    values = decode(wire, [k for k, _ in items])
    if values != expected_reads(items):
        raise AssertionError("%s: decoded values differ" % label)


def check_runtime_reader(peer, rng, items, label):
    script = []
    kinds = []
    i = 0
    while i < len(items):
        kind = items[i][0]
        if kind == "char" and rng.randrange(2) == 0:
            j = i
            while j < len(items) and items[j][0] == "char" and j - i < rng.randrange(1, 60):
                j += 1
            script.append("RT %d" % (j - i))
            kinds.append(("text", j - i))
            i = j
            continue
        script.append("R " + kind)
        kinds.append((kind, 1))
        i += 1
    script.append("G")
    lines, _ = run_peer(peer, 0, script, encode(items))
    want = expected_reads(items)
    got = []
    for line, (kind, count) in zip(lines, kinds):
        word, hexed = line.split(" ")
        if kind == "text":
            got.extend(bytes.fromhex(hexed))
        else:
            if word != kind:
                raise AssertionError("%s: reader printed %s" % (label, line))
            got.append(int(hexed, 16))
    if got != want:
        first = next(k for k in range(min(len(got), len(want))) if got[k] != want[k])
        raise AssertionError("%s: reader got %r at item %d, expected %r" %
                             (label, got[first], first, want[first]))
    if lines[len(kinds)] != "flush 0":
        raise AssertionError("%s: reader flush said %s" % (label, lines[len(kinds)]))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    peer = sys.argv[1]
    check_examples()
    rng = random.Random(20261213)
    cases = [(items, "example %d" % n) for n, (items, _) in enumerate(EXAMPLES)]
    cases += [(random_message(rng, 3000 if n % 5 == 0 else 300), "random %d" % n)
              for n in range(24)]
    for items, label in cases:
        check_runtime_writer(peer, rng, items, label)
        check_runtime_reader(peer, rng, items, label)
    print("rpc wire: %d messages each way agree" % len(cases))
    return 0


if __name__ == "__main__":
    sys.exit(main())
