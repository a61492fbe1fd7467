# Writes, on standard output, the figures VAR is checked against: a vector autoregression of
# C, I and P from Klein's data (tests/data/system/klein_gretl.txt, 1920..1941) with lags 1 and
# 2, the exogenous G and a constant, fitted over 1922..1941. Without the prior each equation is
# least squares by R's lm; with it each equation is least squares on its data augmented with
# one dummy row per lag coefficient, built here from the scale factors of univariate
# regressions, for the prior settings of each case; weighted least squares and a fit that keeps
# the last two periods out are checked by lm as well. Coefficients are in the engine's column
# order: the equation's own lags, the other variables' lags in variable order, G, the
# constant. Run once from the repository root with:
#   Rscript tools/peers/var_reference.R > tests/data/var/var_reference.txt
# and append gretl's figures (tools/peers/var_reference.inp).
lines <- readLines("tests/data/system/klein_gretl.txt")
data <- do.call(rbind, lapply(strsplit(lines[grepl("^klein data", lines)], " "),
                              function(w) suppressWarnings(as.numeric(w[3:12]))))
colnames(data) <- c("C", "P", "WP", "I", "K", "X", "WG", "G", "T", "A")
d <- as.data.frame(data[2:23, ])  # 1920 .. 1941
endo <- c("C", "I", "P")
lags <- 1:2
rows <- 3:22  # 1922 .. 1941
n <- length(endo)
lagged <- function(v, l) c(rep(NA, l), v[1:(length(v) - l)])
order_of <- function(i) c(i, setdiff(seq_len(n), i))
regressors <- function(i) {
  cols <- list()
  for (j in order_of(i)) for (l in lags) cols[[sprintf("%s_%d", endo[j], l)]] <- lagged(d[[endo[j]]], l)
  cols$G <- d$G
  cols$const <- rep(1, nrow(d))
  as.matrix(as.data.frame(cols))[rows, ]
}
out <- function(tag, what, i, v) cat(sprintf("var %s %s %d %s\n", tag, what, i,
                                             paste(sprintf("%.17g", v), collapse = " ")))
for (i in seq_len(n)) {
  x <- regressors(i)
  y <- d[[endo[i]]][rows]
  fit <- lm(y ~ x[, -ncol(x)])  # the constant as lm's intercept, for R squared and F
  s <- summary(lm(y ~ x - 1))$coefficients
  out("ols", "b", i, s[, 1])
  out("ols", "se", i, s[, 2])
  # The sum of squared residuals, the standard error, R squared, adjusted R squared and F.
  f <- summary(fit)
  out("ols", "stats", i, c(sum(residuals(fit)^2), f$sigma, f$r.squared, f$adj.r.squared,
                           f$fstatistic[["value"]]))
}
# Weighted by w (1, 2, 0.5 in turn from 1920), and with the last two periods kept out.
w <- rep(c(1, 2, 0.5), length.out = nrow(d))
cat(sprintf("var weights 0 0 %s\n", paste(sprintf("%.17g", w), collapse = " ")))
for (i in seq_len(n)) {
  x <- regressors(i)
  y <- d[[endo[i]]][rows]
  s <- summary(lm(y ~ x - 1, weights = w[rows]))$coefficients
  out("weighted", "b", i, s[, 1])
  out("weighted", "se", i, s[, 2])
  kept <- seq_len(length(rows) - 2)
  s <- summary(lm(y[kept] ~ x[kept, ] - 1))$coefficients
  out("retain", "b", i, s[, 1])
  out("retain", "se", i, s[, 2])
}
# The scale factor of each variable: its regression on its own lags, G and the constant,
# the residual sum of squares divided by the number of periods.
sigma <- sapply(seq_len(n), function(j) {
  x <- regressors(j)[, c(1:length(lags), ncol(regressors(j)) - 1, ncol(regressors(j)))]
  y <- d[[endo[j]]][rows]
  sqrt(sum(residuals(lm(y ~ x - 1))^2) / length(rows))
})
cat(sprintf("var sigma 0 0 %s\n", paste(sprintf("%.17g", sigma), collapse = " ")))
cases <- list(
  list(tag = "harmonic", tight = 0.1, mean = 1, geometric = FALSE, hdecay = 1, gdecay = 1,
       rhs = 0.5, mvector = NULL),
  list(tag = "geometric", tight = 0.3, mean = 0.8, geometric = TRUE, hdecay = 0, gdecay = 0.5,
       rhs = 0.7, mvector = NULL),
  list(tag = "mvector", tight = 0.2, mean = 1, geometric = FALSE, hdecay = 0, gdecay = 1,
       rhs = 1, mvector = c(0.9, 0.5, -0.25)))
for (case in cases) {
  for (i in seq_len(n)) {
    x <- regressors(i)
    y <- d[[endo[i]]][rows]
    k <- ncol(x)
    pair <- 0
    for (j in order_of(i)) for (b in lags) {
      pair <- pair + 1
      decay <- if (case$geometric) case$gdecay^(b - 1) else b^(-case$hdecay)
      w <- if (j == i) 1 else case$rhs
      value <- sigma[j] / (w * decay * case$tight)
      row <- rep(0, k)
      row[pair] <- value
      m <- if (pair == 1) (if (is.null(case$mvector)) case$mean else case$mvector[i]) else 0
      x <- rbind(x, row)
      y <- c(y, value * m)
    }
    out(case$tag, "b", i, coef(lm(y ~ x - 1)))
  }
}
# Quarterly data made here: 1901Q1..1907Q4, A and B with a seasonal pattern, a VAR of lag 1
# with a constant and the seasonal dummies of seasons 2..4, fitted over 1901Q2..1907Q4. A
# dummy is 1 where (p mod 4) + 1 is its season, p being the engine's period number: years
# counted from 1900 times 4, plus the quarter less 1 (1901Q1 is period 4).
t <- 1:28
q <- data.frame(
  A = round(10 + 3 * sin(t) + c(2, -1, 0.5, -1.5)[(t - 1) %% 4 + 1] + 0.3 * t, 3),
  B = round(5 + 2 * cos(1.7 * t) + c(-1, 1.5, 0, 0.5)[(t - 1) %% 4 + 1] - 0.1 * t, 3))
cat(sprintf("var qdata 0 A %s\n", paste(sprintf("%.17g", q$A), collapse = " ")))
cat(sprintf("var qdata 0 B %s\n", paste(sprintf("%.17g", q$B), collapse = " ")))
p <- t + 3
season <- sapply(2:4, function(s) as.numeric(p %% 4 + 1 == s))
r <- 2:28
for (i in 1:2) {
  own <- q[[i]]
  other <- q[[3 - i]]
  x <- cbind(own[r - 1], other[r - 1], 1, season[r, ])
  s <- summary(lm(own[r] ~ x - 1))$coefficients
  out("seasonal", "b", i, s[, 1])
  out("seasonal", "se", i, s[, 2])
}
