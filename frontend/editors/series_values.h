// The series editor's values as texts and back: period labels from the engine's calendar
// values, the display and full-precision texts of a value, the reading of a typed or pasted
// number, and the span and values an Update writes for one column. Plain functions over texts
// and doubles; no window, no engine.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorin::frontend::editors {

inline constexpr int MaxSeriesPeriods = 8000;
inline constexpr int MaxSeriesColumns = 399;
// Series times periods that the chart still draws.
inline constexpr int MaxGraphValues = 3800;
inline constexpr int MaxDecimals = 8;
// The missing value of an engine with 8-byte reals, and its 4-byte rounding.
inline constexpr double MissingWide = 1.0E+15;
inline constexpr double MissingNarrow = 999999986991104.0;

// A number written plainly: no exponent, no blanks, no trailing zeros after the point.
std::string PlainNumber(double value);

// One four-digit label a period: the calendar values (years counted from 1900) shifted so that
// the year has four digits; year x 10000 + month x 100 + day for daily and weekly frequencies
// (the text begins with "D" or "W"), year x 100 + period otherwise. With 4-byte reals the
// values are rounded to 4 bytes first.
std::vector<std::string> PeriodLabels(const std::vector<double>& calendar,
                                      const std::string& frequency_text, bool wide_real);

// The value in the display format of 0 to 8 decimals ("0", "0.00" ...).
std::string DisplayText(double value, int decimals);
// The text the user edits: eight decimals when they hold the value exactly, else the shortest
// text that reads back as the same double.
std::string FullPrecisionText(double value);

// A typed or pasted number: "." is the decimal point and "," groups digits whatever the locale
// says; an exponent may have its sign or not ("1.5E3", "2e-4"). Blanks around are ignored.
bool ReadCellNumber(const std::string& text, double& value);
// Whether a cell text stands for a missing value at Update: empty, "NA" or beginning with "M".
bool IsMissingText(const std::string& text);

// One data cell as the editor keeps it: what the cell holds (the typed or pasted text, "M" or
// empty for missing) and, while the cell is untouched since loading, the value fetched, so that
// Update writes it back bit for bit.
struct SeriesCell {
    std::string text;
    std::optional<double> fetched;
};

// What Update writes of one column: periods first..last (1-based within the grid) and their
// values, missing ones as `missing`.
struct ColumnWrite {
    int first = 0;
    int last = 0;
    std::vector<double> values;
};

enum class ColumnWriteResult { ready, empty, bad_cell };

// The span from the first to the last cell that is neither empty nor "NA", and its values. A cell
// that is no number refuses the whole column: `bad_period` is its period (1-based).
ColumnWriteResult PrepareColumnWrite(const std::vector<std::string>& shown,
                                     const std::vector<SeriesCell>& cells, double missing,
                                     ColumnWrite& write, int& bad_period);

// The engine's query of a series' frequency (its attribute word is FREQ).
inline std::string FrequencyQuery(const std::string& name) {
    return "From " + name + " FREQ";
}

// ANNUAL 0 .. DAILY 8, PERIODIC 9, any other text -1 (the whole text, any case).
int FrequencyIndex(const std::string& text);

}  // namespace quorin::frontend::editors
