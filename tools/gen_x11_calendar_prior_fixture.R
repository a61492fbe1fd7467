# Writes tests/data/x11/calendar_prior.txt: a multiplicative run of R's AirPassengers
# labelled 2001-2012 with prior daily weights (1.2 for Monday, 0.9 for Saturday and Sunday,
# 1 otherwise) and the length of month (LOM Y), TD F and HOLDAY F, recomputed
# independently. A 4 = the prior factors from the weights over 30.4375-day months
# (gen_x11_prior_fixture.R). Each decomposition (gen_x11_decomposition_fixture.R) starts
# from the series over its prior factors; after B13 and C13 the trading-day step fits lm on
# y = (I / 100 - 1) (28 + the prior weights of the extra days) (gen_x11_trading_day_fixture.R),
# its factors (table 16) from the weights 1 + b over 29/30/31/28-day months; part B always,
# part C only when significant at 1 per cent, divides the irregular by them and takes the
# combined weights b + prior weight over 30.4375-day months as table 18 (else A 4); table 19
# is the series over its holiday factors and table 18, feeding the modified series, D 8 and
# D11. The holiday factors come from the D13 of such a decomposition of the series itself
# (gen_x11_holiday_pass_fixture.R); Labor Day and Thanksgiving count only when their line
# is significant at 5 per cent. D20 = D10 x C18 x H. Run once from the repository root:
#   Rscript tools/gen_x11_calendar_prior_fixture.R
# Lines: "H" v(1) .. v(156), "LABOR" and "THANKSGIVING" F and df, then a table's name and
# its values (A 4, C16, C18, D10 and D20 to 156, the others to 144), then "C15" b1..b7 and F.
source("tools/x11_trading_day_decomposition.R")
prior <- readLines("tools/gen_x11_prior_fixture.R")
eval(parse(text = prior[seq_len(grep("^cases <- ", prior) - 1)]))

last <- 144
ahead <- last + 12
sigma <- f32(2.5)
# (The holiday lines below keep their irregular in W.)
PW <- c(1.2, 1, 1, 1, 1, 0.9, 0.9)
PW <- PW * 7 / sum(PW)
O <- as.numeric(AirPassengers)
P <- factors(PW, "4", 2001, 1, last, FALSE)
# The trading-day step of a decomposition whose table 19 divides `base` (the series over
# its holiday factors) by the combined factors.
make_step <- function(base) {
  types <- sapply(1:last, function(t) month_type(2001 + (t - 1) %/% 12, (t - 1) %% 12 + 1))
  regression <- NULL
  function(part, I) {
    types <<- if (part == "B") exclude_means(types, I, 1, last, sigma, 100)
              else exclude_factors(types, I, regression, 1, last, sigma)
    r <- regress(types, I, 1, last, PW, FALSE, TRUE)
    fits[[part]] <<- r
    regression <<- factors(1 + r$b, "8", 2001, 1, last, FALSE)
    applied <- part == "B" || r$p < 1
    if (applied) I[1:last] <- I[1:last] / regression[1:last] * 100
    combined <- if (applied) factors(r$b + PW, "4", 2001, 1, last, FALSE) else P
    list(I = I, factors = regression, combined = combined, A = base / combined[1:last] * 100)
  }
}
fits <- list()

hol <- readLines("tools/gen_x11_holiday_pass_fixture.R")
hol <- hol[grep("^first_year <- ", hol):(grep("^B1 <- ", hol) - 1)]
hol <- hol[!grepl("^src <- |^eval\\(|^last <- |^ahead <- |^O <- ", hol)]
w_line <- grep("^W <- decompose", hol)
stopifnot(length(w_line) == 1)
hol[w_line] <- paste("W <- decompose(O / P[1:last] * 100, 1, last, 12, FALSE,",
                     "td = make_step(O))$tables[[\"D13\"]]")
eval(parse(text = hol))
# HOLDAY F: a line not significant at 5 per cent leaves its two months at 100.
for (h in list(list(labor, 8), list(thanksgiving, 11))) {
  if (pf(h[[1]][1], 1, h[[1]][2], lower.tail = FALSE) >= 0.05)
    for (k in seq(h[[2]], ahead, by = 12)) H[k:(k + 1)] <- 100
}

fits <- list()
base <- O / H[1:last] * 100
d <- decompose(base / P[1:last] * 100, 1, last, 12, FALSE, td = make_step(base))$tables
d[["A 4"]] <- P
d[["D20"]] <- d[["D10"]][1:ahead] * d[["C18"]][1:ahead] / 100 * H[1:ahead] / 100
fmt <- function(v) paste(sprintf("%.12g", v), collapse = " ")
lines <- c(paste("H", fmt(H[1:ahead])), paste("LABOR", fmt(labor)),
           paste("THANKSGIVING", fmt(thanksgiving)))
for (name in sort(names(d))) {
  to <- if (name %in% c("A 4", "C16", "C18", "D10", "D20")) ahead else last
  lines <- c(lines, paste(name, fmt(d[[name]][1:to])))
}
lines <- c(lines, paste("C15", fmt(c(fits$C$b, fits$C$f, fits$C$p))))
writeLines(lines, "tests/data/x11/calendar_prior.txt")
