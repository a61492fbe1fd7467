// The dense linear algebra under every estimator: the inverse and determinant of a packed
// symmetric matrix by the Bunch-Kaufman factorization, LU decomposition of column matrices,
// and the regression triangle that folds least-squares rows in one at a time by
// square-root-free Givens rotations. Failures come back as codes and flags; nothing here
// writes a message.
//
// Packed matrices and triangles are C++ arrays holding element (i, j), 1-based, at
// [PackedIndex(i, j) - 1]; pivot and permutation entries are 1-based row numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "estim/vectors.h"

namespace quorin {

// Symmetric packed inversion. code -1: not attempted (the command status had failed);
// 0: done; k > 0: singular, the smallest zero pivot column (matrix partly factored,
// determinant untouched); 2: the status failed during the work.
void InvertSymmetricPacked(double* matrix, std::int32_t n, double& determinant, std::int32_t& code);
// Factors in place; gives 0 or the smallest column with a zero pivot. Pivot entry k > 0: a
// 1 x 1 block with row k exchanged with row kpvt(k); k < 0: a 2 x 2 block with the row
// before, rows exchanged with -kpvt(k) (both entries of the pair the same).
std::int32_t BunchKaufmanFactor(double* matrix, std::int32_t n, std::int32_t* pivots);
void SymmetricDetInverse(double* matrix, std::int32_t n, const std::int32_t* pivots, double* work,
                         double& determinant);

// The rules of an LU decomposition. The estimators' refuse a missing element, a non-zero
// element below 1/NA and a row whose largest magnitude is below the tolerance, and sum with
// missing-value arithmetic. The matrix language's tell a missing element apart before any
// arithmetic (the user is told which fault it was), refuse only a row of zeros at the
// scaling step and judge a column by its pivot alone; the sums are plain, since every
// element is known to be present.
enum class LuRules : std::uint8_t { Estimation, MatrixLanguage };
enum class LuOutcome : std::uint8_t { Done, Missing, Singular };
// Permutation entries are bytes.
inline constexpr std::int32_t LuOrderLimit = 255;

// LU of a column-major n x n array (element (i, j), 1-based, at MatrixIndex(n, i, j) - 1) of
// any order up to LuOrderLimit, in place: the unit lower factor below the diagonal, the upper
// on and above it; permutation[j - 1] is the pivot row of column j. Parity is true for an
// even number of row exchanges. The last row with the largest scaled candidate is the pivot.
LuOutcome LuDecomposeOrder(double* a, std::int32_t n, std::uint8_t* permutation, double tolerance,
                           bool& parity, LuRules rules);
// Solves in place for b (n values) after LuDecomposeOrder; false on failure, the rows not yet
// reached left as they were.
bool LuBackSubstituteOrder(const double* a, std::int32_t n, const std::uint8_t* permutation,
                           double* b);
double LuDeterminantOrder(const double* a, std::int32_t n, bool parity);

// LU of column matrices of order 1..51 (Crout, partial pivoting on implicitly scaled rows).
// Parity is true for an even number of row exchanges.
void LuDecompose(column_matrix_type& a, std::int32_t n, permutation_vector_type& permutation,
                 bool& failure, double tolerance, bool& parity);
void LuBackSubstitute(const column_matrix_type& a, std::int32_t n,
                      permutation_vector_type permutation, bool& failure, parameter_vector_type& b);
void LuInverse(const column_matrix_type& a, const permutation_vector_type& permutation,
               std::int32_t n, bool& failure, column_matrix_type& y);
double LuDeterminant(const column_matrix_type& a, std::int32_t n, bool parity);
void LuSolve(column_matrix_type& a, parameter_vector_type& b, std::int32_t n, bool& failure,
             bool& parity, permutation_vector_type& permutation, double tolerance);

// The regression triangle of p coefficients has order m = p + 1 (Part of vectors.h).
void GivensClear(std::int32_t m, double* triangle);
// Folds in one row (p regressors, then the dependent value) with weight w; w = 0 is an exact
// row. A row whose weight or any value is missing is not folded: the answer is false and the
// caller counts the row as missing.
bool GivensInclude(std::int32_t m, const double* row, double* triangle, double w);
// Folds in n rows (row-major, m values each) in their order, each with its weight (null:
// unit weights), exactly as n calls of GivensInclude would, rounding included, but with the
// triangle held row by row while it works so that each rotation runs along memory. Answers
// how many rows were refused for a missing value or weight.
std::int32_t GivensIncludeRows(std::int32_t m, std::int32_t n, const double* rows,
                               const double* weights, double* triangle);
// The forms of the block fold: pairs of lanes run everywhere, quads where the processor has
// four-lane arithmetic; all give the same bits. Automatic takes the widest the processor
// has; tests force each supported form in turn. False (and nothing changed) for a form the
// processor lacks.
enum class GivensFoldPath : std::uint8_t { Automatic, Pairs, Quads };
bool SetGivensFoldPath(GivensFoldPath path);
void GivensSolve(std::int32_t p, std::int32_t& empty, const double* triangle, double* coefficients);
// The memory the refinement and the weighted reflections work in, owned by the caller and
// kept from call to call so that repeated fits allocate nothing once it is sized. One call
// at a time uses it; its contents between calls mean nothing.
struct givens_workspace {
    std::vector<double> columns, present_weights, largest;  // the rows by columns
    std::vector<double> negated, residual_high, residual_low, sum_high, sum_low, correction;
    std::vector<long double> sums;
    std::vector<double> reflected, roots;  // the weighted columns the reflections work on
};

// The upper triangle R of the n rows (row-major, m values each; n >= m), each scaled by the
// root of its weight (null: unit weights; every weight positive), formed by Householder
// reflections down the columns: written into r as m rows of m values, zeros below the
// diagonal. Long loops down the columns instead of a chain of divisions per row; every
// processor rounds them alike. work is resized to n * m values.
void HouseholderTriangle(std::int32_t m, std::int32_t n, const double* rows, const double* weights,
                         double* r, std::vector<double>& work);
// As HouseholderTriangle, the rows given by columns: column j at columns + j * stride.
void HouseholderTriangleColumns(std::int32_t m, std::int32_t n, const double* columns,
                                std::size_t stride, const double* weights, double* r,
                                givens_workspace& work);
// As HouseholderTriangle with unit weights, the rows given by columns one after another in a
// (column j at a + j * n), which the reflections work on in place.
void HouseholderTriangleInPlace(std::int32_t m, std::int32_t n, double* a, double* r);
void GivensResidualSS(std::int32_t p, std::int32_t base, double& rss, const double* triangle,
                      std::int32_t& count);
void GivensCovariance(std::int32_t p, double* triangle, double scale);
// The share of its column's squared length (weighted, as the triangle holds it: the sum
// over rows k <= i of d_k rbar_ki^2, exact and empty rows left out) that row i's own weight
// d_i still carries: 1 for a column orthogonal to those before it, about the square of the
// rounding for one that is a combination of them. 0 for an empty row, 1 for an exact one.
double GivensPivotShare(const double* triangle, std::int32_t i);
// A weight at or below this share of its column is rounding: the column is a combination of
// those before it. The rounding the fold leaves in such a weight grows with the rows folded
// but stays near (100 eps)^2 up to a hundred thousand rows, while the smallest share of the
// ill-conditioned certified reference sets (a polynomial of degree ten) is about 3e-15: the
// bound, (2^17 eps)^2 = 2^-70, sits about seven decades from either.
inline constexpr double CollinearShare = 0x1p-70;
// The share below which a row is questioned at the tolerance (0 means 1e-8): the tolerance
// bounds the length of the column's part not explained by the columns before it relative to
// the column's own length, so the share, a ratio of squared lengths, is held to its square,
// and never below CollinearShare. A bound on the weight itself would turn with the units of
// the data and the order of the columns: a constant beside powers of a variable in the
// thousands carries a weight of 1e-10 as the last column and 82 as the first.
double QuestionedShare(double tolerance);
// The flag is set when some row i <= p is questioned: its weight is no more than
// QuestionedShare(tolerance) of its column. Exact and empty rows are never questioned.
void GivensSingularTest(std::int32_t p, const double* triangle, bool& flag, double tolerance);
// Each questioned row, top down, is emptied and what it held about the later columns folded
// back into their rows; its coefficient comes out 0.
void GivensDropSingular(std::int32_t p, double* triangle, double tolerance);
// As GivensSingularTest and GivensDropSingular for the derivatives of a search, where a row
// is also questioned when its weight, in the units of its coefficient, is below the
// tolerance: a coefficient whose derivative has all but vanished cannot be moved by the
// data at that point, whatever the other derivatives do, and the search must not step along
// that flat direction.
void GivensFlatTest(std::int32_t p, const double* triangle, bool& flag, double tolerance);
void GivensDropFlat(std::int32_t p, double* triangle, double tolerance);
// Unit-weight folding into a dense triangle with up to five right-hand sides: theta holds
// five columns per row (row i, side c at theta[(i - 1) * 5 + c - 1]); rbar is packed by rows.
inline constexpr int DenseSides = 5;
void GivensIncludeDense(std::int32_t p, std::int32_t r, double* x, double* theta, double* rbar,
                        double* d, double* y);
void GivensSolveDense(std::int32_t p, const double* rbar, const double* theta, std::int32_t c,
                      double* beta);

// One step of iterative refinement of coefficients solved from a triangle: the residuals of
// the n rows (row-major, p regressors then the dependent value; weights may be null for
// unit weights) and X'Wr are summed in double-double arithmetic, and the correction is
// solved with the triangle's own factors. Rows holding a missing value are passed, as the
// triangle passed them. Empty and exact rows get no correction.
void GivensRefineSolution(std::int32_t p, const double* triangle, std::int32_t n,
                          const double* rows, const double* weights, double* coefficients,
                          givens_workspace& work);
// As GivensRefineSolution, the rows given by columns: column j (the dependent value as column
// p) at columns + j * stride, stride at least n rounded up to a multiple of four. The same
// bits. The columns are work memory: the places from n to that multiple, and the values of
// rows holding a missing value, are set to 0. Screened: the caller has left out every row
// holding a missing value or weight, and the rows are not looked over again.
void GivensRefineColumns(std::int32_t p, const double* triangle, std::int32_t n, double* columns,
                         std::size_t stride, const double* weights, double* coefficients,
                         givens_workspace& work, bool screened = false);
// The forms of the refinement's sums: one row or column at a time everywhere, four lanes at
// once where the processor has four-lane arithmetic with fused multiply-add; both give the
// same bits. Automatic takes the widest the processor has; false (and nothing changed) for
// a form it lacks.
enum class RefinePath : std::uint8_t { Automatic, Single, Lanes };
bool SetRefinePath(RefinePath path);

}  // namespace quorin
