# Writes tests/data/x11/holiday_pass.txt: the holiday adjustment of R's AirPassengers
# labelled 2001-2012 (multiplicative), recomputed independently: the decomposition's D13
# (the routines of gen_x11_decomposition_fixture.R), the Labor Day and Thanksgiving lines by
# lm with the 2.5 sigma exclusion, the Easter window means, the holiday factors H 1 with the
# year ahead, and the decomposition of the series divided by them with D20 = D10 x H / 100.
# Easter Sundays are taken from the published calendar; Labor Day and Thanksgiving from R's
# Date calendar. Run once from the repository root:
#   Rscript tools/gen_x11_holiday_pass_fixture.R
# Output lines: "H v(1) .. v(156)", "LABOR F df", "THANKSGIVING F df", then "NAME v(1) ..
# v(last)" for B 1, D10 (one year further), D11, D13 and D20 (one year further).
src <- readLines("tools/gen_x11_decomposition_fixture.R")
eval(parse(text = src[seq_len(grep("^cases <- ", src) - 1)]))

first_year <- 2001
last <- 144
ahead <- last + 12
easter_sunday <- as.Date(c("2001-04-15", "2002-03-31", "2003-04-20", "2004-04-11",
                           "2005-03-27", "2006-04-16", "2007-04-08", "2008-03-23",
                           "2009-04-12", "2010-04-04", "2011-04-24", "2012-04-08",
                           "2013-03-31"))
weekday_day <- function(year, month, iso, nth) {
  days <- as.Date(sprintf("%04d-%02d-%02d", year, month, 1:28))
  days <- days[as.integer(format(days, "%u")) == iso]
  as.integer(format(days[nth], "%d"))
}
year_of <- function(k) first_year + (k - 1) %/% 12
easter_x <- function(k) as.integer(easter_sunday[year_of(k) - first_year + 1] -
                                   as.Date(sprintf("%04d-03-22", year_of(k))))
labor_x <- function(k) weekday_day(year_of(k), 9, 1, 1)
thanksgiving_x <- function(k) weekday_day(year_of(k), 11, 4, 4) - 21

O <- as.numeric(AirPassengers)
W <- decompose(O, 1, last, 12, FALSE)$tables[["D13"]]
H <- rep(100, ahead + 1)

# The pairs' months: each holiday month with its second month where that is in the data.
pair_months <- function(ks) {
  m <- c(); k0 <- c()
  for (k in ks) {
    m <- c(m, k); k0 <- c(k0, k)
    if (k < last) { m <- c(m, k + 1); k0 <- c(k0, k) }
  }
  list(m = m, k = k0)
}

fit_line <- function(month, xf) {
  ks <- seq(month, last, by = 12)
  for (k in ks) if (k + 1 <= last) W[k + 1] <<- 200 - W[k + 1]
  pm <- pair_months(ks)
  xs <- sapply(pm$k, xf)
  ws <- W[pm$m]
  fit <- lm(ws ~ xs)
  limit <- 2.5 * sqrt(sum(residuals(fit)^2) / (length(ws) - 2))
  keep <- abs(residuals(fit)) < limit
  fit <- lm(ws[keep] ~ xs[keep])
  for (k in seq(month, ahead, by = 12)) {
    H[k] <<- coef(fit)[[1]] + coef(fit)[[2]] * xf(k)
    H[k + 1] <<- 200 - H[k]
  }
  s <- summary(fit)$fstatistic
  c(s[["value"]], s[["dendf"]])
}

easter <- function() {
  ks <- seq(3, last, by = 12)
  for (k in ks) if (k + 1 <= last) W[k + 1] <<- 200 - W[k + 1]
  pm <- pair_months(ks)
  x <- sapply(pm$k, easter_x)
  w <- W[pm$m]
  window <- ifelse(x <= 10, 1, ifelse(x >= 25, 2, ifelse(x <= 17, 3, 4)))
  m <- sapply(1:4, function(j) mean(w[window == j]))
  for (j in 1:2) {
    v <- w[window == j]
    if (length(v) > 1) {
      limit <- 2 * sqrt(sum((v - m[j])^2) / length(v))
      if (any(abs(v - m[j]) < limit)) m[j] <- mean(v[abs(v - m[j]) < limit])
    }
  }
  march <- function(x, m) {
    if (x <= 10) m[1] else if (x >= 25) m[2]
    else if (x <= 14) m[3] + (m[1] - m[3]) * (14 - x) / 4
    else if (x <= 21) m[4] + (m[3] - m[4]) * (21 - x) / 7
    else m[2] + (m[4] - m[2]) * (25 - x) / 4
  }
  year_march <- sapply(pm$k, function(k) march(easter_x(k), m))
  for (j in 3:4) {
    r <- (w - year_march)[window == j]
    limit <- 2 * sqrt(sum(r^2) / length(r))
    if (any(abs(r) < limit)) m[j] <- mean(w[window == j][abs(r) < limit])
  }
  for (k in seq(3, ahead, by = 12)) {
    H[k] <<- march(easter_x(k), m)
    H[k + 1] <<- 200 - H[k]
  }
}

thanksgiving <- fit_line(11, thanksgiving_x)
labor <- fit_line(8, labor_x)
easter()

B1 <- O / H[1:last] * 100
d <- decompose(B1, 1, last, 12, FALSE)$tables
D20 <- d[["D10"]][1:ahead] * H[1:ahead] / 100
fmt <- function(v) paste(sprintf("%.12g", v), collapse = " ")
lines <- c(paste("H", fmt(H[1:ahead])),
           paste("LABOR", fmt(labor)),
           paste("THANKSGIVING", fmt(thanksgiving)),
           paste("B 1", fmt(B1)),
           paste("D10", fmt(d[["D10"]][1:ahead])),
           paste("D11", fmt(d[["D11"]][1:last])),
           paste("D13", fmt(d[["D13"]][1:last])),
           paste("D20", fmt(D20)))
writeLines(lines, "tests/data/x11/holiday_pass.txt")
