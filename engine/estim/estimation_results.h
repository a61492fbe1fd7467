// Estimation results kept on the bank: the version words of a stage's results, the
// statistics, coefficient and t-value matrices, the result series, and the EQUATION record
// of an estimated equation, written through the one writer of banks/equation_bodies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "estim/equation_workspace.h"
#include "kernel/engine_types.h"

namespace quorin {

struct equation_work_record;
struct target_node;

inline constexpr int StatisticsRows = 21;

// The version of stage 1, 2 or 3 of a 16-character word: its first blank (or, without one
// in its first 15 characters, its 16th character) becomes the stage digit. Any other stage
// leaves the word but for a blank 16th character.
Name16 StageVersionName(const Name16& word, std::int32_t stage);
// With trace, while the command is sound: the message STORED and the object's entry.
void ReportStored(const target_node& entry, bool trace);
// A MATRIX target for name.version with write access and no bank, reported stored.
void AddMatrixTarget(const Name16& name, const Name16& version, bool trace, target_node*& target);
// The 21 rows of the statistics matrix in their order.
std::array<double, StatisticsRows> StatisticsColumn(std::int32_t lag_order,
                                                    const equation_settings_block& settings,
                                                    const fit_statistics_type& statistics);
void StoreStatsMatrix(const Name16& name, const Name16& version, bool trace, std::int32_t lag_order,
                      const equation_settings_block& settings,
                      const fit_statistics_type& statistics);
// The matrices a fit stores under the name of its dependent variable: the statistics
// matrix, and the coefficients and t-values as columns of k rows.
struct fit_matrices_type {
    Name16 name = MakeName16("");
    Name16 stats_version = MakeName16("STATS");
    Name16 coefficient_version = MakeName16("COEFF");
    Name16 t_value_version = MakeName16("T_VALUE");
    bool trace = false;  // report each matrix stored
    bool coefficients_wanted = false;
    bool statistics_wanted = false;
    std::span<const double> t_values{};
    std::span<const double> coefficients{};
    std::int32_t k = 0;
    std::int32_t lag_order = 0;
    equation_settings_block settings = DefaultEquationSettings();
    fit_statistics_type statistics;
};
void StoreFitMatrices(const fit_matrices_type& matrices);
// Stores the pool series in slot as name.version over first..last (with a label when given).
void StoreSeriesAs(const Name16& name, const Name16& version, int slot, bool trace,
                   std::int32_t last, std::int32_t first,
                   std::optional<std::string_view> label = std::nullopt);

// What an estimator stores of one equation.
struct estimated_equation_type {
    std::span<const equation_term_type> terms;
    std::int32_t first_term = 0;  // index of the term written first
    std::string_view label;
    bool seasonal = false;
    bool constant = false;
    std::string_view normalization;
    bool normalized = false;
    Name16 dependent = MakeName16("");
    std::span<const double> t_values;
    std::span<const double> coefficients;
    bool settings_wanted = false;
    const equation_settings_block* settings = nullptr;
    std::span<const std::string> texts;  // the eight texts written with the settings
    const fit_statistics_type* statistics = nullptr;
    FitMethod fit_code = FitMethod::Specified;
    std::span<const std::uint8_t> ar_lags;
    std::span<const std::uint8_t> ma_lags;
    std::int32_t matrix_parameters = 0;
};
// Writes the equation to the target. EXTWTEQ for a database bank.
void WriteEquationRecord(target_node& target, const estimated_equation_type& equation, bool trace);

}  // namespace quorin
