// The equation work record: the working form of one equation that every fitting routine
// reads, its distributed-lag settings and restriction rows, and its allocation. What the
// record points at (pool series, term records, compiled expressions) is owned elsewhere: the
// pool, the equation workspace or the command's heap; the record owns only its four arrays.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "estim/vectors.h"

namespace quorin {

struct series_type;         // a record of the series pool
struct equation_term_type;  // a term of the equation workspace

// How an equation's coefficients came to be: the code an EQUATION record stores, whose
// number also names the method's display text. Numbers that no method uses are absent.
enum class FitMethod : std::int32_t {
    Specified = 0,  // specified, not fitted
    Identity = 1,
    Fitted = 2,  // fitted by a method the record does not name
    Imposed = 3,
    LeastSquares = 4,
    SystemTwoStage = 5,  // the second stage of a system
    ThreeStage = 6,
    TwoStage = 7,  // least squares on instruments
    RestrictedLeastSquares = 8,
    RestrictedTwoStage = 9,
    Marquardt = 10,
    NoCoefficients = 11,
    CochraneOrcutt = 12,
    Grid = 13,
    GridMarquardt = 14,
    GridCochraneOrcutt = 15,
    GridTransformed = 16,  // least squares on AR-transformed data
    GridAllLags = 17,
    GridStartValues = 18,
    RestrictedCochraneOrcutt = 19,
    RestrictedGridTransformed = 20,
    PooledLeastSquares = 21,
    PooledCrossSection = 22,
    AutomaticArima = 23,
    Var = 24,
    BayesianVar = 25,
    SeeminglyUnrelated = 26,
    PraisWinsten = 27,  // Cochrane-Orcutt with the Prais-Winsten first observation
    GridPraisWinsten = 28,
    RestrictedPraisWinsten = 29,
    PooledAutoregressive = 30,
    PooledPraisWinsten = 31,
    Ridge = 32,
    RidgeTwoStage = 33,
    RidgeCochraneOrcutt = 34,
    RidgePraisWinsten = 35,
    GridRidgeTransformed = 36,
    Prior = 37,  // least squares with priors
    PriorTwoStage = 38,
    PriorCochraneOrcutt = 39,
    PriorPraisWinsten = 40,
    GridPriorTransformed = 41,
    PooledCrossSectionAutoregressive = 43,
    PooledCrossSectionPraisWinsten = 44,
    GridTransformedPraisWinsten = 45,
    GridRidgeTransformedPraisWinsten = 46,
    GridRidgeCochraneOrcutt = 47,
    GridRidgeCochraneOrcuttPraisWinsten = 48,
    GridPriorTransformedPraisWinsten = 50,
};

// The stored number of a method, and the method of a stored number.
constexpr std::int32_t FitCode(FitMethod method) {
    return static_cast<std::int32_t>(method);
}
constexpr FitMethod FitMethodOf(std::int32_t code) {
    return static_cast<FitMethod>(code);
}

inline constexpr int LagListLength = 100;
inline constexpr int ExpressionCoefficientLimit = 10;
inline constexpr int DerivativeBufferLength = 200;

// A polynomial distributed lag of one term: the settings its constraint rows are built from.
struct lag_constraint_type {
    std::uint8_t active = 0;
    std::int32_t degree = 0;
    std::int32_t first_lag = 0;    // a
    std::int32_t last_lag = 0;     // z
    std::int32_t first_place = 0;  // 1-based place of lag a's coefficient
    std::uint8_t near_end = 0;
    std::uint8_t far_end = 0;
    double weight = 0.0;  // 0: exact constraints
    double sum = NA;      // NA: no sum constraint
    double sum_weight = 0.0;
};

// A linear restriction on the coefficients: coefficients, then the right-hand side at place
// k + 1; weight 0 is exact.
struct restriction_row_type {
    parameter_vector_type row;
    double weight = 0.0;
};

struct grid_item_type {
    std::uint8_t kind = 0;   // 1 AR, 2 expression coefficient, 3 MA
    std::int32_t index = 0;  // within its kind's full list, 1-based
    series_type* matrix = nullptr;
    std::int32_t row = 0;
    double value = 0.0;
};

struct equation_work_record {
    equation_term_type* terms = nullptr;
    series_type* dependent = nullptr;
    std::vector<series_type*> regressors;
    std::vector<std::int32_t> regressor_offsets;
    series_type* weights = nullptr;
    std::vector<std::uint8_t> ar_lags;
    std::vector<std::uint8_t> ma_lags;
    std::vector<series_type*> expression_coefficients;
    std::vector<grid_item_type> grid_items;
    std::unique_ptr<std::array<std::uint8_t, LagListLength>> full_ar_lags;
    std::unique_ptr<std::array<std::uint8_t, LagListLength>> full_ma_lags;
    std::unique_ptr<std::array<series_type*, ExpressionCoefficientLimit>> full_coefficients;
    std::vector<restriction_row_type> restrictions;
    std::vector<lag_constraint_type> lag_constraints;
    parameter_vector_type coefficients;
    parameter_vector_type work_row;
    series_type* residuals = nullptr;             // R
    series_type* regression_residuals = nullptr;  // U
    series_type* backward = nullptr;              // W
    std::unique_ptr<std::array<double, DerivativeBufferLength>> derivatives;
    std::int32_t term_count = 0;
    std::int32_t k = 0;
    std::int32_t presample = 0;
    std::int32_t ma_presample = 0;
    // The presample periods of the regression residuals to backcast (the BACKTRAK setting
    // of the fit): set by whoever fits the record.
    std::int32_t backtrak = 10;
    std::int32_t n1 = 0;  // linear regressors
    std::int32_t n2 = 0;  // constant and seasonal constants
    std::int32_t p = 0;   // active AR terms
    std::int32_t q = 0;   // active MA terms
    std::int32_t m = 0;   // expression coefficients
    std::int32_t g = 0;   // grid items
    std::int32_t constant_start = 0;
    std::int32_t ar_start = 0;
    std::int32_t ma_start = 0;
    std::int32_t expression_start = 0;
    std::int32_t grid_start = 0;
    std::int32_t full_k = 0;
    std::int32_t full_p = 0;
    std::int32_t full_q = 0;
    std::int32_t full_m = 0;
    std::int32_t missing = 0;
    std::int32_t dependent_offset = 0;
    std::int32_t weight_offset = 0;
    std::int32_t residual_offset = 0;
    std::int32_t regression_residual_offset = 0;
    std::int32_t backward_offset = 0;
    std::int32_t retain = 0;
    std::int32_t first_period = 0;
    std::int32_t last_period = 0;
    double rss = 0.0;
    std::uint8_t restriction_count = 0;
    std::uint8_t weighted = 0;
    std::uint8_t offset_term = 0;
    std::uint8_t refresh = 0;
    std::uint8_t covariance_placed = 0;
};

// The record with its four arrays, or with record_alone the record alone.
std::unique_ptr<equation_work_record> NewEquationRecord(bool record_alone);
// Frees the four arrays (unless record_alone) and the record.
void FreeEquationRecord(bool record_alone, std::unique_ptr<equation_work_record>& record);

}  // namespace quorin
