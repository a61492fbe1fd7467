# Writes tests/data/x11/summary.txt: the summary measures of monthly and quarterly runs
# recomputed from the descriptions alone, on the B, C and D tables of tests/data/x11/decomposition.txt (which
# our decomposition reproduces to 1e-10): the average absolute changes over spans of F 2.A,
# the durations of run of F 2.C, the I/C ratios and months for cyclical dominance of F 2.D,
# the variance shares of F 2.F (trend fitted with lm) and the measures M1, M2, M4, M5, M7
# to M11 (M7 from the F values of anova). Quarterly cases add the shares of F 2.B and the
# annual-total quotients of E 4.
# Run once: Rscript tools/gen_x11_summary_fixture.R > tests/data/x11/summary.txt
lines <- readLines("tests/data/x11/decomposition.txt")
fmt <- function(v) paste(sprintf("%.17g", v), collapse = " ")
f32 <- function(x) { con <- rawConnection(raw(0), "r+"); writeBin(x, con, size = 4)
  seek(con, 0); v <- readBin(con, "double", size = 4); close(con); v }
heads <- grep("^case ", lines)
for (h in heads) {
  head <- strsplit(lines[h], " ")[[1]]
  name <- head[2]; p <- as.integer(head[3]); n1 <- as.integer(head[4]); n2 <- as.integer(head[5])
  add <- head[6] == "additive"
  end <- c(heads, length(lines) + 1)[match(h, heads) + 1] - 1
  table <- function(title) {
    l <- lines[h:end][startsWith(lines[h:end], paste0(title, " "))][1]
    c(rep(0, n1 - 1), as.numeric(strsplit(substring(l, 5), " ")[[1]]))
  }
  O <- table("B 1"); S <- table("D10"); CI <- table("D11"); C <- table("D12"); I <- table("D13")
  W <- table("C17"); D8 <- table("D 8")
  pos <- n1:n2; N <- length(pos); neutral <- if (add) 0 else 100
  zero <- W[pos] == 0
  E1 <- O; E2 <- CI; E3 <- I
  E1[pos][zero] <- if (add) S[pos][zero] + C[pos][zero] else S[pos][zero] * C[pos][zero] / 100
  E2[pos][zero] <- C[pos][zero]; E3[pos][zero] <- neutral
  change <- function(x, k) { t <- n1:(n2 - k); d <- x[t + k] - x[t]; if (add) d else d / x[t] * 100 }
  absmean <- function(x) sapply(1:p, function(k) mean(abs(change(x, k))))
  aO <- absmean(O); aI <- absmean(I); aC <- absmean(C); aS <- absmean(S); aCI <- absmean(CI)
  ic <- aI / aC
  q <- if (p == 12) which(ic >= 1) else which(ic[1:3] > f32(0.995))
  mcd <- if (length(q)) min(max(q) + 1, p) else 1
  h2 <- (mcd + 2) %/% 2
  ft <- (n1 + mcd %/% 2):(n2 - (mcd - 1) %/% 2)
  F1 <- numeric(length(O)); for (t in ft) F1[t] <- mean(CI[(t - h2 + 1):(t - h2 + mcd)])
  adr <- function(x, a, b) { d <- diff(x[a:b]); d <- d[d != 0]; (b - a) / (1 + sum(diff(sign(d)) != 0)) }
  runs <- c(adr(CI, n1, n2), adr(I, n1, n2), adr(C, n1, n2), if (mcd == 1) adr(CI, n1, n2) else adr(F1, min(ft), max(ft)))
  # variance shares about a trend with one ramp a year
  years <- (n2 - 1) %/% p + 1
  x <- sapply(1:years, function(k) pmin(pmax(pos - (k - 1) * p, 0), p))
  tf <- fitted(lm((if (add) C[pos] else log(C[pos])) ~ x)); if (!add) tf <- exp(tf)
  ss0 <- function(v) sum((v - mean(v))^2)
  if (add) {
    total <- ss0(E1[pos] - tf) * 0.01
    sh <- c(sum(E3[pos]^2), ss0(C[pos] - tf), sum(S[pos]^2)) / total
  } else {
    total <- ss0(log(E1[pos] / tf)) * 0.01
    sh <- c(sum(log(E3[pos] / 100)^2), ss0(log(C[pos] / tf)), sum(log(S[pos] / 100)^2)) / total
  }
  # measures
  g <- 12 / p
  sq <- c(aI[3], aC[3], aS[3])^2
  m1 <- 10 * sq[1] / sum(sq)
  v2 <- aI^2 + aC^2 + aS^2
  qshares <- cbind(100 * aI^2 / v2, 100 * aC^2 / v2, 100 * aS^2 / v2, 100, 100 * v2 / aO^2)
  if (p == 4) m1 <- qshares[1, 1] / 10
  m2 <- 10 * sh[1] / 100
  m4 <- abs(3 * (N - 1) / runs[2] - 2 * (N - 1)) / (f32(2.577) * sqrt(f32(1.6) * N - f32(2.9)))
  v <- if (mcd == 1) min(max(1 + (ic[1] - 1) / (ic[1] - ic[2]), 0.5), 1) else
    if (mcd == p && ic[p] >= ic[p - 1]) g * 15.5 else mcd + (ic[mcd] - 1) / (ic[mcd - 1] - ic[mcd])
  m5 <- (g * v - 0.5) * 0.2
  fs <- anova(lm(D8[pos] ~ factor((pos - 1) %% p)))[1, "F value"]
  cy <- (((n1 + p - 2) %/% p) * p + 1):((n2 %/% p) * p)
  vv <- abs(D8[cy] - neutral)
  fm <- anova(lm(vv ~ factor((cy - 1) %/% p) + factor((cy - 1) %% p)))[1, "F value"]
  t1 <- if (fs * 9 <= 7) 9 else 7 / fs; t2 <- min(3 * fm / fs, 9)
  m7 <- sqrt((t1 + t2) / 2)
  c0 <- neutral; R <- sqrt(mean((S[pos] - c0)^2)); Z <- (S - c0) / R
  a8 <- 0; c8 <- 0; a9 <- 0; a10 <- 0; c10 <- 0; a11 <- 0; c11 <- 0
  for (period in 1:p) {
    t0 <- n1 + period - 1; k <- (n2 - t0) %/% p; tl <- t0 + k * p
    ts <- seq(t0 + p, tl, by = p); a8 <- a8 + sum(abs(Z[ts] - Z[ts - p])); c8 <- c8 + k
    a9 <- a9 + abs(Z[tl] - Z[t0]) / k
    ta <- tl - 2 * p
    if (ta - 3 * p >= n1) {
      a11 <- a11 + abs(Z[ta] - Z[ta - 3 * p]) / 3; c11 <- c11 + 1
      for (t in c(ta - 2 * p, ta - p, ta)) if (t - p >= n1) { a10 <- a10 + abs(Z[t] - Z[t - p]); c10 <- c10 + 1 }
    }
  }
  m <- pmin(pmax(c(m1, m2, m4, m5, m7, 10 * a8 / c8, 10 * a9 / p, 10 * a10 / c10, 10 * a11 / c11), 0), 3)
  cat("case", name, head[6], "\n")
  cat("A", fmt(c(aO, aCI, aI, aC, aS)), "\n")
  cat("C", fmt(runs), "\n")
  cat("D", fmt(ic), mcd, "\n")
  cat("F", fmt(c(sh, sum(sh))), "\n")
  cat("M", fmt(m), "\n")
  if (p == 4) {
    cat("B", fmt(t(qshares)), "\n")
    years <- ((n1 + 2) %/% 4):(n2 %/% 4 - 1)
    e4 <- sapply(years, function(y) { i <- y * 4 + 1:4
      if (add) c(sum(O[i]) - sum(CI[i]), sum(E1[i]) - sum(E2[i]))
      else c(sum(O[i]) / sum(CI[i]), sum(E1[i]) / sum(E2[i])) })
    cat("E", fmt(e4), "\n")
  }
}
