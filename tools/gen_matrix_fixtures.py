#!/usr/bin/env python3
"""Writes the reference figures of the MATRIX decompositions into tests/data/matrix/:

exact.txt      small matrices with their determinant, inverse and LU factors computed
               exactly with fractions (Crout's method with partial pivoting on implicitly
               scaled rows, the last row winning a tie), then rounded once to doubles;
random85.txt   an 85 x 85 matrix of two-decimal values from a fixed generator, the input
               of tools/matrix_reference.m, which writes random85_octave.txt.

Run once from the repository root; the output is kept in the repository."""
from fractions import Fraction

OUT = "tests/data/matrix/"


def crout(a):
    """Exact LU as the engine does it: (factors by rows in pivot order, parity) or None."""
    n = len(a)
    a = [[Fraction(x) for x in row] for row in a]
    scale = []
    for row in a:
        big = max(abs(x) for x in row)
        if big == 0:
            return None
        scale.append(1 / big)
    parity = True
    for j in range(n):
        for i in range(j):
            a[i][j] -= sum(a[i][k] * a[k][j] for k in range(i))
        best, pivot = Fraction(0), j
        for i in range(j, n):
            a[i][j] -= sum(a[i][k] * a[k][j] for k in range(j))
            size = scale[i] * abs(a[i][j])
            if size >= best:
                best, pivot = size, i
        if pivot != j:
            a[pivot], a[j] = a[j], a[pivot]
            parity = not parity
            scale[pivot] = scale[j]
        if abs(a[j][j]) < Fraction(1, 100000):
            return None
        for i in range(j + 1, n):
            a[i][j] /= a[j][j]
    return a, parity


def inverse(a):
    n = len(a)
    m = [[Fraction(x) for x in row] + [Fraction(int(i == j)) for j in range(n)]
         for i, row in enumerate(a)]
    for c in range(n):
        p = next(r for r in range(c, n) if m[r][c] != 0)
        m[c], m[p] = m[p], m[c]
        pv = m[c][c]
        m[c] = [x / pv for x in m[c]]
        for r in range(n):
            if r != c and m[r][c] != 0:
                f = m[r][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [row[n:] for row in m]


def determinant(a):
    n = len(a)
    m = [[Fraction(x) for x in row] for row in a]
    det = Fraction(1)
    for c in range(n):
        p = next((r for r in range(c, n) if m[r][c] != 0), None)
        if p is None:
            return Fraction(0)
        if p != c:
            m[c], m[p] = m[p], m[c]
            det = -det
        det *= m[c][c]
        for r in range(c + 1, n):
            f = m[r][c] / m[c][c]
            m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return det


def number(x):
    return repr(float(x))


CASES = [
    ("identity", [[1, 0, 0], [0, 1, 0], [0, 0, 1]]),
    ("two by two", [[4, 7], [2, 6]]),
    ("tie of scaled candidates", [[1, 2], [2, -4]]),
    ("pivoting needed", [[0, 2, 1], [1, 1, 1], [2, 1, 0]]),
    ("thirds", [[3, 1, 2], [1, 3, 1], [2, 1, 3]]),
    ("badly scaled rows", [[1e-3, 2e-3, 3e-3], [4e3, 5e3, 6e3], [7, 8, 10]]),
    ("four by four", [[2, -1, 0, 3], [1, 4, -2, 0], [0, 1, 5, -1], [3, 0, 1, 2]]),
    ("hilbert five", [[Fraction(1, i + j + 1) for j in range(5)] for i in range(5)]),
]


def main():
    with open(OUT + "exact.txt", "w") as f:
        f.write("# name, order, matrix by rows, determinant, inverse by rows, LU factors by rows\n")
        for name, a in CASES:
            n = len(a)
            lu, parity = crout(a)
            f.write("case %s\n%d\n" % (name, n))
            for row in a:
                f.write(" ".join(number(x) for x in row) + "\n")
            f.write(number(determinant(a)) + "\n")
            for row in inverse(a):
                f.write(" ".join(number(x) for x in row) + "\n")
            for row in lu:
                f.write(" ".join(number(x) for x in row) + "\n")
    # A fixed linear congruential generator: values in -0.30 .. 0.30, whose spread keeps the
    # determinant of order 85 near 1, well inside the range of present values.
    state = 85
    with open(OUT + "random85.txt", "w") as f:
        for i in range(85):
            row = []
            for j in range(85):
                state = (state * 6364136223846793005 + 1442695040888963407) % 2 ** 64
                row.append("%.2f" % (((state >> 33) % 61 - 30) / 100))
            f.write(" ".join(row) + "\n")


main()
