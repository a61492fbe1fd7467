# Writes tests/data/x11/trading_day_parts.txt: a whole multiplicative run with TD A on R's
# AirPassengers labelled 2001-2012, recomputed independently. The decomposition is that of
# gen_x11_decomposition_fixture.R with the trading-day step after tables B13 and C13: part
# B excludes against the type means, part C against B16's factors; both fit lm as
# gen_x11_trading_day_fixture.R does; the irregular is divided by the new factors before
# the extreme-value weights, and the series modified for extremes, D 8 and D11 start from
# the original divided by them. Run once:
#   Rscript tools/gen_x11_trading_day_parts_fixture.R
# Lines: a table's name and its values 1..144 (D10 1..156), then "C15" b1..b7 and F.
source("tools/x11_trading_day_decomposition.R")

last <- 144
sigma <- f32(2.5)
# A trading-day step with its own month types and factors, fresh for each decomposition.
make_step <- function() {
  types <- sapply(1:last, function(t) month_type(2001 + (t - 1) %/% 12, (t - 1) %% 12 + 1))
  factors <- NULL
  function(part, I) {
    types <<- if (part == "B") exclude_means(types, I, 1, last, sigma, 100)
              else exclude_factors(types, I, factors, 1, last, sigma)
    r <- regress(types, I, 1, last, rep(1, 7), FALSE, FALSE)
    fits[[part]] <<- r
    w <- 1 + r$b
    factors <<- sapply(1:(last + 12), function(t) {
      type <- if (t <= last) (types[t] - 1) %% 22 + 1
              else month_type(2001 + (t - 1) %/% 12, (t - 1) %% 12 + 1)
      length <- if (type <= 7) 30 else if (type <= 14) 31 else if (type == 15) 28 else 29
      (28 + sum(w[extra_days(type)])) / (if (length >= 30) length else 28.25) * 100
    })
    I[1:last] <- I[1:last] / factors[1:last] * 100
    list(I = I, factors = factors)
  }
}
fits <- list()
d <- decompose(as.numeric(AirPassengers), 1, last, 12, FALSE, td = make_step())
lines <- character()
for (name in sort(names(d$tables))) {
  to <- if (name == "D10") last + 12 else last
  lines <- c(lines, paste(name, paste(sprintf("%.12g", d$tables[[name]][1:to]), collapse = " ")))
}
lines <- c(lines, paste("C15", paste(sprintf("%.12g", c(fits$C$b, fits$C$f)), collapse = " ")))
writeLines(lines, "tests/data/x11/trading_day_parts.txt")
