# Writes correlogram_reference.txt: a quarterly series, once whole and once with missing
# values, with its autocorrelations, partial autocorrelations and Ljung-Box statistics at
# one and two years of lags, against which the correlogram is checked. The whole series is
# measured by R's acf, pacf and Box.test. With missing values the engine leaves out every
# pair with a missing member and scales by the sum of squares of the present values about
# their mean (R's na.pass scales each lag by its own pair count instead), so that case is
# computed here from those definitions, the partial autocorrelations by solving the
# Yule-Walker equations of each order rather than by a recursion.
# Run once with: Rscript tools/peers/correlogram_reference.R (from the tools/peers folder).
set.seed(20261214)
n <- 64
e <- rnorm(n)
x <- numeric(n)
x[1] <- e[1]
for (t in 2:n) x[t] <- 0.6 * x[t - 1] + e[t]
x <- round(100 + 5 * x, 6)
lags <- 12
s <- 4
out <- "correlogram_reference.txt"
by_definition <- function(v) {
  m <- mean(v, na.rm = TRUE)
  d <- sum((v - m)^2, na.rm = TRUE)
  a <- sapply(1:lags, function(k) {
    pr <- (v[(k + 1):n] - m) * (v[1:(n - k)] - m)
    sum(pr, na.rm = TRUE) / d
  })
  r <- c(1, a)
  p <- sapply(1:lags, function(k) {
    phi <- solve(toeplitz(r[1:k]), r[2:(k + 1)])
    phi[k]
  })
  present <- sum(!is.na(v))
  q <- function(h) present * (present + 2) * sum(a[1:h]^2 / (present - (1:h)))
  list(a = a, p = p, q1 = q(s), q2 = q(2 * s))
}
write_case <- function(name, v, con) {
  if (anyNA(v)) {
    f <- by_definition(v)
    a <- f$a
    p <- f$p
    q1 <- f$q1
    q2 <- f$q2
  } else {
    a <- acf(v, lag.max = lags, plot = FALSE, demean = TRUE)$acf[-1]
    p <- pacf(v, lag.max = lags, plot = FALSE)$acf
    q1 <- Box.test(v, lag = s, type = "Ljung")$statistic
    q2 <- Box.test(v, lag = 2 * s, type = "Ljung")$statistic
    # The definitions give R's figures on the whole series.
    f <- by_definition(v)
    stopifnot(max(abs(f$a - a)) < 1e-12, max(abs(f$p - p)) < 1e-12,
              abs(f$q1 - q1) < 1e-9, abs(f$q2 - q2) < 1e-9)
  }
  cat("case", name, length(v), lags, s, "\n", file = con)
  cat("values", ifelse(is.na(v), "NA", sprintf("%.6f", v)), "\n", file = con)
  cat("acf", sprintf("%.17g", a), "\n", file = con)
  cat("pacf", sprintf("%.17g", p), "\n", file = con)
  cat("q", sprintf("%.17g", c(q1, q2)), "\n", file = con)
}
con <- file(out, "w")
write_case("whole", x, con)
y <- x
y[c(5, 6, 30, 61)] <- NA
write_case("missing", y, con)
close(con)
