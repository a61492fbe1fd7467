#!/usr/bin/env python3
"""The compiled model file as the engine writes it, read by a reader of our own, and the
order COMPILE ORDER gives against networkx.

Usage: compiled_model_check.py SQUOR32

1. Klein's model I is compiled in both modes; the file's header, block table, tables of
   equation and entry references and the code image's head are read field by field: product
   code 8, format 9, the model's name, mode, counts, the block table covering the entries,
   every reference inside a chunk, the signature first in chunk 1, nothing after the chunks.
2. Random model-shaped sets of 20 to 2,000 identities are compiled with ORDER; the equation
   numbers the MODEL object gets are the solution order and the file's block table gives the
   blocks. Checked against networkx's strongly connected components: each simultaneous block
   is one component of more than one equation, each recursive block holds only components of
   one, and every input from another block stands in an earlier block.
"""
import os
import random
import re
import struct
import sys
import tempfile

import networkx as nx

from engine_session import run_engine

KLEIN = """SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 1920 1925;
SERIES C = 39.8, 41.9, 45.0, 49.2, 50.6, 52.6;
SERIES P = 12.7, 12.4, 16.9, 18.4, 19.4, 20.1;
SERIES WP = 28.8, 25.5, 29.3, 34.1, 33.9, 35.4;
SERIES I = 2.7, -0.2, 1.9, 5.2, 3.0, 5.1;
SERIES K = 182.8, 182.6, 184.5, 189.7, 192.7, 197.8;
SERIES X = 44.9, 45.6, 50.1, 57.2, 57.1, 61.0;
SERIES WG = 2.2, 2.7, 2.9, 2.9, 3.1, 3.2;
SERIES G = 2.4, 3.9, 3.2, 2.8, 3.5, 3.3;
SERIES T = 3.4, 7.7, 3.9, 4.7, 3.8, 5.5;
SERIES A = -11, -10, -9, -8, -7, -6;
SET PERIOD 1921 1925;
SET EQUATION AUTOFIT NO;
EQUATION CONS C = P FROM 0 TO 1, (WP + WG);
IMPOSE 0.1, 0.2, 0.8, 16.0;
EQUATION INV I = P FROM 0 TO 1, K FROM 1 TO 1;
IMPOSE 0.5, 0.3, -0.1, 10.0;
EQUATION WAGE WP = X FROM 0 TO 1, A;
IMPOSE 0.4, 0.15, 0.13, 1.5;
EQUATION <CONSTANT NO> XID X = (C + I + G);
EQUATION <CONSTANT NO> PID P = (X - T - WP);
EQUATION <CONSTANT NO> KID K = (K[-1] + I);
MODEL <AUTO NO> KLEIN = CONS, INV, WAGE, XID, PID, KID;
"""


class ModelFile:
    """The fields of a compiled model file, each checked as it is read."""

    def __init__(self, data):
        self.data = data
        u8 = lambda at: data[at]
        i16 = lambda at: struct.unpack_from("<h", data, at)[0]
        u32 = lambda at: struct.unpack_from("<I", data, at)[0]
        assert len(data) >= 92, "header cut short"
        assert u8(0) == 8, "product code"
        assert i16(2) == 9, "format number"
        date = i16(4) & 0xFFFF
        self.year, self.month, self.day = 1980 + (date >> 9), (date >> 5) & 15, date & 31
        assert 1 <= self.month <= 12 and 1 <= self.day <= 31, "date of writing"
        self.no_bank = u8(6)
        self.bank = data[8:24].decode("latin-1")
        self.name = data[24:40].decode("latin-1")
        self.version = data[40:56].decode("latin-1")
        self.mode = u8(56)
        self.n, self.p = i16(58), i16(60)
        self.roots = [u32(at) for at in range(64, 88, 4)]
        self.b = i16(88)
        assert 0 <= self.b <= 2000 and 0 <= self.n <= 25000 and 0 <= self.p <= 25000
        at = 92
        self.blocks = []
        for _ in range(self.b + 1):
            self.blocks.append((i16(at), u8(at + 2)))
            at += 4
        assert self.blocks[0][0] == 0, "the first block entry only starts the table"
        assert sum(count for count, _ in self.blocks) == self.p, "blocks cover the entries"
        self.equation_refs = [u32(at + 4 * k) for k in range(min(self.n + self.p, 25000))]
        at += 4 * len(self.equation_refs)
        self.entry_refs = [u32(at + 4 * k) for k in range(self.p)]
        at += 4 * self.p
        self.chunks, self.usable = i16(at), u32(at + 4)
        at += 8
        self.bases = [u32(at + 4 * k) for k in range(self.chunks)]
        at += 4 * self.chunks
        self.code = data[at:]
        assert len(self.code) == self.chunks * self.usable, "nothing after the chunks"
        assert self.code[:8] == b"QUORINM1", "signature first in chunk 1"
        for ref in self.roots + self.equation_refs + self.entry_refs:
            assert ref == 0 or any(base <= ref <= base + self.usable for base in self.bases), \
                "reference %d in no chunk" % ref
        assert all(ref != 0 for ref in self.entry_refs), "every entry has its record"


def check_klein(engine):
    for compact, mode in (("NO", 1), ("YES", 2)):
        with tempfile.TemporaryDirectory() as folder:
            out = run_engine(engine, folder, KLEIN + "COMPILE <COMPACT %s>;\n" % compact)
            assert "In the model" in out, out
            f = ModelFile(open(os.path.join(folder, "KLEIN.MDL"), "rb").read())
            assert f.name.rstrip() == "KLEIN" and f.no_bank in (0, 1)
            assert f.mode == mode, f.mode
            # Six equations and seven entries: the item (WP + WG) is a variable of its own.
            assert (f.n, f.p) == (6, 7), (f.n, f.p)
            assert all(f.equation_refs[k] != 0 for k in range(7))
            assert all(ref == 0 for ref in f.equation_refs[7:])
            assert len(f.equation_refs) == 13
            listed = re.findall(r"^    Block +(\d+)$", out, re.M)
            assert len(listed) == f.b, (listed, f.b)
            # KID only adds up investment: a recursive block of its own after the loop.
            assert f.blocks[1:] == [(6, 1), (1, 0)], f.blocks
    print("klein: header, tables and code image head as written, in both modes")


def model_graph(rng, n):
    inputs = [[] for _ in range(n)]
    for v in range(n):
        for _ in range(rng.randint(0, 3)):
            roll = rng.random()
            if v > 0 and roll < 0.9:
                inputs[v].append(rng.randrange(max(0, v - 30), v))
            elif roll < 0.99:
                inputs[v].append(min(n - 1, v + rng.randint(0, 6)))
            else:
                inputs[v].append(rng.randrange(n))
        inputs[v] = sorted(set(inputs[v]))
    return inputs


def check_order(engine, rng, n):
    inputs = model_graph(rng, n)
    lines = ["SET DATE 2020:6:1;", "SET SOLVE CHAT NONE;", "SET EQUATION AUTOFIT NO;"]
    for v in range(n):
        rhs = " + ".join(["V%d" % u for u in inputs[v]] + ["Z"])
        lines.append("EQUATION <CONSTANT NO> E%d V%d = (%s);" % (v, v, rhs))
    lines.append("MODEL <AUTO NO> RANDOM = E*;")
    lines.append("COMPILE <ORDER YES>;")
    lines.append("DISPLAY RANDOM;")
    with tempfile.TemporaryDirectory() as folder:
        out = run_engine(engine, folder, "\n".join(lines) + "\n")
        f = ModelFile(open(os.path.join(folder, "RANDOM.MDL"), "rb").read())
    position = {}
    for number, equation in re.findall(r"^ *(\d+) (E\d+) ", out, re.M):
        position[int(equation[1:])] = int(number) - 1
    assert len(position) == n and sorted(position.values()) == list(range(n)), out[-2000:]
    assert f.p == n
    block_of = [0] * n
    simultaneous = {}
    at = 0
    for b, (count, flag) in enumerate(f.blocks[1:], start=1):
        simultaneous[b] = flag == 1
        for k in range(at, at + count):
            block_of[k] = b
        at += count
    graph = nx.DiGraph()
    graph.add_nodes_from(range(n))
    for v in range(n):
        for u in inputs[v]:
            graph.add_edge(u, v)
    component_of, size_of = {}, {}
    for c, component in enumerate(nx.strongly_connected_components(graph)):
        size_of[c] = len(component)
        for v in component:
            component_of[v] = c
    members = {}
    for v in range(n):
        members.setdefault(block_of[position[v]], []).append(v)
    for b, vs in members.items():
        components = {component_of[v] for v in vs}
        if simultaneous[b]:
            (c,) = components
            assert size_of[c] > 1 and size_of[c] == len(vs), ("simultaneous block", b, vs)
        else:
            assert all(size_of[c] == 1 for c in components), ("recursive block", b, vs)
    for v in range(n):
        for u in inputs[v]:
            if block_of[position[u]] != block_of[position[v]]:
                assert block_of[position[u]] < block_of[position[v]], (u, v)
    return len(members), sum(1 for s in simultaneous.values() if s)


def main():
    engine = sys.argv[1]
    check_klein(engine)
    rng = random.Random(43)
    for n in (20, 60, 300, 2000):
        blocks, loops = check_order(engine, rng, n)
        print("ORDER of %d equations: %d blocks, %d simultaneous, as networkx has them"
              % (n, blocks, loops))


if __name__ == "__main__":
    main()
