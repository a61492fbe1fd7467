# Reference figures for FIT on dropped and tiny regressors (tests/e2e/fit_collinear_scales):
# R drops an aliased regressor and counts only the coefficients it estimates.
# Run: Rscript tools/peers/collinear_drop_reference.R > tools/peers/collinear_drop_reference.txt
x <- 1:12
z <- c(2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11)
y <- c(3.1, 4.9, 7.2, 8.8, 11.1, 13.2, 14.8, 17.1, 19.0, 20.9, 23.2, 24.8)
show <- function(title, fit) {
  s <- summary(fit)
  f <- s$fstatistic
  cat(title, "\n")
  cat(sprintf("  coefficients %s\n", paste(sprintf("%.6g", coef(fit)), collapse = " ")))
  cat(sprintf("  t %s\n", paste(sprintf("%.6g", coef(s)[, 3]), collapse = " ")))
  cat(sprintf("  std err %.4f  R2 %.4f  adj R2 %.4f  F(%d, %d) %.6g\n", s$sigma, s$r.squared,
              s$adj.r.squared, as.integer(f[2]), as.integer(f[3]), f[1]))
}
show("Y on X and 2X (2X dropped)", lm(y ~ x + I(2 * x)))
show("Y on X/100000 and Z/100000", lm(y ~ I(x / 1e5) + I(z / 1e5)))
