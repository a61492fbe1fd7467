# Reference figures for AUTOBJ's outputs with the coefficients given (AUTO NO): forecasts and
# standard errors from stats::predict on an arima whose coefficients are all fixed, for an
# AR(1) and an MA(1) about a mean, an ARIMA(1,1,0) and an ARIMA(0,1,1) of the logarithm.
# The innovations of the last periods differ between the exact filter and a conditional
# recursion only by the MA coefficient to the power of the series length, so the forecasts
# agree to rounding; the standard errors are compared through their ratios to the first,
# since the residual variance is defined differently. Writes the C++ table
# engine/estim/autobj_command_test_table.inc.
#   Rscript tools/peers/autobj_outputs_reference.R > engine/estim/autobj_command_test_table.inc
num <- function(v) paste(trimws(formatC(v, digits = 17, format = "g")), collapse = ", ")
cat("// Made by tools/peers/autobj_outputs_reference.R (R ", as.character(getRversion()),
    "); do not edit.\n", sep = "")
h <- 8
emit <- function(name, x, fit, log_scale = FALSE) {
  p <- predict(fit, n.ahead = h)
  pred <- as.numeric(p$pred)
  if (log_scale) pred <- exp(pred)
  cat("inline const reference_case ", name, " = {{", num(as.numeric(x)), "}, {", num(pred),
      "}, {", num(as.numeric(p$se)), "}};\n", sep = "")
}
set.seed(11)
n <- 60
ar1 <- round(10 + arima.sim(list(ar = 0.6), n = n), 4)
emit("Ar1", ar1, arima(ar1, order = c(1, 0, 0), fixed = c(0.6, 10), transform.pars = FALSE))
ma1 <- round(5 + arima.sim(list(ma = 0.4), n = n), 4)
emit("Ma1", ma1, arima(ma1, order = c(0, 0, 1), fixed = c(0.4, 5), transform.pars = FALSE))
ari <- round(50 + cumsum(arima.sim(list(ar = 0.6), n = n)), 4)
emit("Ari110", ari, arima(ari, order = c(1, 1, 0), fixed = 0.6, transform.pars = FALSE))
lx <- round(exp(3 + cumsum(0.05 * arima.sim(list(ma = -0.5), n = n))), 4)
emit("LogIma011", lx, arima(log(lx), order = c(0, 1, 1), fixed = -0.5, transform.pars = FALSE),
     log_scale = TRUE)
