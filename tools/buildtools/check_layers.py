#!/usr/bin/env python3
"""Checks the engine's floors: reads engine/LAYERS.md and every #include of engine/.

Fails on an include that goes to a higher floor, on a unit that stands on no floor, on an
include cycle that spans two folders or holds more than four units, and on a storage unit
that includes what prints or reads tokens. There are no tolerated exceptions.

It reads the routines of the storage units, and of the commands LAYERS.md lists as storing
values from outside, as well and fails on a write (a routine named Write..., Put..., put_...
or Store..., with the routines of its own file it calls) that names what reads the series
pool: a write takes the values it stores as parameters.

Beside engine/, it reads platform/LAYERS.md and every #include of platform/ and portlib/: a
unit of a platform layer includes its own layer and the layers its line names; portlib, under
them all, includes none; neither includes the engine or the client programs.

Given the built objects of the engine (--objects, then their paths or a folder holding
them), it reads their symbols as well and fails on the same faults at link level: a unit
that uses a symbol of a higher floor, a storage unit that uses what prints or reads tokens,
and a unit that uses a symbol whose defining unit's header it does not reach through its
includes (the symbol is declared in the wrong header, or in none).
"""
import os
import re
import subprocess
import sys

TEST_FILE = re.compile(r"_(test|fuzz|test_main)\.cpp$|_(test|fuzz)_util\.h$|_test_tables?\.inc$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_EXT = (".cpp", ".h", ".inc")
# Units that include each other in a ring are one unit in all but name: keep rings small.
MAX_CYCLE = 4
# The routines of a storage unit that write what they are handed.
WRITE_NAME = re.compile(r"^(Write|Put|put_|Store)")
# A routine defined at the top level of a file: its name, its parameters, the opening brace.
DEFINITION = re.compile(r"^[A-Za-z_][\w:<>,*&\s]*?\b(\w+)\s*\([^;{}]*\)[^;{}()=]*\{", re.M)
CALL = re.compile(r"\b(\w+)\s*\(")


def unit_of(path):
    return re.sub(r"\.(cpp|h|inc)$", "", path)


def read_map(engine):
    """The floors of the units, what storage may not include, what a write may not name, and
    the units above storage whose writes are held to the same rule."""
    floors, forbidden, pool_readers, outside = {}, set(), set(), set()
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
            if line.startswith("## Storage writes take their values"):
                section = "pool"
                continue
            if line.startswith("## Commands that store values from outside"):
                section = "outside"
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
            elif section == "pool":
                pool_readers.add(item.group(1))
            elif section == "outside":
                outside.add(item.group(1))
    return floors, forbidden, pool_readers, outside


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


def code_only(text):
    """The text with its comments and its string and character literals blanked."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif text[i] in "\"'" and not (text[i] == "'" and i > 0 and text[i - 1].isalnum()):
            # A quote after a digit or letter is a digit separator, not a literal.
            j = i + 1
            while j < n and text[j] != text[i] and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


def routines(text):
    """The routines defined at the top level of a file: name -> body (names repeat rarely;
    overloads are read as one)."""
    code = code_only(text)
    bodies = {}
    for m in DEFINITION.finditer(code):
        depth, i = 0, m.end() - 1
        while i < len(code):
            if code[i] == "{":
                depth += 1
            elif code[i] == "}":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        bodies[m.group(1)] = bodies.get(m.group(1), "") + code[m.end():i]
    return bodies


def pool_writes(engine, floors, pool_readers, outside):
    """The writes of storage units and of the listed units above them that name what reads
    the series pool, with the routine of the same file, reached from the write, that names
    it."""
    found = []
    if not pool_readers:
        return found
    reader = re.compile(r"\b(" + "|".join(map(re.escape, sorted(pool_readers))) + r")\b")
    for unit in sorted(u for u, floor in floors.items() if floor == 3 or u in outside):
        bodies = {}
        for ext in (".cpp", ".h"):
            path = os.path.join(engine, unit + ext)
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    for name, body in routines(f.read()).items():
                        bodies[name] = bodies.get(name, "") + body
        for write in sorted(n for n in bodies if WRITE_NAME.match(n)):
            seen, work = set(), [write]
            while work:
                name = work.pop()
                if name in seen:
                    continue
                seen.add(name)
                hit = reader.search(bodies[name])
                if hit:
                    found.append((unit, write, name, hit.group(1)))
                    break
                work.extend(c for c in CALL.findall(bodies[name]) if c in bodies)
    return found


def reached_headers(engine, edges):
    """For each unit, the units whose header it reaches through its includes."""
    headers = {unit_of(os.path.relpath(os.path.join(folder, name), engine))
               for folder, _, files in os.walk(engine) for name in files
               if name.endswith(".h") and not TEST_FILE.search(name)}
    # A unit's own header reaches what the header includes; its .cpp is not followed.
    header_edges = {}
    for unit in headers:
        targets = header_edges.setdefault(unit, set())
        with open(os.path.join(engine, unit + ".h"), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if m and os.path.exists(os.path.join(engine, m.group(1))):
                    targets.add(unit_of(m.group(1)))
    reached = {}
    for unit, direct in edges.items():
        seen = set()
        work = [t for t in direct | {unit} if t in headers]
        while work:
            h = work.pop()
            if h in seen:
                continue
            seen.add(h)
            work.extend(t for t in header_edges.get(h, ()) if t in headers and t not in seen)
        reached[unit] = seen
    return reached


def object_files(paths):
    found = []
    for path in paths:
        if os.path.isdir(path):
            for folder, _, files in os.walk(path):
                found.extend(os.path.join(folder, n) for n in files if n.endswith(".o"))
        elif path:
            found.append(path)
    return sorted(found)


def object_unit(path):
    """kernel/scanner from any path ending in kernel/scanner.cpp.o (or .o); None for a test."""
    folder = os.path.basename(os.path.dirname(path))
    name = re.sub(r"(\.cpp)?\.o(bj)?$", "", os.path.basename(path))
    if TEST_FILE.search(name + ".cpp") or name == "main":
        return None
    return f"{folder}/{name}"


# Kinds of symbol nm lists as defined and seen by other objects.
DEFINED_KINDS = set("BDGRSTVWiuC")


def read_symbols(objects):
    """Per unit: the global symbols it defines and those it leaves undefined (mangled)."""
    defined, used = {}, {}
    units = {}
    for path in objects:
        unit = object_unit(path)
        if unit is not None:
            units[path] = unit
    if not units:
        return defined, used
    listing = subprocess.run(["nm", "-A", "-P", *sorted(units)], check=True,
                             capture_output=True, text=True).stdout
    for line in listing.splitlines():
        # "file.o: symbol kind [value size]"
        head, _, rest = line.partition(": ")
        fields = rest.split()
        if len(fields) < 2 or head not in units:
            continue
        symbol, kind = fields[0], fields[1]
        unit = units[head]
        if kind in ("U", "w", "v"):
            used.setdefault(unit, set()).add(symbol)
        elif kind in DEFINED_KINDS:
            defined.setdefault(unit, set()).add(symbol)
    for unit in units.values():
        defined.setdefault(unit, set())
        used.setdefault(unit, set())
    return defined, used


def demangled(symbols):
    names = list(symbols)
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True,
                         capture_output=True, text=True).stdout.splitlines()
    return dict(zip(names, out)) if len(out) == len(names) else {n: n for n in names}


def link_faults(floors, forbidden, reached, defined, used):
    """The faults of the symbols: each as (unit, symbol, defining unit, why)."""
    owners = {}
    for unit, symbols in defined.items():
        for symbol in symbols:
            owners.setdefault(symbol, set()).add(unit)
    # Inline functions and templates are defined wherever they are used: no unit owns them.
    owner = {s: next(iter(u)) for s, u in owners.items() if len(u) == 1}
    found = []
    for unit in sorted(used):
        if unit not in floors:
            continue
        for symbol in sorted(used[unit]):
            target = owner.get(symbol)
            if target is None or target == unit or target not in floors:
                continue
            if floors[target] > floors[unit]:
                why = f"floor {floors[unit]} uses floor {floors[target]}"
            elif floors[unit] == 3 and target in forbidden:
                why = "storage uses what prints or reads tokens"
            elif target not in reached.get(unit, ()):
                why = f"not declared in {target}.h, which {unit} does not include"
            else:
                continue
            found.append((unit, symbol, target, why))
    return found


def link_edges(defined, used):
    owners = {}
    for unit, symbols in defined.items():
        for symbol in symbols:
            owners.setdefault(symbol, set()).add(unit)
    edges = {unit: set() for unit in defined}
    for unit, symbols in used.items():
        for symbol in symbols:
            targets = owners.get(symbol, ())
            if len(targets) == 1:
                target = next(iter(targets))
                if target != unit:
                    edges[unit].add(target)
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


# Platform files that stand on no layer: tests and what only tests build.
PLATFORM_TEST_FILE = re.compile(r"(^|/)(test_[^/]*|testsupport/.*|testdata/.*)$")
LAYER_ITEM = re.compile(r"`([^`]+)`")


def read_platform_map(platform):
    """{layer: the layers it may include} from platform/LAYERS.md ("- `a`, `b`: `c`, `d`")."""
    uses = {}
    with open(os.path.join(platform, "LAYERS.md"), encoding="utf-8") as f:
        for line in f:
            if not line.startswith("- "):
                continue
            head, _, tail = line.partition(":")
            allowed = set(LAYER_ITEM.findall(tail))
            for layer in LAYER_ITEM.findall(head):
                if layer in uses:
                    sys.exit(f"platform/LAYERS.md: {layer} is named twice")
                uses[layer] = allowed
    return uses


def platform_layer(rel):
    """The layer of a file by its path from the top: platform/ui/qt/x.cpp is ui; None outside."""
    parts = rel.split("/")
    if parts[0] == "portlib":
        return "portlib"
    if parts[0] == "platform" and len(parts) > 2:
        return parts[1]
    return None


def platform_faults(top):
    """The faults of the platform layers and the runtime under them, by their includes."""
    platform = os.path.join(top, "platform")
    if not os.path.isfile(os.path.join(platform, "LAYERS.md")):
        return ["platform/LAYERS.md is missing"]
    uses = read_platform_map(platform)
    faults, seen = [], set()
    for root in ("platform", "portlib"):
        for folder, _, files in os.walk(os.path.join(top, root)):
            for name in sorted(files):
                rel = os.path.relpath(os.path.join(folder, name), top).replace(os.sep, "/")
                if not name.endswith(SOURCE_EXT) or TEST_FILE.search(name) or \
                        PLATFORM_TEST_FILE.search(rel):
                    continue
                layer = platform_layer(rel)
                seen.add(layer)
                if layer not in uses:
                    faults.append(f"{rel}: on no layer of platform/LAYERS.md")
                    continue
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    for line in f:
                        m = INCLUDE.match(line)
                        if not m or not os.path.exists(os.path.join(top, m.group(1))):
                            continue  # the system's, a generated file, or one beside it
                        target = m.group(1)
                        other = platform_layer(target)
                        if other is None:
                            faults.append(f"{rel} ({layer}) includes {target}, above the platform")
                        elif other != layer and other not in uses[layer]:
                            faults.append(f"{rel} ({layer}) includes {target} ({other})")
    for layer in sorted(set(uses) - seen):
        faults.append(f"platform/LAYERS.md: {layer} names no layer")
    return faults


def main(argv):
    args, objects = argv, []
    if "--objects" in argv:
        at = argv.index("--objects")
        args, objects = argv[:at], argv[at + 1:]
        # A build tool may hand the objects over as one list.
        objects = [p for arg in objects for p in arg.split(";")]
    engine = os.path.abspath(args[0] if args else
                             os.path.join(os.path.dirname(__file__), "..", "..", "engine"))
    floors, forbidden, pool_readers, outside = read_map(engine)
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
    for name in sorted(outside - set(floors)):
        faults.append(f"LAYERS.md: {name} stores values from outside but is on no floor")
    for unit, write, routine, name in pool_writes(engine, floors, pool_readers, outside):
        where = "" if routine == write else f" through {routine}"
        faults.append(f"{unit}: {write} reads the series pool for a write ({name}{where})")

    for scc in components(edges):
        if len({u.split("/")[0] for u in scc}) > 1:
            faults.append("include cycle across folders: " + " ".join(scc))
        elif len(scc) > MAX_CYCLE:
            faults.append(f"include cycle of {len(scc)} units: " + " ".join(scc))
    sccs = [c for c in components(edges) if len(c) > 1]
    largest = max(sccs, key=len) if sccs else []
    print(f"{len(edges)} units; largest include cycle: {len(largest)} units"
          + (f" ({' '.join(largest)})" if largest else ""))

    top = os.path.dirname(engine)
    if os.path.isdir(os.path.join(top, "platform")):
        faults.extend(platform_faults(top))

    if objects:
        files = object_files(objects)
        defined, used = read_symbols(files)
        if not defined:
            faults.append("no engine objects among " + " ".join(objects))
        found = link_faults(floors, forbidden, reached_headers(engine, edges), defined, used)
        names = demangled({symbol for _, symbol, _, _ in found})
        for unit, symbol, target, why in found:
            faults.append(f"{unit} uses {names[symbol]} of {target}: {why}")
        cycles = [c for c in components(link_edges(defined, used)) if len(c) > 1]
        widest = max(cycles, key=len) if cycles else []
        print(f"{len(defined)} objects; largest link cycle: {len(widest)} units"
              + (f" ({' '.join(widest)})" if widest else ""))
    for fault in faults:
        print("FAULT:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
