# Writes tests/data/x11/trading_day.txt: the trading-day regression recomputed with R's
# calendar and lm. Month types come from R's Date calendar (length of the month, weekday of
# its first day); the extreme irregulars are excluded in two passes (against the type means
# of types 1..15, leap Februaries against the centre; or, for the second part, against given
# factors); the daily weights are lm's coefficients of y on the six weekday regressors
# without a constant (Sunday's weight minus the sum of the others). Run once:
#   Rscript tools/gen_x11_trading_day_fixture.R
# Per case: "case NAME MODE PRIOR FIRSTYEAR START LAST SIGMA", "W" the seven prior weights,
# "I" the irregular over 1..last, "FACTORS" (second part only), "TYPES" after the exclusion,
# "B" b1..b7, "SE" their standard errors, "F" F, its probability in per cent and n.
f32 <- function(x) readBin(writeBin(as.double(x), raw(), size = 4), "double", size = 4, n = length(x))

month_type <- function(year, month) {
  first <- as.Date(sprintf("%04d-%02d-01", year, month))
  nxt <- seq(first, by = "month", length.out = 2)[2]
  days <- as.integer(nxt - first)
  d <- as.integer(format(first, "%u"))
  if (days == 30) d else if (days == 31) d + 7 else if (days == 28) 15 else d + 15
}
extra_days <- function(type) {
  if (type <= 7) (type - 1 + 0:1) %% 7 + 1
  else if (type <= 14) (type - 8 + 0:2) %% 7 + 1
  else if (type == 15) integer(0)
  else type - 15
}

exclude_means <- function(types, I, start, last, sigma, centre) {
  for (pass in 1:2) {
    live <- start:last
    live <- live[types[live] <= 15]
    m <- tapply(I[live], types[live], mean)
    dev <- I[live] - m[as.character(types[live])]
    limit <- sigma * sqrt(sum(dev^2) / length(live))
    for (t in start:last) {
      if (types[t] > 22) next
      e <- if (types[t] > 15) centre else m[[as.character(types[t])]]
      if (abs(I[t] - e) > limit) types[t] <- types[t] + 22
    }
  }
  types
}
exclude_factors <- function(types, I, factors, start, last, sigma) {
  types[start:last] <- (types[start:last] - 1) %% 22 + 1
  for (pass in 1:2) {
    live <- (start:last)[types[start:last] <= 22]
    limit <- sigma * sqrt(sum((I[live] - factors[live])^2) / length(live))
    for (t in live) if (abs(I[t] - factors[t]) > limit) types[t] <- types[t] + 22
  }
  types
}

regress <- function(types, I, start, last, W, additive, prior) {
  rows <- list(); ys <- c()
  for (t in start:last) {
    type <- types[t]
    if (type > 22) next
    days <- extra_days(type)
    y <- if (additive) I[t]
         else if (type == 15) { if (prior) I[t] * f32(0.28) - 28 else I[t] * f32(0.2825) - 28 }
         else if (type > 15 && !prior) I[t] * f32(0.2825) - 29
         else (I[t] * 0.01 - 1) * (sum(W[days]) + 28)
    x <- rep(0, 7); x[days] <- 1
    if (x[7] == 1) x[1:6] <- x[1:6] - 1
    rows[[length(rows) + 1]] <- x[1:6]; ys <- c(ys, y)
  }
  X <- do.call(rbind, rows)
  fit <- lm(ys ~ 0 + X)
  s <- summary(fit)
  b <- coef(fit)
  v <- vcov(fit)
  se <- c(sqrt(diag(v)), sqrt(sum(v)))
  f <- s$fstatistic
  p <- pf(f[["value"]], 6, f[["dendf"]], lower.tail = FALSE) * 100
  list(b = c(b, -sum(b)), se = se, f = f[["value"]], p = p, n = length(ys))
}

fmt <- function(v) paste(sprintf("%.15g", v), collapse = " ")
lines <- character()
case <- function(name, additive, prior, year, start, last, W, seed, outliers, factors = NULL) {
  set.seed(seed)
  types <- rep(0, last)
  for (t in start:last) types[t] <- month_type(year + (t - 1) %/% 12, (t - 1) %% 12 + 1)
  effect <- c(0.6, 0.3, 0.1, -0.2, 0.5, -0.4, -0.9)
  I <- rep(0, last)
  for (t in start:last) {
    e <- sum(effect[extra_days(types[t])])
    I[t] <- (if (additive) 0 else 100) + e + rnorm(1, 0, 0.35)
  }
  for (k in outliers) I[k] <- I[k] + 4
  centre <- if (additive) 0 else 100
  sigma <- f32(2.5)
  Wn <- if (additive) W else W * 7 / sum(W)
  if (is.null(factors)) {
    types <- exclude_means(types, I, start, last, sigma, centre)
  } else {
    types <- exclude_means(types, I, start, last, sigma, centre)
    types <- exclude_factors(types, I, factors, start, last, sigma)
  }
  r <- regress(types, I, start, last, Wn, additive, prior)
  lines <<- c(lines,
    sprintf("case %s %s %d %d %d %d %.9g", name, if (additive) "additive" else "multiplicative",
            as.integer(prior), year, start, last, sigma),
    paste("W", fmt(Wn)), paste("I", fmt(I)))
  if (!is.null(factors)) lines <<- c(lines, paste("FACTORS", fmt(factors)))
  lines <<- c(lines, paste("TYPES", fmt(types)), paste("B", fmt(r$b)), paste("SE", fmt(r$se)),
              paste("F", fmt(c(r$f, r$p, r$n))))
}
case("mult_jan1990", FALSE, FALSE, 1990, 1, 120, rep(1, 7), 11, c(14, 77))
case("prior_mar1992", FALSE, TRUE, 1992, 3, 102, c(1.2, 1, 1, 1, 1, 0.9, 0.9), 12, c(40))
case("additive_jul1987", TRUE, FALSE, 1987, 7, 102, rep(1, 7), 13, c(20, 21, 90))
partc <- 100 + 0.4 * sin((1:120) * 0.9)
case("mult_part_c", FALSE, FALSE, 1990, 1, 120, rep(1, 7), 11, c(14, 77), partc)
writeLines(lines, "tests/data/x11/trading_day.txt")
