#!/usr/bin/env python3
"""The conditional recursion of the ARMA error correction, written from the textbook form
and run on a few small cases; prints the C++ table that predict_command_test.cpp checks
PredictPath against (engine/datacmd/predict_path_test_table.inc).

    fitted(t) = a(t) + sum_k b_k y(t-k)     (y: data, or in dynamic periods the prediction)
    u(t)      = y(t) - fitted(t)            (0 where it cannot be had)
    pred(t)   = fitted(t) + sum_i rho_i u(t-i) + sum_j theta_j e(t-j)
    e(t)      = y(t) - pred(t) in static periods, 0 in dynamic ones; e starts at 0
"""

N = 12
A = [1.0 + 0.5 * t + (0.3 if t % 3 == 0 else -0.2) for t in range(N)]
Y = [2.0 + 0.6 * t + ((-1) ** t) * 0.4 + 0.1 * (t % 4) for t in range(N)]

CASES = [
    # name, dependent lags/coefs, AR lags/coefs, MA lags/coefs, first, start, dynamic
    ("ar1_static", [], [], [1], [0.6], [], [], 2, 2, False),
    ("ar1_dynamic", [], [], [1], [0.6], [], [], 2, 5, True),
    ("ma1_static", [], [], [], [], [1], [0.4], 1, 1, False),
    ("ma1_dynamic", [], [], [], [], [1], [0.4], 1, 6, True),
    ("arma11_static", [], [], [1], [0.5], [1], [-0.3], 1, 1, False),
    ("arma11_dynamic", [], [], [1], [0.5], [1], [-0.3], 1, 7, True),
    ("ar_gap_static", [], [], [1, 3], [0.4, 0.2], [], [], 3, 3, False),
    ("ar_gap_dynamic", [], [], [1, 3], [0.4, 0.2], [], [], 3, 6, True),
    ("lagged_ar1_dynamic", [1], [0.3], [1], [0.5], [], [], 2, 4, True),
    ("lagged_static", [1, 2], [0.3, -0.1], [], [], [], [], 2, 2, False),
]


def run(dlags, dcoef, ar, rho, ma, theta, first, start, dynamic):
    y = list(Y)
    e = [0.0] * N
    pred = [None] * N

    def fitted(t):
        if t < 0:
            return None
        s = A[t]
        for k, b in zip(dlags, dcoef):
            if t - k < 0:
                return None
            s += b * y[t - k]
        return s

    def u(t):
        f = fitted(t)
        return 0.0 if t < 0 or f is None else y[t] - f

    for t in range(first, N):
        dyn = dynamic and t >= start
        f = fitted(t)
        corr = sum(r * u(t - i) for i, r in zip(ar, rho))
        corr += sum(th * (e[t - j] if t - j >= 0 else 0.0) for j, th in zip(ma, theta))
        p = None if f is None else f + corr
        pred[t] = p
        e[t] = 0.0 if dyn or p is None else y[t] - p
        if dyn:
            y[t] = p
    return pred


def cxx(values):
    return "{" + ", ".join("NA" if v is None else repr(v) for v in values) + "}"


print("// Made by tests/predict_recursion.py; do not edit.")
print("constexpr std::int32_t PathLength = %d;" % N)
print("const std::vector<double> PathExogenous = %s;" % cxx(A))
print("const std::vector<double> PathDependent = %s;" % cxx(Y))
print("const path_case PathCases[] = {")
for name, dl, dc, ar, rho, ma, th, first, start, dyn in CASES:
    p = run(dl, dc, ar, rho, ma, th, first, start, dyn)
    print('    {"%s", %s, %s, %s, %s, %s, %s, %d, %d, %s,\n     %s},' % (
        name, cxx(dl), cxx(dc), cxx(ar), cxx(rho), cxx(ma), cxx(th), first, start,
        "true" if dyn else "false", cxx(p)))
print("};")
