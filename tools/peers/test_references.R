# Reference figures for TEST's diagnostics, computed once with R (lmtest, strucchange,
# tseries) and kept beside the data in tests/data/test/. Run from the repository root:
#   Rscript tools/peers/test_references.R
# The data files are gretl-data's misc/longley.gdt and greene/greene5_1.gdt (realcons and
# realdpi, 1979Q4-2000Q4), written as CSV by gretlcli's store command.
suppressMessages({library(lmtest); library(strucchange); library(tseries)})
dir <- "tests/data/test"
fmt <- function(x) formatC(x, digits = 17, format = "g")

# Writes "name value..." lines: the data as the engine's regressor table sees it (the
# regressors, then y and the residuals of the fit), and each statistic.
write_reference <- function(file, X, y, fit, stats) {
  con <- file(file.path(dir, file), "w")
  on.exit(close(con))
  writeLines(sprintf("# %s: written by tools/peers/test_references.R", file), con)
  writeLines(paste("rows", nrow(X), "columns", ncol(X)), con)
  for (j in seq_len(ncol(X))) writeLines(paste("x", paste(fmt(X[, j]), collapse = " ")), con)
  writeLines(paste("y", paste(fmt(y), collapse = " ")), con)
  writeLines(paste("e", paste(fmt(residuals(fit)), collapse = " ")), con)
  writeLines(paste("ssr", fmt(sum(residuals(fit)^2))), con)
  for (name in names(stats)) writeLines(paste(name, paste(fmt(stats[[name]]), collapse = " ")), con)
}

# The statistics TEST computes on a fitted regression y = X b + e (X holds the constant).
diagnostics <- function(X, y, lm_lags, sign_lags, chow_breaks, predictive) {
  fit <- lm(y ~ X - 1)
  e <- residuals(fit); N <- length(e); n <- ncol(X)
  s <- list()
  for (i in lm_lags) {
    # ZERO: presample residuals 0 and every period used, as bgtest's default fill.
    s[[paste0("lmzero", i)]] <- unname(bgtest(fit, order = i, type = "Chisq")$statistic)
    # Without ZERO the regression starts i periods later, its R^2 is taken about the mean of
    # the residuals it explains (bgtest with fill = NA takes it about 0) and the statistic is
    # still scaled by all N periods.
    rows <- (i + 1):N
    Z <- sapply(1:i, function(j) e[rows - j])
    aux <- lm(e[rows] ~ X[rows, ] + Z - 1)
    r2 <- 1 - sum(residuals(aux)^2) / sum((e[rows] - mean(e[rows]))^2)
    s[[paste0("lm", i)]] <- N * r2
  }
  if (1 %in% lm_lags) {
    # Durbin's m: the t of the first lagged residual, its variance scaled by SSR / (rows - n).
    rows <- 2:N
    aux <- lm(e[rows] ~ X[rows, ] + e[rows - 1] - 1)
    k <- n + 1
    cf <- summary(aux)$coefficients
    t_r <- cf[nrow(cf), 3]
    s$dmt <- t_r * sqrt((length(rows) - n) / (length(rows) - k))
    s$dmb <- cf[nrow(cf), 1]
  }
  for (i in sign_lags) {
    a <- e[(i + 1):N]; c <- e[1:(N - i)]
    tab <- table(factor(c > 0, c(TRUE, FALSE)), factor(a > 0, c(TRUE, FALSE)))
    s[[paste0("sign", i)]] <- c(unname(suppressWarnings(chisq.test(tab, correct = FALSE))$statistic),
                                tab[1, 1], tab[1, 2], tab[2, 1], tab[2, 2])
  }
  for (b in chow_breaks) {
    s[[paste0("chow", b)]] <- c(unname(sctest(y ~ X - 1, type = "Chow", point = b)$statistic),
                                n, N - 2 * n)
  }
  for (b in predictive) {
    # The sub-sample before the break estimated, the periods after it predicted.
    S <- sum(e^2); S1 <- sum(residuals(lm(y[1:b] ~ X[1:b, ] - 1))^2)
    m <- N - b; q2 <- b - n
    s[[paste0("predictive", b)]] <- c(((S - S1) / m) / (S1 / q2), m, q2)
  }
  s$jb <- unname(jarque.bera.test(e)$statistic)
  ll <- as.numeric(logLik(fit))
  s$aic <- (-2 * ll + 2 * n) / N
  s$sc <- (-2 * ll + n * log(N)) / N
  s$bpg <- c(unname(bptest(fit)$statistic), n - 1)
  e2 <- e^2
  s$arch <- (N - 1) * summary(lm(e2[2:N] ~ e2[1:(N - 1)]))$r.squared
  # The probabilities of the chi-square statistics, for the five-character column.
  p <- list()
  for (i in lm_lags) {
    p[[paste0("p_lm", i)]] <- pchisq(s[[paste0("lm", i)]], i, lower.tail = FALSE)
    p[[paste0("p_lmzero", i)]] <- pchisq(s[[paste0("lmzero", i)]], i, lower.tail = FALSE)
  }
  for (i in sign_lags)
    p[[paste0("p_sign", i)]] <- pchisq(s[[paste0("sign", i)]][1], 1, lower.tail = FALSE)
  p$p_jb <- pchisq(s$jb, 2, lower.tail = FALSE)
  p$p_bpg <- pchisq(s$bpg[1], n - 1, lower.tail = FALSE)
  p$p_arch <- pchisq(s$arch, 1, lower.tail = FALSE)
  list(fit = fit, stats = c(s, p))
}

longley <- read.csv(file.path(dir, "longley.csv"))
X <- cbind(longley$prdefl, longley$gnp, longley$unemp, longley$armfrc, longley$pop,
           longley$year, 1)
d <- diagnostics(X, longley$employ, integer(0), 1:2, 8, 13)
write_reference("longley_reference.txt", X, longley$employ, d$fit, d$stats)

greene <- read.csv(file.path(dir, "greene5_1.csv"))
N <- nrow(greene)
y <- greene$realcons[2:N]
X <- cbind(greene$realdpi[2:N], greene$realcons[1:(N - 1)], 1)
d <- diagnostics(X, y, 1:4, 1:3, 40, 80)
write_reference("greene5_1_reference.txt", X, y, d$fit, d$stats)

# The peer of bench/test_bench: the same seven tests in R on a 400-observation equation of
# 9 regressors and the constant, seconds per set of tests (printed, not kept).
set.seed(400)
X <- sapply(1:9, function(j) rnorm(400) * j + j - 1)
u <- as.numeric(filter(rnorm(400), 0.6, method = "recursive"))
y <- 1 + X %*% (0.5 * (1:9)) + u
fit <- lm(y ~ X)
run <- function() {
  e <- residuals(fit)
  for (i in 1:4) bgtest(fit, order = i, type = "Chisq", fill = NA)
  for (i in 1:4) suppressWarnings(chisq.test(table(e[(i + 1):400] > 0, e[1:(400 - i)] > 0),
                                             correct = FALSE))
  sctest(y ~ X, type = "Chow", point = 200)
  jarque.bera.test(e)
  AIC(fit); BIC(fit)
  bptest(fit)
  e2 <- e^2
  summary(lm(e2[2:400] ~ e2[1:399]))$r.squared
}
reps <- 200
elapsed <- system.time(for (r in 1:reps) run())[["elapsed"]]
cat(sprintf("R: %.6f seconds per set of the seven tests\n", elapsed / reps))
