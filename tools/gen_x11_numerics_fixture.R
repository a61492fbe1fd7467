# Writes tests/data/x11/numerics.txt: upper-tail F probabilities from pf and solutions of
# small dense systems from solve, among them the normal equations of NIST's Longley data.
# Run once: Rscript tools/gen_x11_numerics_fixture.R > tests/data/x11/numerics.txt
# Lines: "P F m n probability"; "S n" then n matrix rows, the right-hand side and the solution.
fmt <- function(v) paste(sprintf("%.17g", v), collapse = " ")
cat("# upper-tail F probabilities: pf(F, m, n, lower.tail = FALSE)\n")
for (m in c(1, 2, 3, 4, 5, 6, 7, 11, 12, 13)) {
  for (n in c(1, 2, 3, 4, 5, 8, 9, 24, 25, 100, 131, 151, 200)) {
    for (f in c(0.01, 0.2, 0.5, 1, 1.7, 2.5, 4, 7.3, 12, 25, 39.5, 45, 89.9)) {
      cat("P", fmt(f), m, n, fmt(pf(f, m, n, lower.tail = FALSE)), "\n")
    }
  }
}
sys <- function(a, b) {
  n <- nrow(a)
  cat("S", n, "\n")
  for (i in 1:n) cat(fmt(a[i, ]), "\n")
  cat(fmt(b), "\n")
  cat(fmt(solve(a, b, tol = 0)), "\n")
}
cat("# systems: solve(a, b)\n")
sys(matrix(c(2, 1, 1, 3), 2), c(3, 5))
sys(matrix(c(0, 1, 1, 0), 2), c(4, 7))                     # needs a row swap
sys(matrix(c(1e-8, 1, 1, 1), 2), c(1, 2))                  # tiny leading pivot
sys(matrix(c(1e6, 2, 3e6, 1e-3, 4, 5, 7, 8e5, 1), 3), c(1, 2, 3))  # rows of unlike scale
h <- outer(1:6, 1:6, function(i, j) 1 / (i + j - 1))       # Hilbert matrix of order 6
sys(h, h %*% rep(1, 6))
set.seed(61)
a <- matrix(round(rnorm(100) * 100) / 8, 10)
sys(a, a %*% (1:10))
t <- 1:40                                                   # a piecewise-linear trend fit
ramp <- function(k) pmin(pmax(t - 12 * (k - 1), 0), 12)
x <- cbind(1, ramp(1), ramp(2), ramp(3), ramp(4))
sys(crossprod(x), crossprod(x, log(100 + t + sin(t))))
d <- read.table("/work/shared/data/nist/linear/Longley.dat", skip = 60)
x <- cbind(1, as.matrix(d[, 2:7]))
sys(crossprod(x), crossprod(x, d[, 1]))
# Relative contributions to the variance about a trend fitted on a constant and one ramp per
# year anchored at the year's first period. Lines: "V p additive first last", then D 12,
# D 10, E 3 and E 1 over positions 1..last, then the shares I C S TOTAL. lm leaves out a
# ramp that is constant over the data.
shares <- function(p, additive, first, last) {
  pos <- 1:last
  tc <- 100 + 0.8 * pos + 6 * sin(pos / 5)
  s <- 10 * sin(2 * pi * pos / p) + 3 * cos(4 * pi * pos / p)
  ir <- 2 * cos(3 * pos) + sin(7 * pos)
  if (additive) { e1 <- tc + s + ir } else { s <- 100 + s; ir <- 100 + ir / 2; e1 <- tc * s * ir / 1e4 }
  used <- first:last
  years <- (last - 1) %/% p + 1
  x <- sapply(1:years, function(k) pmin(pmax(used - (k - 1) * p, 0), p))
  y <- if (additive) tc[used] else log(tc[used])
  tf <- fitted(lm(y ~ x))
  if (!additive) tf <- exp(tf)
  ss0 <- function(v) sum((v - mean(v))^2)
  if (additive) {
    total <- ss0(e1[used] - tf) * 0.01
    sh <- c(sum(ir[used]^2), ss0(tc[used] - tf), sum(s[used]^2)) / total
  } else {
    total <- ss0(log(e1[used] / tf)) * 0.01
    sh <- c(sum(log(ir[used] / 100)^2), ss0(log(tc[used] / tf)), sum(log(s[used] / 100)^2)) / total
  }
  cat("V", p, as.integer(additive), first, last, "\n")
  for (v in list(tc, s, ir, e1)) cat(fmt(v), "\n")
  cat(fmt(c(sh, sum(sh))), "\n")
}
cat("# variance shares\n")
shares(12, FALSE, 1, 144)
shares(12, FALSE, 4, 100)
shares(12, TRUE, 12, 61)
shares(12, TRUE, 1, 36)
shares(4, FALSE, 2, 49)
shares(4, TRUE, 1, 120)
shares(12, TRUE, 1, 360)    # 30 years: 31 unknowns
shares(4, FALSE, 4, 125)    # 32 years: 33 unknowns
