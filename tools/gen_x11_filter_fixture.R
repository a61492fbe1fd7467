# Writes tests/data/x11/filters.txt: the seasonal adjustment filters recomputed independently
# with stats::filter (weights rounded to single precision, as the programs hold them), and
# Henderson's weights with Musgrave's end weights. Run once from the repository root:
#   Rscript tools/gen_x11_filter_fixture.R
f32 <- function(x) readBin(writeBin(as.double(x), raw(), size = 4), "double", size = 4, n = length(x))
out <- file("tests/data/x11/filters.txt", "w")
put <- function(name, v) {
  writeLines(sprintf("case %s %d", name, length(v)), out)
  writeLines(sprintf("%.17g", v), out)
}

# A table: end rows from the end inward, then the symmetric row (odd lengths).
apply_table <- function(x, ends, sym, normalised = FALSE) {
  n <- length(x); L <- if (is.null(sym)) 2 * length(ends) else length(sym)
  y <- rep(NA_real_, n)
  scale <- function(w) if (normalised) sum(w) else 1
  if (!is.null(sym)) {
    w <- f32(sym)
    y <- as.numeric(stats::filter(x, w / scale(w), sides = 2))
  }
  for (i in seq_along(ends)) {
    w <- f32(ends[[i]]); k <- seq_along(w)
    y[i] <- sum(w * x[k]) / scale(c(w, rep(0, L - length(w))))
    y[n - i + 1] <- sum(w * x[n - k + 1]) / scale(w)
  }
  y
}
flat <- function(n) rep(c(0.333, 0.250, 0.200, 0.167, 0.143, 0.125, 0.111)[n - 2], n)

three <- list(ends = list(c(0.610, 0.390)), sym = c(0.333, 0.333, 0.333))
t3x3 <- list(ends = list(c(0.407, 0.407, 0.185), c(0.259, 0.370, 0.259, 0.111)),
             sym = c(0.111, 0.222, 0.333, 0.222, 0.111))
t3x5 <- list(ends = list(c(0.283, 0.283, 0.283, 0.150), c(0.250, 0.250, 0.250, 0.183, 0.067),
                         c(0.150, 0.217, 0.217, 0.217, 0.133, 0.067)),
             sym = c(0.067, 0.133, 0.200, 0.200, 0.200, 0.133, 0.067))
t3x9 <- list(ends = list(c(0.246, 0.221, 0.197, 0.173, 0.112, 0.051),
                         c(0.208, 0.192, 0.176, 0.160, 0.144, 0.092, 0.028),
                         c(0.173, 0.163, 0.154, 0.143, 0.133, 0.123, 0.079, 0.032),
                         c(0.141, 0.137, 0.132, 0.128, 0.123, 0.117, 0.113, 0.075, 0.034),
                         c(0.084, 0.120, 0.118, 0.117, 0.116, 0.114, 0.113, 0.111, 0.073, 0.034)),
             sym = c(0.037, 0.074, rep(0.111, 7), 0.074, 0.037))

air <- as.numeric(AirPassengers)
january <- air[seq(1, 144, 12)]
put("air", air)
put("three_term", apply_table(january, three$ends, three$sym))
put("3x3", apply_table(january, t3x3$ends, t3x3$sym))
put("3x5", apply_table(january, t3x5$ends, t3x5$sym))
put("3x9", apply_table(c(january, january[1:3] + 7), t3x9$ends, t3x9$sym))
put("3x9_short7", apply_table(january[1:7], t3x9$ends[1:2], flat(7))
    |> (\(y) { y[3] <- sum(f32(flat(7)) * january[1:7]); y[5] <- sum(f32(flat(7)) * rev(january[1:7])); y })())
put("3x5_short4", apply_table(january[1:4], list(t3x5$ends[[1]], flat(4)), NULL))

henderson <- function(n) {
  m <- (n - 1) / 2; p <- m + 2; j <- -m:m
  315 * ((p - 1)^2 - j^2) * (p^2 - j^2) * ((p + 1)^2 - j^2) * (3 * p^2 - 16 - 11 * j^2) /
    (8 * p * (p^2 - 1) * (4 * p^2 - 1) * (4 * p^2 - 9) * (4 * p^2 - 25))
}
# End weights when lags -m..q are available, for the I/C ratio R the filter is meant for.
musgrave <- function(w, q, R) {
  m <- (length(w) - 1) / 2; D <- 4 / (pi * R^2)
  k <- -m:q; miss <- (q + 1):m; wm <- w[miss + m + 1]; nq <- m + q + 1; cbar <- (q - m) / 2
  w[k + m + 1] + sum(wm) / nq +
    (k - cbar) * D / (1 + nq * (nq - 1) * (nq + 1) / 12 * D) * sum((miss - cbar) * wm)
}
for (n in c(9, 13, 23)) {
  m <- (n - 1) / 2; R <- c(`9` = 1.0, `13` = 3.5, `23` = 4.5)[[as.character(n)]]
  for (q in 0:(m - 1)) put(sprintf("henderson_%d_row%d", n, q + 1), rev(musgrave(henderson(n), q, R)))
  put(sprintf("henderson_%d_row%d", n, m + 1), henderson(n))
}
for (n in c(5, 7)) put(sprintf("henderson_%d_row%d", n, (n + 1) / 2), henderson(n))

h9 <- list(ends = list(c(0.581, 0.424, 0.185, -0.034, -0.156), c(0.298, 0.354, 0.282, 0.126, -0.011, -0.049),
                       c(0.086, 0.242, 0.315, 0.259, 0.120, 0.000, -0.022),
                       c(-0.029, 0.102, 0.255, 0.324, 0.263, 0.120, -0.004, -0.031)),
           sym = c(-0.041, -0.010, 0.119, 0.267, 0.330, 0.267, 0.119, -0.010, -0.041))
put("henderson9_air", apply_table(air, h9$ends, h9$sym))
q5 <- list(ends = list(c(0.670, 0.403, -0.073), c(0.257, 0.522, 0.294, -0.073)),
           sym = c(-0.073, 0.294, 0.558, 0.294, -0.073))
q7sym <- c(-0.059, 0.059, 0.294, 0.413, 0.294, 0.059, -0.059)
aus <- as.numeric(austres)
put("austres", aus)
put("henderson5_austres_normalised", apply_table(aus, q5$ends, q5$sym, TRUE))
put("henderson7_austres_normalised", apply_table(aus, c(q5$ends, list(q5$sym)), q7sym, TRUE))

# Seasonal factors with the stable filter, centred on the 2x12 and 2x4 averages.
centred <- function(x, s, periods) {
  h <- periods / 2; n <- length(x)
  t <- as.numeric(stats::filter(s, c(1, rep(2, periods - 1), 1) / (2 * periods), sides = 2))
  t[1:h] <- t[h + 1]; t[(n - h + 1):n] <- t[n - h]
  s / t * 100
}
stable <- function(x, periods) ave(x, rep(1:periods, length.out = length(x)))
put("stable_factors_air", centred(air, stable(air, 12), 12))
gas <- as.numeric(UKgas)
put("ukgas", gas)
put("stable_factors_ukgas", centred(gas, stable(gas, 4), 4))

# The preliminary trend's I/C ratio of AirPassengers.
h13 <- f32(c(-0.019350, -0.027864, 0, 0.065492, 0.147357, 0.214337, 0.240057,
             0.214337, 0.147357, 0.065492, 0, -0.027864, -0.019350))
p <- as.numeric(stats::filter(air, h13, sides = 2))[7:138]
irr <- air[7:138] / p * 100
put("icratio_air", sum(abs(diff(irr)) / head(irr, -1)) / sum(abs(diff(p)) / head(p, -1)))

# First seasonal estimate with the default filter (full 3x3 for twelve years), centred.
three_by_three <- numeric(144)
for (m in 1:12) {
  idx <- seq(m, 144, 12)
  three_by_three[idx] <- apply_table(air[idx], t3x3$ends, t3x3$sym)
}
put("3x3_factors_air", centred(air, three_by_three, 12))

# Moving seasonality ratio of each month: seven-term averages of the values extended by the
# mean of the three nearest at each end; changes relative to the later value, in per cent.
msr <- sapply(1:12, function(m) {
  y <- air[seq(m, 144, 12)]; n <- length(y)
  e <- c(rep(mean(y[1:3]), 3), y, rep(mean(y[(n - 2):n]), 3))
  z <- sapply(1:n, function(k) mean(e[k:(k + 6)]))
  i <- y / z * 100
  sc <- mean(abs(diff(z)) / z[-1] * 100); ic <- mean(abs(diff(i)) / i[-1] * 100)
  if (ic < f32(999.99) * sc) ic / sc else f32(999.99)
})
put("msr_air", msr)
close(out)
