#!/usr/bin/env python3
"""An independent writer of bank files (256-byte blocks, the header, the two index levels and
the object records with their bodies) for the light reader's tests. It writes good.bnk, a bank
with objects of every kind the reader reads, and damaged copies of it, each spoiled in one
place; bank_file_test.cpp knows what each holds.

Run from this folder: python3 write_banks.py
"""
import struct

BLOCK = 256
DATA = 248
NA = 1.0e15


def packed_date(y, m, d):
    return (y - 1980) * 512 + m * 32 + d


class Bank:
    def __init__(self, label=None):
        self.blocks = [bytearray(BLOCK)]  # block 1: the header
        self.stamp = 0
        self.label_block = 0
        if label is not None:  # block 2, so that a cut file still opens
            raw = label.encode("cp1252") if isinstance(label, str) else label
            self.stamp += 1
            self.label_block = self.alloc()
            struct.pack_into("<iii", self.block(2), 0, self.stamp, 0, len(raw))
            self.block(2)[12:12 + min(len(raw), 244)] = raw[:244]

    def alloc(self):
        self.blocks.append(bytearray(BLOCK))
        return len(self.blocks)

    def block(self, n):
        return self.blocks[n - 1]

    def record(self, items):
        """Writes items into a new chain under the placement rule; returns its first block."""
        self.stamp += 1
        first = self.alloc()
        current, pos = first, 0
        struct.pack_into("<ii", self.block(current), 0, self.stamp, 0)

        def next_block():
            nonlocal current, pos
            n = self.alloc()
            struct.pack_into("<ii", self.block(n), 0, self.stamp, 0)
            struct.pack_into("<i", self.block(current), 4, n)
            current, pos = n, 0

        def put(raw, fixed):
            nonlocal pos
            if fixed:
                if pos + len(raw) > DATA:
                    next_block()
                self.block(current)[8 + pos:8 + pos + len(raw)] = raw
                pos += len(raw)
            else:
                for b in raw:
                    if pos >= DATA:
                        next_block()
                    self.block(current)[8 + pos] = b
                    pos += 1

        for kind, *value in items:
            if kind == "byte":
                put(bytes([value[0]]), False)
            elif kind == "u16":
                put(struct.pack("<H", value[0]), True)
            elif kind == "int32":
                put(struct.pack("<i", value[0]), True)
            elif kind == "real":
                put(struct.pack("<d", value[0]), True)
            elif kind == "key":
                put(value[0].ljust(15).encode("cp1252")[:15] + bytes([value[1]]), True)
            elif kind == "text":
                raw = value[0].encode("cp1252") if isinstance(value[0], str) else value[0]
                put(struct.pack("<i", len(raw)), True)
                put(raw, False)
        return first

    def object(self, name, type_code, label, body, mark=True, date=packed_date(2004, 4, 9)):
        head = [("byte", 3), ("byte", 255)] if mark else []
        return self.record(head + [("key", name, type_code), ("text", label), ("int32", date)] + body)

    def index(self, keys):
        """keys: (name, type, link) sorted; builds nodes of at most 10 keys; returns the root."""
        keys = sorted(keys, key=lambda k: (k[0].ljust(15).encode(), k[1]))
        if not keys:
            return 0
        n = self.alloc()
        if len(keys) <= 10:
            chosen, children = keys, [[] for _ in range(len(keys) + 1)]
        else:
            step = len(keys) / 11
            at = [int(step * (i + 1)) for i in range(10)]
            chosen = [keys[i] for i in at]
            bounds = [-1] + at + [len(keys)]
            children = [keys[bounds[i] + 1:bounds[i + 1]] for i in range(11)]
        node = self.block(n)
        struct.pack_into("<iii", node, 0, 0, 0, len(chosen))
        for i, (name, type_code, link) in enumerate(chosen):
            node[12 + 16 * i:28 + 16 * i] = name.ljust(15).encode()[:15] + bytes([type_code])
            struct.pack_into("<i", node, 172 + 4 * i, link)
        for i, child in enumerate(children):
            struct.pack_into("<i", self.block(n), 212 + 4 * i, self.index(child))
        return n

    def finish(self, root, created=packed_date(2001, 2, 3), updated=packed_date(2004, 4, 9)):
        label_block = self.label_block
        header = self.block(1)
        struct.pack_into("<iii", header, 0, 1, 0, created)
        header[12:28] = b"LITE TEST WRITER"
        struct.pack_into("<iiiiii", header, 28, label_block, updated, self.stamp, len(self.blocks), 0, root)
        header[52:56] = bytes([3, 255, 0, 0])
        return b"".join(self.blocks)


def series_body(source, frequency, first, values):
    return [("text", source), ("int32", frequency), ("int32", first), ("int32", first + len(values) - 1),
            ("byte", 8)] + [("real", v) for v in values]


def good_bank():
    bank = Bank(label="Test bank\\second line")
    q = [float(i) + 0.5 for i in range(40)]
    q[3] = NA
    monthly = [100.0 + i for i in range(300)]  # several blocks of observations
    objects = {"Q": [], "NULL": [], "V2": [], "A": []}
    objects["Q"].append(("GDP", 2, bank.object("GDP", 2, "Gross domestic product\\at market prices",
                                                series_body("SERIES GDP", 200, 404, q))))
    objects["Q"].append(("GDP", 3, bank.object("GDP", 3, "", [("u16", 2), ("text", "First line\\kept"),
                                                              ("text", "Second line")])))
    objects["Q"].append(("OLD", 2, bank.object("OLD", 2, "No format mark", series_body("", 200, 400, [1.0, 2.0]),
                                                mark=False, date=12425)))
    objects["Q"].append(("BADDATE", 2, bank.object("BADDATE", 2, "", series_body("", 200, 400, [1.0]), date=0)))
    objects["V2"].append(("GDP", 2, bank.object("GDP", 2, "Second version", series_body("", 200, 404, [7.0, 8.0]))))
    objects["A"].append(("CPI", 2, bank.object("CPI", 2, "Monthly prices", series_body("", 300, 1200, monthly))))
    objects["NULL"].append(("M", 4, bank.object("M", 4, "A matrix", [("u16", 2), ("u16", 3)] +
                                                 [("real", v) for v in (1.5, 2.0, NA, -4.25, 0.25, 6.0)])))
    objects["NULL"].append(("EMPTYM", 4, bank.object("EMPTYM", 4, "", [("u16", 0), ("u16", 3)])))
    objects["NULL"].append(("COLOURS", 12, bank.object("COLOURS", 12, "Colours", [("text", "RED,WHITE,\"Sky blue\"")])))
    objects["NULL"].append(("NOTHING", 12, bank.object("NOTHING", 12, "", [("text", "NULL")])))
    objects["NULL"].append(("SERIES", 28, bank.object("SERIES", 28, "Fields", [("u16", 8)] + [
        ("text", t) for t in ("UNIT", "Unit of measure", "7", "A", "RATE", "A rate", "12", "R")])))
    objects["NULL"].append(("ODD", 28, bank.object("ODD", 28, "", [("u16", 6)] + [("text", "x")] * 6)))
    versions = []
    for version, keys in objects.items():
        versions.append((version, 0, bank.index(keys)))
    return bank.finish(bank.index(versions))


def compute_bank():
    """Series and lists for the compute engine and the converter: quarterly and monthly series
    with missing values inside and at the ends, a series at a level of 1e9 that moves by 1, and
    lists that name other lists, themselves, or each other eleven levels deep."""
    bank = Bank(label="Compute fixture")
    gdp = [100.0 + 3.0 * i + (i % 4) for i in range(24)]  # 2000Q1 .. 2005Q4
    gdp[9] = NA  # 2002Q2
    pop = [50.0 + 0.5 * i for i in range(24)]
    big = [1.0e9 + (i % 3) for i in range(24)]
    cpi = [200.0 + i * 0.25 + (i % 5) for i in range(72)]  # 2000M1 .. 2005M12
    cpi[0] = NA
    cpi[14] = NA  # 2001M3
    edge = [NA, 1.0, 2.0, 3.0, NA]  # 2000Q1 .. 2001Q1: missing at both ends
    objects = {"Q": [], "M": [], "NULL": []}
    for name, values in (("GDP", gdp), ("POP", pop), ("BIG", big)):
        objects["Q"].append((name, 2, bank.object(name, 2, name.title(), series_body("", 200, 400, values))))
    objects["Q"].append(("EDGE", 2, bank.object("EDGE", 2, "Ends", series_body("", 200, 400, edge))))
    objects["M"].append(("CPI", 2, bank.object("CPI", 2, "Prices", series_body("", 300, 1200, cpi))))
    lists = {"NAMES": "GDP.Q,#MORE", "MORE": "POP.Q, BIG.Q", "LOOP": "#LOOP", "PING": "GDP.Q,#PONG",
             "PONG": "#PING", "EMPTY": " "}
    for i in range(1, 12):
        lists["D%d" % i] = "#D%d" % (i + 1) if i < 11 else "GDP.Q"
    for name, text in lists.items():
        objects["NULL"].append((name, 12, bank.object(name, 12, "", [("text", text)])))
    versions = [(version, 0, bank.index(keys)) for version, keys in objects.items()]
    return bank.finish(bank.index(versions))


def damaged(data, edits):
    raw = bytearray(data)
    for offset, value in edits:
        raw[offset:offset + len(value)] = value
    return bytes(raw)


def find_key(data, name, type_code):
    """Offset of the index key (name, type) in the file and its node's block start."""
    key = name.ljust(15).encode() + bytes([type_code])
    for start in range(0, len(data), BLOCK):
        if struct.unpack_from("<i", data, start)[0] != 0:
            continue
        count = struct.unpack_from("<i", data, start + 8)[0]
        for i in range(min(max(count, 0), 10)):
            if data[start + 12 + 16 * i:start + 28 + 16 * i] == key:
                return start, i
    raise KeyError(name)


def main():
    good = good_bank()
    with open("good.bnk", "wb") as f:
        f.write(good)
    root = struct.unpack_from("<i", good, 48)[0]
    root_start = BLOCK * (root - 1)
    # The version tree's root: its child links point back at itself.
    cycle = damaged(good, [(root_start + 212 + 4 * i, struct.pack("<i", root)) for i in range(11)])
    node, i = find_key(good, "GDP", 2)
    gdp_link = struct.unpack_from("<i", good, node + 172 + 4 * i)[0]
    gdp = BLOCK * (gdp_link - 1)
    # The GDP record's first block leads back to itself: a cycle in the record chain.
    chain_cycle = damaged(good, [(gdp + 4, struct.pack("<i", gdp_link))])
    # The M matrix claims 65535 x 65535 values.
    node, i = find_key(good, "M", 4)
    m = BLOCK * (struct.unpack_from("<i", good, node + 172 + 4 * i)[0] - 1)
    # marker(2) + key(16) + label length(4) + "A matrix"(8) + date(4) = 34
    huge_matrix = damaged(good, [(m + 8 + 34, struct.pack("<HH", 65535, 65535))])
    # The CPI series claims a label of two thousand million characters.
    node, i = find_key(good, "CPI", 2)
    cpi = BLOCK * (struct.unpack_from("<i", good, node + 172 + 4 * i)[0] - 1)
    huge_text = damaged(good, [(cpi + 8 + 18, struct.pack("<i", 2000000000))])
    # The CPI series claims 100 million observations.
    huge_range = damaged(good, [(cpi + 8 + 18 + 4 + 14 + 4 + 4 + 4 + 4, struct.pack("<i", 100001200))])
    # The CPI chain's second block leads to a block beyond the end of the file.
    beyond = damaged(good, [(cpi + BLOCK + 4, struct.pack("<i", len(good) // BLOCK + 5))])
    # The file cut in the middle of its last block.
    cut = good[:len(good) - 100]
    # The version root's owner stamp not 0, and a key count of 11.
    stamped = damaged(good, [(root_start, struct.pack("<i", 7))])
    eleven = damaged(good, [(root_start + 8, struct.pack("<i", 11))])
    for name, data in (("cycle", cycle), ("chain_cycle", chain_cycle), ("huge_matrix", huge_matrix),
                       ("huge_text", huge_text), ("huge_range", huge_range), ("cut", cut), ("beyond", beyond),
                       ("stamped", stamped), ("eleven", eleven)):
        with open("damaged_%s.bnk" % name, "wb") as f:
            f.write(data)
    # A bank label longer than the 244 characters a label block holds.
    long_label = Bank(label="L" * 300)
    root = long_label.index([("NULL", 0, long_label.index([("L", 12, long_label.object("L", 12, "", [("text", "x")]))]))])
    with open("long_label.bnk", "wb") as f:
        f.write(long_label.finish(root))
    with open("compute.bnk", "wb") as f:
        f.write(compute_bank())


if __name__ == "__main__":
    main()
