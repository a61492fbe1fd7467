#!/usr/bin/env python3
"""Plants small engine trees (and platform trees beside them), builds their objects and runs
check_layers.py on them: the check must pass a clean tree and fail on each kind of fault, at
include and at link level.

Usage: check_layers_test.py [C++ compiler]
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")
COMPILER = os.environ.get("CXX", "c++")

LAYERS = """# Floors
## 1. base
- `low/counts`
- `low/output`
## 2. language
- `mid/reader`
## 3. storage
- `mid/store`
## 4. commands
- `top/command`
## Storage never includes
- `low/output`
## Storage writes take their values
- `PoolRecord`
## Commands that store values from outside
- `top/command`
"""

# A clean tree: each unit declares what it defines in its own header and calls down only.
CLEAN = {
    "low/counts.h": "#pragma once\nint Count();\ninline int Twice(int v) { return 2 * v; }\n",
    "low/counts.cpp": '#include "low/counts.h"\nint Count() { return Twice(1); }\n',
    "low/output.h": "#pragma once\nvoid Print(int value);\n",
    "low/output.cpp": '#include "low/output.h"\nvoid Print(int) {}\n',
    "mid/reader.h": "#pragma once\nint Read();\n",
    "mid/reader.cpp": '#include "mid/reader.h"\n#include "low/counts.h"\n'
                      "int Read() { return Count() + Twice(2); }\n",
    "mid/store.h": '#pragma once\n#include "low/counts.h"\nint Store();\n',
    # Reaches Count's header through its own header.
    "mid/store.cpp": '#include "mid/store.h"\nint Store() { return Count(); }\n',
    "top/command.h": "#pragma once\nvoid Command();\n",
    "top/command.cpp": '#include "top/command.h"\n#include "mid/reader.h"\n'
                       '#include "mid/store.h"\n#include "low/output.h"\n'
                       "void Command() { Print(Read() + Store()); }\n",
    # Tests stand on no floor and may call anything.
    "low/counts_test.cpp": '#include "top/command.h"\nint Probe() { Command(); return 0; }\n',
}

# Each fault planted into the clean tree, and a piece of what the check must say of it.
FAULTS = [
    ("upward call declared on the lower floor",
     {"low/counts.h": "#pragma once\nint Count();\nint Read();\n"
                      "inline int Twice(int v) { return 2 * v; }\n",
      "low/counts.cpp": '#include "low/counts.h"\nint Count() { return Read(); }\n'},
     "low/counts uses Read() of mid/reader: floor 1 uses floor 2"),
    ("upward include",
     {"low/counts.cpp": '#include "low/counts.h"\n#include "mid/reader.h"\n'
                        "int Count() { return 1; }\n"},
     "low/counts (floor 1) includes mid/reader (floor 2)"),
    ("downward call declared in the caller's own header",
     {"mid/store.h": "#pragma once\nint Store();\nint Read();\n",
      "mid/store.cpp": '#include "mid/store.h"\n#include "low/counts.h"\n'
                       "int Store() { return Read(); }\n"},
     "mid/store uses Read() of mid/reader: not declared in mid/reader.h"),
    ("call on the same floor whose declaration is in the wrong header",
     {"low/counts.h": "#pragma once\nint Count();\nvoid Print(int value);\n"
                      "inline int Twice(int v) { return 2 * v; }\n",
      "low/counts.cpp": '#include "low/counts.h"\nint Count() { Print(1); return 1; }\n'},
     "low/counts uses Print(int) of low/output: not declared in low/output.h"),
    ("call of a unit that has no header",
     {"top/command.h": "#pragma once\nvoid Command();\nvoid Helper();\n",
      "top/command.cpp": '#include "top/command.h"\nvoid Command() { Helper(); }\n',
      "top/helper.cpp": "void Helper() {}\n",
      "LAYERS.md": LAYERS.replace("- `top/command`", "- `top/command`\n- `top/helper`")},
     "top/command uses Helper() of top/helper: not declared in top/helper.h"),
    ("storage calls the output writer through another header",
     {"mid/store.h": '#pragma once\n#include "low/counts.h"\nint Store();\nvoid Print(int);\n',
      "mid/store.cpp": '#include "mid/store.h"\nint Store() { Print(1); return 1; }\n'},
     "mid/store uses Print(int) of low/output: storage uses what prints"),
    ("storage write that reads the series pool through a helper of its file",
     {"mid/reader.h": "#pragma once\nint Read();\ndouble PoolRecord(int slot);\n",
      "mid/reader.cpp": '#include "mid/reader.h"\n#include "low/counts.h"\n'
                        "int Read() { return Count() + Twice(2); }\n"
                        "double PoolRecord(int slot) { return slot; }\n",
      "mid/store.cpp": '#include "mid/store.h"\n#include "mid/reader.h"\nnamespace {\n'
                       "// PoolRecord( in a comment is no read\n"
                       "double Held(int slot) { return PoolRecord(slot); }\n}  // namespace\n"
                       "int Store() { return Count() + static_cast<int>(Held(1)); }\n"},
     "mid/store: Store reads the series pool for a write (PoolRecord through Held)"),
    ("write of a command storing values from outside that reads the series pool",
     {"mid/reader.h": "#pragma once\nint Read();\ndouble PoolRecord(int slot);\n",
      "mid/reader.cpp": '#include "mid/reader.h"\n#include "low/counts.h"\n'
                        "int Read() { return Count() + Twice(2); }\n"
                        "double PoolRecord(int slot) { return slot; }\n",
      "top/command.h": "#pragma once\nvoid Command();\nint StoreDecoded();\n",
      "top/command.cpp": '#include "top/command.h"\n#include "mid/reader.h"\n'
                         '#include "mid/store.h"\n#include "low/output.h"\n'
                         "void Command() { Print(Read() + Store() + StoreDecoded()); }\n"
                         "int StoreDecoded() { return static_cast<int>(PoolRecord(2)); }\n"},
     "top/command: StoreDecoded reads the series pool for a write (PoolRecord)"),
    ("unit on no floor",
     {"top/stray.cpp": "int Stray() { return 0; }\n"},
     "top/stray: on no floor"),
]


def plant(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def build(engine, objects):
    """Compiles every .cpp of the tree to objects/FOLDER/NAME.cpp.o, as the build does."""
    sources = sorted(os.path.relpath(os.path.join(folder, name), engine)
                     for folder, _, names in os.walk(engine) for name in names
                     if name.endswith(".cpp"))
    # One compiler run for the tree (the planted names differ in every folder).
    os.makedirs(objects)
    subprocess.run([COMPILER, "-std=c++20", "-O0", "-c", "-I", engine,
                    *[os.path.join(engine, rel) for rel in sources]], check=True, cwd=objects)
    for rel in sources:
        out = os.path.join(objects, rel + ".o")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        os.rename(os.path.join(objects, os.path.basename(rel)[:-4] + ".o"), out)


def check(files, with_objects=True):
    with tempfile.TemporaryDirectory() as temp:
        engine = os.path.join(temp, "engine")
        objects = os.path.join(temp, "objects")
        plant(engine, {"LAYERS.md": LAYERS, **files})
        build(engine, objects)
        command = [sys.executable, CHECK, engine] + (["--objects", objects] if with_objects else [])
        run = subprocess.run(command, capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr


class CheckLayersTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, out = check(CLEAN)
        self.assertEqual(code, 0, out)
        self.assertNotIn("FAULT", out)

    def test_each_planted_fault_fails(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            runs = list(pool.map(lambda fault: check({**CLEAN, **fault[1]}), FAULTS))
        for (name, _, expected), (code, out) in zip(FAULTS, runs):
            with self.subTest(name):
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_storage_may_read_the_pool_outside_its_writes(self):
        # Loading a stored object into the pool reads it there; only a write may not.
        code, out = check({**CLEAN, **{
            "mid/reader.h": "#pragma once\nint Read();\ndouble PoolRecord(int slot);\n",
            "mid/reader.cpp": '#include "mid/reader.h"\n#include "low/counts.h"\n'
                              "int Read() { return Count() + Twice(2); }\n"
                              "double PoolRecord(int slot) { return slot; }\n",
            "mid/store.h": '#pragma once\n#include "low/counts.h"\nint Store();\nint Load();\n',
            "mid/store.cpp": '#include "mid/store.h"\n#include "mid/reader.h"\n'
                             'int Load() { return static_cast<int>(PoolRecord(1)); }\n'
                             "int Store() { return Count(); }\n"}})
        self.assertEqual(code, 0, out)

    def test_link_faults_need_the_objects(self):
        # Without objects only the includes are read: a call declared in the wrong header
        # passes, which is why the build hands the objects over.
        name, changes, _ = FAULTS[0]
        code, out = check({**CLEAN, **changes}, with_objects=False)
        self.assertEqual(code, 0, name + "\n" + out)

    def test_objects_as_one_list(self):
        # The build may pass the objects as one ';'-joined argument, or a folder of no objects.
        with tempfile.TemporaryDirectory() as temp:
            engine = os.path.join(temp, "engine")
            objects = os.path.join(temp, "objects")
            plant(engine, {"LAYERS.md": LAYERS, **CLEAN, **FAULTS[0][1]})
            build(engine, objects)
            listed = ";".join(os.path.join(d, n) for d, _, ns in os.walk(objects) for n in ns)
            run = subprocess.run([sys.executable, CHECK, engine, "--objects", listed],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1, run.stdout)
            self.assertIn(FAULTS[0][2], run.stdout)
            empty = os.path.join(temp, "empty")
            os.makedirs(empty)
            run = subprocess.run([sys.executable, CHECK, engine, "--objects", empty],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1, run.stdout)
            self.assertIn("no engine objects", run.stdout)


PLATFORM_LAYERS = """# Platform layers
- `portlib` (under every layer): none of them
- `profile`, `inet`: `portlib`
- `ui`: `profile`, `portlib`
- `dde`: `ui`, `profile`, `portlib`
"""

# A clean platform beside the clean engine: each layer includes its own and those it names.
PLATFORM_CLEAN = {
    "platform/LAYERS.md": PLATFORM_LAYERS,
    "portlib/files.h": "#pragma once\nint Open();\n",
    "portlib/files.cpp": '#include "portlib/files.h"\nint Open() { return 0; }\n',
    "platform/profile/profile.h": '#pragma once\n#include "portlib/files.h"\n',
    "platform/inet/inet.h": '#pragma once\n#include "portlib/files.h"\n',
    "platform/ui/form.h": '#pragma once\n#include "platform/profile/profile.h"\n',
    "platform/ui/qt/backend.cpp": '#include "platform/ui/form.h"\n#include <vector>\n',
    "platform/dde/links.cpp": '#include "platform/ui/form.h"\n#include "portlib/files.h"\n',
    # Tests and what only tests build may include anything.
    "platform/ui/form_test.cpp": '#include "platform/dde/links.h"\n',
    "platform/ui/test_peer.cpp": '#include "platform/dde/links.h"\n',
    "platform/dde/links.h": "#pragma once\n",
}

# Each fault planted into the clean platform, and a piece of what the check must say of it.
PLATFORM_FAULTS = [
    ("upward include between layers",
     {"platform/ui/qt/backend.cpp": '#include "platform/ui/form.h"\n#include "platform/dde/links.h"\n'},
     "platform/ui/qt/backend.cpp (ui) includes platform/dde/links.h (dde)"),
    ("the runtime includes a layer",
     {"portlib/files.cpp": '#include "portlib/files.h"\n#include "platform/profile/profile.h"\n'},
     "portlib/files.cpp (portlib) includes platform/profile/profile.h (profile)"),
    ("the runtime includes the HTTP layer",
     {"portlib/files.h": '#pragma once\n#include "platform/inet/inet.h"\nint Open();\n'},
     "portlib/files.h (portlib) includes platform/inet/inet.h (inet)"),
    ("a lower layer includes one above it",
     {"platform/inet/inet.h": '#pragma once\n#include "platform/ui/form.h"\n'},
     "platform/inet/inet.h (inet) includes platform/ui/form.h (ui)"),
    ("a layer includes the engine",
     {"platform/profile/profile.h": '#pragma once\n#include "engine/top/command.h"\n'},
     "platform/profile/profile.h (profile) includes engine/top/command.h, above the platform"),
    ("folder on no layer",
     {"platform/gfx/canvas.cpp": "int Draw() { return 0; }\n"},
     "platform/gfx/canvas.cpp: on no layer"),
    ("no map",
     {"platform/LAYERS.md": "# nothing\n"},
     "on no layer of platform/LAYERS.md"),
]


def check_platform(files):
    """Runs the check on a tree of the clean engine and `files` beside it (includes only)."""
    with tempfile.TemporaryDirectory() as temp:
        plant(temp, {"engine/LAYERS.md": LAYERS,
                     **{"engine/" + rel: text for rel, text in CLEAN.items()}, **files})
        run = subprocess.run([sys.executable, CHECK, os.path.join(temp, "engine")],
                             capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr


class PlatformLayersTest(unittest.TestCase):
    def test_clean_platform_passes(self):
        code, out = check_platform(PLATFORM_CLEAN)
        self.assertEqual(code, 0, out)
        self.assertNotIn("FAULT", out)

    def test_each_planted_fault_fails(self):
        for name, changes, expected in PLATFORM_FAULTS:
            with self.subTest(name):
                code, out = check_platform({**PLATFORM_CLEAN, **changes})
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_the_map_must_be_there(self):
        files = dict(PLATFORM_CLEAN)
        del files["platform/LAYERS.md"]
        code, out = check_platform(files)
        self.assertEqual(code, 1, out)
        self.assertIn("platform/LAYERS.md is missing", out)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        COMPILER = sys.argv.pop(1)
    unittest.main()
