# Writes tests/data/x11/spectrum.txt: autoregressive spectra by R's ar.yw (order 30, no
# order selection) of the printed D11 and E 3 of tests/e2e/msadj_trading_day_2001.x11
# (AirPassengers labelled 2001-2012 with TD A). Run once from the repository root:
#   Rscript tools/gen_x11_spectrum_fixture.R
# One line a case: its name, n, the order, R's var.pred, the 30 coefficients (zeros past
# the order) and 10 log10 of var.pred / |1 - sum a(j) exp(-i j w)|^2 at w = pi k / 60,
# k = 0..60. Cases: "D11" the 143 month-to-month changes of D11, "E3" the 144 values of
# E 3, "D11SHORT" the 35 changes of D11's first 36 months.
out <- readLines("tests/e2e/msadj_trading_day_2001.x11/expected.out")
printed <- function(name) {
  at <- grep(paste0("^ ", name, "\\."), out)[1] + 2
  values <- numeric()
  while (grepl("^    [0-9]{4} ", out[at])) {
    words <- strsplit(trimws(out[at]), " +")[[1]]
    values <- c(values, as.numeric(words[2:13]))
    at <- at + 1
  }
  values
}
d11 <- printed("D11")
e3 <- printed("E 3")
stopifnot(length(d11) == 144, length(e3) == 144)
case <- function(name, x) {
  fit <- ar.yw(x, aic = FALSE, order.max = 30, demean = TRUE)
  a <- c(fit$ar, rep(0, 30 - fit$order))
  w <- 3.1415926536 * (0:60) / 60
  levels <- sapply(w, function(omega) {
    re <- 1 - sum(fit$ar * cos(seq_len(fit$order) * omega))
    im <- sum(fit$ar * sin(seq_len(fit$order) * omega))
    10 * log10(fit$var.pred / (re^2 + im^2))
  })
  paste(name, length(x), fit$order, paste(sprintf("%.17g", c(fit$var.pred, a, levels)),
                                          collapse = " "))
}
writeLines(c(case("D11", diff(d11)), case("E3", e3), case("D11SHORT", diff(d11[1:36]))),
           "tests/data/x11/spectrum.txt")
