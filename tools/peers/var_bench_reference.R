# Times R on a vector autoregression of the shape bench/var_bench.cpp estimates: 12
# variables Y_g(t) = 0.5 Y_g(t-1) + 0.1 Y_(g+1)(t-1) + 1 + noise, lags 1..4 and a constant
# (49 coefficients an equation), 400 periods. Prints the seconds of one command: lm on each
# equation, and with the prior the 12 univariate regressions of the scale factors and lm on
# each equation's data augmented with its 48 dummy rows. Run from the repository root with:
#   Rscript tools/peers/var_bench_reference.R
set.seed(20261214)
G <- 12; N <- 400; L <- 4
y <- matrix(2, N, G)
for (t in 2:N) for (g in 1:G)
  y[t, g] <- 0.5 * y[t - 1, g] + 0.1 * y[t - 1, g %% G + 1] + 1 + rnorm(1)
rows <- (L + 1):N
lagged <- function(v, l) v[rows - l]
regressors <- function(i, others = TRUE) {
  order <- if (others) c(i, setdiff(1:G, i)) else i
  cbind(do.call(cbind, lapply(order, function(j) sapply(1:L, function(l) lagged(y[, j], l)))), 1)
}
plain <- function() for (i in 1:G) coef(lm(y[rows, i] ~ regressors(i) - 1))
bayesian <- function() {
  sigma <- sapply(1:G, function(j)
    sqrt(sum(residuals(lm(y[rows, j] ~ regressors(j, FALSE) - 1))^2) / length(rows)))
  for (i in 1:G) {
    x <- regressors(i)
    order <- c(i, setdiff(1:G, i))
    dummy <- matrix(0, G * L, ncol(x))
    target <- rep(0, G * L)
    for (p in 1:(G * L)) {
      j <- order[(p - 1) %/% L + 1]
      b <- (p - 1) %% L + 1
      dummy[p, p] <- sigma[j] / (0.1 / b)
      if (p == 1) target[p] <- dummy[p, p]
    }
    coef(lm(c(y[rows, i], target) ~ rbind(x, dummy) - 1))
  }
}
reps <- 20
cat(sprintf("R lm, one VAR command:        %.4f s\n", system.time(for (r in 1:reps) plain())[["elapsed"]] / reps))
cat(sprintf("R lm, one Bayesian VAR command: %.4f s\n", system.time(for (r in 1:reps) bayesian())[["elapsed"]] / reps))
