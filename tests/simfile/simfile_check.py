#!/usr/bin/env python3
"""Simulation data files checked from outside the engine.

An independent reader and writer of the file layout (header of 20 bytes, a directory of
24-byte entries, then one record of n little-endian doubles per period) checks the bytes that
DATAFILE and LOAD write and makes the files that UNLOAD reads. The engine runs in console
mode in a scratch folder; its series come back through LOAD into files this script reads.
Usage: simfile_check.py path/to/squor32
"""
import datetime
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

NA = 1.0e15
NONE_FIRST = 2147483647
ANNUAL = 100  # frequency code of annual series; periods are years - 1900

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


# ---- the file layout ------------------------------------------------------------------------

class SimFile:
    def __init__(self, names, first, last, frequency=ANNUAL, version=1, date=0):
        self.version = version
        self.date = date
        self.frequency = frequency
        self.first = first
        self.last = last
        self.names = list(names)
        self.ranges = [(NONE_FIRST, 0)] * len(names)
        self.values = {name: [NA] * (last - first + 1) for name in names}

    def to_bytes(self):
        n = len(self.names)
        out = bytearray(struct.pack("<HHHHHHii", 0, self.version, self.date, n,
                                    self.frequency, 0, self.first, self.last))
        for name, (lo, hi) in zip(self.names, self.ranges):
            out += name.ljust(16).encode("ascii") + struct.pack("<ii", lo, hi)
        for t in range(self.last - self.first + 1):
            out += struct.pack("<%dd" % n, *[self.values[name][t] for name in self.names])
        return bytes(out)

    @staticmethod
    def parse(data):
        (reserved, version, date, n, frequency, padding, first,
         last) = struct.unpack_from("<HHHHHHii", data, 0)
        f = SimFile([], first, last, frequency, version, date)
        f.reserved = reserved
        f.padding = padding
        at = 20
        for _ in range(n):
            name = data[at:at + 16].decode("ascii")
            lo, hi = struct.unpack_from("<ii", data, at + 16)
            f.names.append(name.rstrip(" "))
            f.ranges.append((lo, hi))
            at += 24
        periods = last - first + 1
        check(len(data) == at + 8 * n * periods, "file size %d for %d series" % (len(data), n))
        f.values = {name: [] for name in f.names}
        for t in range(periods):
            row = struct.unpack_from("<%dd" % n, data, at + 8 * n * t)
            for name, v in zip(f.names, row):
                f.values[name].append(v)
        return f


def write_file(path, sim):
    with open(path, "wb") as out:
        out.write(sim.to_bytes())


def read_file(path):
    with open(path, "rb") as f:
        return SimFile.parse(f.read())


# ---- the engine -----------------------------------------------------------------------------

class Engine:
    def __init__(self, binary):
        self.binary = binary
        self.support = os.path.join(os.path.dirname(binary), "support", "SUPPORT.BNK")
        self.folder = tempfile.mkdtemp(prefix="simfile-")
        os.mkdir(os.path.join(self.folder, "support"))
        shutil.copy(self.support, os.path.join(self.folder, "support"))

    def path(self, name):
        return os.path.join(self.folder, name)

    def run(self, script, limit_file_size=None):
        env = dict(os.environ, APATH="support")

        def limits():
            if limit_file_size is not None:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit_file_size, limit_file_size))

        done = subprocess.run([self.binary, "-c"], input=script.encode(), cwd=self.folder,
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120, preexec_fn=limits)
        return done.stdout.decode("latin-1")

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def packed_today():
    d = datetime.date.today()
    return (d.year - 1980) * 512 + d.month * 32 + d.day


# ---- the checks -----------------------------------------------------------------------------

def datafile_and_load_bytes(engine):
    out = engine.run("""SET FREQ ANNUAL;
SET PERIOD 1980 1985;
SERIES B = 1, 2, 3.5;
SERIES A = 10 FOR 1982, 20, 30, 40;
DATAFILE RUN = B, A, B, C;
STOP;
""")
    check("Series named: 3" in out, "DATAFILE counts the names once: " + out)
    f = read_file(engine.path("RUN.SIM"))
    check((f.reserved, f.version, f.padding) == (0, 1, 0), "header words")
    check(f.date in (packed_today(), packed_today() - 1), "date of writing %d" % f.date)
    check((f.frequency, f.first, f.last) == (ANNUAL, 80, 85), "frequency and periods")
    check(f.names == ["A", "B", "C"], "directory sorted without repeats: %s" % f.names)
    check(f.ranges == [(NONE_FIRST, 0)] * 3, "new entries hold no data")
    check(all(v == NA for name in f.names for v in f.values[name]), "new values are missing")

    out = engine.run("""SET FREQ ANNUAL;
SET PERIOD 1981 1985;
LOAD A, B;
STOP;
""")
    f = read_file(engine.path("RUN.SIM"))
    check(f.ranges == [(82, 85), (81, 82), (NONE_FIRST, 0)], "ranges after LOAD: %s" % f.ranges)
    check(f.values["A"] == [NA, NA, 10, 20, 30, 40], "A in the file: %s" % f.values["A"])
    check(f.values["B"] == [NA, 2, 3.5, NA, NA, NA], "B in the file: %s" % f.values["B"])
    check(f.values["C"] == [NA] * 6, "C untouched")


def round_trip_of_three_batches(engine):
    names = ["S%04d" % i for i in range(2500)]
    sim = SimFile(names, 70, 89)
    for k, name in enumerate(names):
        sim.values[name] = [k + t / 8.0 if (k + t) % 7 else NA for t in range(20)]
        sim.ranges[k] = (70, 89)
    write_file(engine.path("BIG.SIM"), sim)
    back = SimFile(names, 70, 89)
    write_file(engine.path("BACK.SIM"), back)
    out = engine.run("""SET FREQ ANNUAL;
SET PERIOD 1975 1989;
UNLOAD * AS U_* FROM BIG;
LOAD * USING U_* INTO BACK;
STOP;
""")
    check("**" not in out, "round trip without errors: " + out[:400])
    f = read_file(engine.path("BACK.SIM"))
    check(f.names == names, "directory kept")
    bad = [name for name in names if f.values[name][5:] != sim.values[name][5:]]
    check(not bad, "values of the session periods come back: %s" % bad[:3])
    check(all(f.values[name][:5] == [NA] * 5 for name in names),
          "periods before the session range stay missing")
    ranges = {r for r in f.ranges}
    check(ranges <= {(75, 89), (76, 89), (75, 88), (76, 88), (NONE_FIRST, 0)} and
          (75, 89) in ranges, "ranges widened to the periods read: %s" % sorted(ranges)[:5])


def load_patterns(engine):
    sim = SimFile(["X1", "X2", "Y1"], 80, 83)
    for k, name in enumerate(sim.names):
        sim.values[name] = [5.0] * 4
        sim.ranges[k] = (80, 83)
    write_file(engine.path("PAT.SIM"), sim)
    write_file(engine.path("ALL.SIM"), sim)
    out = engine.run("""SET FREQ ANNUAL;
SET PERIOD 1980 1983;
SERIES X1 = 1, 2, 3, 4;
LOAD X*, Z* INTO PAT;
LOAD ** INTO ALL;
STOP;
""")
    f = read_file(engine.path("PAT.SIM"))
    check(f.values == {"X1": [1, 2, 3, 4], "X2": [5.0] * 4, "Y1": [5.0] * 4},
          "X* keeps the other series: %s" % f.values)
    check("These series are not in the open banks\nX2" in out, "NOTINBNK lists X2: " + out)
    check("These names are not in the simulation file\nZ*" in out, "NOTINSIM lists Z*")
    g = read_file(engine.path("ALL.SIM"))
    check(g.values == {"X1": [1, 2, 3, 4], "X2": [NA] * 4, "Y1": [NA] * 4},
          "** rewrites every value: %s" % g.values)
    check(g.ranges == [(80, 83), (NONE_FIRST, 0), (NONE_FIRST, 0)], "** resets the ranges")


def damaged_files_are_refused(engine):
    good = SimFile(["A", "B"], 80, 83)
    base = good.to_bytes()
    cases = [
        ("too many series", base[:6] + struct.pack("<H", 9000) + base[8:],
         "holds more than 8191 series"),
        ("short data", base[:-8], "could not be read"),
        ("short header", base[:12], "could not be read"),
        ("count beyond the size", base[:6] + struct.pack("<H", 3) + base[8:],
         "could not be read"),
        ("entry range outside the file", base[:36] + struct.pack("<ii", 70, 83) + base[44:],
         "could not be read"),
        ("no periods", base[:12] + struct.pack("<ii", 83, 80) + base[20:],
         "does not cover any"),
        ("newer version", base[:2] + struct.pack("<H", 2) + base[4:], "newer version"),
        ("other frequency", base[:8] + struct.pack("<H", 4) + base[10:], "another frequency"),
        ("session outside", base[:12] + struct.pack("<ii", 60, 63) + base[20:],
         "does not cover any"),
    ]
    for what, data, message in cases:
        write_file(engine.path("BAD.SIM"), SimFile([], 80, 80))
        with open(engine.path("BAD.SIM"), "wb") as out:
            out.write(data)
        out = engine.run("""SET FREQ ANNUAL;
SET PERIOD 1980 1983;
SERIES A = 1, 2, 3, 4;
LOAD * INTO BAD;
UNLOAD * AS D_* FROM BAD;
STOP;
""")
        check(out.count(message) == 2, "%s: LOAD and UNLOAD say '%s': %s" % (what, message, out))
        with open(engine.path("BAD.SIM"), "rb") as f:
            check(f.read() == data, "%s: the file is left as it was" % what)


def killed_load_leaves_the_old_file(engine):
    names = ["K%04d" % i for i in range(3000)]
    sim = SimFile(names, 1, 199)
    write_file(engine.path("KILL.SIM"), sim)
    old = sim.to_bytes()
    series = "".join("SERIES K%04d = 1 REPEAT *;\n" % i for i in range(0, 3000, 50))
    engine.run("SET FREQ ANNUAL;\nSET PERIOD 1901 2099;\n" + series + "STOP;\n")
    outcomes = set()
    for delay in (0.05, 0.15, 0.3, 0.6):
        with open(engine.path("KILL.SIM"), "wb") as out:
            out.write(old)
        proc = subprocess.Popen([engine.binary, "-c"], stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                cwd=engine.folder, env=dict(os.environ, APATH="support"))
        proc.stdin.write(b"SET FREQ ANNUAL;\nSET PERIOD 1901 2099;\nLOAD ** INTO KILL;\n"
                         b"STOP;\n")
        proc.stdin.flush()
        time.sleep(delay)
        proc.send_signal(signal.SIGKILL)
        proc.wait(timeout=10)
        with open(engine.path("KILL.SIM"), "rb") as f:
            now = f.read()
        if now == old:
            outcomes.add("old")
        else:
            f = SimFile.parse(now)
            complete = all(f.values[name] == [1.0] * 199 for name in names[::50])
            check(complete, "a killed LOAD left a file that is neither old nor complete")
            outcomes.add("new")
        for leftover in os.listdir(engine.folder):
            if leftover.startswith(".quorin-"):
                os.unlink(engine.path(leftover))
    print("killed LOAD outcomes:", sorted(outcomes))
    check("old" in outcomes, "a LOAD killed early leaves the old file")


def failed_replace_keeps_file_and_name(engine):
    out = engine.run("""SET FREQ ANNUAL;
SET PERIOD 1980 1983;
SERIES A = 1, 2, 3, 4;
DATAFILE KEEP = A;
LOAD A;
STOP;
""")
    with open(engine.path("KEEP.SIM"), "rb") as f:
        old = f.read()
    names = ", ".join("N%04d" % i for i in range(2000))
    out = engine.run("""SET FREQ ANNUAL;
SET PERIOD 1901 2099;
DATAFILE <REPLACE> KEEP = %s;
SET PERIOD 1980 1983;
UNLOAD A AS BACK;
LOAD A USING BACK;
STOP;
""" % names, limit_file_size=200000)
    check("The file could not be written" in out, "DATAFILE over the size limit fails: " + out)
    with open(engine.path("KEEP.SIM"), "rb") as f:
        check(f.read() == old, "the old file is kept whole")
    check("**" not in out.split("could not be written", 1)[1],
          "DATANAME still names the old file: " + out)


def main():
    passed = 0
    failed = 0
    for test in (datafile_and_load_bytes, round_trip_of_three_batches, load_patterns,
                 damaged_files_are_refused, killed_load_leaves_the_old_file,
                 failed_replace_keeps_file_and_name):
        # Each check in a folder of its own, with a bank of its own.
        engine = Engine(os.path.abspath(sys.argv[1]))
        try:
            before = len(failures)
            test(engine)
            ok = len(failures) == before
            print("%s: %s" % (test.__name__, "ok" if ok else "FAILED"))
            passed += ok
            failed += not ok
        finally:
            engine.close()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
