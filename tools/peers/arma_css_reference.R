# Writes tests/data/fit/arma_css_reference.txt: two series of gretl-data's arma.gdt (y, and
# u from its second observation, its first being missing) and, for each, the conditional
# least-squares fits of R's arima (method = "CSS") with a mean: AR(1), MA(1), ARMA(1,1) and
# ARMA(2,1), the optimiser's tolerance set tight. R writes the MA part as + theta e(t - 1).
# Coefficients are listed as FIT stores them: the constant, the AR values, the MA values;
# then the sum of squared residuals over the periods after the AR presample. arima's own
# optimiser (BFGS on numerical gradients) stops about 1e-4 relative away from the minimum of
# its flat ARMA(2,1) objective even with the tightest tolerance, so its estimates are then
# refined by nls (Gauss-Newton) on the same conditional residuals, from arima's point; both
# are written ("arima" and "b"), and the refined sum of squares is never above arima's.
# Run once from the repository root with: Rscript tools/peers/arma_css_reference.R
lines <- readLines("/usr/share/gretl/data/misc/arma.gdt")
obs <- grep("<obs>", lines, value = TRUE)
obs <- sub("</obs>", "", sub("<obs>", "", obs))
d <- do.call(rbind, lapply(strsplit(trimws(obs), " +"), function(v) suppressWarnings(as.numeric(v))))
series <- list(y = d[, 3], u = d[-1, 1])
out <- "tests/data/fit/arma_css_reference.txt"
cat("# series NAME values...; fit NAME MODEL b constant ar... ma... ; fit NAME MODEL ssq value\n",
    file = out)
orders <- list(ar1 = c(1, 0, 0), ma1 = c(0, 0, 1), arma11 = c(1, 0, 1), arma21 = c(2, 0, 1))
for (name in names(series)) {
  x <- series[[name]]
  cat("series", name, sprintf("%.17g", x), "\n", file = out, append = TRUE)
  for (model in names(orders)) {
    order <- orders[[model]]
    f <- arima(x, order = order, method = "CSS", include.mean = TRUE,
               optim.control = list(reltol = 1e-15, maxit = 10000))
    # A second pass from the first's point with the gradient's scale refined.
    f <- arima(x, order = order, method = "CSS", include.mean = TRUE, init = coef(f),
               optim.control = list(reltol = 1e-16, maxit = 10000, parscale = pmax(abs(coef(f)), 0.1)))
    b <- coef(f)
    p <- order[1]; q <- order[3]
    arima_b <- b
    # The conditional residuals R's CSS forms: e(t) = w(t) - sum phi w(t - i) - sum theta
    # e(t - j) from t = p + 1, the earlier ones 0.
    css_residuals <- function(par) {
      w <- x - par[length(par)]
      n <- length(w); e <- numeric(n)
      for (t in (p + 1):n) {
        v <- w[t]
        for (i in seq_len(p)) v <- v - par[i] * w[t - i]
        for (j in seq_len(q)) if (t - j >= 1) v <- v - par[p + j] * e[t - j]
        e[t] <- v
      }
      e[(p + 1):n]
    }
    # Gauss-Newton with central-difference derivatives, halving a step that does not lower
    # the sum of squares.
    refined <- unname(b)  # AR, MA, then the mean, as arima orders them
    for (iteration in 1:200) {
      e0 <- css_residuals(refined)
      J <- sapply(seq_along(refined), function(k) {
        h <- 1e-6 * max(abs(refined[k]), 1e-3)
        up <- refined; up[k] <- up[k] + h
        down <- refined; down[k] <- down[k] - h
        (css_residuals(up) - css_residuals(down)) / (2 * h)
      })
      step <- -qr.solve(J, e0)
      s0 <- sum(e0^2)
      a <- 1
      while (a > 1e-10 && sum(css_residuals(refined + a * step)^2) > s0) a <- a / 2
      if (a <= 1e-10) break
      refined <- refined + a * step
      if (max(abs(a * step) / pmax(abs(refined), 1e-8)) < 1e-13) break
    }
    if (sum(css_residuals(refined)^2) <= sum(css_residuals(unname(b))^2)) b[] <- refined
    ar <- if (p > 0) b[1:p] else numeric(0)
    ma <- if (q > 0) b[(p + 1):(p + q)] else numeric(0)
    stored <- c(b["intercept"], ar, ma)
    arima_stored <- c(arima_b["intercept"], arima_b[seq_len(p + q)])
    ssq <- sum(css_residuals(b)^2)
    cat("fit", name, model, "b", sprintf("%.17g", stored), "\n", file = out, append = TRUE)
    cat("fit", name, model, "arima", sprintf("%.17g", arima_stored), "\n", file = out, append = TRUE)
    cat("fit", name, model, "ssq", sprintf("%.17g", ssq), "\n", file = out, append = TRUE)
  }
}
