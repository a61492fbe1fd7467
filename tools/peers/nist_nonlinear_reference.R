# The NIST StRD nonlinear problems fitted by R's nls (Gauss-Newton, then the port
# algorithm when Gauss-Newton fails) from both NIST starts, with the log relative errors of
# the coefficients and standard deviations against the certified values: the peer figures
# beside which the engine's FIT results are recorded.
# Run: Rscript tools/peers/nist_nonlinear_reference.R tests/data/nist/nonlinear
args <- commandArgs(trailingOnly = TRUE)
folder <- if (length(args) > 0) args[1] else "tests/data/nist/nonlinear"
models <- list(
  Misra1a = y ~ b1 * (1 - exp(-b2 * x)),
  Chwirut2 = y ~ exp(-b1 * x) / (b2 + b3 * x),
  Lanczos3 = y ~ b1 * exp(-b2 * x) + b3 * exp(-b4 * x) + b5 * exp(-b6 * x),
  Gauss1 = y ~ b1 * exp(-b2 * x) + b3 * exp(-(x - b4)^2 / b5^2) + b6 * exp(-(x - b7)^2 / b8^2),
  Misra1b = y ~ b1 * (1 - (1 + b2 * x / 2)^(-2)),
  Kirby2 = y ~ (b1 + b2 * x + b3 * x^2) / (1 + b4 * x + b5 * x^2),
  Hahn1 = y ~ (b1 + b2 * x + b3 * x^2 + b4 * x^3) / (1 + b5 * x + b6 * x^2 + b7 * x^3),
  Ratkowsky2 = y ~ b1 / (1 + exp(b2 - b3 * x)),
  Ratkowsky3 = y ~ b1 / ((1 + exp(b2 - b3 * x))^(1 / b4)),
  Eckerle4 = y ~ (b1 / b2) * exp(-0.5 * ((x - b3) / b2)^2),
  MGH09 = y ~ b1 * (x^2 + x * b2) / (x^2 + x * b3 + b4),
  Thurber = y ~ (b1 + b2 * x + b3 * x^2 + b4 * x^3) / (1 + b5 * x + b6 * x^2 + b7 * x^3),
  Bennett5 = y ~ b1 * (b2 + x)^(-1 / b3))
lre <- function(v, c) pmin(15, pmax(0, -log10(abs(v - c) / abs(c))))
for (name in names(models)) {
  lines <- readLines(file.path(folder, paste0(name, ".dat")))
  b <- grep("^ *b[0-9]+ *=", lines, value = TRUE)
  w <- lapply(strsplit(trimws(sub("^ *b[0-9]+ *=", "", b)), " +"), as.numeric)
  starts <- sapply(w, `[`, 1:2)
  certified <- sapply(w, `[`, 3)
  deviations <- sapply(w, `[`, 4)
  first <- grep("^Data: +y", lines)
  d <- read.table(text = lines[(first + 1):length(lines)], col.names = c("y", "x"))
  for (s in 1:2) {
    start <- setNames(as.list(starts[s, ]), paste0("b", seq_along(certified)))
    fit <- tryCatch(nls(models[[name]], d, start,
                        control = nls.control(maxiter = 1000, tol = 1e-10, minFactor = 1e-12)),
                    error = function(e) tryCatch(nls(models[[name]], d, start, algorithm = "port",
                                                     control = nls.control(maxiter = 1000)),
                                                 error = function(e) NULL))
    if (is.null(fit)) {
      cat(sprintf("%-11s start %d  failed\n", name, s))
    } else {
      sm <- summary(fit)$coefficients
      cat(sprintf("%-11s start %d  coefficients %4.1f  deviations %4.1f\n", name, s,
                  min(lre(sm[, 1], certified)), min(lre(sm[, 2], deviations))))
    }
  }
}
