#!/usr/bin/env python3
"""Checks the engine's floors: reads engine/LAYERS.md and every #include of engine/.

Fails on an include that goes to a higher floor, on a unit that stands on no floor, on an
include cycle that spans two folders or holds more than four units, and on a storage unit
that includes what prints or reads tokens. There are no tolerated exceptions.
"""
import os
import re
import sys

TEST_FILE = re.compile(r"_(test|fuzz|test_main)\.cpp$|_(test|fuzz)_util\.h$|_test_tables?\.inc$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_EXT = (".cpp", ".h", ".inc")
# Units that include each other in a ring are one unit in all but name: keep rings small.
MAX_CYCLE = 4


def unit_of(path):
    return re.sub(r"\.(cpp|h|inc)$", "", path)


def read_map(engine):
    floors, forbidden = {}, set()
    floor = None
    section = None
    with open(os.path.join(engine, "LAYERS.md"), encoding="utf-8") as f:
        for line in f:
            heading = re.match(r"^##\s+(\d+)\.\s+(\w+)", line)
            if heading:
                floor, section = int(heading.group(1)), "floor"
                continue
            if line.startswith("## Storage never includes"):
                section = "forbidden"
                continue
            if line.startswith("## "):
                section = None
                continue
            item = re.match(r"^-\s+`([^`]+)`", line)
            if not item:
                continue
            if section == "floor":
                if item.group(1) in floors:
                    sys.exit(f"LAYERS.md: {item.group(1)} stands on two floors")
                floors[item.group(1)] = floor
            elif section == "forbidden":
                forbidden.add(item.group(1))
    return floors, forbidden


def read_units(engine):
    edges = {}
    for folder, _, files in os.walk(engine):
        for name in files:
            if not name.endswith(SOURCE_EXT) or TEST_FILE.search(name):
                continue
            rel = os.path.relpath(os.path.join(folder, name), engine)
            if rel == "main.cpp":
                continue
            unit = unit_of(rel)
            targets = edges.setdefault(unit, set())
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if not os.path.exists(os.path.join(engine, target)):
                        continue  # the runtime, or a generated file
                    target = unit_of(target)
                    if target != unit:
                        targets.add(target)
    return edges


def components(edges):
    """Strongly connected components (Tarjan, iterative)."""
    index, low, on, stack, result = {}, {}, set(), [], []
    counter = 0
    for root in sorted(edges):
        if root in index:
            continue
        work = [(root, iter(sorted(edges[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on.add(root)
        while work:
            v, it = work[-1]
            advanced = False
            for w in it:
                if w not in edges:
                    continue
                if w not in index:
                    index[w] = low[w] = counter
                    counter += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(edges[w]))))
                    advanced = True
                    break
                if w in on:
                    low[v] = min(low[v], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                scc = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    scc.append(w)
                    if w == v:
                        break
                result.append(sorted(scc))
    return result


def main():
    engine = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(os.path.dirname(__file__), "..", "engine"))
    floors, forbidden = read_map(engine)
    edges = read_units(engine)
    faults = []
    for unit in sorted(edges):
        if unit not in floors:
            faults.append(f"{unit}: on no floor of LAYERS.md")
            continue
        for target in sorted(edges[unit]):
            if target not in floors:
                continue
            wrong = None
            if floors[target] > floors[unit]:
                wrong = f"{unit} (floor {floors[unit]}) includes {target} (floor {floors[target]})"
            elif floors[unit] == 3 and target in forbidden:
                wrong = f"{unit} (storage) includes {target}, which prints or reads tokens"
            if wrong is not None:
                faults.append(wrong)
    for name in sorted(set(floors) - set(edges)):
        faults.append(f"LAYERS.md: {name} names no unit")

    for scc in components(edges):
        if len({u.split("/")[0] for u in scc}) > 1:
            faults.append("include cycle across folders: " + " ".join(scc))
        elif len(scc) > MAX_CYCLE:
            faults.append(f"include cycle of {len(scc)} units: " + " ".join(scc))
    sccs = [c for c in components(edges) if len(c) > 1]
    largest = max(sccs, key=len) if sccs else []
    print(f"{len(edges)} units; largest include cycle: {len(largest)} units"
          + (f" ({' '.join(largest)})" if largest else ""))
    for fault in faults:
        print("FAULT:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
