// The arithmetic of the series jobs the client carries out itself: the weighted moving
// average, exponential smoothing and the trend curves fitted by least squares. Values are one
// series over consecutive periods; a missing value is NaN, in and out. Owns no engine access.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace quorin::frontend::dialogs {

// The average of the last `n` values with the weights n (the period itself), n-1, ..., 1;
// missing while a value of the window is missing or the window is not yet full.
std::vector<double> WeightedMovingAverage(std::span<const double> values, int n);

// S = X at the first present value, then c*X + (1-c)*S of the period before. A missing X
// leaves S missing there; the next present value goes on from the last S.
std::vector<double> ExponentialSmooth(std::span<const double> values, double constant);

// The trend curves, numbered as the dialog sends them.
enum class TrendCurve {
    Linear = 1,    // a + b t
    Exponential,   // exp(a + b t)
    Parabolic,     // a + b t + c t^2
    Inverse,       // a + b / t
    SquareRoot,    // a + b sqrt(t)
    LogParabolic,  // exp(a + b t + c t^2)
};

// The values with the trend written after the last present value: the curve fitted by least
// squares on the time t = 1, 2, ... of the present values, with a dummy for each season but
// the first when `seasons` is above 1 (the first value's season is season 0). False with
// `error` when the curve cannot be fitted (too few values, values not positive for the
// logarithmic curves, a singular system); the values stay as they are then.
bool ExtrapolateTrend(std::vector<double>& values, TrendCurve curve, int seasons,
                      std::string& error);

// The least-squares coefficients of y on the columns of x (rows of equal length), by
// Householder QR; false when the columns are not independent.
bool LeastSquares(const std::vector<std::vector<double>>& x, std::span<const double> y,
                  std::vector<double>& coefficients);

}  // namespace quorin::frontend::dialogs
