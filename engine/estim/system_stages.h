// The algebra of a system's second and third stages on dense columns: moment matrices with
// the instruments, the two-stage (or plain least-squares) solution of one equation, and the
// stacked system of three-stage least squares and of seemingly unrelated regressions. The
// cross products with the instruments are formed once per command and every later matrix
// is built from them. Symmetric matrices are packed (element (i, j), 1-based, i <= j, at
// [PackedIndex(i, j) - 1]); a failure comes back as a flag, and nothing here writes a
// message. These stages stay on moment matrices rather than the least-squares driver: the
// later stages weigh every equation's cross products by the inverse residual covariance of
// the whole system, which is not a problem of rows one equation at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorin {

// Columns of equal length: the estimation rows of one variable each.
// Columns of equal length, each a view of values the caller keeps for as long as it uses them.
using stage_columns = std::vector<std::span<const double>>;

// The packed upper triangle of z'z. False when a product meets a missing value.
bool PackedMoments(const stage_columns& z, std::vector<double>& packed);
// left'right as a row-major left.size() x right.size() array. False on a missing value.
bool CrossProducts(const stage_columns& left, const stage_columns& right, std::vector<double>& out);
// The same with one right column, read over the rows of the left columns.
bool CrossProducts(const stage_columns& left, std::span<const double> right,
                   std::vector<double>& out);
// Element (i, j), 0-based, of a packed symmetric matrix.
double PackedElement(const std::vector<double>& packed, std::int32_t i, std::int32_t j);

// What one equation's solution leaves: its coefficients, the inverse of its normal matrix
// (packed) and, for two-stage least squares, W Z'X (K x k, row-major) for the third stage.
// The solves fill it in place, so that one solution kept for a system's equations allocates
// only when an equation needs more room than the last.
struct stage_solution {
    bool ok = false;
    std::vector<double> coefficients;
    std::vector<double> inverse;
    std::vector<double> weighted;
    std::vector<double> right;  // room the two-stage solve borrows: X'Z W Z'y
};
// Two-stage least squares from W = (Z'Z)^-1 (packed, order K), Z'X (K x k, row-major) and
// Z'y: the inverse of X'Z W Z'X must exist with a determinant of at least tolerance in
// magnitude.
void TwoStageSolve(const std::vector<double>& w, std::int32_t instruments,
                   const std::vector<double>& zx, const std::vector<double>& zy, std::int32_t k,
                   double tolerance, stage_solution& out);
// Least squares from X'X (packed) and X'y under the same acceptance rule. xx becomes the
// solution's inverse, and xx takes the room the inverse had.
void LeastSquaresSolve(std::vector<double>& xx, const std::vector<double>& xy, std::int32_t k,
                       double tolerance, stage_solution& out);

// One stochastic equation of the third stage; the products are the equation's own, borrowed
// for the stage.
struct system_block {
    std::int32_t k = 0;
    std::span<const double> zx;        // Z'X, K x k
    std::span<const double> weighted;  // W Z'X, K x k
    std::span<const double> zy;        // Z'y, K
    const stage_columns* x = nullptr;  // SURE: the regressor columns
    std::span<const double> y;         // SURE: the dependent column
};
// The stacked system A b = v of three-stage least squares with S = sigma^-1 (packed, order
// M): A(g, h) = s(g, h) X_g'Z W Z'X_h, v(g) = sum over h of s(g, h) X_g'Z W Z'y_h.
void ThreeStageSystem(const std::vector<system_block>& blocks, const std::vector<double>& s,
                      std::vector<double>& a, std::vector<double>& v);
// The same for SURE: A(g, h) = s(g, h) X_g'X_h, v(g) = sum over h of s(g, h) X_g'y_h.
// False when a cross product meets a missing value.
bool SureSystem(const std::vector<system_block>& blocks, const std::vector<double>& s,
                std::vector<double>& a, std::vector<double>& v);
// b = A^-1 v with A^-1 packed, into b (not v).
void PackedTimes(const std::vector<double>& inverse, const std::vector<double>& v,
                 std::vector<double>& b);

}  // namespace quorin
