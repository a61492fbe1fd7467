# Reference figures for the unit-root regression of engine/estim/autobj_search: w(t) on
# w(t - lag) and a constant by lm, for a random walk (lag 1) and a seasonal series (lag 4).
#   Rscript tools/peers/autobj_search_reference.R > engine/estim/autobj_search_test_table.inc
num <- function(v) paste(trimws(formatC(v, digits = 17, format = "g")), collapse = ", ")
cat("// Made by tools/peers/autobj_search_reference.R (R ", as.character(getRversion()),
    "); do not edit.\n", sep = "")
set.seed(11)
walk <- round(100 + cumsum(rnorm(60)), 4)
season <- round(10 * sin(2 * pi * (1:60) / 4) + rnorm(60), 4)
row <- function(name, w, lag) {
  n <- length(w)
  fit <- summary(lm(w[(lag + 1):n] ~ w[1:(n - lag)]))$coefficients
  cat("inline const unit_root_case ", name, " = {{", num(w), "}, ", lag, ", ",
      num(fit[2, 1]), ", ", num(fit[2, 2]), "};\n", sep = "")
}
row("RandomWalk", walk, 1)
row("Seasonal", season, 4)
