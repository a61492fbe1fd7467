# Writes tests/data/fit/coefficient_terms_reference.txt: a small equation whose expression
# term reads a coefficient, y = a x + b z^p + c, fitted by R's nls with the plinear algorithm
# (the linear coefficients solved at each p), with the t-values. Listed as FIT stores them:
# a, b, c, then p. Run once from the repository root with:
#   Rscript tools/peers/coefficient_terms_reference.R
x <- c(1.0, 0.5, 0.2, 0.9, 0.4, 0.1, 0.8, 0.6, 0.3, 0.7, 0.2, 0.5)
z <- c(2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11)
y <- c(5.1, 4.2, 6.9, 7.0, 8.3, 7.1, 10.2, 9.0, 10.9, 10.8, 12.1, 11.9)
f <- nls(y ~ cbind(x, z^p, 1), start = list(p = 0.8), algorithm = "plinear",
         control = nls.control(tol = 1e-8))
b <- coef(f)
t <- b / sqrt(diag(vcov(f)))
order <- c(2, 3, 4, 1)
out <- "tests/data/fit/coefficient_terms_reference.txt"
cat("b", sprintf("%.17g", b[order]), "\n", file = out)
cat("t", sprintf("%.17g", t[order]), "\n", file = out, append = TRUE)
cat("ssq", sprintf("%.17g", sum(resid(f)^2)), "\n", file = out, append = TRUE)
