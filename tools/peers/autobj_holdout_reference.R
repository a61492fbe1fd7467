# Reference figures for AUTOBJ's hold-out check: each series of R's datasets package is cut
# before its last 12 (monthly, quarterly) or 10 (annual) periods, forecast::auto.arima is
# fitted to the rest with its defaults, and the mean absolute error of its forecasts of the
# cut periods is recorded with the series itself. The logarithm of the airline passengers is
# a series of its own (errors on the log scale). forecast is installed by hand
# (apt-get install r-cran-forecast); it is not a build need.
#   Rscript tools/peers/autobj_holdout_reference.R > engine/estim/autobj_holdout_test_table.inc
suppressMessages(library(forecast))
num <- function(v) paste(trimws(formatC(v, digits = 17, format = "g")), collapse = ", ")
cat("// Made by tools/peers/autobj_holdout_reference.R (R ", as.character(getRversion()),
    ", forecast ", as.character(packageVersion("forecast")), "); do not edit.\n", sep = "")
cat("inline const holdout_case HoldoutCases[] = {\n")
emit <- function(name, x) {
  h <- if (frequency(x) == 1) 10 else 12
  n <- length(x)
  train <- ts(x[1:(n - h)], start = start(x), frequency = frequency(x))
  held <- as.numeric(x[(n - h + 1):n])
  fit <- auto.arima(train)
  fc <- as.numeric(forecast(fit, h = h)$mean)
  mae <- mean(abs(fc - held))
  cat("    {\"", name, "\", ", frequency(x), ", ", start(x)[1], ", ", start(x)[2], ", ", h,
      ", \"", as.character(fit), "\", ", num(mae), ",\n     {", num(as.numeric(x)), "}},\n",
      sep = "")
}
emit("AirPassengers", AirPassengers)
emit("log AirPassengers", log(AirPassengers))
emit("LakeHuron", LakeHuron)
emit("Nile", Nile)
emit("UKgas", UKgas)
emit("USAccDeaths", USAccDeaths)
emit("lynx", lynx)
cat("};\n")
