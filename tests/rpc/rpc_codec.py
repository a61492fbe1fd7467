"""The RPC stream's wire format in Python: items packed into runs, runs cut into packets, the
packet headers that end a message or reset the conversation. Shared by the wire check and the
session replay; it knows nothing of the runtime that it checks.

Items are (kind, value bits) pairs; kinds are the names in SIZES. Values travel big-endian.
"""

import struct

ESCAPE = 0x1B
FULL = ord("#")
FINAL = ord("$")
RESET = ord("'")
ERROR = ord("!")
SIZES = {"bool": 1, "byte": 1, "word": 2, "lint": 4, "sreal": 4, "lreal": 8, "char": 1}


class WireError(Exception):
    pass


def same_value(kind, a, b):
    """Runs join equal values: integers and characters by their bits, reals as numbers."""
    if kind == "sreal":
        return struct.unpack(">f", a.to_bytes(4, "big"))[0] == struct.unpack(
            ">f", b.to_bytes(4, "big"))[0]
    if kind == "lreal":
        return struct.unpack(">d", a.to_bytes(8, "big"))[0] == struct.unpack(
            ">d", b.to_bytes(8, "big"))[0]
    return a == b


def encode(items):
    """The wire bytes of one message: items are (kind, value bits) pairs."""
    wire = bytearray()
    packet = bytearray()

    def produce(byte):
        packet.append(byte)
        if len(packet) == 256:
            wire.append(FULL)
            wire.extend(packet)
            packet.clear()

    run = None  # [kind, value, count]

    def write_run():
        kind, value, count = run
        value_bytes = value.to_bytes(SIZES[kind], "big")
        if count >= 2:
            out = [ESCAPE, count] + list(value_bytes)
        elif value_bytes[0] == ESCAPE:
            out = [ESCAPE, 0] + list(value_bytes[1:])
        else:
            out = list(value_bytes)
        for b in out:
            produce(b)

    for kind, value in items:
        if run is not None:
            if kind == "bool":
                if run[0] == "bool" and run[2] < 8:
                    run[1] |= value << run[2]
                    run[2] += 1
                    continue
            elif run[0] == kind and run[2] < 255 and same_value(kind, run[1], value):
                run[2] += 1
                continue
            write_run()
        run = [kind, value, 1]
    if run is not None:
        write_run()
    wire.append(FINAL)
    wire.append(len(packet))
    wire.extend(packet)
    return bytes(wire)


def payload_of(wire):
    """The payload of the one message the bytes hold; they must end where the message ends."""
    payload = bytearray()
    at = 0
    while True:
        if at >= len(wire):
            raise WireError("message cut short before its final packet")
        header = wire[at]
        if header == FULL:
            if at + 257 > len(wire):
                raise WireError("full packet cut short")
            payload.extend(wire[at + 1:at + 257])
            at += 257
        elif header == FINAL:
            if at + 2 > len(wire):
                raise WireError("final packet without its length")
            n = wire[at + 1]
            if at + 2 + n > len(wire):
                raise WireError("final packet cut short")
            payload.extend(wire[at + 2:at + 2 + n])
            at += 2 + n
            if at != len(wire):
                raise WireError("%d bytes after the final packet" % (len(wire) - at))
            return bytes(payload)
        elif header == RESET:
            raise WireError("reset in place of a packet header")
        elif header == ERROR:
            raise WireError("error header")
        else:
            raise WireError("unknown packet header 0x%02x" % header)


class PayloadReader:
    """Reads items one at a time from a message's payload, as a receiver that knows which
    kind comes next: the stream carries no kinds, only runs."""

    def __init__(self, payload):
        self.payload = payload
        self.at = 0
        self.run = None  # [kind, value, count]
        self.items = []  # every (kind, value) read, for re-encoding and traces

    def _next_byte(self):
        if self.at >= len(self.payload):
            raise WireError("read past the end of the message")
        self.at += 1
        return self.payload[self.at - 1]

    def read(self, kind):
        run = self.run
        if run is not None and run[0] != kind:
            raise WireError("kind mismatch: %s pending, %s asked" % (run[0], kind))
        if run is None:
            first = self._next_byte()
            size = SIZES[kind]
            if first == ESCAPE:
                count = self._next_byte()
                if count == 0:
                    value_bytes = [ESCAPE] + [self._next_byte() for _ in range(size - 1)]
                    count = 1
                else:
                    value_bytes = [self._next_byte() for _ in range(size)]
            else:
                value_bytes = [first] + [self._next_byte() for _ in range(size - 1)]
                count = 1
            run = self.run = [kind, int.from_bytes(bytes(value_bytes), "big"), count]
        if kind == "bool":
            value = run[1] & 1
            run[1] >>= 1
        else:
            value = run[1]
        run[2] -= 1
        if run[2] == 0:
            self.run = None
        self.items.append((kind, value))
        return value

    def end(self):
        """The message must hold nothing more."""
        if self.run is not None or self.at != len(self.payload):
            raise WireError("more data remains in the message (%d of %d payload bytes read)" %
                            (self.at, len(self.payload)))

    # Typed helpers of the request protocol.
    def byte(self):
        return self.read("byte")

    def word(self):
        return self.read("word")

    def sword(self):
        w = self.read("word")
        return w - 0x10000 if w & 0x8000 else w

    def lint(self):
        v = self.read("lint")
        return v - (1 << 32) if v & 0x80000000 else v

    def real(self):
        return struct.unpack(">d", self.read("lreal").to_bytes(8, "big"))[0]

    def boolean(self):
        return self.read("bool")

    def chars(self, n):
        return bytes(self.read("char") for _ in range(n))

    def text(self):
        return self.chars(self.word())


def decode(wire, kinds):
    """The values of the items of the given kinds, read from one message."""
    reader = PayloadReader(payload_of(wire))
    values = [reader.read(kind) for kind in kinds]
    reader.end()
    return values


# Builders of items for the request protocol.

def byte(v):
    return [("byte", v & 0xFF)]


def word(v):
    return [("word", v & 0xFFFF)]


def lint(v):
    return [("lint", v & 0xFFFFFFFF)]


def real(x):
    return [("lreal", int.from_bytes(struct.pack(">d", x), "big"))]


def boolean(v):
    return [("bool", 1 if v else 0)]


def chars(data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return [("char", b) for b in data]


def text(data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return word(len(data)) + chars(data)
