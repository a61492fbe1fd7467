#!/usr/bin/env python3
"""The DRIVER bank end to end: squor32 -c replays the texts the model driver sends for each
flow (open with each simulation-bank answer, solve with and without residuals, goal search,
summary, save forecast, close) on the sample systems, in a fresh folder per case; the
globals and banks are read back after each step and the solutions are held against a
solution of Klein's model I written here with numpy.

Usage: driver_check.py squor32 support_folder driver_bank_folder samples_folder
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

ENGINE, SUPPORT, DRIVER, SAMPLES = sys.argv[1:5]
FAILURES = []
KLEIN_VARS = ["C", "I", "WP", "X", "P", "K"]


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL: " + what)


def run(folder, text):
    """One engine session in folder; returns its output."""
    env = dict(os.environ, APATH=SUPPORT + ":" + DRIVER)
    done = subprocess.run([ENGINE, "-c"], input=text.encode(), cwd=folder, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return done.stdout.decode("latin-1") + done.stderr.decode("latin-1")


def make_klein(folder):
    with open(os.path.join(SAMPLES, "klein", "make_klein.cmd")) as f:
        out = run(folder, f.read())
    assert " ** " not in out, out


def globals_of(out, names):
    """Values the script showed with show_globals()."""
    values = {}
    lines = out.splitlines()
    for i, line in enumerate(lines):
        m = re.match(r"^@@(\w+)=(.*)$", line)
        if m:
            value = m.group(2)
            # The engine breaks output lines after 79 characters.
            while (len(line) >= 79 and i + 1 < len(lines) and lines[i + 1]
                   and not lines[i + 1].startswith(("@@", " "))):
                i += 1
                line = lines[i]
                value += line
            values[m.group(1)] = value
    return {n: values.get(n) for n in names}


def show(*names):
    return "".join("TELL '@@%s=#%s';\n" % (n, n) for n in names)


def printed(out, name):
    """The values of one series printed alone by PRINT, keyed by year, or by year and
    period word (2000Q1, 2000JAN) for the frequencies printed under a year line."""
    values = {}
    on = False
    year = None
    for line in out.splitlines():
        if line.strip() == name:
            on = True
            continue
        if not on:
            continue
        if line.strip().startswith("@@END"):
            break
        parts = line.split()
        if len(parts) == 1 and re.fullmatch(r"\d{4}", parts[0]):
            year = parts[0]
        elif len(parts) == 2 and re.fullmatch(r"-?[\d.]+", parts[1]):
            key = parts[0] if re.fullmatch(r"\d{4}", parts[0]) else (year or "") + parts[0]
            values[key] = float(parts[1])
    return values


def print_series(*names):
    return "".join("SET REPORT WIDTH 20 PLACES 10;\nPRINT %s;\nTELL '@@END';\n" % n
                   for n in names)


# ---- Klein's model I by numpy ----------------------------------------------------------

KLEIN_DATA = {
    "C": [39.8, 41.9, 45.0, 49.2, 50.6, 52.6, 55.1, 56.2, 57.3, 57.8, 55.0, 50.9, 45.6, 46.5,
          48.7, 51.3, 57.7, 58.7, 57.5, 61.6, 65.0, 69.7],
    "P": [12.7, 12.4, 16.9, 18.4, 19.4, 20.1, 19.6, 19.8, 21.1, 21.7, 15.6, 11.4, 7.0, 11.2,
          12.3, 14.0, 17.6, 17.3, 15.3, 19.0, 21.1, 23.5],
    "WP": [28.8, 25.5, 29.3, 34.1, 33.9, 35.4, 37.4, 37.9, 39.2, 41.3, 37.9, 34.5, 29.0, 28.5,
           30.6, 33.2, 36.8, 41.0, 38.2, 41.6, 45.0, 53.3],
    "I": [2.7, -0.2, 1.9, 5.2, 3.0, 5.1, 5.6, 4.2, 3.0, 5.1, 1.0, -3.4, -6.2, -5.1, -3.0, -1.3,
          2.1, 2.0, -1.9, 1.3, 3.3, 4.9],
    "K": [182.8, 182.6, 184.5, 189.7, 192.7, 197.8, 203.4, 207.6, 210.6, 215.7, 216.7, 213.3,
          207.1, 202.0, 199.0, 197.7, 199.8, 201.8, 199.9, 201.2, 204.5, 209.4],
    "X": [44.9, 45.6, 50.1, 57.2, 57.1, 61.0, 64.0, 64.4, 64.5, 67.0, 61.2, 53.4, 44.3, 45.1,
          49.7, 54.4, 62.7, 65.0, 60.9, 69.5, 75.7, 88.4],
    "WG": [2.2, 2.7, 2.9, 2.9, 3.1, 3.2, 3.3, 3.6, 3.7, 4.0, 4.2, 4.8, 5.3, 5.6, 6.0, 6.1, 7.4,
           6.7, 7.7, 7.8, 8.0, 8.5],
    "G": [2.4, 3.9, 3.2, 2.8, 3.5, 3.3, 3.3, 4.0, 4.2, 4.1, 5.2, 5.9, 4.9, 3.7, 4.0, 4.4, 2.9,
          4.3, 5.3, 6.6, 7.4, 13.8],
    "T": [3.4, 7.7, 3.9, 4.7, 3.8, 5.5, 7.0, 6.7, 4.2, 4.0, 7.7, 7.5, 8.3, 5.4, 6.8, 7.2, 8.3,
          6.7, 7.4, 8.9, 9.6, 11.6],
    "A": [float(y) for y in range(-11, 11)],
}  # 1920 .. 1941; K of 1919 is 180.1


def klein_solution(first=1921, last=1941, g=None):
    d = {k: np.array(v) for k, v in KLEIN_DATA.items()}
    if g is not None:
        d["G"] = np.array(g)
    t = np.arange(1, 22)  # 1921..1941 as indices into 1920..1941
    one = np.ones(len(t))
    k_lag = np.concatenate([[180.1], d["K"][:-1]])
    cons = np.linalg.lstsq(np.column_stack([d["P"][t], d["P"][t - 1], d["WP"][t] + d["WG"][t],
                                            one]), d["C"][t], rcond=None)[0]
    inv = np.linalg.lstsq(np.column_stack([d["P"][t], d["P"][t - 1], k_lag[t], one]), d["I"][t],
                          rcond=None)[0]
    wage = np.linalg.lstsq(np.column_stack([d["X"][t], d["X"][t - 1], d["A"][t], one]),
                           d["WP"][t], rcond=None)[0]
    solved = {v: d[v].copy() for v in KLEIN_VARS}
    result = {}
    for year in range(first, last + 1):
        i = year - 1920
        lag = {v: solved[v][i - 1] for v in ("P", "K", "X")}
        m = np.zeros((6, 6))
        r = np.zeros(6)
        C, I, WP, X, P, K = range(6)
        m[0, C], m[0, P], m[0, WP] = 1, -cons[0], -cons[2]
        r[0] = cons[3] + cons[1] * lag["P"] + cons[2] * d["WG"][i]
        m[1, I], m[1, P] = 1, -inv[0]
        r[1] = inv[3] + inv[1] * lag["P"] + inv[2] * lag["K"]
        m[2, WP], m[2, X] = 1, -wage[0]
        r[2] = wage[3] + wage[1] * lag["X"] + wage[2] * d["A"][i]
        m[3, X], m[3, C], m[3, I] = 1, -1, -1
        r[3] = d["G"][i]
        m[4, P], m[4, X], m[4, WP] = 1, -1, 1
        r[4] = -d["T"][i]
        m[5, K], m[5, I] = 1, -1
        r[5] = lag["K"]
        x = np.linalg.solve(m, r)
        for k, v in enumerate(KLEIN_VARS):
            solved[v][i] = x[k]
            result.setdefault(v, {})[str(year)] = x[k]
    return result


# ---- Sessions --------------------------------------------------------------------------

def fresh_folder():
    folder = tempfile.mkdtemp(prefix="driver_")
    make_klein(folder)
    return folder


def opening(folder, resume="NO"):
    """What the driver sends to open the Klein system (its Init is OWNMOD folder bank;)."""
    return ("Open <PROTECT=YES> DRIVER;\nSETUP DOS %s;\nOWNMOD '%s/' KLEINBAS;\n"
            % (resume, folder))


PRECISE = ("ASSIGN MARK 1;ASSIGN ACCURACY 8;ASSIGN ABSOLUTE 0;ASSIGN LIMIT 500;"
           "ASSIGN COMMENTARY NONE;\n")
SOLVE = "SET GOAL G_SEARCH NO; FCSOLVE;\n"
OPEN_GLOBALS = ["32BIT", "BASEBANK", "DPBANK", "LISTBANK", "DPFY", "DPFP", "DPLY", "DPLP",
                "CHFDY", "CHFDP", "RESFY", "RESFP", "LOTUS_RC", "GO2MMEN", "MODFREQ"]
KLEIN_STATUS = "A,1921,1,1941,1,SMALL,KLEINMOD,,AVERAGE,2,SPLINE,REPLACE,CAR,1,.2,25,2,4,.1"


def solution_of(out, bank="MYSIM"):
    return {v: printed(out, "%s:%s.A" % (bank, v)) for v in KLEIN_VARS}


def print_solution(bank="MYSIM"):
    return "SET PERIOD 1921 1941;\n" + print_series(*["%s:%s.A" % (bank, v)
                                                      for v in KLEIN_VARS])


def close_to(got, want, tol, what):
    for v in want:
        for year, x in want[v].items():
            y = got.get(v, {}).get(year)
            if y is None or abs(y - x) > tol * max(1.0, abs(x)):
                check(False, "%s: %s %s is %s, numpy gives %.8f" % (what, v, year, y, x))
                return


def case_open_solve_close():
    folder = fresh_folder()
    out = run(folder, opening(folder) + show(*OPEN_GLOBALS, "BASEPATH", "DPPATH", "DRVOPEN")
              + "SUMMARY;\n" + show("CURRENTSTATUS") + PRECISE + SOLVE + print_solution()
              + "ORIGINAL;\n" + show("DRVOPEN") + "ASSIGN B CURRENT BANKS;\n" + show("B")
              + "STOP;\n")
    g = globals_of(out, OPEN_GLOBALS + ["BASEPATH", "DPPATH", "CURRENTSTATUS"])
    want = {"32BIT": "YES", "BASEBANK": "KLEINBAS", "DPBANK": "KLEINBAS",
            "LISTBANK": "DPLISTS", "DPFY": "1921", "DPFP": "1", "DPLY": "1941", "DPLP": "1",
            "CHFDY": "1921", "CHFDP": "1", "RESFY": "1921", "RESFP": "1", "LOTUS_RC": "",
            "GO2MMEN": "YES", "MODFREQ": "A", "BASEPATH": folder + "/",
            "DPPATH": folder + "/"}
    for k, v in want.items():
        check(g[k] == v, "open: #%s is %r, not %r" % (k, g[k], v))
    status = (g["CURRENTSTATUS"] or "").split(",")
    check(len(status) == 19, "SUMMARY gives %d fields" % len(status))
    check(g["CURRENTSTATUS"] == KLEIN_STATUS, "SUMMARY gives %r" % g["CURRENTSTATUS"])
    close_to(solution_of(out), klein_solution(), 1e-5, "FCSOLVE")
    after = [line for line in out.splitlines() if line.startswith("@@")]
    check("@@DRVOPEN=NO" in after, "ORIGINAL leaves the system open")
    check("@@B=WORK,SUPPORT" in after or "@@B=WORK" in after,
          "ORIGINAL leaves banks open: %s" % [l for l in after if l.startswith("@@B=")])
    shutil.rmtree(folder)


def case_simulation_bank_answers():
    """A second opening finds MYSIM: each answer of the simulation-bank question."""
    cases = [
        # answer, resume, MYSIM keeps the solution, GO2MMEN, DRVOPEN
        ("NEW", "NO", False, "YES", "YES"),
        ("EXISTING", "NO", True, "YES", "YES"),
        ("CLOSE", "NO", None, "NO", "NO"),
        (None, "YES", True, "YES", "YES"),
    ]
    for answer, resume, kept, go, is_open in cases:
        folder = fresh_folder()
        run(folder, opening(folder) + PRECISE + SOLVE + "STOP;\n")
        text = opening(folder, resume) + show("LOTUS_RC")
        if answer is not None:
            text += "ASSIGN <LEVEL=GLOBAL> LOTUS_RC LITERAL '%s';RESUME;\n" % answer
        text += show("LOTUS_RC", "GO2MMEN", "DRVOPEN")
        if kept is not None:
            text += "SET PERIOD 1921 1921;\n" + print_series("MYSIM:C.A")
        out = run(folder, text + "STOP;\n")
        lines = [l for l in out.splitlines() if l.startswith("@@") and l != "@@END"]
        first = "@@LOTUS_RC=SUSPEND" if answer else "@@LOTUS_RC="
        what = "answer %s resume %s" % (answer, resume)
        check(lines[:1] == [first], "%s: asked %s" % (what, lines[:1]))
        check("@@LOTUS_RC=" in lines[1:], "%s: LOTUS_RC stays SUSPEND" % what)
        check("@@GO2MMEN=" + go in lines, "%s: GO2MMEN %s" % (what, lines))
        check("@@DRVOPEN=" + is_open in lines, "%s: DRVOPEN %s" % (what, lines))
        if kept is not None:
            # A new MYSIM starts from the base data; a kept one holds the solution.
            c = printed(out, "MYSIM:C.A").get("1921")
            want = 43.928383076 if kept else 41.9
            check(c is not None and abs(c - want) < 1e-6, "%s: MYSIM:C 1921 is %s" % (what, c))
        shutil.rmtree(folder)


def case_residuals():
    """FCCALRES on: the solve waits for the residuals question; F3 cancels, F4 computes."""
    folder = fresh_folder()
    base = opening(folder) + "ASSIGN COMMENTARY NONE;ASSIGN FCCALRES 2;\n"
    out = run(folder, base + SOLVE + show("LOTUS_RC")
              + "ASSIGN <LEVEL=GLOBAL> RC LITERAL 'F3';RESUME;\n" + show("LOTUS_RC")
              + "SET PERIOD 1921 1921;\n" + print_series("MYSIM:C.A") + "STOP;\n")
    lines = [l for l in out.splitlines() if l.startswith("@@") and l != "@@END"]
    check(lines == ["@@LOTUS_RC=SUSPEND", "@@LOTUS_RC="], "F3: %s" % lines)
    check(printed(out, "MYSIM:C.A").get("1921") == 41.9, "F3 solved all the same")
    out = run(folder, opening(folder, "YES")
              + "ASSIGN COMMENTARY NONE;ASSIGN FCCALRES 2;ASSIGN CHFFY 1931;\n" + SOLVE
              + "ASSIGN <LEVEL=GLOBAL> RESFY LITERAL '1925';"
              "ASSIGN <LEVEL=GLOBAL> RESFP LITERAL '1';"
              "ASSIGN <LEVEL=GLOBAL> RC LITERAL 'F4';RESUME;\n"
              + show("LOTUS_RC") + "ASSIGN E EXIST MYSIM:C.A;\n" + show("E") + "STOP;\n")
    check("from 1925 to 1930" in out, "F4: no residual pass over 1925 to 1930")
    check("from 1931 to 1941" in out, "F4: no forecast solve over 1931 to 1941")
    lines = [l for l in out.splitlines() if l.startswith("@@")]
    check(lines == ["@@LOTUS_RC=", "@@E=1"], "F4: %s" % lines)
    shutil.rmtree(folder)


def case_goal_search():
    """The same FCSOLVE with the goal search on makes C follow its goal by moving G."""
    folder = fresh_folder()
    goal = {str(y): 50.0 + 0.5 * (y - 1921) for y in range(1921, 1942)}
    values = ", ".join("%.1f" % goal[str(y)] for y in range(1921, 1942))
    out = run(folder, opening(folder) + PRECISE
              + "SET PERIOD 1921 1941;\nSERIES WORK:CGOAL = %s;\n" % values
              + "SET GOAL G_SEARCH YES G_SERIES WORK:CGOAL G_TARGET C G_LEVER G G_ADD NO "
                "G_TOL 0.001 G_ECHO G_NONE;\nFCSOLVE;\nSET GOAL G_SEARCH NO;\n"
              + print_solution() + print_series("MYSIM:G.A") + "STOP;\n")
    c = printed(out, "MYSIM:C.A")
    check(len(c) == 21, "goal: %d periods solved" % len(c))
    for year, want in goal.items():
        got = c.get(year)
        if got is None or abs(got - want) > 0.001 + 1e-9:
            check(False, "goal: C %s is %s, the goal %s" % (year, got, want))
            break
    # The moved lever solves the model to the goal: numpy with that G gives the same C.
    g = printed(out, "MYSIM:G.A")
    lever = list(KLEIN_DATA["G"])
    for year, x in g.items():
        lever[int(year) - 1920] = x
    close_to(solution_of(out), klein_solution(g=lever), 1e-5, "goal solution")
    shutil.rmtree(folder)


def case_bad_input():
    """A missing or wrong argument, a missing base bank or a failing MODINFO stops with a
    message naming it; MYSIM, the base bank and the globals stay as they were."""
    folder = fresh_folder()
    # BADBAS's MODINFO writes settings of its own before it fails.
    run(folder, "OPEN <PRIMARY=YES> BADBAS;\nPROCEDURE MODINFO;\nASSIGN <GLOBAL> MODFREQ Q;\n"
                "ASSIGN <GLOBAL> CHFFY 1999;\nASSIGN <GLOBAL> MODEL2 OTHER;\nNOSUCHCOMMAND;\n"
                "END;\nCLOSE BADBAS;\nSTOP;\n")
    setups = [("SETUP;", "SETUP: the system"), ("SETUP DOS MAYBE;", '"MAYBE"'),
              ("SETUP LINUX NO;", '"LINUX"')]
    for command, message in setups:
        out = run(folder, "Open <PROTECT=YES> DRIVER;\nASSIGN <GLOBAL> 32BIT OLD;\n"
                  + command + "\n" + show("32BIT") + "STOP;\n")
        check("@@32BIT=OLD" in out, "%s writes 32BIT" % command)
        check(message in out, "%s does not say %s" % (command, message))
    owns = [("OWNMOD;", "OWNMOD: give the folder"),
            ("OWNMOD '%s/' NOSUCH;" % folder, "NOSUCH cannot be opened"),
            ("OWNMOD '%s/' BADBAS;" % folder, "MODINFO procedure of BADBAS failed")]
    for command, message in owns:
        out = run(folder, opening(folder, "YES") + PRECISE + SOLVE + "%s\n" % command
                  + show("BASEBANK", "DRVOPEN", "GO2MMEN") + "ASSIGN E EXIST MYSIM:C.A;\n"
                  + "ASSIGN B CURRENT BANKS;\n" + show("E", "B") + "SUMMARY;\n"
                  + show("CURRENTSTATUS", "MODEL2") + "STOP;\n")
        g = globals_of(out, ["BASEBANK", "DRVOPEN", "GO2MMEN", "E", "B", "CURRENTSTATUS",
                             "MODEL2"])
        what = command.replace(folder, "<folder>")
        check(message in out, "%s does not say %s" % (what, message))
        check(g["BASEBANK"] == "KLEINBAS" and g["DRVOPEN"] == "YES" and g["E"] == "1",
              "%s changes the open system: %s" % (what, g))
        precise = KLEIN_STATUS.replace(",25,2,4,.1", ",500,2,8,0")
        check(g["CURRENTSTATUS"] == precise and g["MODEL2"] in (None, ""),
              "%s changes the settings: %s, MODEL2 %s" % (what, g["CURRENTSTATUS"],
                                                         g["MODEL2"]))
        banks = (g["B"] or "").split(",")
        check("MYSIM" in banks and "NOSUCH" not in banks and "BADBAS" not in banks,
              "%s leaves the banks %s" % (what, banks))
    check(not os.path.exists(os.path.join(folder, "NOSUCH.BNK")), "OWNMOD made NOSUCH.BNK")
    shutil.rmtree(folder)


def case_save_forecast():
    """SVMASTER writes base data with the solution over it; opened as a new system it gives
    the same solution."""
    folder = fresh_folder()
    out = run(folder, opening(folder) + PRECISE + SOLVE + print_solution()
              + "SVMASTER '%s/' KLEINBAS 'again';\n" % folder
              + "SVMASTER '%s/' FCST 'Forecast one' ;\n" % folder
              + "ORIGINAL;\nSTOP;\n")
    first = solution_of(out)
    check("cannot be saved into the base bank KLEINBAS" in out, "SVMASTER onto the base bank")
    check(os.path.exists(os.path.join(folder, "FCST.BNK")), "SVMASTER wrote no FCST.BNK")
    out = run(folder, "Open <PROTECT=YES> DRIVER;\nSETUP DOS NO;\nOWNMOD '%s/' FCST;\n" % folder
              + "ASSIGN <LEVEL=GLOBAL> LOTUS_RC LITERAL 'NEW';RESUME;\n" + show("BASEBANK")
              + "SUMMARY;\n" + show("CURRENTSTATUS") + PRECISE + SOLVE + print_solution()
              + "SET PERIOD 1920 1941;\n" + print_series("FCST:C.A") + "STOP;\n")
    g = globals_of(out, ["BASEBANK", "CURRENTSTATUS"])
    check(g["BASEBANK"] == "FCST", "the saved system's base bank is %s" % g["BASEBANK"])
    check(g["CURRENTSTATUS"] == KLEIN_STATUS, "the saved system's status %s"
          % g["CURRENTSTATUS"])
    again = solution_of(out)
    want = {v: {y: x for y, x in first[v].items()} for v in KLEIN_VARS}
    check(all(len(want[v]) == 21 for v in KLEIN_VARS), "first solution not read")
    # Both solves stop within ACCURACY 8 of the exact solution, from other start values.
    close_to(again, want, 1e-6, "solution of the saved system")
    close_to(again, klein_solution(), 1e-5, "solution of the saved system against numpy")
    saved = printed(out, "FCST:C.A")
    check(saved.get("1920") == 39.8, "the saved bank's history: %s" % saved.get("1920"))
    check(abs(saved.get("1941", 0) - first["C"]["1941"]) < 1e-9, "the saved bank's forecast")
    shutil.rmtree(folder)


def case_back_transforms():
    """The change functions as the driver's expressions send them (PCH, PCHYA, CAR, SAR,
    DIFFYA, DLOGYA onto DOT, ADOT, ZCAR, ZSAR, ADIFF, ADLOG) against the formulas here, and
    each back-transform of the change tool giving the level back to 1e-12, at three
    frequencies."""
    folder = tempfile.mkdtemp(prefix="driver_")
    frequencies = [("ANNUAL", "A", 1, "1990", 20), ("QUARTERLY", "Q", 4, "2000Q1", 24),
                   ("MONTHLY", "M", 12, "2000M1", 36)]
    rng = np.random.default_rng(7)
    for word, letter, p, first, n in frequencies:
        level = list(100 * np.cumprod(1 + rng.normal(0.01, 0.03, n)))
        negative = [x - 150 for x in level]  # levels below 0, for the period-to-period rows
        car = "APCH" if p == 1 else ("AQCAR" if p == 4 else "AMCAR")
        pchya = "APCH" if p == 1 else ("AQPCHYA" if p == 4 else "AMPCHYA")
        rows = [  # name, expression, back-transform, the function in Python (x, t)
            ("PCH", "DOT", "APCH", lambda x, t: 100 * (x[t] / x[t - 1] - 1)),
            ("PCHYA", "ADOT", pchya, lambda x, t: 100 * (x[t] / x[t - p] - 1)),
            ("CAR", "ZCAR", car, lambda x, t: 100 * ((x[t] / x[t - 1]) ** p - 1)),
            ("SAR", "ZSAR", None, lambda x, t: 100 * (x[t] / x[t - 1] - 1) * p),
            ("DIFF", "DIFF", "ALDIFF", lambda x, t: x[t] - x[t - 1]),
            ("DIFFYA", "ADIFF", None, lambda x, t: x[t] - x[t - p]),
            ("DLOGYA", "ADLOG", None, lambda x, t: float(np.log(x[t] / x[t - p]))),
        ]
        # The working copy is made afresh, as the change tool deletes it first.
        text = "Open <PROTECT=YES> DRIVER;\nCLEAR WORK;\nSET FREQUENCY %s;\n" % word
        for series, values in (("LV", level), ("NG", negative)):
            text += "SET PERIOD %s %s;\n" % (first, period_code(first, p, n - 1))
            text += "SERIES WORK:%s = %s;\n" % (series, ", ".join("%.12f" % v for v in values))
        text += "SERIES WORK:_CHANGE._TEMP = WORK:LV;\n"
        for name, expr, back, _ in rows:
            text += "SERIES WORK:F%s = %s(WORK:LV);\n" % (name, expr)
            if back:
                # The relative error, in millionths, so that 1e-12 shows in ten places.
                text += ("SERIES WORK:E%s = (%s(WORK:F%s) - WORK:LV) / WORK:LV * 1000000;\n"
                         % (name, back, name))
        text += print_series(*["WORK:F%s" % r[0] for r in rows])
        text += print_series(*["WORK:E%s" % r[0] for r in rows if r[2]])
        text += "SERIES WORK:_CHANGE._TEMP = WORK:NG;\n"
        text += "SERIES WORK:GPCH = (APCH(DOT(WORK:NG)) - WORK:NG) / WORK:NG * 1000000;\n"
        text += "SERIES WORK:GDIFF = (ALDIFF(DIFF(WORK:NG)) - WORK:NG) / WORK:NG * 1000000;\n"
        out = run(folder, text + print_series("WORK:GPCH", "WORK:GDIFF") + "STOP;\n")
        keys = [period_key(first, p, t) for t in range(n)]
        for name, expr, back, formula in rows:
            got = printed(out, "WORK:F" + name)
            lag = p if name in ("PCHYA", "DIFFYA", "DLOGYA") else 1
            for t in range(lag, n):
                want = formula(level, t)
                y = got.get(keys[t])
                if y is None or abs(y - want) > 1e-8 * max(1.0, abs(want)):
                    check(False, "%s %s(%s) at %s is %s, not %.10f"
                          % (word, name, expr, keys[t], y, want))
                    break
            if back:
                errors = printed(out, "WORK:E" + name)
                worst = max((abs(e) for e in errors.values()), default=None)
                check(len(errors) == n - lag and worst is not None and worst <= 1e-6,
                      "%s %s back by %s: %d periods, worst %s" % (word, name, back,
                                                                 len(errors), worst))
        for name in ("GPCH", "GDIFF"):
            errors = printed(out, "WORK:" + name)
            worst = max((abs(e) for e in errors.values()), default=None)
            check(len(errors) == n - 1 and worst is not None and worst <= 1e-6,
                  "%s %s below 0: %d periods, worst %s" % (word, name, len(errors), worst))
    shutil.rmtree(folder)


MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]


def period_key(first, p, t):
    """The key printed() gives to the t-th period from first."""
    year = int(first[:4]) + t // p
    if p == 1:
        return str(year)
    if p == 4:
        return "%dQ%d" % (year, t % 4 + 1)
    return "%d%s" % (year, MONTHS[t % 12])


def period_code(first, p, t):
    year = int(first[:4]) + t // p
    if p == 1:
        return str(year)
    return "%d%s%d" % (year, "Q" if p == 4 else "M", t % p + 1)


def case_display():
    """Display: DPSETUP and DPSERLIST give the pick lists; DPVVARS evaluates the requests."""
    folder = fresh_folder()
    out = run(folder, opening(folder) + PRECISE + SOLVE + show("MARK")
              + "DPSETUP;DPSERLIST;\n"
              + "ASSIGN EN LITERAL '#DPLISTS:_ENDOGENOUS_';ASSIGN EX LITERAL "
                "'#DPLISTS:_EXOGENOUS_';\n" + show("EN", "EX")
              + "LIST WORK:OWNLIST = 'MYSIM:C.A','MYSIM:C.A/KLEINBAS:C.A';\nDPVVARS;\n"
              + "SET PERIOD 1921 1941;\n" + print_series("WORK:MYSIM1", "WORK:MYSIM2")
              + "CLEAR WORK; CLOSE #LISTBANK,#MODBANK;\nCLOSE #DPBANK ;\n"
              + "DPSETUP;\n" + show("DPFY") + "ORIGINAL;\nSTOP;\n")
    g = globals_of(out, ["EN", "EX", "DPFY"])
    check(g["EN"] == "C,I,WP,X,P,K", "_ENDOGENOUS_ is %s" % g["EN"])
    check(g["EX"] == "A,G,T,WG", "_EXOGENOUS_ is %s" % g["EX"])
    check(g["DPFY"] == "1921", "DPSETUP after the display banks were closed")
    want = klein_solution()["C"]
    one = printed(out, "WORK:MYSIM1")
    two = printed(out, "WORK:MYSIM2")
    close_to({"C": one}, {"C": want}, 1e-5, "DPVVARS entry 1")
    ratio = {y: x / KLEIN_DATA["C"][int(y) - 1920] for y, x in want.items()}
    close_to({"C": two}, {"C": ratio}, 1e-5, "DPVVARS entry 2")
    check(" ** " not in out[out.find("@@MARK"):], "the display flow reports an error")
    shutil.rmtree(folder)


# The change tool's texts as the engine receives them, after the client word table: the
# tool's "Databank Modify=Update" arrives as "MODIFY=OVERLAY", its "CALCULATIONS MISSING n"
# as "CALCULATE G_MAX n".
CHANGE_G = """CHSETUP;
CHSERLIST;
LIST WORK:_CHANGE_ = #WORK:_STOCHASTIC_ * G;
TELL '@@STOCH=#_CHANGE_[0]';
LIST WORK:_CHANGE_ = #WORK:_EXOGENOUS_ * G;
TELL '@@EXOG=#_CHANGE_[0]';
DRIVER:HISTPER;
SERIES <#CHFFY|:#CHFFP #CHLFY|:#CHLFP> WORK:OLDSERIES.#MODFREQ = MYSIM:G.#MODFREQ;
SET PERIOD 1920:1 1941:1;
Delete <Data> Series WORK:_CHANGE._TEMP;Compress Work;
Copy <Data Respect No> Series MYSIM:G.A As WORK:_CHANGE._TEMP;
Series <ANNUAL 1930> WORK:_CHANGE._TEMP = 10;
Series <ANNUAL 1931> WORK:_CHANGE._TEMP = APCH(10);
Copy <#CHFFY|:|#CHFFP #CHLFY|:|#CHLFP Data Respect Yes Databank MODIFY=OVERLAY> Series WORK:_CHANGE._TEMP AS MYSIM:G.A;
IF ('#SIZE'=='LARGE'); LIST WORK:CHEXOG.LOAD = #WORK:CHEXOG.LOAD + G; END;
Delete <Data> Series WORK:_CHANGE._TEMP;
CHSERSTOP YES;
"""


def case_change_exogenous():
    """Change: an exogenous series changed through the change tool's texts is solved with;
    the difference file replays it; CHRESET takes it back."""
    folder = fresh_folder()
    out = run(folder, opening(folder) + PRECISE + CHANGE_G + show("CHFDY", "OVERPER")
              + SOLVE + print_solution() + print_series("MYSIM:G.A") + "CHCMDDF;\n"
              + show("CHANGE_CANCEL") + "CHRESET;\nSET PERIOD 1921 1941;\n"
              + print_series("MYSIM:G.A") + "ORIGINAL;\nSTOP;\n")
    g = globals_of(out, ["STOCH", "EXOG", "CHFDY", "OVERPER", "CHANGE_CANCEL"])
    check(g == {"STOCH": "0", "EXOG": "1", "CHFDY": "1920", "OVERPER": "1",
                "CHANGE_CANCEL": "1"}, "change globals %s" % g)
    lever = list(KLEIN_DATA["G"])
    lever[1930 - 1920] = 10.0
    lever[1931 - 1920] = 11.0  # APCH(10) on the 10 before it
    changed = printed(out, "MYSIM:G.A")
    check(changed.get("1931") == 11.0, "APCH in a change gives %s" % changed.get("1931"))
    close_to(solution_of(out), klein_solution(g=lever), 1e-5, "solution after the change")
    difference = os.path.join(folder, "KLEINBASD.CMD")
    check(os.path.exists(difference), "CHCMDDF wrote no KLEINBASD.CMD")
    # The last print of G comes after CHRESET: the base values again.
    reset = printed(out[out.rfind("@@CHANGE_CANCEL"):], "MYSIM:G.A")
    check(reset.get("1930") == 5.2 and reset.get("1931") == 5.9,
          "CHRESET leaves the change in MYSIM: %s" % reset)
    # The difference file brings the change back into a fresh MYSIM.
    out = run(folder, "OPEN <PRIMARY=YES> REPLAY;\nOBEY KLEINBASD;\nSET FREQUENCY ANNUAL;\n"
              "SET PERIOD 1930 1931;\n" + print_series("REPLAY:G.A") + "STOP;\n")
    replayed = printed(out, "REPLAY:G.A")
    check(replayed == {"1930": 10.0, "1931": 11.0}, "the difference file gives %s" % replayed)
    shutil.rmtree(folder)


def case_change_stochastic():
    """Change of a stochastic series and of an add factor: PUTCHSTF and GETADDFACTORS."""
    folder = fresh_folder()
    text = (opening(folder) + PRECISE + SOLVE + "CHSETUP;\nCHSERLIST;\n"
            "LIST WORK:_CHANGE_ = #WORK:_STOCHASTIC_ * C;\nTELL '@@STOCH=#_CHANGE_[0]';\n"
            "DRIVER:HISTPER;\n"
            "SERIES <#CHFFY|:#CHFFP #CHLFY|:#CHLFP> WORK:OLDSERIES.#MODFREQ = "
            "MYSIM:C.#MODFREQ;\n"
            "PUTCHSTF C YES 1 NO;\nLIST WORK:X = #MYSIM:_INACTIVE_;\n"
            "ASSIGN IN LITERAL '#MYSIM:_INACTIVE_';\n" + show("IN")
            + "PUTCHSTF C NO 0 NO;\nASSIGN IN LITERAL '#MYSIM:_INACTIVE_';\n" + show("IN")
            + "PUTCHSTF C;\nGETADDFACTORS C;\n"
            "SET PERIOD 1921 1922;\n" + print_series("WORK:BASE.ADD", "MYSIM:C.ORIGINAL")
            + "CHSERSTOP NO;\nCHSERSTOP MAYBE;\nORIGINAL;\nSTOP;\n")
    out = run(folder, text)
    g = globals_of(out, ["STOCH"])
    check(g["STOCH"] == "1", "C is not among the stochastic series")
    ins = [l for l in out.splitlines() if l.startswith("@@IN=")]
    check(ins == ["@@IN=C", "@@IN=null"], "the excluded series %s" % ins)
    check("PUTCHSTF: give the series" in out, "PUTCHSTF without arguments")
    check("CHSERSTOP: the answer must be YES or NO" in out, "CHSERSTOP MAYBE")
    check(printed(out, "WORK:BASE.ADD") == {"1921": 0.0, "1922": 0.0},
          "an add factor found nowhere is not 0")
    original = printed(out, "MYSIM:C.ORIGINAL")
    check(abs(original.get("1921", 0) - 43.928383) < 1e-5, "the original values %s" % original)
    shutil.rmtree(folder)


def make_quarterly(folder):
    with open(os.path.join(SAMPLES, "quarterly", "make_quarterly.cmd")) as f:
        out = run(folder, f.read())
    assert " ** " not in out, out


def case_quarterly_annual_change():
    """The quarterly system: annual change interpolated back with DEANNUAL."""
    folder = tempfile.mkdtemp(prefix="driver_")
    make_quarterly(folder)
    out = run(folder, "Open <PROTECT=YES> DRIVER;\nSETUP UNIX NO;\nOWNMOD '%s/' QBASE;\n" % folder
              + show("MODFREQ", "CHANNUAL") + "ASSIGN COMMENTARY NONE;\n" + SOLVE
              + "CHSETUP;\nCHSERLIST;\nDRIVER:HISTPER;\n" + show("CHFDY", "OVERPER")
              + "SET FREQUENCY ANNUAL;\nSET PERIOD 1999 2009;\n"
              "COLLAPSE  <ANNUAL #CHFDY #CHLFY  CALCULATE G_MAX 3 DATABANK MODIFY REPLACE "
              "PARTIAL>  WORK:SOLU.A = MYSIM:G.Q #CHCONV ;\n"
              "Series <ANNUAL 2005> WORK:SOLU.A = 80;\n"
              "DEANNUAL G NO;\n" + show("INTERPERR")
              + "SET FREQUENCY ANNUAL;\nSET PERIOD 2005 2005;\n"
              "COLLAPSE WORK:BACK = MYSIM:G.Q AVERAGE;\n" + print_series("WORK:BACK")
              + "DELETE WORK:SOLU.A;\nDEANNUAL G NO;\n" + show("INTERPERR")
              + "CHSERSTOP YES;\n" + SOLVE + "SET FREQUENCY QUARTERLY;\n"
              "SET PERIOD 2000Q1 2009Q4;\n" + print_series("MYSIM:Y.Q") + "STOP;\n")
    g = globals_of(out, ["MODFREQ", "CHANNUAL", "CHFDY", "OVERPER"])
    check(g == {"MODFREQ": "Q", "CHANNUAL": "2", "CHFDY": "1999", "OVERPER": "4"},
          "quarterly globals %s" % g)
    errs = [l for l in out.splitlines() if l.startswith("@@INTERPERR=")]
    check(errs == ["@@INTERPERR=0", "@@INTERPERR=1"], "INTERPERR %s" % errs)
    back = printed(out, "WORK:BACK").get("2005")
    check(back is not None and abs(back - 80) < 1e-8, "2005 averages %s, not 80" % back)
    y = printed(out, "MYSIM:Y.Q")
    check(len(y) == 40, "the quarterly solve gives %d quarters" % len(y))
    shutil.rmtree(folder)



def case_annual_view():
    """A quarterly system shown by the year (CHANNUAL 2): DPVVARS writes WORK:MYSIM<i>.A,
    the years of the quarterly request by DPCONV, and the session keeps its quarters."""
    folder = tempfile.mkdtemp(prefix="driver_")
    make_quarterly(folder)
    out = run(folder, "Open <PROTECT=YES> DRIVER;\nSETUP UNIX NO;\nOWNMOD '%s/' QBASE;\n" % folder
              + "ASSIGN COMMENTARY NONE;\n" + SOLVE + show("CHANNUAL", "DPCONV")
              + "DPSETUP;DPSERLIST;\nLIST WORK:OWNLIST = 'MYSIM:Y.Q','MYSIM:Y.Q - QBASE:Y.Q';\n"
              "DPVVARS;\nASSIGN F CURRENT FREQUENCY;\n" + show("F")
              + print_series("MYSIM:Y.Q")
              + "SET FREQUENCY ANNUAL;SET PERIOD 2000 2009;\n"
              + print_series("WORK:MYSIM1.A", "WORK:MYSIM2.A") + "STOP;\n")
    g = globals_of(out, ["CHANNUAL", "DPCONV", "F"])
    check(g["CHANNUAL"] == "2" and g["DPCONV"] == "AVERAGE", "annual view globals %s" % g)
    check((g["F"] or "").upper().startswith("Q"), "DPVVARS leaves the frequency %s" % g["F"])
    quarters = printed(out, "MYSIM:Y.Q")
    years = printed(out, "WORK:MYSIM1.A")
    check(len(quarters) == 40 and len(years) == 10,
          "annual view: %d quarters, %d years" % (len(quarters), len(years)))
    for year in range(2000, 2010):
        want = np.mean([quarters.get("%dQ%d" % (year, q), np.nan) for q in range(1, 5)])
        got = years.get(str(year))
        if got is None or abs(got - want) > 1e-8 * max(1.0, abs(want)):
            check(False, "annual view: %d is %s, the quarters average %.10f" % (year, got, want))
            break
    check(len(printed(out, "WORK:MYSIM2.A")) == 10, "annual view: the second request")
    check(" ** " not in out[out.find("@@CHANNUAL"):], "the annual view reports an error")
    shutil.rmtree(folder)


def case_inactive_series():
    """A stochastic series excluded in the change tool keeps its values in the solve; the
    model bank is not written and the equation is in force again after the solve."""
    folder = fresh_folder()
    out = run(folder, opening(folder) + PRECISE + "CHSETUP;\nCHSERLIST;\nPUTCHSTF C YES 0 NO;\n"
              "CHSERSTOP YES;\n" + SOLVE + print_solution()
              + "ASSIGN A LITERAL '#MYSIM:KLEIN.INACTIVE';\n" + show("A", "FCSKIPPED")
              + "PUTCHSTF C NO 0 NO;\n" + SOLVE + "TELL '@@AGAIN';\n" + print_solution()
              + "STOP;\n")
    first, second = out.split("@@AGAIN", 1)
    fixed = solution_of(first)
    c = fixed["C"]
    check(all(abs(c.get(str(y), 0) - KLEIN_DATA["C"][y - 1920]) < 1e-9 for y in range(1921, 1942)),
          "an excluded series is solved: %s" % c)
    # The rest of the model solves around the data of C: X = C + I + G in every year.
    for year in ("1925", "1935"):
        x = fixed["X"][year]
        want = c[year] + fixed["I"][year] + KLEIN_DATA["G"][int(year) - 1920]
        check(abs(x - want) < 1e-6, "with C excluded, X %s is %s, not %s" % (year, x, want))
    g = globals_of(first, ["A", "FCSKIPPED"])
    check(g["A"] == "null" and g["FCSKIPPED"] == "", "after the solve: %s" % g)
    close_to(solution_of(second), klein_solution(), 1e-5, "C included again")
    check("cannot be found" not in out, "the first opening reports a missing MYSIM")
    out = run(folder, "OPEN <PROTECT=YES> KLEINMOD;\nASSIGN I EXIST LIST KLEINMOD:KLEIN.INACTIVE;\n"
              + show("I") + "STOP;\n")
    check("@@I=0" in out, "the model bank was written")
    shutil.rmtree(folder)


def case_transforms_pandas():
    """The engine functions behind PCH, PCHYA, CAR, SAR, DIFFYA and DLOGYA, as the driver's
    expressions reach the engine through the client word table, against pandas."""
    import pandas as pd
    folder = tempfile.mkdtemp(prefix="driver_")
    rng = np.random.default_rng(11)
    for word, p, first in (("QUARTERLY", 4, "2001Q1"), ("MONTHLY", 12, "2001M1"),
                           ("ANNUAL", 1, "1981")):
        n = 3 * p + 8
        # Positional shifts: the t-th value is the t-th period from the first.
        level = pd.Series(100 * np.cumprod(1 + rng.normal(0.01, 0.02, n)))
        rows = [("PCH", "DOT", level.pct_change() * 100),
                ("PCHYA", "ADOT", level.pct_change(p) * 100),
                ("CAR", "ZCAR", ((level / level.shift(1)) ** p - 1) * 100),
                ("SAR", "ZSAR", level.pct_change() * 100 * p),
                ("DIFFYA", "ADIFF", level.diff(p)),
                ("DLOGYA", "ADLOG", np.log(level).diff(p))]
        text = "CLEAR WORK;\nSET FREQUENCY %s;\nSET PERIOD %s %s;\n" % (
            word, first, period_code(first, p, n - 1))
        text += "SERIES WORK:LV = %s;\n" % ", ".join("%.12f" % v for v in level)
        for name, engine_word, _ in rows:
            text += "SERIES WORK:F%s = %s(WORK:LV);\n" % (name, engine_word)
        out = run(folder, text + print_series(*["WORK:F" + r[0] for r in rows]) + "STOP;\n")
        keys = [period_key(first, p, t) for t in range(n)]
        for name, engine_word, want in rows:
            got = printed(out, "WORK:F" + name)
            expected = {keys[t]: v for t, v in enumerate(want) if not np.isnan(v)}
            check(set(got) == set(expected), "%s %s: periods %d, pandas %d"
                  % (word, name, len(got), len(expected)))
            for key, v in expected.items():
                y = got.get(key)
                if y is None or abs(y - v) > 1e-8 * max(1.0, abs(v)):
                    check(False, "%s %s at %s is %s, pandas %.10f" % (word, name, key, y, v))
                    break
    shutil.rmtree(folder)


def case_monitor_list():
    """The Solve Options' monitor list is traced by FCSOLVE; deleting it stops the trace."""
    folder = fresh_folder()
    out = run(folder, opening(folder) + "ASSIGN COMMENTARY NONE;ASSIGN CHLFY 1922;\n"
              + "LIST MYSIM:KLEIN.MONITOR = C;\n" + SOLVE + "TELL '@@MARK=1';\n"
              + "DELETE LIST MYSIM:KLEIN.MONITOR;COMPRESS MYSIM;\n" + SOLVE + "STOP;\n")
    before, after = out.split("\n@@MARK=1")
    traced = {line.split()[3] for line in before.splitlines() if line.startswith(" >> ")}
    check(traced == {"C"}, "the monitor list traces %s" % traced)
    check(" >> " not in after, "a deleted monitor list is still traced")
    shutil.rmtree(folder)

CASES = [case_open_solve_close, case_simulation_bank_answers, case_residuals,
         case_goal_search, case_bad_input, case_save_forecast, case_back_transforms,
         case_display, case_change_exogenous, case_change_stochastic,
         case_quarterly_annual_change, case_monitor_list, case_annual_view,
         case_inactive_series, case_transforms_pandas]

if __name__ == "__main__":
    wanted = sys.argv[5:]
    passed = failed = 0
    for case in CASES:
        if wanted and case.__name__ not in wanted:
            continue
        before = len(FAILURES)
        case()
        ok = len(FAILURES) == before
        passed += ok
        failed += not ok
        print("%s: %s" % (case.__name__, "ok" if ok else "FAILED"))
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)
