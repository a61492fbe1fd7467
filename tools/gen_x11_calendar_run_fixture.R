# Writes tests/data/x11/calendar_run.txt: a multiplicative run with TD A and HOLDAY A on R's
# AirPassengers labelled 2001-2012, recomputed independently. The holiday factors come from
# the D13 of a decomposition with the trading-day step (gen_x11_trading_day_parts_fixture.R)
# by the lines and windows of gen_x11_holiday_pass_fixture.R; the printed run decomposes
# the series divided by them, again with the trading-day step, and D20 = D10 x C16 x H.
# Run once from the repository root:
#   Rscript tools/gen_x11_calendar_run_fixture.R
# Lines: "H" v(1) .. v(156), "LABOR" and "THANKSGIVING" F and df, then a table's name and
# its values 1..144 (D10, C16 and D20 1..156), then "C15" b1..b7 and F.
parts <- readLines("tools/gen_x11_trading_day_parts_fixture.R")
eval(parse(text = parts[seq_len(grep("^d <- decompose", parts) - 1)]))
hol <- readLines("tools/gen_x11_holiday_pass_fixture.R")
hol <- hol[grep("^first_year <- ", hol):(grep("^B1 <- ", hol) - 1)]
hol <- hol[!grepl("^src <- |^eval\\(", hol)]
w_line <- grep("^W <- decompose", hol)
stopifnot(length(w_line) == 1)
hol[w_line] <- "W <- decompose(O, 1, last, 12, FALSE, td = make_step())$tables[[\"D13\"]]"
eval(parse(text = hol))

B1 <- O / H[1:last] * 100
fits <- list()
d <- decompose(B1, 1, last, 12, FALSE, td = make_step())$tables
d[["D20"]] <- d[["D10"]][1:ahead] * d[["C16"]][1:ahead] / 100 * H[1:ahead] / 100
fmt <- function(v) paste(sprintf("%.12g", v), collapse = " ")
lines <- c(paste("H", fmt(H[1:ahead])), paste("LABOR", fmt(labor)),
           paste("THANKSGIVING", fmt(thanksgiving)))
for (name in sort(names(d))) {
  to <- if (name %in% c("D10", "C16", "D20")) ahead else last
  lines <- c(lines, paste(name, fmt(d[[name]][1:to])))
}
lines <- c(lines, paste("C15", fmt(c(fits$C$b, fits$C$f))))
writeLines(lines, "tests/data/x11/calendar_run.txt")
