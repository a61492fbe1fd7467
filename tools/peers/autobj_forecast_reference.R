# Reference figures for the ARIMA forecast arithmetic (engine/estim/autobj_forecast):
# psi weights from stats::ARMAtoMA, forecasts and standard errors from stats::predict on
# an arima whose coefficients are fixed. Writes the C++ table
# engine/estim/autobj_forecast_test_table.inc.
#   Rscript tools/peers/autobj_forecast_reference.R > engine/estim/autobj_forecast_test_table.inc
num <- function(v) paste(trimws(formatC(v, digits = 17, format = "g")), collapse = ", ")
cat("// Made by tools/peers/autobj_forecast_reference.R (R ", as.character(getRversion()),
    "); do not edit.\n", sep = "")

# ARMA with gaps: AR at 1 and 4, MA at 1 and 12.
psi_arma <- c(1, ARMAtoMA(ar = c(0.5, 0, 0, 0.3), ma = c(0.4, rep(0, 10), -0.2), lag.max = 29))
# ARIMA(1,1,0): the AR side (1 - 0.6B)(1 - B).
psi_ari <- c(1, ARMAtoMA(ar = c(1.6, -0.6), lag.max = 29))
# The airline model: (1 - B)(1 - B^12) with MA at 1 and 12.
a <- c(1, -1, rep(0, 10), -1, 1)
psi_air <- c(1, ARMAtoMA(ar = -a[-1], ma = c(-0.4, rep(0, 10), -0.6), lag.max = 39))
cat("inline const std::vector<double> PsiArma = {", num(psi_arma), "};\n")
cat("inline const std::vector<double> PsiAri = {", num(psi_ari), "};\n")
cat("inline const std::vector<double> PsiAirline = {", num(psi_air), "};\n")

# An AR(2) about a mean of 10 with its coefficients fixed: forecasts and standard errors.
set.seed(7)
x <- round(10 + arima.sim(list(ar = c(0.5, -0.3)), n = 60), 4)
fit <- arima(x, order = c(2, 0, 0), fixed = c(0.5, -0.3, 10), transform.pars = FALSE)
p <- predict(fit, n.ahead = 8)
cat("inline const std::vector<double> Ar2Data = {", num(as.numeric(x)), "};\n")
cat("inline const std::vector<double> Ar2Forecast = {", num(as.numeric(p$pred)), "};\n")
cat("inline const std::vector<double> Ar2Se = {", num(as.numeric(p$se)), "};\n")

# ARIMA(1,1,0) on the level: its standard errors grow with the differenced weights.
fit <- arima(cumsum(x - 10), order = c(1, 1, 0), fixed = 0.6, transform.pars = FALSE)
p <- predict(fit, n.ahead = 8)
cat("inline const std::vector<double> AriSe = {", num(as.numeric(p$se)), "};\n")
