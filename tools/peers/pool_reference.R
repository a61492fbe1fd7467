# Reference figures for POOL on Grunfeld's investment data (gretl-data misc/grunfeld.gdt,
# values as stored there): pooled least squares with common coefficients through plm's
# pooling model. Writes tests/data/pool/grunfeld_plm.txt; run from the repository root:
#   Rscript tools/peers/pool_reference.R /usr/share/gretl/data/misc/grunfeld.gdt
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

# The other layouts by plain least squares on the design the pool builds, its columns in the
# pool's order: the right-hand-side items, the lagged dependent variable, the constant.
fit <- function(tag, X, y) {
    m <- lm(y ~ 0 + X)
    s <- summary(m)$coefficients
    w(paste(tag, "b"), s[, 1])
    w(paste(tag, "se"), s[, 2])
    invisible(m)
}
firm <- factor(d$firm)
dummies <- model.matrix(~ 0 + firm)
# multiple: value and the constant separate per firm, kstock common.
fit("multiple", cbind(dummies * d$value, d$kstock, dummies), d$invest)
# groups: kstock shared within the groups of the list SIZES, value and the constant common.
sizes <- c("BIG", "BIG", "SMALL", "SMALL", "BIG", "MID", "MID", "SMALL", "BIG", "MID")
group <- factor(sizes[d$firm], levels = c("BIG", "SMALL", "MID"))
fit("groups", cbind(d$value, model.matrix(~ 0 + group) * d$kstock, 1), d$invest)
# normal: log(invest) on value, kstock and the constant; the level back through exp.
m <- fit("normal", cbind(d$value, d$kstock, 1), log(d$invest))
w("normal firm3", exp(fitted(m)[d$firm == 3]))
# lagged: invest on value, its own lag and the constant, 1936..1954 for every firm.
lagged <- unlist(lapply(1:10, function(f) c(NA, head(d$invest[d$firm == f], -1))))
keep <- !is.na(lagged)
fit("lagged", cbind(d$value, lagged, 1)[keep, ], d$invest[keep])

# The pooled AR(1) iteration with common coefficients (value, kstock, the constant, then
# rho), pass by pass as POOL runs it: least squares on every observation, then until rho
# moves by less than 0.005: rho from the pooled structural residuals u(t) on u(t - 1), the
# structural coefficients on the quasi-differenced rows. Without PW each firm's first year
# only lags; with PW it stays, every column of it scaled by sqrt(1 - rho^2). The standard
# errors come from the linearized rows at the solution (transformed columns and u(t - 1),
# 1936..1954) with the final residuals' variance over n - 4.
ar1 <- function(tag, pw) {
    X <- cbind(d$value, d$kstock, 1)
    y <- d$invest
    first <- !duplicated(d$firm)
    prev <- function(v) unlist(lapply(1:10, function(f) c(NA, head(v[d$firm == f], -1))))
    b <- qr.solve(X, y)
    rho <- 0
    passes <- 0
    repeat {
        passes <- passes + 1
        u <- as.vector(y - X %*% b)
        keep <- !first
        new <- sum(u[keep] * prev(u)[keep]) / sum(prev(u)[keep]^2)
        Xs <- X - new * apply(X, 2, prev)
        ys <- y - new * prev(y)
        if (pw) {
            Xs[first, ] <- X[first, ] * sqrt(1 - new^2)
            ys[first] <- y[first] * sqrt(1 - new^2)
            rows <- rep(TRUE, length(y))
        } else {
            rows <- !first
        }
        b <- qr.solve(Xs[rows, ], ys[rows])
        old <- rho
        rho <- new
        if (abs(old - new) < 0.005) break
    }
    u <- as.vector(y - X %*% b)
    e <- u - rho * prev(u)
    Xs <- X - rho * apply(X, 2, prev)
    J <- cbind(Xs, prev(u))[!first, ]
    ssr <- sum(e[!first]^2)
    cov <- solve(t(J) %*% J) * ssr / (nrow(J) - 4)
    w(paste(tag, "b"), c(b, rho))
    w(paste(tag, "se"), sqrt(diag(cov)))
    w(paste(tag, "passes"), passes)
}
# A polynomial lag of degree 1 over value's lags 0..2 (its second difference is 0), kstock
# and the constant, 1937..1954: least squares on the reparametrized design, the lag
# coefficients and their covariance mapped back.
lagv <- function(k) unlist(lapply(1:10, function(f) {
    v <- d$value[d$firm == f]
    c(rep(NA, k), head(v, length(v) - k))
}))
keep <- d$year >= 1937
Z <- cbind(lagv(0) + lagv(1) + lagv(2), lagv(1) + 2 * lagv(2), d$kstock, 1)[keep, ]
m <- lm(d$invest[keep] ~ 0 + Z)
T <- rbind(c(1, 0, 0, 0), c(1, 1, 0, 0), c(1, 2, 0, 0), c(0, 0, 1, 0), c(0, 0, 0, 1))
w("pdl b", T %*% coef(m))
w("pdl se", sqrt(diag(T %*% vcov(m) %*% t(T))))
# Seasonal dummies with the constant, the twenty years taken for quarters 1935Q1..1939Q4:
# the value and kstock coefficients and the sum of squares do not depend on the quarter the
# dummies leave out.
quarter <- factor((d$year - 1935) %% 4 + 1)
m <- fit("seasonal", cbind(d$value, d$kstock, model.matrix(~ quarter)), d$invest)
w("seasonal ssr", sum(residuals(m)^2))
ar1("ar1", FALSE)
ar1("ar1pw", TRUE)
close(out)
