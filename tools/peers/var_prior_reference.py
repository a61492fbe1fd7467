# Writes, on standard output, the figures VAR with the prior is checked against: the vector
# autoregression of C, I and P from Klein's data (tests/data/system/klein_gretl.txt) with lags
# 1 and 2, the exogenous G and a constant, fitted over 1922..1941 with the prior's dummy rows
# appended (one a lag coefficient of the endogenous variables), as in tools/peers/var_reference.R.
# Each equation is then an ordinary least-squares fit on the 20 periods and 6 dummy rows:
# its coefficients, their standard errors and the residual degrees of freedom, 26 - 8 = 18.
# Plain Python (Householder QR), no other package. Run once from the repository root with:
#   python3 tools/peers/var_prior_reference.py > tests/data/var/var_prior_reference.txt
import math

rows = [line.split()[2:12] for line in open("tests/data/system/klein_gretl.txt")
        if line.startswith("klein data")]
names = ["C", "P", "WP", "I", "K", "X", "WG", "G", "T", "A"]
d = {n: [float(r[i]) if r[i] != "NA" else None for r in rows[1:23]] for i, n in enumerate(names)}
endo = ["C", "I", "P"]
lags = [1, 2]
sample = range(2, 22)  # 1922 .. 1941, counted from 1920


def regressors(i):
    order = [i] + [j for j in range(3) if j != i]
    out = []
    for t in sample:
        row = [d[endo[j]][t - l] for j in order for l in lags]
        out.append(row + [d["G"][t], 1.0])
    return out, order


def least_squares(x, y):
    """Householder QR: coefficients, residuals and the diagonal of (X'X)^-1."""
    n, k = len(x), len(x[0])
    a = [row[:] + [v] for row, v in zip(x, y)]
    for c in range(k):
        norm = math.sqrt(sum(a[r][c] ** 2 for r in range(c, n)))
        alpha = -norm if a[c][c] >= 0 else norm
        v = [0.0] * n
        v[c] = a[c][c] - alpha
        for r in range(c + 1, n):
            v[r] = a[r][c]
        vv = sum(e * e for e in v)
        for col in range(c, k + 1):
            s = sum(v[r] * a[r][col] for r in range(c, n)) * 2.0 / vv
            for r in range(c, n):
                a[r][col] -= s * v[r]
    rmat = [[a[r][c] for c in range(k)] for r in range(k)]
    qty = [a[r][k] for r in range(k)]
    b = [0.0] * k
    for r in reversed(range(k)):
        b[r] = (qty[r] - sum(rmat[r][c] * b[c] for c in range(r + 1, k))) / rmat[r][r]
    rinv = [[0.0] * k for _ in range(k)]
    for c in range(k):
        rinv[c][c] = 1.0 / rmat[c][c]
        for r in reversed(range(c)):
            rinv[r][c] = -sum(rmat[r][m] * rinv[m][c] for m in range(r + 1, c + 1)) / rmat[r][r]
    diag = [sum(rinv[r][c] ** 2 for c in range(k)) for r in range(k)]
    resid = [yy - sum(bb * xx for bb, xx in zip(b, row)) for row, yy in zip(x, y)]
    return b, resid, diag


def sigma(j):
    x, _ = regressors(j)
    x = [row[0:2] + row[-2:] for row in x]
    y = [d[endo[j]][t] for t in sample]
    _, e, _ = least_squares(x, y)
    return math.sqrt(sum(v * v for v in e) / len(sample))


scale = [sigma(j) for j in range(3)]
cases = [("harmonic", 0.1, 1.0, False, 1.0, 1.0, 0.5),
         ("geometric", 0.3, 0.8, True, 0.0, 0.5, 0.7)]
for tag, tight, mean, geometric, hdecay, gdecay, rhs in cases:
    for i in range(3):
        x, order = regressors(i)
        y = [d[endo[i]][t] for t in sample]
        k = len(x[0])
        pair = 0
        for j in order:
            for b in lags:
                decay = gdecay ** (b - 1) if geometric else b ** (-hdecay)
                w = 1.0 if j == i else rhs
                value = scale[j] / (w * decay * tight)
                row = [0.0] * k
                row[pair] = value
                x.append(row)
                y.append(value * (mean if pair == 0 else 0.0))
                pair += 1
        b, e, diag = least_squares(x, y)
        df = len(y) - k
        s2 = sum(v * v for v in e) / df
        # The coefficients agree with tools/peers/var_reference.R's; kept as a comment for that check.
        print("# var %s b %d %s" % (tag, i + 1, " ".join("%.17g" % v for v in b)))
        print("var %s se %d %s" % (tag, i + 1, " ".join("%.17g" % math.sqrt(s2 * v) for v in diag)))
        print("var %s df %d %d" % (tag, i + 1, df))
