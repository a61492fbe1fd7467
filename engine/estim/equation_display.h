// The equation display: one equation as a compact text picture on the character canvas (its
// name and caption, the fit method, the sample, the equation written out with each
// coefficient above its t-value, polynomial lags, the statistics, the AR and MA processes and
// the normalization), printed in pages of 24 rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "estim/equation_terms.h"
#include "estim/equation_workspace.h"

namespace quorin {

struct target_node;

// A pooled estimation's record as the picture reads it: its blocks (the cross-sections) and,
// for each coefficient item, whether its coefficients vary by block. Items are the terms in
// order, then the constant, the seasonal dummies, the AR and the MA process.
struct fit_system_block {
    std::string name;
    std::int32_t first_period = 0;
    std::int32_t last_period = 0;
    // For each coefficient of the single-equation layout, the place of the block's own
    // coefficient and t-value in the report's vectors.
    std::vector<std::int32_t> coefficient_index;
};
struct fit_system_item {
    bool varies = false;
    Name16 name = MakeName16("");
};
struct fit_system_record {
    std::vector<fit_system_block> blocks;
    std::vector<fit_system_item> items;
};

struct fit_report_type {
    const target_node* entry = nullptr;
    std::int32_t date = 0;  // packed date of the fit
    std::string_view caption;
    const equation_settings_block* settings = nullptr;
    std::span<const std::string> texts;  // the texts of the fit settings
    std::int32_t parameters = 0;
    FitMethod fit_status = FitMethod::Specified;
    std::string_view normalization;
    Name16 lhs_name = MakeName16("");
    bool statistics_shown = true;
    std::int32_t decimals = 6;
    lag_set_type ar_lags{};
    lag_set_type ma_lags{};
    const fit_statistics_type* statistics = nullptr;
    bool seasonal = false;
    bool constant = false;
    std::span<const double> t_values;
    std::span<const double> coefficients;
    std::span<const equation_term_type> terms;
    const fit_system_record* system = nullptr;  // none for a single equation
};

// Composes the picture and prints it.
void PrintFitReport(const fit_report_type& report);

// The workspace as DISPLAY shows an EQUATION object it has loaded.
fit_report_type WorkspaceFitReport(const equation_workspace_type& workspace,
                                   const target_node& entry);

// DISPLAY of an EQUATION object whose record has been opened (its label and date read):
// the rest of the record read and shown as the picture.
void DisplayEquationObject(const target_node& entry, const std::string& label, std::int32_t date);

}  // namespace quorin
