// The pool workspace of POOL and its estimation: one least-squares problem over the rows of
// every cross-section, each row placing the cross-section's regressors in the columns of its
// coefficient blocks, optionally with an autoregressive error estimated by an iterated pooled
// Cochrane-Orcutt procedure, and the pooled statistics. The command, its lists, the data and
// what is stored are pool_command.h's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "estim/equation_terms.h"
#include "estim/fit_options.h"
#include "estim/regression_statistics.h"
#include "kernel/engine_types.h"

namespace quorin {

struct expr_node_type;
struct series_type;
struct target_node;
class notice_sink;

// Coefficient items (the columns of the index table): 1 the dependent variable's lags,
// 2..k the right-hand-side items, k + 2 the seasonal dummies, k + 3 the constant, k + 4 the
// autoregressive coefficients; k is at most TermLimit.
inline constexpr int PoolCoefficientItems = 19;
inline constexpr int PoolArLimit = ArLimit;  // lags of the autoregressive part

// How the coefficients of an item are shared among the cross-sections.
struct pool_sharing {
    bool multiple = false;    // one block per cross-section
    std::int32_t group = -1;  // the LIST of the groups (an index into the pool's lists)
};

struct pool_item {
    equation_term_type term;  // lags; item 1's lag 0 is the left-hand side
    std::string text;         // the pooled equation as typed, LIST references marked
    pool_sharing sharing;
    std::vector<std::int32_t> lags;  // ItemLags, kept for the rows
};

// A LIST the pooled equation refers to, with its item cursor.
struct pool_list {
    target_node* node = nullptr;
    Name16 name = MakeName16("");
    std::string text;
    std::size_t cursor = 0;
    std::string current;
    std::int32_t count = 0;
};

struct pool_section {
    std::string name_text;  // its item of the equation-name list
    Name16 name = MakeName16("");
    std::vector<std::string> texts;      // the expanded item texts
    std::vector<expr_node_type*> codes;  // and their compiled code
    std::string normalization;           // the expanded normalization text
    expr_node_type* normalization_code = nullptr;
    std::string nlhs_item;                                   // its item of the normalized-LHS list
    std::vector<series_type*> series;                        // per item
    std::int32_t first = 0, last = -1;                       // its sample
    std::array<std::int32_t, PoolCoefficientItems> index{};  // first coefficient, -1: absent
    series_type* residuals = nullptr;                        // over first - largest AR lag .. last
    series_type* structural = nullptr;                       // the residuals without the AR part
    std::int32_t ar_group = 0;                               // 1-based; 0 without an AR part
};

struct pool_type {
    Name16 pool_name = MakeName16("");
    std::int32_t equation_list = -1;  // indexes into lists
    std::int32_t nlhs_list = -1;
    std::vector<pool_item> items;  // item 1 (index 0) is the dependent variable
    bool constant = false;
    pool_sharing constant_sharing;
    bool seasonal = false;
    pool_sharing seasonal_sharing;
    lag_set_type ar_lags{};
    pool_sharing ar_sharing;
    std::vector<std::int32_t> ar_lag_list;  // the AR lags in ascending order
    std::int32_t largest_ar = 0;
    bool normalized = false;
    std::string nform;  // the normalization text, LIST references marked; empty for none
    std::int32_t first = 0, last = -1;  // the session sample when the command starts
    std::vector<pool_list> lists;
    std::int32_t n = 0;  // cross-sections
    std::int32_t p = 0;  // coefficients
    std::int32_t s = 0;  // structural coefficients
    std::vector<pool_section> sections;
    std::int32_t periods_per_year = 1;
    // Estimation.
    std::vector<double> coefficients;  // p values
    std::vector<double> t_values;
    std::vector<double> triangle;  // of the last solution, order s + 1
    std::vector<bool> reached;     // the columns some included row holds a value in
    std::int32_t groups = 0;       // AR groups
    std::int32_t rows_used = 0, rows_skipped = 0;
    bool pw = false;  // Prais-Winsten applies
    double delrho = 0.005;
    std::vector<series_type*> seasons;
    series_type* constant_series = nullptr;
    // Pooled statistics.
    fit_summary_type summary;
    double durbin_h = 0.0;
    std::int32_t missing = 0;
};

// Item numbers of the index table (1-based as the table's columns).
inline std::int32_t SeasonalItem(const pool_type& pool) {
    return static_cast<std::int32_t>(pool.items.size()) + 2;
}
inline std::int32_t ConstantItem(const pool_type& pool) {
    return static_cast<std::int32_t>(pool.items.size()) + 3;
}
inline std::int32_t ArItem(const pool_type& pool) {
    return static_cast<std::int32_t>(pool.items.size()) + 4;
}
// The lags of an item that carry coefficients, ascending (item 1 without lag 0).
std::vector<std::int32_t> ItemLags(const pool_type& pool, std::size_t item);
// The value of a pool series at period t; NA outside what it holds.
double PoolValue(const series_type* series, std::int32_t t);

// What the estimation gives besides the coefficients, t-values and statistics it leaves in
// the pool.
struct pool_fit_result {
    bool ok = false;
    std::int32_t method = 0;  // the fit code the pooled statistics leave
    std::int32_t df = 0;
};

// Estimates the pool: the structural coefficients by pooled least squares and, with an AR
// part, the iteration; then the pooled statistics. POOLRHS, NODATA; messages SOMEMISS,
// PCOSTART, ELIMIT, COINTERR and the traces of the NONLINEAR settings and of trace.
pool_fit_result EstimatePool(pool_type& pool, bool trace, const nonlinear_settings& nonlinear,
                             notice_sink& notices);
// The section's residuals (actual less fitted, with the AR part) and structural residuals.
void PoolResiduals(pool_type& pool, pool_section& section);
// The pooled statistics over every cross-section, the t-values of the pooled coefficients;
// SHOWJAC lists the rows of the linearized problem.
pool_fit_result PoolStatistics(pool_type& pool, const nonlinear_settings& nonlinear,
                               notice_sink& notices);
// One cross-section's statistics from its own residuals (fit code in method).
fit_summary_type SectionStatistics(pool_type& pool, pool_section& section, FitMethod method);
// The fit code of the pooled report: 30 with an AR part, 31 with PW's single lag 1, else 21;
// a cross-section's: 43, 44 and 22.
FitMethod PoolFitCode(const pool_type& pool, bool section);

}  // namespace quorin
