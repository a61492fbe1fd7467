# The peer timing of bench/autobj_bench.cpp: forecast::auto.arima on the same monthly series
# of 240 observations (tests/data/autobj/bench240.txt), seasonal search and the Box-Cox
# parameter chosen by the data as AUTOBJ's grid does; seconds per series, the median of
# repeated runs. forecast is installed by hand (apt-get install r-cran-forecast).
#   Rscript tools/peers/autobj_bench_reference.R
suppressMessages(library(forecast))
x <- ts(scan("tests/data/autobj/bench240.txt", quiet = TRUE), start = c(2001, 1), frequency = 12)
fit <- auto.arima(x, lambda = "auto")
print(fit)
times <- replicate(5, system.time(auto.arima(x, lambda = "auto"))[["elapsed"]])
cat(sprintf("auto.arima: %.3f s per series (median of 5)\n", median(times)))
times <- replicate(5, system.time(auto.arima(x))[["elapsed"]])
cat(sprintf("auto.arima without Box-Cox: %.3f s per series (median of 5)\n", median(times)))
