# Writes engine/datacmd/analyse_correlation_test_table.inc: three series of 40 values near 1e7 (as
# decimal text) and their correlation matrix by R's cor(). Run once from the repository root.
t <- 0:39
a <- 1e7 + ((t * 37) %% 11) / 10 + t / 100
b <- 1e7 + ((t * 13) %% 7) / 10 - t / 50
c <- 1e7 + (t %% 5) / 10 + ((t * t) %% 9) / 100
# The decimals as written in the fixture, read back, are what both sides correlate.
m <- apply(cbind(a, b, c), 2, function(x) as.numeric(sprintf("%.2f", x)))
r <- cor(m)
out <- c("// Made by tools/gen_correlation_fixture.R: series near 1e7 and R's cor() of them.",
         "constexpr const char* CorrelationSeries[] = {")
for (j in 1:3) out <- c(out, paste0("    \"", paste(sprintf("%.2f", m[, j]), collapse = " "), "\","))
out <- c(out, "};", "constexpr double CorrelationReference[3][3] = {")
for (i in 1:3) out <- c(out, paste0("    {", paste(sprintf("%.17g", r[i, ]), collapse = ", "), "},"))
out <- c(out, "};")
writeLines(out, "engine/datacmd/analyse_correlation_test_table.inc")
