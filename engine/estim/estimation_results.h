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
                                                    const fit_settings_type& settings,
                                                    const fit_statistics_type& statistics);
void StoreStatsMatrix(const Name16& name, const Name16& version, bool trace, std::int32_t lag_order,
                      const fit_settings_type& settings, const fit_statistics_type& statistics);
void StoreFitMatrices(const Name16& name, const Name16& stats_version,
                      const Name16& coefficient_version, bool trace, bool coefficients_wanted,
                      bool statistics_wanted, std::span<const double> t_values,
                      std::span<const double> coefficients, std::int32_t lag_order,
                      const fit_settings_type& settings, const fit_statistics_type& statistics,
                      std::int32_t k, const Name16& t_value_version);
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
    const fit_settings_type* settings = nullptr;
    std::span<const std::string> texts;  // the eight texts written with the settings
    const fit_statistics_type* statistics = nullptr;
    std::int32_t fit_code = 0;
    std::span<const std::uint8_t> ar_lags;
    std::span<const std::uint8_t> ma_lags;
    std::int32_t matrix_parameters = 0;
};
// Writes the equation to the target. EXTWTEQ for a database bank.
void WriteEquationRecord(target_node& target, const estimated_equation_type& equation, bool trace);

}  // namespace quorin
