# Writes tests/data/x11/prior.txt: trading-day factors of monthly positions from seven daily
# weights, recomputed from the calendar alone (R's Date weekdays and month lengths): the
# weights normalised to sum 7 (multiplicative), 28 plus the weights of the days beyond the
# 28th over the month-length divisor, times 100; additive: the plain sum of those weights.
# Each case: name, length table, first year, first and last position (1 = January of the
# first year; factors run from January of the first position's year to last + 12), the
# weights, then the factors. Run once:
#   Rscript tools/gen_x11_prior_fixture.R > tests/data/x11/prior.txt
divisors <- list("0" = c(28.25, 30, 31, 28.25), "4" = rep(30.4375, 4), "8" = c(29, 30, 31, 28))
factors <- function(w, table, year, first, last, additive) {
  if (!additive) w <- w * 7 / sum(w)
  from <- ((first - 1) %/% 12) * 12 + 1
  sapply(from:(last + 12), function(t) {
    y <- year + (t - 1) %/% 12; m <- (t - 1) %% 12 + 1
    start <- as.Date(sprintf("%04d-%02d-01", y, m))
    next_month <- seq(start, by = "month", length.out = 2)[2]
    days <- as.integer(next_month - start)
    extra <- if (days > 28) seq(start + 28, by = "day", length.out = days - 28) else as.Date(character(0))
    iso <- as.integer(format(extra, "%u"))  # 1 = Monday
    s <- sum(w[iso])
    if (additive) return(s)
    d <- divisors[[table]]
    div <- if (m == 2) (if (days == 29) d[1] else d[4]) else if (days == 30) d[2] else d[3]
    (28 + s) / div * 100
  })
}
cases <- list(
  list("equal", "0", 1990, 1, 48, c(1, 1, 1, 1, 1, 1, 1), FALSE),
  list("lom", "4", 1995, 3, 142, c(1.2, 1.1, 1, 1, 0.9, 0.5, 0.3), FALSE),
  list("plain", "0", 1995, 3, 142, c(1.2, 1.1, 1, 1, 0.9, 0.5, 0.3), FALSE),
  list("regression", "8", 2088, 5, 140, c(0.8, 1.3, 1, 1.1, 1.4, 0.9, 0.5), FALSE),
  list("early", "0", 1901, 1, 60, c(1.2, 1.1, 1, 1, 0.9, 0.5, 0.3), FALSE),
  list("additive", "0", 1949, 1, 144, c(0.5, 0.2, 0, 0, 0.1, -0.3, -0.5), TRUE))
for (c in cases) {
  f <- factors(c[[6]], c[[2]], c[[3]], c[[4]], c[[5]], c[[7]])
  cat(c[[1]], c[[2]], c[[3]], c[[4]], c[[5]], if (c[[7]]) "additive" else "multiplicative", "\n")
  cat("W", sprintf("%.17g", c[[6]]), "\n")
  cat("F", sprintf("%.17g", f), "\n")
}
