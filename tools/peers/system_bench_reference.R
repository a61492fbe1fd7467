# Times R systemfit on a system of the shape bench/system_estimate_bench.cpp estimates: 49
# stochastic equations Y_g = 0.3 Y_(g+1) + X_g (+ a constant in the first 27) with 125
# coefficients, instruments X_1..X_49, Z_1..Z_75 and the constant (125), 400 periods. Prints
# the seconds of one command of 3SLS and of SUR (minutes each: systemfit forms the
# Kronecker products densely). Run from the repository root with:
#   Rscript tools/peers/system_bench_reference.R
suppressMessages(library(systemfit))
set.seed(20261214)
G <- 49; N <- 400; C <- 27; Z <- 75
x <- matrix(10 + rnorm(G * N), N, G)
shock <- matrix(0.5 * rnorm(G * N), N, G)
shock[, 1:C] <- shock[, 1:C] + 1
y <- matrix(0, N, G)
for (round in 1:60) for (g in 1:G) y[, g] <- 0.3 * y[, g %% G + 1] + x[, g] + shock[, g]
z <- matrix(rnorm(Z * N), N, Z)
d <- data.frame(y, x, z)
names(d) <- c(paste0("Y", 1:G), paste0("X", 1:G), paste0("Z", 1:Z))
eqs <- lapply(1:G, function(g) {
  f <- paste0("Y", g, " ~ Y", g %% G + 1, " + X", g, if (g > C) " - 1" else "")
  as.formula(f)
})
names(eqs) <- paste0("e", 1:G)
inst <- as.formula(paste("~", paste(c(paste0("X", 1:G), paste0("Z", 1:Z)), collapse = " + ")))
for (m in c("3SLS", "SUR")) {
  runs <- 1
  t <- system.time(for (i in 1:runs) {
    if (m == "3SLS") {
      systemfit(eqs, method = m, inst = inst, data = d, methodResidCov = "noDfCor")
    } else {
      systemfit(eqs, method = m, data = d, methodResidCov = "noDfCor")
    }
  })
  cat(sprintf("systemfit %s seconds per command %.3f\n", m, t[["elapsed"]] / runs))
}
