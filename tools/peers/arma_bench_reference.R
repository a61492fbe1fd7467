# Times, beside bench/arma_bench, R's fits of the same problems: arima (method "CSS") of
# ARMA(1,1) with a mean on the first 400 observations of arma.gdt's series y, and nls of
# NIST's Misra1a from its first start, each with its default tolerances. Prints fits per
# second. Run in the same job as the benchmark, from the repository root:
#   Rscript tools/peers/arma_bench_reference.R
lines <- readLines("/usr/share/gretl/data/misc/arma.gdt")
obs <- grep("<obs>", lines, value = TRUE)
obs <- sub("</obs>", "", sub("<obs>", "", obs))
d <- do.call(rbind, lapply(strsplit(trimws(obs), " +"), function(v) suppressWarnings(as.numeric(v))))
y <- d[1:400, 3]
rate <- function(fit, n) {
  fit()  # warm up
  t <- system.time(for (i in 1:n) fit())[["elapsed"]]
  n / t
}
cat(sprintf("R arima CSS ARMA(1,1), 400 observations: %.1f fits/s\n",
            rate(function() arima(y, order = c(1, 0, 1), method = "CSS"), 200)))
misra <- data.frame(
  y = c(10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02, 44.82, 50.76, 55.05, 61.01, 66.40,
        75.47, 81.78),
  x = c(77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8, 378.4, 434.8, 477.3, 536.8, 593.1,
        689.1, 760.0))
cat(sprintf("R nls Misra1a from start 1: %.1f fits/s\n",
            rate(function() nls(y ~ b1 * (1 - exp(-b2 * x)), data = misra,
                                start = list(b1 = 500, b2 = 1e-4)), 500)))
