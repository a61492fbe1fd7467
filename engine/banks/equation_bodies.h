// The equation record and the METRIC record on a bank: the one reader and the one writer of
// their bodies. The reader checks every stored count against the limit of what it sizes
// before anything is kept, so a damaged record ends in the bank-damage report, never in an
// overrun. What the fields mean to a fit is estimation's business; here they are named for
// what they hold and moved in their order and widths.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

// The newest equation record format the body reader understands, and the one written.
inline constexpr int NewestEquationFormat = 5;
// Texts kept of an equation body; the others are read past.
inline constexpr int KeptEquationNotes = 8;
// Limits of what a record may hold.
inline constexpr int StoredTermLimit = 15;
inline constexpr int StoredCoefficientLimit = 50;
inline constexpr int StoredLagTop = 103;         // higher stored lags are skipped
inline constexpr int StoredLagListLimit = 100;   // AR and MA lags of one equation
inline constexpr int StoredParameterLimit = 10;  // matrix-element parameters
inline constexpr int StoredDegreeLimit = 4;      // polynomial degree
inline constexpr int FitSettingsSize = 64;
inline constexpr int FitStatisticsReals = 14;
inline constexpr int FitStatisticsCounts = 6;

// One term as stored: the left-hand side or one right-hand-side item.
struct equation_term {
    bool plain = false;  // a plain name, else an expression
    Name16 name = MakeName16("");
    std::string expression;
    std::uint8_t trailing_byte = 0;  // stored after the expression text
    std::uint8_t first_lag = 0;      // a stored 99 reads as 0
    std::uint8_t last_lag = 0;
    std::vector<std::int16_t> lags;  // 0..103, as stored
    bool polynomial = false;
    std::uint8_t degree = 0;
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    bool near_end = false;  // formats 3 and later
    bool far_end = false;
    double end_weight = 0.0;
    double sum = 0.0;
    double sum_weight = 0.0;
};

struct equation_head_type {
    std::int32_t frequency = 0;
    // Formats 5 and later when the head was asked for; 2, 0 and 0 otherwise.
    std::int16_t fit_status = 2;
    std::int32_t fit_first = 0;
    std::int32_t fit_last = 0;
    std::uint8_t term_count = 0;
    std::vector<equation_term> terms;
    bool constant = false;               // adds one coefficient
    bool seasonal = false;               // adds periods-per-year - 1 coefficients
    std::int32_t coefficient_count = 0;  // implied by the terms and the two flags
};

// The statistics block in its stored order: periods, 14 reals (Sum Sq, Std Err, LHS Mean,
// Res Mean, R Sq, R Bar Sq, F, %RMSE, D.W.(1), D.W.(s), Chi, reserved 2, reserved 3,
// reserved 1) and six counts (F numerator and denominator degrees of freedom, Chi degrees of
// freedom, reserved 1, reserved 2, missing observations).
struct stored_fit_statistics {
    std::array<std::int32_t, 2> periods{};
    std::array<double, FitStatisticsReals> reals{};
    std::array<std::int16_t, FitStatisticsCounts> counts{};
};

struct equation_body_type {
    Name16 lhs_name = MakeName16("");
    bool normalized = false;
    std::string normalization;
    std::vector<std::int16_t> ar_lags;
    std::vector<std::int16_t> ma_lags;   // formats 4 and later
    std::uint8_t matrix_parameters = 0;  // formats 5 and later
    std::uint8_t old_status = 0;         // before format 5
    std::int16_t fit_status = 2;         // the head's, or what an old record gives
    std::int32_t coefficient_count = 0;
    std::vector<double> coefficients;
    std::vector<double> t_values;
    bool statistics_read = false;
    stored_fit_statistics statistics;
    bool settings_stored = false;  // formats 5 and later; otherwise the defaults
    std::array<std::uint8_t, FitSettingsSize> settings{};
    std::int32_t text_count = 0;
    std::vector<std::string> texts;  // the first KeptEquationNotes
};

// Sets object back to its default value; its lists and texts are emptied and keep the room
// they had taken (a copy of an empty list or text keeps the room of the one it lands in): a
// record filled again and again then allocates nothing.
template <typename Object>
void ResetKeepingRoom(Object& object) {
    static const Object blank{};
    object = blank;
}
// The same for a term and a body, field by field: the copy of a blank one passes every list
// and text through its copy assignment, and these are reset for every record handled.
void ResetKeepingRoom(equation_term& term);
void ResetKeepingRoom(equation_body_type& body);

// A head and body kept by a reader or writer of equation records from one record to the
// next, cleared with ClearEquationKeepingRoom: handling a record then allocates nothing once
// their lists have grown.
struct equation_record_room {
    equation_head_type head;
    equation_body_type body;
};

// Every field of head and body back to its default; the lists and texts keep their room. The
// terms are kept whole, to be filled again in place, each keeping its own room.
void ClearEquationKeepingRoom(equation_head_type& head, equation_body_type& body);

// The fit settings block of an equation, field by field; its stored form is the 64 bytes
// of the record, each field at its place. Zero in every field is the empty block.
inline constexpr int SettingsDifferenceLimit = 10;
struct equation_settings_block {
    std::uint8_t marker = 0;                  // byte 0: 1 in a block the engine made
    std::uint8_t unused_1 = 0;                // byte 1
    std::uint8_t instruments = 0;             // byte 2: the last fit used a METRIC equation
    std::uint8_t weighted = 0;                // byte 3
    std::array<std::uint8_t, 2> unused_4{};   // bytes 4 and 5
    std::int16_t limit = 0;                   // 6: LIMIT of the fit
    double delrho = 0.0;                      // 8: DELRHO of the fit
    std::int16_t backtrak = 0;                // 16: BACKTRAK of the fit
    std::array<std::uint8_t, 6> unused_18{};  // bytes 18 to 23
    double durbin_h = 0.0;                    // 24: NA when not formed
    std::uint8_t ar_transformed = 0;    // byte 32: the statistics describe the AR-transformed fit
    std::uint8_t arima = 0;             // byte 33: an automatic ARIMA model
    std::int16_t difference_count = 0;  // 34
    // 36: (degree, lag) pairs of the ARIMA model's differences.
    std::array<std::array<std::uint8_t, 2>, SettingsDifferenceLimit> differences{};
    double lambda = 0.0;  // 56: the ARIMA model's Box-Cox lambda

    bool operator==(const equation_settings_block&) const = default;
};

// The block as the record stores it, and back.
std::array<std::uint8_t, FitSettingsSize> EncodeEquationSettings(
    const equation_settings_block& block);
equation_settings_block DecodeEquationSettings(
    std::span<const std::uint8_t, FitSettingsSize> bytes);

// The fit settings block of a record that has none: LIMIT 99, DELRHO 0.005, BACKTRAK 10,
// Durbin h NA.
equation_settings_block DefaultEquationSettings();
std::array<std::uint8_t, FitSettingsSize> DefaultFitSettings();

// Frequency, the fields of item 2 (read when head is set and the format is 5 or later, read
// past otherwise) and the term count, which may not exceed the term limit.
void ReadEquationHeadFields(bool head, equation_head_type& equation);
// The terms, the two trailing flags and the coefficient count they imply. The periods per
// year of the seasonal flag are those of the equation's frequency.
void ReadEquationTerms(equation_head_type& equation);
void ReadEquationHead(bool head, equation_head_type& equation);
// The rest of the record after ReadEquationHead. Without statistics it stops after the
// coefficients. A record newer than this engine is the error NEWOBJCT.
void ReadEquationBody(bool statistics, const equation_head_type& equation,
                      equation_body_type& body);

// Writes the body of a version-5 record after BeginObjectWrite: the head's frequency, fit
// status and fit periods, its terms and flags, then the body's fields; the coefficients
// and t-values written are those the head and body imply, padded with NA when fewer are
// held; without settings_stored an empty settings block and no texts. The caller ends the
// record.
void WriteEquationBody(const equation_head_type& equation, const equation_body_type& body);

// The METRIC record: frequency, terms, constant and seasonal flags.
void WriteMetricBody(const equation_head_type& metric);
void ReadMetricBody(equation_head_type& metric);

}  // namespace quorin
