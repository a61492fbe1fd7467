// The terms of an equation in the making: their lag sets, the polynomial-lag settings of a
// term, the autoregressive and moving-average lag sets, the coefficients inside expression
// terms and the grids of trial values; reading lags from a command's options, counting the
// coefficients of the equation work record against their limits, and resolving and checking
// the grids. The equation workspace that holds the terms between commands is not here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "estim/equation_record.h"
#include "kernel/engine_types.h"

namespace quorin {

struct expr_node_type;
struct target_node;

// One bit per lag 0..103 (bit j of byte j / 8); lags above 103 are ignored.
using lag_set_type = std::array<std::uint8_t, 13>;
inline constexpr std::int32_t LagSetTop = 103;
inline constexpr std::int32_t OptionLagTop = 99;
inline constexpr std::int32_t TermLimit = 15;
inline constexpr std::int32_t CoefficientLimit = 50;
inline constexpr std::int32_t ArLimit = 24;
inline constexpr std::int32_t MaLimit = 24;

inline bool LagIsSet(const lag_set_type& set, std::int32_t lag) {
    if (lag < 0 || lag > LagSetTop) return false;
    return ((set[static_cast<std::size_t>(lag / 8)] >> (lag % 8)) & 1) != 0;
}
// The lowest set lag from `from` on, or -1 when there is none: a loop over a set's lags
// visits only those present.
std::int32_t NextLag(const lag_set_type& set, std::int32_t from);
void SetLag(lag_set_type& set, std::int32_t lag, bool on);
// The highest set lag from 1 to OptionLagTop, 0 when there is none.
std::int32_t HighestLag(const lag_set_type& set);
// The set lags 0..99 in ascending order.
void LagSetToList(const lag_set_type& set, std::int32_t& count,
                  std::array<std::uint8_t, LagListLength>& list);

struct pdl_settings_type {
    std::uint8_t flag = 0;  // 0: no polynomial lag
    std::int32_t degree = 0;
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::uint8_t near_end = 0;
    std::uint8_t far_end = 0;
    double weight = 0.0;
    double sum = NA;  // NA: no sum constraint
    double weight_again = 0.0;
};

struct equation_term_type {
    lag_set_type lags{};
    std::int32_t first_lag = 0;
    std::int32_t last_lag = 0;
    pdl_settings_type pdl;
    std::uint8_t prepared = 0;
    std::uint8_t loaded = 0;
    std::uint8_t plain_name = 0;
    Name16 name = MakeName16("");  // upper case, blank padded
    std::string text;              // an expression term's text
    expr_node_type* code = nullptr;
    target_node* link = nullptr;  // a plain name's series
    std::uint8_t has_coefficients = 0;
};

// A grid of trial values: for an AR or MA lag (target word "AR" or "MA" and the lag) or for
// a coefficient inside an expression (matrix name, row, column), and the grid matrix.
struct grid_entry_type {
    Name16 target = MakeName16("");
    std::int32_t lag = 0;
    bool matrix_element = false;
    Name16 coefficient_matrix = MakeName16("");
    std::int32_t row = 0;
    std::int32_t column = 0;
    Name16 grid_name = MakeName16("");
};

struct coefficient_element_type {
    Name16 matrix = MakeName16("");
    std::int32_t row = 0;
    std::int32_t column = 0;
};

// What the coefficient count reads of an equation's form.
struct equation_form_type {
    std::vector<equation_term_type>* terms = nullptr;
    bool constant = false;
    bool seasonal = false;
    std::vector<equation_term_type>* metric_terms = nullptr;  // the second term list
    bool metric_constant = false;
    bool metric_seasonal = false;
    std::int32_t metric_total = 0;  // out: its coefficient count
    lag_set_type ar_lags{};
    lag_set_type ma_lags{};
    std::vector<grid_entry_type> grid;
    std::vector<Name16> coefficient_matrices;  // the matrices holding the equation's coefficients
    std::vector<Name16> matrices_used;         // out: those the expressions use
    std::vector<coefficient_element_type> coefficients;  // out: in order of first appearance
    bool compile_terms = true;
};

// Appends a term: plain name when there is no code or the code is a single series reference
// (the name upper-cased); a text holding "." or ":" or of 16 or more characters stays an
// expression text.
void NewTerm(std::vector<equation_term_type>& terms, std::string_view text, expr_node_type* code);
// Finds or creates the term of text (and its compiled code) and adds or removes the lags the
// command's FROM and TO options give (for every pair the command holds); with the key
// LHSVBLE no lags are read. VLIMIT, CANTFIND, MINUSLAG, DROPLHS, LAGBGONE, BADPOLY.
void AddTermLags(const Key8& key, std::vector<equation_term_type>& terms, std::string_view text,
                 expr_node_type* code, bool adding, std::int32_t& index);
// Reads one item of the option key: one of up to three flag words among the choices (its
// flag becomes value), or a term: an expression, as typed, then its lags (AddTermLags).
// index is the term's, -1 for a flag word or a failure.
void ReadTermOption(const Key8& key, const Key8* choices, std::int32_t count, bool* flags,
                    bool value, std::vector<equation_term_type>& terms, bool adding,
                    std::int32_t& index);
// DEGREE NEAR FAR WEIGHT SUM for the term's lag range first .. last.
void ReadPdlOptions(equation_term_type& term, std::int32_t first, std::int32_t last);
// Pairs FROM/TO (or MAFROM/MATO) set or clear lags while the list goes on (ARLAGS/MALAGS).
void ReadArmaLags(lag_set_type& set, bool adding, bool moving_average);
// Registers or compiles what each term needs, the series ranges widened by the presample P.
void PrepareTerms(std::vector<equation_term_type>& terms, bool& not_loaded, std::int32_t presample);
// Counts the coefficients of the record's blocks, compiles the expression terms, resolves
// the grid and enforces the limits (MANYCOEF, ARLIMIT, MALIMIT).
void CountFitCoefficients(equation_work_record& record, equation_form_type& form);
// Grid entries to grid items of the record, their matrices located, loaded and checked.
void ResolveGrid(equation_form_type& form, equation_work_record& record);
// The check of one loaded grid matrix (rows of 1 or 3 columns; a 3-column row is from, to,
// step). Writes BADNCOLS or the BADGRID lines; false when the grid cannot be searched: not 1
// or 3 columns, or a row whose step is not above 0 (such a row would never move on).
bool CheckGridMatrix(const Name16& name, std::int32_t rows, std::int32_t columns,
                     const double* values);

}  // namespace quorin
