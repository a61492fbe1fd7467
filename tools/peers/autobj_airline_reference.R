# The behavioural peer of AUTOBJ on the airline passengers (gretl-data misc/bjg.gdt, series g,
# copied to tests/data/autobj/bjg_g.txt): the model forecast::auto.arima chooses, on the
# levels and on the logarithm, to set beside the model tests/e2e/autobj_airline.out records.
# forecast is installed by hand (apt-get install r-cran-forecast); it is not a build need.
#   Rscript tools/peers/autobj_airline_reference.R
suppressMessages(library(forecast))
g <- ts(scan("tests/data/autobj/bjg_g.txt", quiet = TRUE), start = c(1949, 1), frequency = 12)
print(auto.arima(g))
print(auto.arima(g, lambda = 0))
