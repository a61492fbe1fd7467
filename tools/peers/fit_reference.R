# Writes tests/data/fit/kmenta_reference.txt: Kmenta's food market data (gretl-data's
# kmenta.gdt) and, for the demand equation Q = P, D with a constant, the coefficients and
# standard errors of the fits FIT makes, computed here independently: least squares,
# two-stage least squares (instruments D, F, A), weighted least squares (weights 1/D), an
# exact restriction (b_P + b_D = 1), a polynomial lag of D (lags 0..3, degree 2) through
# Almon-transformed regressors, ridge (k = 0.5) and a prior (b_D = 0.3 with standard
# deviation 0.1, the mixed estimate of least squares on the augmented rows), Cochrane-Orcutt
# and Prais-Winsten iterated to their fixed point, and a Hildreth-Lu grid.
# Coefficients are listed as FIT stores them: the regressors in order, then the constant.
# Run once from the repository root with: Rscript tools/peers/fit_reference.R
lines <- readLines("/usr/share/gretl/data/misc/kmenta.gdt")
obs <- grep("<obs>", lines, value = TRUE)
obs <- sub("</obs>", "", sub("<obs>", "", obs))
d <- do.call(rbind, lapply(strsplit(trimws(obs), " +"), as.numeric))
Q <- d[, 1]; P <- d[, 2]; D <- d[, 3]; F <- d[, 4]; A <- d[, 5]
n <- length(Q)
out <- "tests/data/fit/kmenta_reference.txt"
cat("# Kmenta's data (Q P D F A), then per case: name, coefficients, standard errors\n", file = out)
for (i in 1:n) cat(sprintf("data %.17g %.17g %.17g %.17g %.17g\n", Q[i], P[i], D[i], F[i], A[i]),
                   file = out, append = TRUE)
emit <- function(name, b, se, extra = NULL) {
  cat(name, "b", sprintf("%.17g", b), "\n", file = out, append = TRUE)
  cat(name, "se", sprintf("%.17g", se), "\n", file = out, append = TRUE)
  if (!is.null(extra)) cat(name, "extra", sprintf("%.17g", extra), "\n", file = out, append = TRUE)
}
reorder <- function(b) c(b[-1], b[1])   # constant last
X <- cbind(1, P, D)

# Least squares.
f <- lm(Q ~ P + D); s <- summary(f)$coef
emit("ols", reorder(s[, 1]), reorder(s[, 2]))

# Two-stage least squares: P on the instruments, residuals from the actual P.
Z <- cbind(1, D, F, A)
Ph <- fitted(lm(P ~ D + F + A))
Xh <- cbind(1, Ph, D)
b <- solve(crossprod(Xh), crossprod(Xh, Q))
e <- Q - X %*% b
s2 <- sum(e^2) / (n - 3)
emit("tsls", reorder(b), reorder(sqrt(diag(s2 * solve(crossprod(Xh))))))

# Weighted least squares with weights 1/D.
f <- lm(Q ~ P + D, weights = 1 / D); s <- summary(f)$coef
emit("wls", reorder(s[, 1]), reorder(s[, 2]))

# Exact restriction b_P + b_D = 1 (restricted least squares).
XtXi <- solve(crossprod(X)); bu <- XtXi %*% crossprod(X, Q)
R <- matrix(c(0, 1, 1), 1); r <- 1
M <- XtXi %*% t(R) %*% solve(R %*% XtXi %*% t(R))
br <- bu - M %*% (R %*% bu - r)
e <- Q - X %*% br
s2 <- sum(e^2) / (n - 3 + 1)
V <- s2 * (XtXi - M %*% R %*% XtXi)
emit("restrict", reorder(br), reorder(sqrt(pmax(diag(V), 0))))

# Polynomial lag of D, lags 0..3, degree 2: b_i = a0 + a1 i + a2 i^2, fitted from period 4.
t <- 4:n
Dl <- sapply(0:3, function(i) D[t - i])
H <- sapply(0:2, function(j) (0:3)^j)
Zp <- Dl %*% H
f <- lm(Q[t] ~ Zp); a <- coef(f); Va <- vcov(f)
T <- rbind(cbind(H, 0), c(0, 0, 0, 1))     # lag coefficients, then the constant
ca <- c(a[-1], a[1]); Vca <- Va[c(2, 3, 4, 1), c(2, 3, 4, 1)]
emit("pdl", T %*% ca, sqrt(diag(T %*% Vca %*% t(T))))

# Ridge, k = 0.5 on every coefficient; the residual variance of the data rows.
Xr <- cbind(P, D, 1)
G <- crossprod(Xr) + 0.5 * diag(3)
b <- solve(G, crossprod(Xr, Q))
e <- Q - Xr %*% b
s2 <- sum(e^2) / (n - 3)
emit("ridge", b, sqrt(diag(s2 * solve(G))))

# Prior b_D = 0.3 with standard deviation 0.1 (Theil-Goldberger): the prior row weighted
# s2 / 0.1^2, s2 from the least-squares fit; least squares on the augmented rows.
s2ols <- sum(residuals(lm(Q ~ P + D))^2) / (n - 3)
wp <- s2ols / 0.1^2
Xa <- rbind(Xr, c(0, 1, 0) * sqrt(wp)); ya <- c(Q, 0.3 * sqrt(wp))
fa <- lm(ya ~ Xa - 1); b <- coef(fa)
e <- Q - Xr %*% b
s2 <- sum(e^2) / (n - 3)
emit("prior", b, sqrt(diag(s2 * solve(crossprod(Xa)))))

# Cochrane-Orcutt and Prais-Winsten to the fixed point, the fit from period 2; standard
# errors from the rows of derivatives (transformed regressors and the lagged residual).
iterate <- function(pw) {
  b <- qr.solve(Xr, Q); rho <- 0
  for (it in 1:1000) {
    u <- Q - Xr %*% b
    rho_new <- sum(u[2:n] * u[1:(n - 1)]) / sum(u[1:(n - 1)]^2)
    Xt <- Xr[2:n, ] - rho_new * Xr[1:(n - 1), ]; yt <- Q[2:n] - rho_new * Q[1:(n - 1)]
    if (pw) {
      sc <- sqrt(1 - min(max(rho_new, -0.99), 0.99)^2)
      Xt <- rbind(sc * Xr[1, ], Xt); yt <- c(sc * Q[1], yt)
    }
    b <- qr.solve(Xt, yt)
    done <- abs(rho_new - rho) < 1e-10
    rho <- rho_new
    if (done) break
  }
  list(b = b, rho = rho)
}
jacobian_se <- function(b, rho) {
  u <- Q - Xr %*% b
  J <- cbind(Xr[2:n, ] - rho * Xr[1:(n - 1), ], u[1:(n - 1)])
  e <- u[2:n] - rho * u[1:(n - 1)]
  s2 <- sum(e^2) / (n - 1 - 4)
  sqrt(diag(s2 * solve(crossprod(J))))
}
for (pw in c(FALSE, TRUE)) {
  fit <- iterate(pw)
  emit(if (pw) "pw" else "co", c(fit$b, fit$rho), jacobian_se(fit$b, fit$rho))
}

# Hildreth-Lu over -0.99, -0.98, .., 0.99: the point of least squared innovations.
best <- NULL
for (k in 0:198) {
  rho <- -0.99 + k * 0.01
  Xt <- Xr[2:n, ] - rho * Xr[1:(n - 1), ]; yt <- Q[2:n] - rho * Q[1:(n - 1)]
  b <- qr.solve(Xt, yt); ssr <- sum((yt - Xt %*% b)^2)
  if (is.null(best) || ssr < best$ssr) best <- list(b = b, rho = rho, ssr = ssr)
}
emit("hilu", c(best$b, best$rho), jacobian_se(best$b, best$rho), best$ssr)

# Recursive least squares: for each period t from the fourth on, the coefficients fitted on
# the periods up to t (VCOEFFS) and the fitted value at t (VSERIES).
for (t in 4:n) {
  b <- qr.solve(Xr[1:t, ], Q[1:t])
  emit(sprintf("recursive%d", t), b, sum(Xr[t, ] * b))
}

# The statistics block of the least-squares fit: sum of squares, standard error, R squared,
# adjusted R squared, F, Durbin-Watson, mean of Q.
f <- lm(Q ~ P + D); s <- summary(f); e <- residuals(f)
emit("ols_stats", c(sum(e^2), s$sigma, s$r.squared, s$adj.r.squared, s$fstatistic[1],
                    sum(diff(e)^2) / sum(e^2), mean(Q)), 0)

# Cochrane-Orcutt with the prior b_D = 0.3 (standard deviation 0.1): in every pass the
# prior row joins the transformed rows with weight s2 / 0.1^2, s2 the residual variance of
# the transformed least-squares fit; the coefficients at the fixed point.
b <- qr.solve(Xr, Q); rho <- 0
for (it in 1:1000) {
  u <- Q - Xr %*% b
  rho_new <- sum(u[2:n] * u[1:(n - 1)]) / sum(u[1:(n - 1)]^2)
  Xt <- Xr[2:n, ] - rho_new * Xr[1:(n - 1), ]; yt <- Q[2:n] - rho_new * Q[1:(n - 1)]
  s2 <- sum((yt - Xt %*% qr.solve(Xt, yt))^2) / (n - 1 - 3)
  wp <- sqrt(s2 / 0.1^2)
  b <- qr.solve(rbind(Xt, c(0, 1, 0) * wp), c(yt, 0.3 * wp))
  done <- abs(rho_new - rho) < 1e-10
  rho <- rho_new
  if (done) break
}
emit("co_prior", c(b, rho), c(0, 0, 0, 0))
