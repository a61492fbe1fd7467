# Writes tests/data/x11/holiday_regression.txt: Labor Day and Thanksgiving lines fitted by lm
# on a synthetic irregular. Date numbers come from R's calendar (the first Monday of
# September; the fourth Thursday of November minus 21). The second month of each pair is
# mirrored (200 - W); after a first lm, months whose absolute residual is at least
# 2.5 sqrt(SS / (n - 2)) are dropped and lm is run again; F is that fit's F statistic.
# Each case: name, holiday ("labor" or "thanksgiving"), first year, first and last position
# (1 = January of the first year), the irregular over 1..last, then a, b, F, its
# denominator degrees of freedom and the number of months dropped. Run once:
#   Rscript tools/gen_x11_holiday_regression_fixture.R > tests/data/x11/holiday_regression.txt
first_weekday_day <- function(year, month, iso) {
  days <- as.Date(sprintf("%04d-%02d-%02d", year, month, 1:7))
  which(as.integer(format(days, "%u")) == iso)
}
date_number <- function(holiday, year)
  if (holiday == "labor") first_weekday_day(year, 9, 1) else first_weekday_day(year, 11, 4)
case <- function(name, holiday, year, first, last, slope, outlier) {
  month <- if (holiday == "labor") 8 else 11
  t <- 1:last
  w <- 100 + 1.5 * sin(t * 1.7) + 0.8 * cos(t * 0.37)
  w[seq_len(first - 1)] <- 0
  ks <- seq(((first - 1) %/% 12) * 12 + month, by = 12, length.out = 40)
  ks <- ks[ks >= first & ks <= last]
  for (k in ks) {
    x <- date_number(holiday, year + (k - 1) %/% 12)
    w[k] <- w[k] + slope * (x - 4)
    if (k < last) w[k + 1] <- w[k + 1] - slope * (x - 4)
  }
  if (outlier) w[ks[2]] <- w[ks[2]] + 25
  months <- c(); xs <- c(); ws <- c()
  for (k in ks) {
    x <- date_number(holiday, year + (k - 1) %/% 12)
    months <- c(months, k); xs <- c(xs, x); ws <- c(ws, w[k])
    if (k < last) { months <- c(months, k + 1); xs <- c(xs, x); ws <- c(ws, 200 - w[k + 1]) }
  }
  fit <- lm(ws ~ xs)
  limit <- 2.5 * sqrt(sum(residuals(fit)^2) / (length(ws) - 2))
  keep <- abs(residuals(fit)) < limit
  fit <- lm(ws[keep] ~ xs[keep])
  s <- summary(fit)$fstatistic
  cat(name, holiday, year, first, last, "\n")
  cat("W", format(w, digits = 17), "\n")
  cat("R", format(c(coef(fit), s[["value"]], s[["dendf"]], sum(!keep)), digits = 17), "\n")
}
case("labor_jan", "labor", 1990, 1, 144, 0.9, FALSE)
case("labor_sep_outlier", "labor", 1995, 9, 114, 0.6, TRUE)
case("thanksgiving_flat", "thanksgiving", 2001, 3, 120, 0.0, FALSE)
case("thanksgiving_dec", "thanksgiving", 1988, 12, 131, -1.1, TRUE)
