# Writes tests/data/x11/decomposition.txt: every B, C and D table of the seasonal
# decomposition recomputed independently, on classic monthly and quarterly series of R's
# datasets, multiplicative and additive. Weights and thresholds are rounded to single
# precision, as the programs hold them. Run once from the repository root:
#   Rscript tools/gen_x11_decomposition_fixture.R
# Output: per case a line "case NAME PERIODS FIRST LAST MODE", then one line per table,
# "TABLE_NAME v(first) ... v(last)" (D10 one year further), and the D 9A changes and
# ratios by period ("D9A.S", "D9A.I", "D9A.R").
f32 <- function(x) readBin(writeBin(as.double(x), raw(), size = 4), "double", size = 4, n = length(x))

BLANK_M <- 1410065408.0
BLANK_Q <- 1e10

ratio <- function(a, b, add) if (add) a - b else a / b * 100

# --- filter tables: list(L, rows) with rows padded to L ----------------------------------
tab <- function(rows, L) {
  list(L = L, rows = lapply(rows, function(r) c(f32(r), rep(0, L - length(r)))))
}
flat <- function(n) rep(round(1 / n, 3), n)
families <- list(
  t3 = list(full = 3, ends = list(c(0.610, 0.390)), sym = c(0.333, 0.333, 0.333)),
  t33 = list(full = 5, ends = list(c(0.407, 0.407, 0.185), c(0.259, 0.370, 0.259, 0.111)),
             sym = c(0.111, 0.222, 0.333, 0.222, 0.111)),
  t35 = list(full = 7, ends = list(c(0.283, 0.283, 0.283, 0.150), c(0.250, 0.250, 0.250, 0.183, 0.067),
                                   c(0.150, 0.217, 0.217, 0.217, 0.133, 0.067)),
             sym = c(0.067, 0.133, 0.200, 0.200, 0.200, 0.133, 0.067)),
  t39 = list(full = 11, ends = list(
    c(0.246, 0.221, 0.197, 0.173, 0.112, 0.051),
    c(0.208, 0.192, 0.176, 0.160, 0.144, 0.092, 0.028),
    c(0.173, 0.163, 0.154, 0.143, 0.133, 0.123, 0.079, 0.032),
    c(0.141, 0.137, 0.132, 0.128, 0.123, 0.117, 0.113, 0.075, 0.034),
    c(0.084, 0.120, 0.118, 0.117, 0.116, 0.114, 0.113, 0.111, 0.073, 0.034)),
    sym = c(0.037, 0.074, 0.111, 0.111, 0.111, 0.111, 0.111, 0.111, 0.111, 0.074, 0.037)))

family_table <- function(f) tab(c(f$ends, list(f$sym)), f$full)
short_table <- function(f, n) {
  rows <- lapply(seq_len(n %/% 2), function(i)
    if (i <= length(f$ends) && length(f$ends[[i]]) <= n) f$ends[[i]] else flat(n))
  if (n %% 2 == 1) rows <- c(rows, list(flat(n)))
  tab(rows, n)
}
seasonal_filter <- function(code, stage, n) {
  if (code == 1) return(family_table(families$t3))
  if (code >= 5) return(NULL)
  rule <- if (code == 0) (if (stage == 1) 2 else 3) else code
  f <- list(NULL, families$t33, families$t35, families$t39)[[rule]]
  lo <- c(0, 2, 3, 5)[rule]
  if (n <= lo) return(NULL)  # stable
  if (n < f$full) return(short_table(f, n))
  family_table(f)
}

henderson <- list(
  "9" = tab(list(c(0.581, 0.424, 0.185, -0.034, -0.156), c(0.298, 0.354, 0.282, 0.126, -0.011, -0.049),
                 c(0.086, 0.242, 0.315, 0.259, 0.120, 0.000, -0.022),
                 c(-0.029, 0.102, 0.255, 0.324, 0.263, 0.120, -0.004, -0.031),
                 c(-0.041, -0.010, 0.119, 0.267, 0.330, 0.267, 0.119, -0.010, -0.041)), 9),
  "13" = tab(list(c(0.421, 0.353, 0.244, 0.120, 0.012, -0.058, -0.092),
                  c(0.279, 0.292, 0.254, 0.174, 0.080, 0.002, -0.038, -0.043),
                  c(0.148, 0.216, 0.241, 0.216, 0.149, 0.068, 0.003, -0.025, -0.016),
                  c(0.046, 0.131, 0.201, 0.230, 0.208, 0.145, 0.066, 0.004, -0.022, -0.009),
                  c(-0.018, 0.050, 0.136, 0.205, 0.235, 0.210, 0.145, 0.067, 0.003, -0.022, -0.011),
                  c(-0.034, -0.006, 0.061, 0.144, 0.212, 0.238, 0.213, 0.147, 0.066, 0.001, -0.025, -0.017),
                  c(-0.019, -0.028, 0.000, 0.066, 0.147, 0.214, 0.240, 0.214, 0.147, 0.066, 0.000, -0.028, -0.019)), 13),
  "23" = tab(list(
    c(0.288, 0.263, 0.227, 0.182, 0.133, 0.084, 0.039, 0.002, -0.028, -0.049, -0.064, -0.077),
    c(0.224, 0.219, 0.203, 0.176, 0.141, 0.101, 0.061, 0.025, -0.004, -0.024, -0.035, -0.041, -0.046),
    c(0.166, 0.176, 0.177, 0.166, 0.146, 0.116, 0.082, 0.049, 0.018, -0.005, -0.019, -0.025, -0.025, -0.022),
    c(0.112, 0.134, 0.150, 0.154, 0.147, 0.129, 0.103, 0.073, 0.042, 0.015, -0.004, -0.015, -0.018, -0.014, -0.008),
    c(0.066, 0.095, 0.119, 0.136, 0.142, 0.137, 0.121, 0.098, 0.068, 0.040, 0.015, -0.003, -0.012, -0.013, -0.008, -0.001),
    c(0.027, 0.059, 0.088, 0.114, 0.131, 0.139, 0.134, 0.119, 0.095, 0.067, 0.039, 0.015, -0.002, -0.011, -0.011, -0.006, 0.003),
    c(0.001, 0.027, 0.059, 0.089, 0.114, 0.132, 0.138, 0.134, 0.118, 0.096, 0.068, 0.039, 0.015, -0.003, -0.011, -0.012, -0.006, 0.002),
    c(-0.015, 0.005, 0.031, 0.060, 0.090, 0.116, 0.133, 0.140, 0.135, 0.120, 0.096, 0.068, 0.039, 0.015, -0.003, -0.011, -0.013, -0.007, 0.001),
    c(-0.021, -0.010, 0.008, 0.034, 0.064, 0.094, 0.118, 0.136, 0.140, 0.137, 0.120, 0.097, 0.068, 0.039, 0.014, -0.003, -0.013, -0.013, -0.007, -0.002),
    c(-0.019, -0.017, -0.007, 0.011, 0.037, 0.067, 0.095, 0.120, 0.137, 0.143, 0.138, 0.122, 0.097, 0.069, 0.040, 0.014, -0.005, -0.014, -0.015, -0.010, -0.003),
    c(-0.011, -0.016, -0.015, -0.005, 0.013, 0.039, 0.068, 0.097, 0.122, 0.138, 0.144, 0.138, 0.122, 0.097, 0.068, 0.039, 0.013, -0.005, -0.015, -0.016, -0.011, -0.004),
    c(-0.004, -0.011, -0.016, -0.015, -0.005, 0.013, 0.039, 0.068, 0.097, 0.122, 0.138, 0.148, 0.138, 0.122, 0.097, 0.068, 0.039, 0.013, -0.005, -0.015, -0.016, -0.011, -0.004)), 23),
  "5" = tab(list(c(0.670, 0.403, -0.073), c(0.257, 0.522, 0.294, -0.073),
                 c(-0.073, 0.294, 0.558, 0.294, -0.073)), 5),
  "7" = tab(list(c(0.670, 0.403, -0.073), c(0.257, 0.522, 0.294, -0.073),
                 c(-0.073, 0.294, 0.558, 0.294, -0.073),
                 c(-0.059, 0.059, 0.294, 0.413, 0.294, 0.059, -0.059)), 7))

# The weighted sums of a table over x[n1..n2]; `norm` divides each by its row's sum.
apply_filter <- function(x, n1, n2, tb, norm) {
  L <- tb$L
  b <- L %/% 2
  out <- x
  w <- function(r, v) if (norm) sum(r * v) / sum(r) else sum(r * v)
  for (i in seq_len(b)) {
    r <- tb$rows[[i]]
    out[n1 + i - 1] <- w(r, x[n1 + 0:(L - 1)])
    out[n2 - i + 1] <- w(r, x[n2 - 0:(L - 1)])
  }
  if (L %% 2 == 1 && n1 + b <= n2 - b) {
    sym <- tb$rows[[b + 1]]
    for (t in (n1 + b):(n2 - b)) out[t] <- w(sym, x[t - b - 1 + 1:L])
  }
  out
}

# --- seasonal factors with centring and the D 9A ratios -----------------------------------
moving_ratio <- function(Y, add) {
  n <- length(Y)
  e <- c(rep(mean(Y[1:3]), 3), Y, rep(mean(Y[(n - 2):n]), 3))
  Z <- sapply(1:n, function(k) mean(e[k:(k + 6)]))
  I <- ratio(Y, Z, add)
  change <- function(v) {
    d <- abs(v[1:(n - 1)] - v[2:n])
    if (!add) d <- d / v[2:n] * 100
    sum(d) / (n - 1)
  }
  sc <- change(Z)
  ic <- change(I)
  cap <- f32(999.99)
  c(sc = sc, ic = ic, msr = if (ic < cap * sc) ic / sc else cap)
}

estimate_factors <- function(ctx, si, n1, n2, stage, ratios = FALSE) {
  p <- ctx$p
  S <- si
  for (s in n1:(n1 + p - 1)) {
    idx <- seq(s, n2, by = p)
    Y <- si[idx]
    n <- length(Y)
    period <- (s - 1) %% p + 1
    if (ratios) ctx$ratios[[period]] <- moving_ratio(Y, ctx$add)
    tb <- seasonal_filter(ctx$sma[period], stage, n)
    # Both programs divide by the sum of the row's weights, so that the three-decimal rows
    # act as if they summed to 1 and a constant series keeps neutral factors.
    S[idx] <- if (is.null(tb)) rep(mean(Y), n) else apply_filter(Y, 1, n, tb, TRUE)[1:n]
  }
  h <- p / 2
  T <- S
  for (t in (n1 + h):(n2 - h)) T[t] <- (S[t - h] + S[t + h] + 2 * sum(S[(t - h + 1):(t + h - 1)])) / (2 * p)
  T[n1:(n1 + h - 1)] <- T[n1 + h]
  T[(n2 - h + 1):n2] <- T[n2 - h]
  out <- si
  out[n1:n2] <- ratio(S[n1:n2], T[n1:n2], ctx$add)
  list(factors = out, ctx = ctx)
}

# --- trend-cycle -------------------------------------------------------------------------
estimate_trend <- function(ctx, x, n1, n2) {
  p <- ctx$p
  if (p == 12) {
    w <- f32(c(-0.019350, -0.027864, 0, 0.065492, 0.147357, 0.214337, 0.240057))
    w <- c(w, rev(w[1:6]))
    h <- 6
  } else {
    w <- f32(c(-0.073427, 0.293706, 0.559441, 0.293706, -0.073427))
    h <- 2
  }
  P <- x
  for (t in (n1 + h):(n2 - h)) P[t] <- sum(w * x[(t - h):(t + h)])
  X <- ratio(x, P, ctx$add)
  r <- (n1 + h):(n2 - h - 1)
  dx <- abs(X[r + 1] - X[r])
  dp <- abs(P[r + 1] - P[r])
  if (!ctx$add) {
    dx <- dx / X[r]
    dp <- dp / P[r]
  }
  icr <- sum(dx) / sum(dp)
  if (p == 12) {
    len <- switch(as.character(ctx$trend), "1" = 9, "2" = 13, "3" = 23,
                  if (icr < f32(0.995)) 9 else if (ctx$term == 999) 13 else if (icr < f32(3.495)) 13 else 23)
  } else {
    len <- switch(as.character(ctx$trend), "1" = 5, "2" = 7, if (3 * icr > f32(3.495)) 7 else 5)
  }
  ctx$term <- len
  ctx$icr <- icr
  list(trend = apply_filter(x, n1, n2, henderson[[as.character(len)]], p == 4), ctx = ctx)
}

# --- extreme values ----------------------------------------------------------------------
# Which span's sigma each position takes, the spans as lists of positions.
spans_of <- function(p, n1, n2) {
  len <- if (p == 12) 60 else 20
  F <- if (p == 12) ((n1 + 10) %/% 12) * 12 + 1 else ((n1 + 2) %/% 4) * 4 + 1
  E <- (n2 %/% p) * p
  last <- E - len + 1
  if (last <= F) {
    span <- if (p == 12) F:E else n1:n2
    return(list(spans = list(span), serve = rep(1, n2)))
  }
  starts <- seq(F, last, by = p)
  serve <- rep(NA, n2)
  k <- length(starts)
  for (j in seq_along(starts)) {
    a <- if (j == 1) n1 else starts[j] + 2 * p
    b <- if (j == k) n2 else starts[j] + 3 * p - 1
    serve[a:b] <- j
  }
  list(spans = lapply(starts, function(s) s:(s + len - 1)), serve = serve)
}

sigmas_of <- function(x, centre, sp, keep) {
  sapply(sp$spans, function(s) {
    k <- s[keep[s]]
    if (length(k) == 0) k <- s
    sqrt(sum((x[k] - centre)^2) / length(k))
  })
}

weights_monthly <- function(ctx, x, n1, n2) {
  c0 <- if (ctx$add) 0 else 100
  up <- ctx$upper
  lo <- ctx$lower
  sp <- spans_of(12, n1, n2)
  W <- rep(100, n2)
  keep <- rep(TRUE, n2)
  sg <- sigmas_of(x, c0, sp, keep)
  lastmark <- 0
  for (t in n1:n2) {
    s <- sg[sp$serve[t]]
    if (s > 0 && abs(x[t] - c0) / s >= up && W[t] >= 0) {
      W[t] <- -99
      lastmark <- t
    }
  }
  sg <- sigmas_of(x, c0, sp, W >= 0)
  for (t in n1:n2) {
    s <- sg[sp$serve[t]]
    if (s <= 0) next
    d <- abs(x[t] - c0) / s
    if (d >= up) {
      if (W[t] >= 0) W[t] <- 0
    } else if (d > lo) {
      W[t] <- (up - d) / (up - lo) * 100
    }
  }
  if (lastmark > 0) for (t in n1:lastmark) if (W[t] < 0) W[t] <- 0
  years <- (n2 - n1 + 12) %/% 12
  ys <- sapply(1:years, function(k) sg[sp$serve[n1 + 12 * (k - 1)]])
  list(w = W, sigmas = c(ys, ys[years]))
}

weights_quarterly <- function(ctx, x, n1, n2) {
  c0 <- if (ctx$add) 0 else 100
  up <- ctx$upper
  lo <- ctx$lower
  sp <- spans_of(4, n1, n2)
  pass <- function(keep) {
    sg <- sigmas_of(x, c0, sp, keep)
    W <- rep(1, n2)
    S <- rep(0, n2)
    for (t in n1:n2) {
      s <- sg[sp$serve[t]]
      S[t] <- s
      if (s <= 0) next
      d <- abs(x[t] - c0) / s
      W[t] <- if (d > up) 0 else if (d > lo) (up - d) / (up - lo) else 1
    }
    list(w = W, s = S)
  }
  first <- pass(rep(TRUE, n2))
  second <- pass(first$w > 0)
  list(w = second$w, sigmas = second$s)
}

replace_monthly <- function(si, W, n1, n2) {
  table <- si
  for (t0 in n1:(n1 + 11)) {
    idx <- seq(t0, n2, by = 12)
    m <- mean(si[idx])
    for (j in seq_along(idx)) {
      t <- idx[j]
      if (W[t] == 100) next
      acc <- W[t] * si[t] / 100
      tot <- 0
      target <- if (t <= t0 + 12 || t > n2 - 24) 300 else 400
      before <- rev(idx[seq_len(j - 1)])
      before <- before[W[before] == 100]
      after <- idx[seq_along(idx) > j]
      after <- after[W[after] == 100]
      side <- 1
      while (tot < target && (length(before) + length(after)) > 0) {
        if ((side == 1 && length(before) > 0) || length(after) == 0) {
          acc <- acc + si[before[1]]
          before <- before[-1]
        } else {
          acc <- acc + si[after[1]]
          after <- after[-1]
        }
        tot <- tot + 100
        side <- 3 - side
      }
      v <- if (tot >= target) acc / (tot + W[t]) * 100 else m
      si[t] <- v
      table[t] <- v
    }
  }
  list(si = si, table = table)
}

replace_quarter <- function(Y, w) {
  n <- length(Y)
  out <- Y
  full <- which(w >= 1)
  for (i in seq_len(n)) {
    if (w[i] >= 1) next
    if (i <= 2) {
      found <- head(full, 3)
      need <- 3
    } else if (i >= n - 1) {
      found <- head(rev(full), 3)
      need <- 3
    } else {
      fwd <- full[full > i]
      bwd <- rev(full[full < i])
      found <- head(fwd, 2)
      found <- c(found, head(bwd, 4 - length(found)))
      if (length(found) < 4) found <- c(found, head(fwd[-seq_len(min(2, length(fwd)))], 4 - length(found)))
      need <- 4
    }
    out[i] <- if (length(found) == need) (w[i] * Y[i] + sum(Y[found])) / (length(found) + w[i]) else mean(Y)
  }
  out
}

# --- the decomposition -------------------------------------------------------------------
decompose <- function(y, first, last, p, add, sma = rep(0, p), trend = 0, limits = c(1.5, 2.5)) {
  size <- last + 2 * p
  v <- function() rep(0, size)
  Y <- v()
  Y[first:last] <- y
  ctx <- list(p = p, add = add, sma = sma, trend = trend, term = 999, icr = 0,
              lower = f32(limits[1]), upper = f32(limits[2]), ratios = list())
  tables <- list()
  keep <- function(part, num, x) tables[[sprintf("%s%2d", part, num)]] <<- x
  A <- Y
  M <- Y
  h <- p / 2
  f <- first
  l <- last
  keep("B", 1, Y)
  weights <- function(x, n1, n2) if (p == 12) weights_monthly(ctx, x, n1, n2) else weights_quarterly(ctx, x, n1, n2)
  replace_step <- function(si, n1, n2, stage) {
    r <- estimate_factors(ctx, si, n1, n2, stage)
    I <- si
    I[n1:n2] <- ratio(si[n1:n2], r$factors[n1:n2], add)
    wt <- weights(I, n1, n2)
    if (p == 12) {
      table <- v()
      table[f:l] <- BLANK_M
      rm <- replace_monthly(si, wt$w, n1, n2)
      for (t in n1:n2) if (wt$w[t] != 100) table[t] <- rm$si[t]
      return(list(si = rm$si, table = table))
    }
    table <- v()
    table[n1:n2] <- BLANK_Q
    for (s in n1:min(n1 + 3, n2)) {
      idx <- seq(s, n2, by = 4)
      out <- replace_quarter(si[idx], wt$w[idx])
      for (k in seq_along(idx)) if (out[k] != si[idx[k]]) {
        si[idx[k]] <- out[k]
        table[idx[k]] <- out[k]
      }
    }
    list(si = si, table = table)
  }
  for (part in c("B", "C", "D")) {
    n1 <- f + h
    n2 <- l - h
    T <- v()
    for (t in n1:n2) T[t] <- (M[t - h] + M[t + h] + 2 * sum(M[(t - h + 1):(t + h - 1)])) / (2 * p)
    keep(part, 2, T)
    SI <- v()
    SI[n1:n2] <- ratio(M[n1:n2], T[n1:n2], add)
    if (part == "B") {
      keep("B", 3, SI)
      r <- replace_step(SI, n1, n2, 1)
      SI <- r$si
      keep("B", 4, r$table)
    } else {
      keep(part, 4, SI)
    }
    S <- estimate_factors(ctx, SI, n1, n2, 1)$factors
    for (k in 1:h) {
      S[f - 1 + k] <- S[f - 1 + k + p]
      S[l - k + 1] <- S[l - k + 1 - p]
    }
    SA <- v()
    SA[f:l] <- ratio(M[f:l], S[f:l], add)
    keep(part, 5, S)
    keep(part, 6, SA)
    if (part == "B") ctx$term <- 999
    tr <- estimate_trend(ctx, SA, f, l)
    ctx <- tr$ctx
    T <- tr$trend
    keep(part, 7, T)
    SI <- v()
    SI[f:l] <- ratio(M[f:l], T[f:l], add)
    if (part == "D") break
    if (part == "B") {
      keep("B", 8, SI)
      r <- replace_step(SI, f, l, 2)
      SI <- r$si
      keep("B", 9, r$table)
    } else {
      keep("C", 9, SI)
    }
    S <- estimate_factors(ctx, SI, f, l, 2)$factors
    keep(part, 10, S)
    SA <- v()
    SA[f:l] <- ratio(Y[f:l], S[f:l], add)
    keep(part, 11, SA)
    I <- v()
    I[f:l] <- ratio(SA[f:l], T[f:l], add)
    keep(part, 13, I)
    wt <- weights(I, f, l)
    W <- wt$w
    keep(part, 17, c(W, rep(0, size - length(W))))
    M <- A
    for (t in f:l) {
      if (p == 12 && W[t] != 100) {
        M[t] <- if (add) A[t] - (1 - W[t] / 100) * I[t] else A[t] * (W[t] / 100 + (100 - W[t]) / I[t])
      } else if (p == 4 && W[t] < 1) {
        M[t] <- if (add) A[t] - I[t] * (1 - W[t]) else A[t] * (100 + W[t] * (I[t] - 100)) / I[t]
      }
    }
    keep(if (part == "B") "C" else "D", 1, M)
  }
  D8 <- v()
  D8[f:l] <- ratio(A[f:l], T[f:l], add)
  r <- estimate_factors(ctx, SI, f, l, 2, ratios = TRUE)
  S <- r$factors
  keep("D", 8, D8)
  D9 <- v()
  D9[f:l] <- ifelse(SI[f:l] != D8[f:l], SI[f:l], 1e10)
  keep("D", 9, D9)
  for (t in (l + 1):(l + p)) S[t] <- (3 * S[t - p] - S[t - 2 * p]) / 2
  keep("D", 10, S)
  SA <- v()
  SA[f:l] <- ratio(M[f:l], S[f:l], add)
  tr <- estimate_trend(ctx, SA, f, l)
  T <- tr$trend
  SA[f:l] <- ratio(A[f:l], S[f:l], add)
  keep("D", 11, SA)
  keep("D", 12, T)
  I <- v()
  I[f:l] <- ratio(SA[f:l], T[f:l], add)
  keep("D", 13, I)
  list(tables = tables, ratios = r$ctx$ratios)
}

cases <- list(
  list("AirPassengers", AirPassengers, FALSE), list("AirPassengers", AirPassengers, TRUE),
  list("UKDriverDeaths", UKDriverDeaths, FALSE), list("USAccDeaths", USAccDeaths, TRUE),
  list("UKgas", UKgas, FALSE), list("UKgas", UKgas, TRUE), list("austres", austres, FALSE))
lines <- character()
for (cs in cases) {
  x <- cs[[2]]
  p <- frequency(x)
  first <- start(x)[2]
  last <- first + length(x) - 1
  d <- decompose(as.numeric(x), first, last, p, cs[[3]])
  lines <- c(lines, sprintf("case %s %d %d %d %s", cs[[1]], p, first, last,
                            if (cs[[3]]) "additive" else "multiplicative"))
  for (name in sort(names(d$tables))) {
    to <- if (name == "D10") last + p else last
    lines <- c(lines, paste(name, paste(sprintf("%.12g", d$tables[[name]][first:to]), collapse = " ")))
  }
  for (k in 1:3) {
    values <- sapply(d$ratios, function(r) r[[k]])
    lines <- c(lines, paste(c("D9A.S", "D9A.I", "D9A.R")[k], paste(sprintf("%.12g", values), collapse = " ")))
  }
}
writeLines(lines, "tests/data/x11/decomposition.txt")
