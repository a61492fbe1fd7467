#!/usr/bin/env python3
"""Writes engine/datacmd/analyse_command_test_table.inc: the NumAcc1 to NumAcc4 data built from
their definitions, the first 5,000 digits of pi, and for each the mean, standard deviation
and lag-1 autocorrelation computed exactly with fractions on the decimal values.
Run once from the repository root; the output is kept in the repository."""
from fractions import Fraction
import math
import sys

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(100000)


def pi_digits(count):
    # Machin's formula in integers, with guard digits.
    guard = 20
    scale = 10 ** (count + guard)

    def arctan_inverse(x):
        total = term = scale // x
        n = 1
        x2 = x * x
        sign = -1
        while term:
            term //= x2
            total += sign * (term // (2 * n + 1))
            sign = -sign
            n += 1
        return total

    pi = 4 * (4 * arctan_inverse(5) - arctan_inverse(239))
    return str(pi)[:count]


def alternating(centre, low, high, n):
    values = [centre]
    while len(values) < n:
        values += [low, high]
    return values[:n]


def statistics(values):
    n = len(values)
    mean = sum(values, Fraction(0)) / n
    ss = sum(((v - mean) ** 2 for v in values), Fraction(0))
    variance = ss / (n - 1)
    lag1 = sum(((values[t] - mean) * (values[t - 1] - mean) for t in range(1, n)),
               Fraction(0)) / ss
    return mean, variance, lag1


def decimal(x, digits=25):
    return ("%." + str(digits) + "e") % 0 if x == 0 else format_fraction(x, digits)


def format_fraction(x, digits):
    sign = "-" if x < 0 else ""
    x = abs(x)
    exponent = math.floor(math.log10(x.numerator) - math.log10(x.denominator))
    scaled = x / Fraction(10) ** (exponent - digits)
    mantissa = str(round(scaled))
    if len(mantissa) > digits + 1:
        exponent += 1
        mantissa = str(round(x / Fraction(10) ** (exponent - digits)))
    return "%s%s.%se%d" % (sign, mantissa[0], mantissa[1:], exponent)


def sqrt_fraction(x, digits=30):
    # The square root to the digits asked for, by integers.
    scale = 10 ** (2 * digits)
    root = math.isqrt(x.numerator * scale // x.denominator)
    return Fraction(root, 10 ** digits)


def main():
    sets = [
        ("NumAcc1", ["10000001", "10000003", "10000002"]),
        ("NumAcc2", alternating("1.2", "1.1", "1.3", 1001)),
        ("NumAcc3", alternating("1000000.2", "1000000.1", "1000000.3", 1001)),
        ("NumAcc4", alternating("10000000.2", "10000000.1", "10000000.3", 1001)),
        ("PiDigits", list(pi_digits(5000))),
    ]
    lines = ["// Made by tools/gen_analyse_fixtures.py: name, values as decimal text, and the mean,",
             "// standard deviation and lag-1 autocorrelation computed exactly on those decimals."]
    for name, texts in sets:
        exact = [Fraction(t) for t in texts]
        mean, variance, lag1 = statistics(exact)
        sd = sqrt_fraction(variance)
        joined = " ".join(texts)
        chunks = [joined[i:i + 90] for i in range(0, len(joined), 90)]
        lines.append("{\"%s\"," % name)
        lines.extend(["    \"%s\"" % c for c in chunks])
        lines[-1] += ","
        lines.append("    %s, %s, %s}," % (format_fraction(mean, 20), format_fraction(sd, 20),
                                             format_fraction(lag1, 20)))
    with open("engine/datacmd/analyse_command_test_table.inc", "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
