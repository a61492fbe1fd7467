# Reference figures for POOL on Grunfeld's investment data (gretl-data misc/grunfeld.gdt,
# values as stored there): pooled least squares with common coefficients through plm's
# pooling model. Writes tests/data/pool/grunfeld_plm.txt; run from the repository root:
#   Rscript tools/pool_reference.R /usr/share/gretl/data/misc/grunfeld.gdt
suppressMessages(library(plm))
args <- commandArgs(trailingOnly = TRUE)
lines <- readLines(args[1])
obs <- grep("^<obs>", lines, value = TRUE)
fields <- strsplit(trimws(sub("</obs>", "", sub("<obs>", "", obs))), " +")
num <- function(i) sapply(fields, function(f) f[i])
d <- data.frame(firm = as.integer(num(1)), year = as.integer(num(4)),
                invest = num(5), value = num(6), kstock = num(7), stringsAsFactors = FALSE)
out <- file("tests/data/pool/grunfeld_plm.txt", "w")
# The data as typed into the engine: one line per firm and series, the texts as stored.
for (v in c("invest", "value", "kstock"))
    for (f in 1:10)
        cat("data", v, f, d[d$firm == f, v], "\n", file = out)
d$invest <- as.numeric(d$invest); d$value <- as.numeric(d$value); d$kstock <- as.numeric(d$kstock)
p <- pdata.frame(d, index = c("firm", "year"))
m <- plm(invest ~ value + kstock, data = p, model = "pooling")
s <- summary(m)$coefficients
w <- function(tag, x) cat(tag, sprintf("%.17g", x), "\n", file = out)
# value, kstock, constant: the engine's order.
w("common b", s[c(2, 3, 1), 1])
w("common se", s[c(2, 3, 1), 2])
w("common ssr", sum(residuals(m)^2))
close(out)
