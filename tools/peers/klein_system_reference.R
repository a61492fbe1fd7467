# Writes, on standard output, R systemfit's figures for Klein's Model I by three-stage least
# squares and SURE with the residual covariance divided by T (methodResidCov = "noDfCor"),
# in the layout of tests/data/system/klein_gretl.txt (the constant first). The data are
# read from that file. Run once from the repository root with:
#   Rscript tools/peers/klein_system_reference.R > tests/data/system/klein_systemfit.txt
suppressMessages(library(systemfit))
lines <- readLines("tests/data/system/klein_gretl.txt")
data <- do.call(rbind, lapply(strsplit(lines[grepl("^klein data", lines)], " "),
                              function(w) suppressWarnings(as.numeric(w[3:12]))))
colnames(data) <- c("C", "P", "WP", "I", "K", "X", "WG", "G", "T", "A")
d <- as.data.frame(data)
n <- nrow(d)
lag <- function(v) c(NA, v[-length(v)])
d$W <- d$WP + d$WG
d$P1 <- lag(d$P); d$K1 <- lag(d$K); d$X1 <- lag(d$X)
d <- d[3:n, ]  # 1921 .. 1941
eqs <- list(cons = C ~ P + P1 + W, inv = I ~ P + P1 + K1, wage = WP ~ X + X1 + A)
inst <- ~ G + T + WG + A + P1 + K1 + X1
for (m in c("3SLS", "SUR")) {
  fit <- if (m == "3SLS") {
    systemfit(eqs, method = m, inst = inst, data = d, methodResidCov = "noDfCor",
              method3sls = "GLS")
  } else {
    systemfit(eqs, method = m, data = d, methodResidCov = "noDfCor")
  }
  tag <- if (m == "3SLS") "3sls" else "sur"
  for (e in 1:3) {
    s <- summary(fit$eq[[e]])$coefficients
    cat(sprintf("systemfit %s b %d %s\n", tag, e, paste(sprintf("%.15g", s[, 1]), collapse = " ")))
    cat(sprintf("systemfit %s se %d %s\n", tag, e, paste(sprintf("%.15g", s[, 2]), collapse = " ")))
  }
}
