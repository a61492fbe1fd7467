# Writes tests/data/x11/sliding_spans.txt: the sliding-spans analysis recomputed
# independently. Each span is decomposed by the transcription in
# gen_x11_decomposition_fixture.R (its functions are read from that script); the span plan,
# the changes, the maximum percentage differences with their flags, sign changes and
# turning points, the averages, the order statistics and the range measures are written
# out here from the rules of the analysis. Span tables are 4-byte reals, as the programs
# keep them. Run once from the repository root:
#   Rscript tools/gen_x11_sliding_spans_fixture.R
# Output per case: "case NAME PERIODS FIRST LAST MODE FILTER", "series v(FIRST..LAST)", "plan COUNT LENGTH UNION
# FIRSTYEAROFFSET FIRSTPERIOD LASTYEAROFFSET LASTPERIOD", "ftest S STABLE MOVING" per span,
# "range S|all MEANS(1..P) MIN MAX RANGE RATIO RANGEMEANS RATIOMEANS", "rangempd MPD(1..P)",
# then per quantity Q: "values Q S v(1..UNION)", "mpd Q v(1..UNION)" (NA where not
# compared), "flag Q" (symbol counts 0..4, -1 before the comparison start), "sign Q",
# "turn Q" (0/1), "counts Q FLAGGED TESTED SIGN FLAGGEDSIGN TURN FLAGGEDTURN B1 B2 B3 B4",
# "ampdp Q a(1..P)", "ampdy Q OFFSET a ..." and "stats Q MIN P25 MEDIAN P65 P75 P85 MAX".
exprs <- parse("tools/gen_x11_decomposition_fixture.R")
for (e in exprs) {
  if (is.call(e) && identical(e[[1]], as.name("<-")) && identical(e[[2]], as.name("cases"))) break
  eval(e, globalenv())
}

plan_spans <- function(p, first, last, filter) {
  n <- last - first + 1
  stable <- filter == 5
  if (stable) {
    count <- 4
    len <- min(n - 3 * p, 12 * p)
    if (len < 3 * p) {
      count <- trunc((n - 3 * p) / p) + 1
      if (count <= 1) return(NULL)
      len <- n - p * count
    }
  } else {
    years <- if (p == 12) c(6, 7, 8, 11)[filter] else c(6, 6, 8, 11)[filter]
    len <- years * p
    k <- trunc((n - len) / p) + 1
    if (k < 2) return(NULL)
    count <- min(k, 4)
  }
  union <- len + p * (count - 1)
  fy <- 0
  fp <- first
  if (union != n) {
    skip <- n - union
    fy <- skip %/% p
    fp <- first + skip %% p
    if (fp > p) { fp <- fp - p; fy <- fy + 1 }
    if (!stable) {
      if (fy == 0) { len <- len + fp - first; fp <- first }
      else if (fp > 1) { len <- len + fp - 1; fp <- 1 }
    } else if (p == 12 && fp > 1) {
      len <- len - (13 - fp); fp <- 1; fy <- fy + 1
    }
    union <- len + p * (count - 1)
  }
  a <- fy * p + fp - 1 + len
  lp <- a %% p
  ly <- a %/% p
  if (lp == 0) { lp <- p; ly <- ly - 1 }
  list(count = count, len = len, union = union, fy = fy, fp = fp, ly = ly, lp = lp,
       start = last - union + 1)
}

# D 8 tests of a span as the seasonality fixture makes them.
fvalue <- function(model) anova(model)[1, "F value"]
span_tests <- function(d8, n1, n2, p, add) {
  pos <- n1:n2
  stable <- fvalue(lm(d8[pos] ~ factor((pos - 1) %% p)))
  f0 <- ((n1 + p - 2) %/% p) * p + 1
  l <- (n2 %/% p) * p
  cy <- f0:l
  v <- if (add) abs(d8[cy]) else abs(d8[cy] - 100)
  moving <- fvalue(lm(v ~ factor((cy - 1) %/% p) + factor((cy - 1) %% p)))
  c(stable, moving)
}

analyse <- function(name, x, p, first, add, filter, sma, lines) {
  last <- first + length(x) - 1
  y <- c(rep(0, first - 1), as.numeric(x))
  pl <- plan_spans(p, first, last, filter)
  lines <- c(lines, sprintf("case %s %d %d %d %s %d", name, p, first, last,
                            if (add) "additive" else "multiplicative", filter),
             paste("series", paste(sprintf("%.12g", as.numeric(x)), collapse = " ")),
             sprintf("plan %d %d %d %d %d %d %d", pl$count, pl$len, pl$union, pl$fy, pl$fp, pl$ly, pl$lp))
  U <- pl$union
  cells <- U + 3 * p
  blank <- NA
  SF <- matrix(blank, cells, pl$count)
  SA <- matrix(blank, cells, pl$count)
  for (s in 1:pl$count) {
    f <- pl$start + p * (s - 1)
    l <- f + pl$len - 1
    d <- decompose(y[f:l], f, l, p, add, sma = rep(sma, p))
    t <- d$tables
    j <- (f:l) - pl$start + pl$fp
    SA[j, s] <- f32(t[["D11"]][f:l])
    SF[j, s] <- if (add) f32(y[f:l] / t[["D11"]][f:l] * 100) else f32(t[["D10"]][f:l])
    ft <- span_tests(t[["D 8"]], f, l, p, add)
    lines <- c(lines, sprintf("ftest %d %.12g %.12g", s, ft[1], ft[2]))
  }
  # Changes over the calendar years each span touches.
  years1 <- pl$ly - pl$fy + 1
  PC <- matrix(NA, cells, pl$count)
  YC <- matrix(NA, cells, pl$count)
  for (s in 1:pl$count) {
    B <- 1 + p * (s - 1)
    A <- p * years1 + p * (s - 1)
    for (j in B:A) {
      if (is.na(SA[j, s])) next
      if (j >= B + 1 && !is.na(SA[j - 1, s])) PC[j, s] <- f32((SA[j, s] - SA[j - 1, s]) / abs(SA[j - 1, s]) * 100)
      if (j >= B + p && !is.na(SA[j - p, s])) YC[j, s] <- f32((SA[j, s] - SA[j - p, s]) / abs(SA[j - p, s]) * 100)
    }
  }
  csi <- pl$fp
  # Range measures over the factors from the comparison start.
  range_line <- function(label, sums, counts, mn, mx) {
    means <- ifelse(counts > 0, sums / counts, NA)
    big <- max(100, means, na.rm = TRUE)
    small <- min(100, means, na.rm = TRUE)
    rr <- mx / mn
    if (p == 12) rr <- abs(rr)
    rm <- big / small
    if (p == 12) rm <- abs(rm)
    list(line = paste("range", label, paste(sprintf("%.12g", c(means, mn, mx, mx - mn, rr, big - small, rm)), collapse = " ")),
         means = means)
  }
  allS <- rep(0, p); allC <- rep(0, p); allMin <- 100; allMax <- 100
  spanMeans <- matrix(NA, p, pl$count)
  for (s in 1:pl$count) {
    sums <- rep(0, p); counts <- rep(0, p); mn <- 100; mx <- 100
    for (j in csi:U) {
      v <- SF[j, s]
      if (is.na(v)) next
      k <- (j - 1) %% p + 1
      sums[k] <- sums[k] + v; counts[k] <- counts[k] + 1
      mn <- min(mn, v); mx <- max(mx, v)
    }
    allS <- allS + sums; allC <- allC + counts
    allMin <- min(allMin, mn); allMax <- max(allMax, mx)
    r <- range_line(as.character(s), sums, counts, mn, mx)
    spanMeans[, s] <- r$means
    lines <- c(lines, r$line)
  }
  lines <- c(lines, range_line("all", allS, allC, allMin, allMax)$line)
  lines <- c(lines, paste("rangempd", paste(sprintf("%.12g", apply(spanMeans, 1, function(m) (max(m) - min(m)) / min(m) * 100)), collapse = " ")))

  quantities <- list()
  if (!add) quantities[[length(quantities) + 1]] <- list(q = 1, tab = SF, kind = 0, th = c(3, 4, 5, 6), seas = TRUE, sa = FALSE)
  if (add) quantities[[length(quantities) + 1]] <- list(q = if (p == 12) 3 else 2, tab = SA, kind = 0, th = c(3, 4, 5, 6), seas = FALSE, sa = TRUE)
  qc <- if (p == 12) 4 else 3
  quantities[[length(quantities) + 1]] <- list(q = qc, tab = PC, kind = 1, th = c(3, 5, 7, 10), seas = FALSE, sa = FALSE)
  quantities[[length(quantities) + 1]] <- list(q = qc + 1, tab = YC, kind = 2, th = c(3, 4, 5, 6), seas = FALSE, sa = FALSE)
  for (Q in quantities) {
    tab <- Q$tab
    lower <- pl$fp + p - 1 + c(0, 1, p)[Q$kind + 1]
    mpd <- rep(NA, U); flag <- rep(0, U); sign <- rep(0, U); turn <- rep(0, U)
    bins <- rep(0, 4)
    for (s in 1:pl$count)
      lines <- c(lines, paste("values", Q$q, s, paste(ifelse(is.na(tab[1:U, s]), "NA", sprintf("%.9g", tab[1:U, s])), collapse = " ")))
    for (i in 1:U) {
      if (!(i > lower && i < U - p + 1)) next
      held <- which(!is.na(tab[i, ]))
      j0 <- held[1]
      j1 <- j0
      while (j1 < pl$count && !is.na(tab[i, j1 + 1])) j1 <- j1 + 1
      v <- tab[i, j0:j1]
      m <- if (Q$kind == 0) (max(v) - min(v)) / abs(min(v)) * 100 else max(v) - min(v)
      mpd[i] <- f32(m)
      if (i < csi) { flag[i] <- -1; next }
      flag[i] <- sum(mpd[i] >= Q$th)
      if (flag[i] > 0) bins[flag[i]] <- bins[flag[i]] + 1
      if (!Q$sa) {
        r <- if (Q$kind == 0) 100 else 0
        sg <- sign(v - r)
        sg <- sg[sg != 0]
        if (length(sg) > 1 && any(sg != sg[1])) { sign[i] <- 1; next }
      }
      if (pl$count == 2 || length(v) < 3) next
      d <- 0; e <- 0
      for (k in 2:length(v)) {
        if (turn[i] == 1) break
        diff <- v[k] - v[k - 1]
        if (diff < 0) d <- -1
        if (diff > 0) d <- 1
        if (e == 0) { e <- d } else if (d != e) {
          if (Q$seas || Q$kind != 0) diff <- diff / v[k - 1] * 100
          if (diff > 1) turn[i] <- 1 else e <- d
        }
      }
    }
    compared <- !is.na(mpd) & flag >= 0
    period <- ((1:U) - 1) %% p + 1
    yoff <- ((1:U) - 1) %/% p
    ampdp <- sapply(1:p, function(k) mean(mpd[compared & period == k]))
    ys <- sort(unique(yoff[compared]))
    ampdy <- sapply(ys, function(y) mean(mpd[compared & yoff == y]))
    # The calendar divisors of the monthly program, where they hold.
    if (p == 12 && pl$fp == 1) {
      y0 <- 1 + (Q$kind == 2)
      y1 <- pl$ly - pl$fy + pl$count - 2
      stopifnot(min(ys) == y0, max(ys) == y1)
    }
    flagged <- flag > 0
    lines <- c(lines,
               paste("mpd", Q$q, paste(ifelse(is.na(mpd), "NA", sprintf("%.9g", mpd)), collapse = " ")),
               paste("flag", Q$q, paste(flag, collapse = " ")),
               paste("sign", Q$q, paste(sign, collapse = " ")),
               paste("turn", Q$q, paste(turn, collapse = " ")),
               paste("counts", Q$q, paste(c(sum(flagged), sum(compared), sum(sign), sum(sign & flagged),
                                           sum(turn), sum(turn & flagged), bins), collapse = " ")),
               paste("ampdp", Q$q, paste(sprintf("%.12g", ampdp), collapse = " ")),
               paste("ampdy", Q$q, paste(sprintf("%d %.12g", ys, ampdy), collapse = " ")))
    xs <- sort(mpd[compared & (1:U) <= U - p])
    n <- length(xs)
    X <- function(k) xs[k]
    med <- if (n %% 2 == 1) X((n + 1) / 2) else (X(n / 2) + X(n / 2 + 1)) / 2
    dd <- (n + 1) %/% 2
    if (dd %% 2 == 1) { h <- (dd + 1) %/% 2; hinges <- c(X(h), X(n - h + 1)) }
    else { c0 <- dd / 2; hinges <- c((X(c0) + X(c0 + 1)) / 2, (X(n - c0) + X(n - c0 + 1)) / 2) }
    p65 <- X(n - floor(f32(0.35) * n + 0.5))
    p85 <- X(n - floor(f32(0.15) * n + 0.5))
    lines <- c(lines, paste("stats", Q$q, paste(sprintf("%.12g", c(X(1), hinges[1], med, p65, hinges[2], p85, X(n))), collapse = " ")))
  }
  lines
}

lines <- character()
lines <- analyse("AirPassengers", AirPassengers, 12, 1, FALSE, 3, 0, lines)
lines <- analyse("UKgas", UKgas, 4, 1, FALSE, 3, 0, lines)
lines <- analyse("USAccDeaths", USAccDeaths, 12, 1, TRUE, 5, 5, lines)
lines <- analyse("UKDriverDeaths", window(UKDriverDeaths, start = c(1969, 7), end = c(1984, 2)), 12, 7,
                 FALSE, 5, 5, lines)
writeLines(lines, "tests/data/x11/sliding_spans.txt")
