#!/usr/bin/env python3
"""SOLVE against tables made once by independent solvers.

Usage: solve_check.py SQUOR32

1. Klein's model I against the numpy table of tools/fixtures/gen_klein_solution.py.
The model is fitted by FIT over 1921-1941 and solved over the same years: DYNAMIC, FORECAST
and STATIC by Gauss-Seidel (ACCURACY 8, ABSOLUTE 0, LIMIT 200), DYNAMIC and STATIC by
Newton, and DYNAMIC compiled in compact mode from simulation files made by DATAFILE and LOAD.
Each solution comes back as a simulation file (LOAD of the solution version, or the compact
solution's own file) read here byte by byte. Gauss-Seidel must meet the table to 1e-5,
Newton to 1e-7, FORECAST and the compact solution must equal DYNAMIC.

2. A small nonlinear model (a product and a logarithm) against scipy.optimize.fsolve
(tools/fixtures/gen_newton_reference.py): Newton must meet it to 1e-7 each period, while damped
Gauss-Seidel passes its LIMIT there and fails with MAXITER.
"""
import os
import struct
import sys
import tempfile

from engine_session import run_engine

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "klein_solution_reference.txt")
NEWTON_REFERENCE = os.path.join(HERE, "newton_reference.txt")
VARIABLES = ["C", "I", "WP", "X", "P", "K"]
NA = 1.0e15

DATA = """SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 1920 1941;
SERIES C = 39.8, 41.9, 45.0, 49.2, 50.6, 52.6, 55.1, 56.2, 57.3, 57.8, 55.0, 50.9, 45.6, 46.5, 48.7, 51.3, 57.7, 58.7, 57.5, 61.6, 65.0, 69.7;
SERIES P = 12.7, 12.4, 16.9, 18.4, 19.4, 20.1, 19.6, 19.8, 21.1, 21.7, 15.6, 11.4, 7.0, 11.2, 12.3, 14.0, 17.6, 17.3, 15.3, 19.0, 21.1, 23.5;
SERIES WP = 28.8, 25.5, 29.3, 34.1, 33.9, 35.4, 37.4, 37.9, 39.2, 41.3, 37.9, 34.5, 29.0, 28.5, 30.6, 33.2, 36.8, 41.0, 38.2, 41.6, 45.0, 53.3;
SERIES I = 2.7, -0.2, 1.9, 5.2, 3.0, 5.1, 5.6, 4.2, 3.0, 5.1, 1.0, -3.4, -6.2, -5.1, -3.0, -1.3, 2.1, 2.0, -1.9, 1.3, 3.3, 4.9;
SERIES K = 182.8, 182.6, 184.5, 189.7, 192.7, 197.8, 203.4, 207.6, 210.6, 215.7, 216.7, 213.3, 207.1, 202.0, 199.0, 197.7, 199.8, 201.8, 199.9, 201.2, 204.5, 209.4;
SERIES X = 44.9, 45.6, 50.1, 57.2, 57.1, 61.0, 64.0, 64.4, 64.5, 67.0, 61.2, 53.4, 44.3, 45.1, 49.7, 54.4, 62.7, 65.0, 60.9, 69.5, 75.7, 88.4;
SERIES WG = 2.2, 2.7, 2.9, 2.9, 3.1, 3.2, 3.3, 3.6, 3.7, 4.0, 4.2, 4.8, 5.3, 5.6, 6.0, 6.1, 7.4, 6.7, 7.7, 7.8, 8.0, 8.5;
SERIES G = 2.4, 3.9, 3.2, 2.8, 3.5, 3.3, 3.3, 4.0, 4.2, 4.1, 5.2, 5.9, 4.9, 3.7, 4.0, 4.4, 2.9, 4.3, 5.3, 6.6, 7.4, 13.8;
SERIES T = 3.4, 7.7, 3.9, 4.7, 3.8, 5.5, 7.0, 6.7, 4.2, 4.0, 7.7, 7.5, 8.3, 5.4, 6.8, 7.2, 8.3, 6.7, 7.4, 8.9, 9.6, 11.6;
SERIES A = -11.0, -10.0, -9.0, -8.0, -7.0, -6.0, -5.0, -4.0, -3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0;
SET PERIOD 1919 1919;
SERIES K = 180.1;
SET PERIOD 1921 1941;
SET EQUATION AUTOFIT NO;
EQUATION CONS C = P FROM 0 TO 1, (WP + WG);
FIT;
EQUATION INV I = P FROM 0 TO 1, K FROM 1 TO 1;
FIT;
EQUATION WAGE WP = X FROM 0 TO 1, A;
FIT;
EQUATION <CONSTANT NO> XID X = (C + I + G);
EQUATION <CONSTANT NO> PID P = (X - T - WP);
EQUATION <CONSTANT NO> KID K = (K[-1] + I);
MODEL KLEIN 'Klein model I' = CONS, INV, WAGE, XID, PID, KID;
"""

TIGHT = "ACCURACY 8 ABSOLUTE 0 LIMIT 200 CHAT NONE"
# name of the run, its options
RUNS = [
    ("DYN", "TYPE DYNAMIC"),
    ("FCST", "TYPE FORECAST"),
    ("STA", "TYPE STATIC"),
    ("NDYN", "TYPE DYNAMIC METHOD NEWTON"),
    ("NSTA", "TYPE STATIC METHOD NEWTON"),
]


def script():
    lines = [DATA]
    for name, options in RUNS:
        lines.append("SOLVE <%s %s SOLUTION %s>;" % (options, TIGHT, name))
    lines.append("SET PERIOD 1919 1941;")
    for name, _ in RUNS:
        lines.append("DATAFILE F%s = %s;" % (name, ", ".join(VARIABLES)))
        lines.append("LOAD * USING *.%s INTO F%s;" % (name, name))
    # Compact: the data copied into the solution version's file, solved there.
    lines.append("DATAFILE CSOL = A, C, G, I, K, P, T, WG, WP, X;")
    lines.append("LOAD * USING *.A INTO CSOL;")
    lines.append("COMPILE <COMPACT YES>;")
    lines.append("SET PERIOD 1921 1941;")
    lines.append("SOLVE <TYPE DYNAMIC %s SOLUTION CSOL>;" % TIGHT)
    lines.append("STOP;")
    return "\n".join(lines) + "\n"


def read_sim(path):
    with open(path, "rb") as f:
        data = f.read()
    _, version, _, n, frequency, _, first, last = struct.unpack_from("<HHHHHHii", data, 0)
    names = []
    for k in range(n):
        name = data[20 + 24 * k:20 + 24 * k + 16].decode("latin-1").rstrip()
        names.append(name)
    base = 20 + 24 * n
    values = {name: {} for name in names}
    for t in range(first, last + 1):
        record = struct.unpack_from("<%dd" % n, data, base + 8 * n * (t - first))
        for k, name in enumerate(names):
            values[name][t + 1900] = record[k]
    return values


def read_reference():
    dynamic, static = {}, {}
    with open(REFERENCE) as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.split()
            year = int(parts[0])
            numbers = [float(x) for x in parts[1:]]
            dynamic[year] = dict(zip(VARIABLES, numbers[:6]))
            static[year] = dict(zip(VARIABLES, numbers[6:]))
    return dynamic, static


def compare(what, got, want, tolerance, failures):
    worst = 0.0
    for year, row in want.items():
        for name, value in row.items():
            v = got.get(name, {}).get(year)
            if v is None or v >= NA:
                failures.append("%s: %s %d missing" % (what, name, year))
                continue
            worst = max(worst, abs(v - value))
    if worst > tolerance:
        failures.append("%s: largest difference %.3g above %.1g" % (what, worst, tolerance))
    print("%-8s largest difference %.3g" % (what, worst))


NONLINEAR = """SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 2000 2005;
SERIES G = 10, 11, 12, 13, 14, 15;
SERIES I = 5, 5.5, 6, 6.5, 7, 7.5;
SERIES Y = 60, 60, 60, 60, 60, 60;
SERIES C = 45, 45, 45, 45, 45, 45;
SET EQUATION AUTOFIT NO;
EQUATION <CONSTANT NO> CID C = (100 - 0.015 * Y * Y);
EQUATION <CONSTANT NO> YID Y = (C + LOG(I) * G);
MODEL NL = CID, YID;
SOLVE <SOLUTION SEIDEL>;
SOLVE <METHOD NEWTON ACCURACY 8 ABSOLUTE 0 SOLUTION NEWTON CHAT NONE>;
DATAFILE FNEWTON = Y, C;
LOAD * USING *.NEWTON INTO FNEWTON;
STOP;
"""


def check_nonlinear(engine, failures):
    want = {}
    with open(NEWTON_REFERENCE) as f:
        for line in f:
            if not line.startswith("#"):
                year, y, c = line.split()
                want[int(year)] = {"Y": float(y), "C": float(c)}
    with tempfile.TemporaryDirectory() as folder:
        out = run_engine(engine, folder, NONLINEAR)
        if "did not converge" not in out or "** limit **" not in out:
            failures.append("Gauss-Seidel was expected to pass its limit")
        path = os.path.join(folder, "FNEWTON.SIM")
        if not os.path.exists(path):
            failures.append("no Newton solution")
            print(out[-3000:])
            return
        compare("NEWTON N", read_sim(path), want, 1e-7, failures)


def main():
    engine = sys.argv[1]
    failures = []
    check_nonlinear(engine, failures)
    dynamic, static = read_reference()
    with tempfile.TemporaryDirectory() as folder:
        out = run_engine(engine, folder, script())
        solutions = {}
        for name, _ in RUNS:
            path = os.path.join(folder, "F%s.SIM" % name)
            if not os.path.exists(path):
                print(out[-4000:])
                print("FAIL: no file", path)
                return 1
            solutions[name] = read_sim(path)
        compact = read_sim(os.path.join(folder, "CSOL.SIM"))
    compare("DYNAMIC", solutions["DYN"], dynamic, 1e-5, failures)
    compare("FORECAST", solutions["FCST"], dynamic, 1e-5, failures)
    compare("STATIC", solutions["STA"], static, 1e-5, failures)
    compare("NEWTON D", solutions["NDYN"], dynamic, 1e-7, failures)
    compare("NEWTON S", solutions["NSTA"], static, 1e-7, failures)
    # The same arithmetic in the same order: the compact solution is the ordinary one.
    compare("COMPACT", compact, {y: {v: solutions["DYN"][v][y] for v in VARIABLES}
                                 for y in dynamic}, 1e-9, failures)
    compare("FCST=DYN", solutions["FCST"], {y: {v: solutions["DYN"][v][y] for v in VARIABLES}
                                            for y in dynamic}, 1e-5, failures)
    for f in failures:
        print("FAIL:", f)
    if failures:
        print(out[-6000:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
