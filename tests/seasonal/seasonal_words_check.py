#!/usr/bin/env python3
"""MSADJ and QSADJ end to end: the real squor32 runs the SUPPORT procedures, which run the
real X-11 programs found along PATH.

1. A monthly and a quarterly series are adjusted by the engine words; the same series are
   written as option and data files by this script, the programs are run on them by hand,
   and their table files are read into a second bank. The tables the words stored must be
   the ones the hand runs give, value for value.
2. Failures: a missing program, a program that exits 1, one that ends without a table file,
   one that runs past the time limit, and input the words refuse. Each is a failed command
   with its message (errors.out); nothing is stored, and no scratch folder is left.

Usage: seasonal_words_check.py SQUOR32 PROGRAM_FOLDER [--bless]
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def monthly_values():
    return [round(100 + 0.5 * t + 10 * math.sin(2 * math.pi * t / 12) + 3 * math.cos(t * 1.7), 2)
            for t in range(72)]


def quarterly_values():
    return [round(200 + 2 * t + 15 * math.sin(2 * math.pi * t / 4 + 0.3) + 2 * math.cos(t * 2.1), 2)
            for t in range(24)]


def series_command(freq, first, last, name, values):
    return "SERIES < %s %s %s > %s = %s;\n" % (freq, first, last, name,
                                                " ".join("%.2f" % v for v in values))


def option_file(name, monthly, years, tables, print_level):
    """The program's option file as its command-file keywords read it (FMT 2: two records a
    year monthly, one quarterly; two decimals in the data)."""
    records = [("FMT", "2"), ("SER", name), ("INDEC", "2"), ("BEGOB", "1"), ("BEGYR", "2001"),
               ("LSTOB", "12" if monthly else "4"), ("LSTYR", str(2000 + years)),
               ("ADDMUL", "M"), ("SEAADJ", "Y"), ("OUTDEC", "2"), ("PRTOUT", print_level),
               ("NUMTBL", str(len(tables)))]
    records += [("TBL(%d)" % (n + 1), t) for n, t in enumerate(tables)]
    records += [("TBLFMT", "(12F12.4)" if monthly else "(4F12.4)")]
    return "".join("%s\n%s\n" % r for r in records)


def data_file(name, monthly, values):
    per_year = 12 if monthly else 4
    out = []
    for year in range(len(values) // per_year):
        row = values[year * per_year:(year + 1) * per_year]
        fields = ["%12.2f" % v for v in row]
        tail = "%02d%-6s" % ((2001 + year) % 100, name[:6])
        if monthly:
            out.append("".join(fields[:6]))
            out.append("".join(fields[6:]) + tail)
        else:
            out.append("".join(fields) + " " * 24 + tail)
    return "\n".join(out) + "\n"


def run_by_hand(program_folder, program, option_text, data_text, work):
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, program + ".opt"), "w") as f:
        f.write(option_text)
    with open(os.path.join(folder, program + ".dat"), "w") as f:
        f.write(data_text)
    subprocess.run([os.path.join(program_folder, program)], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.join(folder, program + ".tbl")


def run_engine(engine, folder, script, env):
    os.makedirs(os.path.join(folder, "support"), exist_ok=True)
    shutil.copy(os.path.join(os.path.dirname(engine), "support", "SUPPORT.BNK"),
                os.path.join(folder, "support"))
    run = subprocess.run([engine, "-c"], input=script, cwd=folder, env=env, text=True,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return run.returncode, run.stdout, run.stderr


def leftovers(tmp):
    return [n for n in os.listdir(tmp) if n.startswith("quorin-x11")]


def print_rows(output, title):
    """The value pairs of the PRINT of two series that follows the line "table " + title, up
    to the next such line."""
    rows = []
    lines = output.splitlines()
    at = lines.index("table " + title)
    for line in lines[at + 1:]:
        if line.startswith("table ") or line.startswith("end of tables"):
            break
        m = re.match(r"^\s+(JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC|Q[1-4])\s+(\S+)\s+(\S+)\s*$",
                     line)
        if m:
            rows.append((m.group(2), m.group(3)))
    return rows


def check_results(engine, program_folder, work):
    folder = os.path.join(work, "results")
    tmp = os.path.join(work, "tmp-results")
    os.makedirs(folder)
    os.makedirs(tmp)
    hand_monthly = run_by_hand(program_folder, "msadj",
                               option_file("GDP", True, 6, ["D10", "D11", "D12"], "D"),
                               data_file("GDP", True, monthly_values()), work)
    hand_quarterly = run_by_hand(program_folder, "qsadj",
                                 option_file("GAS", False, 6, ["D11"], "S"),
                                 data_file("GAS", False, quarterly_values()), work)
    script = (series_command("M", "2001M1", "2006M12", "GDP", monthly_values()) +
              series_command("Q", "2001Q1", "2006Q4", "GAS", quarterly_values()) +
              "SET FREQ MONTHLY;\nSET PERIOD 2001M1 2006M12;\n"
              "MSADJ gdp D10,D11,D12 Multiplicative Full 2 Short 1.50 2.50 "
              "0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N;\n"
              "SET FREQ QUARTERLY;\nSET PERIOD 2001Q1 2006Q4;\n"
              "QSADJ gas D11 Multiplicative Full 2 Short 1.50 2.50;\n"
              "OPEN <PRIMARY MESSAGE NO> HAND;\n"
              "OBEY '%s';\nOBEY '%s';\n"
              "SET FREQ MONTHLY;\nSET PERIOD 2001M1 2006M12;\n"
              "TELL 'table GDP.D10';\nPRINT <PLACES 4> WORK:GDP.D10, HAND:GDP.D10;\n"
              "TELL 'table GDP.D11';\nPRINT <PLACES 4> WORK:GDP.D11, HAND:GDP.D11;\n"
              "TELL 'table GDP.D12';\nPRINT <PLACES 4> WORK:GDP.D12, HAND:GDP.D12;\n"
              "SET FREQ QUARTERLY;\nSET PERIOD 2001Q1 2006Q4;\n"
              "TELL 'table GAS.D11';\nPRINT <PLACES 4> WORK:GAS.D11, HAND:GAS.D11;\n"
              "TELL 'end of tables';\nSTOP;\n"
              % (hand_monthly, hand_quarterly))
    env = dict(os.environ, PATH=program_folder + os.pathsep + os.environ.get("PATH", ""),
               TMPDIR=tmp, APATH="support")
    status, output, errors = run_engine(engine, folder, script, env)
    problems = []
    if status != 0 or errors:
        problems.append("session ended with %d: %s" % (status, errors))
    if "Print level Standard" not in output:
        problems.append("D12 at Short: no line saying the print level was raised")
    for title, count in (("GDP.D10", 72), ("GDP.D11", 72), ("GDP.D12", 72), ("GAS.D11", 24)):
        if "table " + title not in output.splitlines():
            problems.append("no print of " + title)
            continue
        rows = print_rows(output, title)
        if len(rows) != count:
            problems.append("%s: %d values printed, %d wanted" % (title, len(rows), count))
        differ = [r for r in rows if r[0] != r[1] or not re.match(r"^-?\d+\.\d{4}$", r[0])]
        if differ:
            problems.append("%s differs from the hand run: %s" % (title, differ[:3]))
    if leftovers(tmp):
        problems.append("scratch folders left: %s" % leftovers(tmp))
    if problems:
        print(output)
    return problems


FAKE_PROGRAM = """#!/bin/sh
# Stands in for the program: what it does depends on the series named in its option file.
case "$(sed -n '4p' msadj.opt)" in
  REJECT) echo 'THE SERIES IS REJECTED' > msadj.err; exit 1 ;;
  NOTABLE) exit 0 ;;
  SLOW) exec sleep 30 ;;
  *) exit 3 ;;
esac
"""

ERROR_SCRIPT = """SET GLOBAL NA MISS;
SERIES < M 2001M1 2006M12 > REJECT = %(m)s;
SERIES < M 2001M1 2006M12 > NOTABLE = %(m)s;
SERIES < M 2001M1 2006M12 > SLOW = %(m)s;
SERIES < M 2001M1 2006M12 > OTHER = %(m)s;
SERIES < M 2004M2 2006M12 > SHORT = %(short)s;
SERIES < M 2001M1 2006M12 > HOLE = %(hole)s;
SERIES < Q 2001Q1 2006Q4 > GAS = %(q)s;
SET FREQ MONTHLY;
SET PERIOD 2001M1 2006M12;
MSADJ reject D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N;
MSADJ notable D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N;
MSADJ slow D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N;
MSADJ other D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N;
QSADJ gas D11 Additive Full 1 Short 1.50 2.50;
MSADJ nosuch D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N;
MSADJ gas.q D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N;
MSADJ short D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N;
MSADJ hole D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N;
MSADJ other D14 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N;
MSADJ other D11 Additive Full 1 Short 2.50 1.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N;
MSADJ other D11 Additive Full 1 Short 1.50 2.50;
INTERFACE MSADJ other 'D11';
INDEX SERIES *.*;
STOP;
"""


def check_failures(engine, work, bless):
    folder = os.path.join(work, "failures")
    tmp = os.path.join(work, "tmp-failures")
    fake = os.path.join(work, "fake")
    for d in (folder, tmp, fake):
        os.makedirs(d)
    with open(os.path.join(fake, "msadj"), "w") as f:
        f.write(FAKE_PROGRAM)
    os.chmod(os.path.join(fake, "msadj"), 0o755)
    m = monthly_values()
    values = {"m": " ".join("%.2f" % v for v in m),
              "short": " ".join("%.2f" % v for v in m[:35]),
              "hole": " ".join("%.2f" % v for v in m[:30]) + " MISS " +
                      " ".join("%.2f" % v for v in m[31:]),
              "q": " ".join("%.2f" % v for v in quarterly_values())}
    # Only the fake program's folder and the system's: no qsadj anywhere.
    env = dict(os.environ, PATH=fake + os.pathsep + "/usr/bin:/bin", TMPDIR=tmp, APATH="support",
               QUORIN_X11_TIME_LIMIT="0.5")
    status, output, errors = run_engine(engine, folder, ERROR_SCRIPT % values, env)
    # A listing dates each series by the day it was stored: today, which the expected text
    # cannot know.
    output = re.sub(r"^(SERIES +\S+ +)\d{1,2} [A-Z]{3} \d{4} ", r"\1DD MON YYYY ", output,
                    flags=re.M)
    problems = []
    if status != 2 or errors:
        problems.append("session ended with %d, 2 wanted: %s" % (status, errors))
    expected_file = os.path.join(HERE, "errors.out")
    if bless:
        with open(expected_file, "w") as f:
            f.write(output)
    with open(expected_file) as f:
        expected = f.read()
    if output != expected:
        import difflib
        problems.append("output differs from errors.out:\n" + "".join(
            difflib.unified_diff(expected.splitlines(True), output.splitlines(True))))
    if leftovers(tmp):
        problems.append("scratch folders left: %s" % leftovers(tmp))
    return problems


def main():
    engine = os.path.abspath(sys.argv[1])
    program_folder = os.path.abspath(sys.argv[2])
    bless = "--bless" in sys.argv[3:]
    work = tempfile.mkdtemp(prefix="seasonal-words-")
    try:
        problems = check_results(engine, program_folder, work)
        problems += check_failures(engine, work, bless)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
