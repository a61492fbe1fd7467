// The SERIES command: reads a list of value pieces (numbers, MISSING, expressions), settles
// the periods each covers, loads the series the expressions name, writes the pieces into the
// target's pool series and stores it. Also the options of the SERIES and COLLAPSE classes.
// Frequency conversion of loaded series is series_conversion.h's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kernel/engine_types.h"
#include "kernel/texts.h"

namespace quorin {

struct expr_node_type;
struct put_series_result;
struct settings_request_type;
struct target_node;

inline constexpr int MaxSeriesPieces = 1000;

struct series_options_type {
    bool NUMBER = false;  // every piece must be a plain number
    bool MOD = true;      // a source text is stored at all
    bool TEXT = true;     // a SOURCE given in the command is stored unchanged
};

struct collapse_options_type {
    bool PARTIAL = true;
};

struct series_conversion_unit_type {
    series_options_type series;
    collapse_options_type collapse;
};
extern series_conversion_unit_type SeriesConversion;

// One value piece of the right-hand side, over first..last.
struct series_piece_type {
    std::uint8_t constant = 0;
    expr_node_type* code = nullptr;  // a constant piece: nullptr, the value in value
    double value = 0.0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

struct series_command_state {
    series_options_type options;  // the command's, once it has read them
    std::int16_t count = 0;       // pieces read
    std::int32_t cursor = 0;
    std::int32_t first = 0;  // the command's range
    std::int32_t last = 0;
    std::int32_t failures = 0;
    std::string first_text;  // the text of piece 1 when it is an expression
    bool clipped = false;
    bool ran_to_end = false;
    bool first_spans = false;
    bool last_spans = false;
    // The slot of the last option a piece reads, once looked up.
    std::optional<std::uint8_t> last_option_slot;
};

// Declares the SERIES class options (and the session's default SERIES version).
void DefineSeriesOptions(settings_request_type& request);
void DefineCollapseOptions(settings_request_type& request);
void ResetSeriesConversionOptions();

void RunSeriesCommand();
// Reads one piece at the current token and fixes its periods; count is already raised.
void CompileSeriesPiece(series_piece_type& piece, series_command_state& state);
// Writes one piece into the target's pool series.
void FillSeriesPiece(const series_piece_type& piece, series_command_state& state,
                     target_node& target);

// Tests turn the short road for pieces that are plain numbers off, to hold it against the
// general one.
void SetPlainNumberPiecesForTest(bool on);

// Shows what put_series refused: the plain failure line, or the object that completes the
// line of the refusal reported by key. A series written shows nothing here.
void ShowPutSeries(const put_series_result& result, const target_node& target);

}  // namespace quorin
