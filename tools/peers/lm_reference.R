# Writes lm_reference.txt: a small regression and R's lm figures for it, against which the
# regression statistics are checked. Run once with: Rscript tools/peers/lm_reference.R
x1 <- c(1.2, 2.3, 2.9, 4.1, 5.0, 6.2, 6.8, 8.1, 9.3, 9.9, 11.2, 12.0,
        13.1, 14.2, 14.8, 16.1, 17.0, 18.3, 18.9, 20.2, 21.1, 22.0, 23.2, 24.1)
x2 <- c(0.5, -0.3, 1.1, 0.8, -1.2, 0.4, 2.0, -0.7, 0.9, 1.5, -0.2, 0.3,
        -1.0, 0.6, 1.8, -0.4, 0.2, 1.1, -0.9, 0.7, 1.3, -1.5, 0.1, 0.8)
y <- c(4.1, 3.2, 7.0, 6.3, 1.9, 6.4, 10.2, 4.8, 9.1, 11.0, 8.2, 9.4,
       7.3, 12.1, 14.6, 10.9, 12.8, 15.9, 11.4, 16.8, 18.7, 13.0, 17.1, 19.6)
fit <- lm(y ~ x1 + x2)
s <- summary(fit)
e <- residuals(fit)
out <- "lm_reference.txt"
cat("# x1 x2 y, then R's lm(y ~ x1 + x2): coefficients, standard errors, t values,\n",
    file = out)
cat("# sigma, r.squared, adj.r.squared, F, Durbin-Watson of the residuals\n",
    file = out, append = TRUE)
for (i in seq_along(y)) cat(sprintf("data %.17g %.17g %.17g\n", x1[i], x2[i], y[i]),
                            file = out, append = TRUE)
co <- coef(s)
cat(sprintf("coefficients %.17g %.17g %.17g\n", co[1, 1], co[2, 1], co[3, 1]), file = out, append = TRUE)
cat(sprintf("std_errors %.17g %.17g %.17g\n", co[1, 2], co[2, 2], co[3, 2]), file = out, append = TRUE)
cat(sprintf("t_values %.17g %.17g %.17g\n", co[1, 3], co[2, 3], co[3, 3]), file = out, append = TRUE)
cat(sprintf("sigma %.17g\n", s$sigma), file = out, append = TRUE)
cat(sprintf("r_squared %.17g\n", s$r.squared), file = out, append = TRUE)
cat(sprintf("adj_r_squared %.17g\n", s$adj.r.squared), file = out, append = TRUE)
cat(sprintf("f %.17g\n", s$fstatistic[1]), file = out, append = TRUE)
cat(sprintf("durbin_watson %.17g\n", sum(diff(e)^2) / sum(e^2)), file = out, append = TRUE)
