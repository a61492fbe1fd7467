# Loads the decomposition of gen_x11_decomposition_fixture.R with a trading-day step after
# tables B13 and C13: decompose(..., td = step) calls step(part, I) there, which returns
# the irregular without the trading-day effect (I), the factors of table 16 (factors) and,
# when it has them, the combined weights of table 18 (combined) and the series over them
# (A; by default the original over the factors). Table 19 is that series. Used by the
# fixture scripts from the repository root:
#   source("tools/x11_trading_day_decomposition.R")
src <- readLines("tools/gen_x11_decomposition_fixture.R")
src <- src[seq_len(grep("^cases <- ", src) - 1)]
src <- sub("limits = c(1.5, 2.5)) {", "limits = c(1.5, 2.5), td = NULL) {", src, fixed = TRUE)
hook <- grep("^    keep\\(part, 13, I\\)$", src)
stopifnot(length(hook) == 1)
src <- append(src, c(
  "    if (!is.null(td)) {",
  "      s <- td(part, I)",
  "      I <- s$I",
  "      A[f:l] <- if (is.null(s$A)) Y[f:l] / s$factors[f:l] * 100 else s$A",
  "      keep(part, 16, s$factors)",
  "      if (!is.null(s$combined)) keep(part, 18, s$combined)",
  "      keep(part, 19, A)",
  "    }"), after = hook)
eval(parse(text = src))
td <- readLines("tools/gen_x11_trading_day_fixture.R")
eval(parse(text = td[seq_len(grep("^fmt <- ", td) - 1)]))
