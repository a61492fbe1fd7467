# Writes tests/data/x11/trading_day_run.txt: part B's trading-day regression of a run on
# R's AirPassengers labelled 2001-2012 (multiplicative, TD A), recomputed independently.
# The B13 irregular comes from the decomposition of gen_x11_decomposition_fixture.R (the
# regression reads it before any trading-day factor touches the series); the exclusion and
# lm are those of gen_x11_trading_day_fixture.R; the B16 factors are 28 plus the weights
# 1 + b of the days beyond the 28th over 28.25, 30 or 31 days, times 100. Run once:
#   Rscript tools/gen_x11_trading_day_run_fixture.R
# Lines: "B" b1..b7, "SE" their standard errors, "F" F and n, "B16" the factors 1..144.
src <- readLines("tools/gen_x11_decomposition_fixture.R")
eval(parse(text = src[seq_len(grep("^cases <- ", src) - 1)]))
td <- readLines("tools/gen_x11_trading_day_fixture.R")
eval(parse(text = td[seq_len(grep("^fmt <- ", td) - 1)]))

last <- 144
I <- decompose(as.numeric(AirPassengers), 1, last, 12, FALSE)$tables[["B13"]]
types <- sapply(1:last, function(t) month_type(2001 + (t - 1) %/% 12, (t - 1) %% 12 + 1))
types <- exclude_means(types, I, 1, last, f32(2.5), 100)
r <- regress(types, I, 1, last, rep(1, 7), FALSE, FALSE)
w <- 1 + r$b
B16 <- sapply(1:last, function(t) {
  type <- (types[t] - 1) %% 22 + 1
  days <- extra_days(type)
  length <- if (type <= 7) 30 else if (type <= 14) 31 else if (type == 15) 28 else 29
  (28 + sum(w[days])) / (if (length >= 30) length else 28.25) * 100
})
fmt <- function(v) paste(sprintf("%.15g", v), collapse = " ")
writeLines(c(paste("B", fmt(r$b)), paste("SE", fmt(r$se)), paste("F", fmt(c(r$f, r$n))),
             paste("B16", fmt(B16))), "tests/data/x11/trading_day_run.txt")
