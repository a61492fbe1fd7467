# Reference for AUTOBJ's Box-Cox grid (BCSTEP 0.25). For each power of the grid 0, 0.25, .., 1
# the criterion on the scale of the variable:
#   N ln S + 2 (p + q + 2) - 2 (lambda - 1) sum ln y over the model period,
# S the least-squares sum of the model fitted to (y^lambda - 1) / lambda (log y at 0).
# Case "skewed": the AR term is dropped, a constant alone over 1901..1940 (N = 40); the
# differences of its criteria across powers are checked against MASS::boxcox's profile
# log-likelihood of an intercept-only model. Case "left": AR(1) with a constant over
# 1902..1940 (N = 39), conditional least squares, i.e. OLS on the lagged value.
# Run: Rscript tools/peers/autobj_boxcox_reference.R
library(MASS)
set.seed(20201)
skewed <- round(exp(rnorm(40, 2, 0.7)), 3)
set.seed(20202)
left <- round(100 - exp(rnorm(40, 2, 0.7)), 3)
grid <- seq(0, 1, by = 0.25)
bc <- function(y, la) if (la == 0) log(y) else (y^la - 1) / la
criterion <- function(y, la, ar) {
    z <- bc(y, la)
    n <- length(y)
    if (ar) {
        fit <- lm(z[2:n] ~ z[1:(n - 1)])
        used <- y[2:n]
    } else {
        fit <- lm(z ~ 1)
        used <- y
    }
    length(used) * log(sum(resid(fit)^2)) + 2 * (ar + 0 + 2) - 2 * (la - 1) * sum(log(used))
}
for (case in list(list(y = skewed, ar = FALSE), list(y = left, ar = TRUE))) {
    y <- case$y
    crit <- sapply(grid, function(la) criterion(y, la, case$ar))
    cat("data:", paste(format(y, nsmall = 3, trim = TRUE), collapse = ", "), "\n")
    cat("criteria:", paste(sprintf("%.12e", crit), collapse = ", "), "\n")
    cat("best:", grid[which.min(crit)], "\n")
    if (!case$ar) {
        b <- boxcox(lm(y ~ 1), lambda = grid, plotit = FALSE)
        # -2 times the profile log-likelihood moves with lambda exactly as the criterion does.
        stopifnot(max(abs(diff(-2 * b$y) - diff(crit))) < 1e-9)
    }
}
