# Writes tests/data/x11/seasonality.txt: the F values of the seasonality tests computed with
# R's analysis of variance on the final SI values (D 8) and the seasonally adjusted series
# (D11) of tests/data/x11/decomposition.txt (which our decomposition reproduces to 1e-10).
# Run once: Rscript tools/gen_x11_seasonality_fixture.R > tests/data/x11/seasonality.txt
# Lines: "F name mode stable moving residual residual-of-last-three-years".
lines <- readLines("tests/data/x11/decomposition.txt")
fmt <- function(v) paste(sprintf("%.17g", v), collapse = " ")
fvalue <- function(model) anova(model)[1, "F value"]
heads <- grep("^case ", lines)
for (h in heads) {
  head <- strsplit(lines[h], " ")[[1]]
  name <- head[2]; p <- as.integer(head[3]); n1 <- as.integer(head[4]); n2 <- as.integer(head[5])
  mode <- head[6]
  end <- c(heads, length(lines) + 1)[match(h, heads) + 1] - 1
  table <- function(title) {
    l <- lines[h:end][startsWith(lines[h:end], paste0(title, " "))][1]
    v <- as.numeric(strsplit(substring(l, 5), " ")[[1]])
    c(rep(0, n1 - 1), v)  # the fixture's tables start at the first position
  }
  d8 <- table("D 8"); d11 <- table("D11")
  pos <- n1:n2
  x <- d8[pos]
  stable <- fvalue(lm(x ~ factor((pos - 1) %% p)))
  f0 <- ((n1 + p - 2) %/% p) * p + 1; l <- (n2 %/% p) * p
  cy <- f0:l
  v <- if (mode == "additive") abs(d8[cy]) else abs(d8[cy] - 100)
  moving <- fvalue(lm(v ~ factor((cy - 1) %/% p) + factor((cy - 1) %% p)))
  dpos <- (n1 + 1):n2
  d <- d11[dpos] - d11[dpos - 1]
  residual <- fvalue(lm(d ~ factor((dpos - 1) %% p)))
  last <- tail(dpos, 3 * p); dl <- tail(d, 3 * p)
  residualLast <- fvalue(lm(dl ~ factor((last - 1) %% p)))
  cat("F", name, mode, fmt(c(stable, moving, residual, residualLast)), "\n")
}
