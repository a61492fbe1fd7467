#!/usr/bin/env python3
"""The order UPDATE gives the transformations of a bank, against networkx.

Usage: update_order_check.py SQUOR32

1. Random model-shaped sets of 20 to 1,500 series (the most one UPDATE takes), each defined
   by SERIES as an expression of others, some in circles and some naming themselves, are
   updated with EXECUTE NO. The dependency map gives the order and each entry's references
   (transformations in upper case, data in lower case); the circular report gives the pairs.
   Checked against networkx's strongly connected components: the references are the
   series' own; each component stands together; every input from another component stands
   earlier; entries that use no transformation come first; the report holds exactly each
   series that names itself and each reference to a later entry, and every circle is in it.
2. An acyclic set is computed again after its data changed: the values are those of the
   same expressions computed in an order of networkx's.
"""
import os
import random
import re
import sys
import tempfile

import networkx as nx

from engine_session import run_engine


def model_graph(rng, n, acyclic):
    inputs = [[] for _ in range(n)]
    for v in range(n):
        for _ in range(rng.randint(0 if acyclic else 1, 3)):
            roll = rng.random()
            if v > 0 and (acyclic or roll < 0.85):
                inputs[v].append(rng.randrange(max(0, v - 30), v))
            elif acyclic:
                continue
            elif roll < 0.99:
                inputs[v].append(min(n - 1, v + rng.randint(0, 6)))
            else:
                inputs[v].append(rng.randrange(n))
        inputs[v] = sorted(set(inputs[v]))
    return inputs


def define(inputs, z_values):
    n = len(inputs)
    lines = ["SET DATE 2020:6:1;", "SET PERIOD 1 2;", "SERIES Z = %s;" % z_values]
    lines += ["SERIES V%d = 1, 1;" % v for v in range(n)]
    for v in range(n):
        terms = ["V%d" % u for u in inputs[v]] + ["Z"]
        lines.append("SERIES V%d = (%s) / %d + 1;" % (v, " + ".join(terms), len(terms)))
    return lines


def read_map(text):
    """The entries of a dependency map in order: (name, upper-case refs, lower-case refs)."""
    entries = []
    for line in text.split("\r\n"):
        if line in ("\f", "") or line.startswith(" WORK:*."):
            continue
        if line.startswith(" " * 19):
            refs = line.split()
        else:
            match = re.match(r"^ (\S+) +=((?: \S+)*) $", line)
            assert match, repr(line)
            entries.append((match.group(1), [], []))
            refs = match.group(2).split()
        for ref in refs:
            entries[-1][1 if ref.isupper() else 2].append(ref)
    return entries


def check_order(engine, rng, n):
    inputs = model_graph(rng, n, False)
    lines = define(inputs, "1, 1") + ["UPDATE <EXECUTE NO> BANK=WORK;"]
    with tempfile.TemporaryDirectory() as folder:
        out = run_engine(engine, folder, "\n".join(lines) + "\n")
        with open(os.path.join(folder, "UPDATE.MAP"), "rb") as f:
            entries = read_map(f.read().decode("latin-1"))
    names = [name for name, _, _ in entries]
    assert sorted(names) == sorted("V%d" % v for v in range(n)), out[-2000:]
    position = {int(name[1:]): k for k, name in enumerate(names)}
    self_named = {v for v in range(n) if v in inputs[v]}
    for name, upper, lower in entries:
        v = int(name[1:])
        assert sorted(upper) == sorted("V%d" % u for u in inputs[v] if u != v), name
        assert sorted(lower) == sorted(["z"] + (["v%d" % v] if v in self_named else [])), name

    graph = nx.DiGraph()
    graph.add_nodes_from(range(n))
    graph.add_edges_from((u, v) for v in range(n) for u in inputs[v] if u != v)
    component_of, size_of = {}, {}
    for c, component in enumerate(nx.strongly_connected_components(graph)):
        size_of[c] = len(component)
        places = sorted(position[v] for v in component)
        assert places[-1] - places[0] == len(places) - 1, ("component apart", component)
        for v in component:
            component_of[v] = c
    for v in range(n):
        for u in inputs[v]:
            if u != v and component_of[u] != component_of[v]:
                assert position[u] < position[v], (u, v)
    plain = [all(u == v for u in inputs[v]) for v in sorted(range(n), key=position.get)]
    assert plain == sorted(plain, reverse=True), "entries without transformations first"

    reported = set(re.findall(r"^ \*\* (V\d+) +(V\d+) *$", out, re.M))
    expected = {("V%d" % v, "V%d" % v) for v in self_named}
    expected |= {("V%d" % v, "V%d" % u) for v in range(n) for u in inputs[v]
                 if u != v and position[u] > position[v]}
    assert reported == expected, sorted(reported ^ expected)[:10]
    circles = {component_of[int(a[1:])] for a, b in reported if a != b}
    assert all(size_of[component_of[int(a[1:])]] > 1 for a, b in reported if a != b)
    assert circles == {c for c, size in size_of.items() if size > 1}
    if reported:
        assert "No execution due to simultaneous block" in out
    return sum(1 for size in size_of.values() if size > 1), len(self_named)


def check_values(engine, rng, n):
    inputs = model_graph(rng, n, True)
    shown = list(range(n - 10, n))
    lines = define(inputs, "1, 1") + ["SERIES Z = 2, 3;", "UPDATE <XFILE=NO> BANK=WORK;"]
    lines.append("PRINT %s;" % ", ".join("V%d" % v for v in shown))
    with tempfile.TemporaryDirectory() as folder:
        out = run_engine(engine, folder, "\n".join(lines) + "\n")
    graph = nx.DiGraph()
    graph.add_nodes_from(range(n))
    graph.add_edges_from((u, v) for v in range(n) for u in inputs[v])
    value = {}
    for v in nx.topological_sort(graph):
        value[v] = [(sum(value[u][t] for u in inputs[v]) + z) / (len(inputs[v]) + 1) + 1
                    for t, z in enumerate((2.0, 3.0))]
    assert re.search(r"Series computed again: %d\b" % n, out), out[-2000:]
    # PRINT shows five series a block: the rows of each year, block after block.
    printed = {"1901": [], "1902": []}
    for year, numbers in re.findall(r"^ +(190[12])((?: +-?\d+\.\d+)+) *$", out, re.M):
        printed[year] += [float(x) for x in numbers.split()]
    for t, year in enumerate(("1901", "1902")):
        assert len(printed[year]) == len(shown), out[-2000:]
        for v, number in zip(shown, printed[year]):
            assert abs(number - value[v][t]) < 0.006, (v, t, number, value[v][t])


def main():
    engine = sys.argv[1]
    rng = random.Random(107)
    for n in (20, 60, 300, 1500):
        circles, selves = check_order(engine, rng, n)
        print("UPDATE of %d transformations: %d circles, %d naming themselves, as networkx "
              "has them" % (n, circles, selves))
    check_values(engine, rng, 400)
    print("UPDATE of 400 acyclic transformations: values as computed in topological order")


if __name__ == "__main__":
    main()
