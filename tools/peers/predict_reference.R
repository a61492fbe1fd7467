# R's lm residuals of Kmenta's demand equation with a lagged dependent variable over
# 1923-1936, the figures CHECK reports in tests/e2e/predict_gretl (kept in
# tests/data/predict/kmenta_lm.txt). Run once from the
# repository root: Rscript tools/peers/predict_reference.R
d <- read.table("tests/data/predict/kmenta_gretl.txt", fill = TRUE)
d <- d[d$V2 == "data", ]
q <- d$V4; p <- d$V5; dd <- d$V6
y <- q[2:15]; ylag <- q[1:14]
r <- residuals(lm(y ~ ylag + p[2:15] + dd[2:15]))
cat(sprintf("mean %.12g\nsd %.12g\nmax %.12g at %d\nmin %.12g at %d\n", mean(r), sd(r),
            max(r), 1922 + which.max(r), min(r), 1922 + which.min(r)))
