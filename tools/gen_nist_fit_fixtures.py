#!/usr/bin/env python3
"""Writes engine/estim/fit_nist_test_table.inc: for each NIST StRD linear regression set
(tests/data/nist/linear/*.dat) the data as a PRN file, the commands that import it and fit
its model with FIT, and the certified coefficients, standard deviations and residual sum of
squares in the order FIT stores them (the regressors, then the constant). The certified
values are kept as the text the file gives; the test reads them with strtod.

Run from the repository root: python3 tools/gen_nist_fit_fixtures.py
"""
import glob
import os
import re


def read_set(path):
    with open(path) as f:
        lines = f.read().splitlines()
    starts = [i for i, line in enumerate(lines) if line.lstrip().startswith("Data:")]
    header = lines[starts[-1]].split()[1:]
    rows = [line.split() for line in lines[starts[-1] + 1:] if line.strip()]
    params = {}
    for line in lines[:starts[-1]]:
        m = re.match(r"\s+B(\d+)\s+(\S+)\s+(\S+)\s*$", line)
        if m:
            params[int(m.group(1))] = (m.group(2), m.group(3))
    rss = None
    for line in lines[:starts[-1]]:
        m = re.match(r"Residual\s+\d+\s+(\S+)\s+(\S+)", line)
        if m:
            rss = m.group(1)
    # One predictor with several slopes: a polynomial in it (Longley is labelled a
    # polynomial too, but has six predictors).
    polynomial = len(header) == 2 and len([k for k in params if k > 0]) > 1
    intercept = 0 in params
    return header, rows, params, rss, polynomial, intercept


def main():
    out = ["// Written by tools/gen_nist_fit_fixtures.py from tests/data/nist/linear; do not edit.",
           "// {title, PRN text, commands, certified coefficients and standard deviations in the",
           "// order FIT stores them (regressors, then the constant), residual sum of squares}"]
    for path in sorted(glob.glob("tests/data/nist/linear/*.dat")):
        title = os.path.splitext(os.path.basename(path))[0]
        header, rows, params, rss, polynomial, intercept = read_set(path)
        names = [name.upper() for name in header]
        text = " ".join(names) + "\n" + "".join(" ".join(row) + "\n" for row in rows)
        n = len(rows)
        commands = ["SET PERIOD 1901 %d;" % (1900 + n), "IMPORT set;"]
        slopes = sorted(k for k in params if k > 0)
        # The model as a user writes it: powers as expression terms, the engine's own
        # constant (stored after the regressors) unless the set has none.
        if polynomial:
            regressors = ["X"] + ["X**%d" % power for power in slopes[1:]]
        else:
            regressors = names[1:]
        if intercept:
            commands.append("EQUATION <AUTOFIT NO> E Y = %s;" % ", ".join(regressors))
        else:
            commands.append("EQUATION <AUTOFIT NO CONSTANT NO> E Y = %s;" % ", ".join(regressors))
        commands.append("FIT <COEFFS YES COVAR YES STATS YES SERIES NO>;")
        commands.append("STOP;")
        order = slopes + ([0] if intercept else [])
        out.append("{\"%s\",\nR\"prn(%s)prn\",\nR\"cmd(%s\n)cmd\",\n{%s},\n{%s},\n\"%s\"}," % (
            title, text, "\n".join(commands),
            ", ".join('"%s"' % params[k][0] for k in order),
            ", ".join('"%s"' % params[k][1] for k in order), rss))
    with open("engine/estim/fit_nist_test_table.inc", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
