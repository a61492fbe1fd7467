// Text building of the session wrapper: the number format and the appending of items into a
// result text (upper case, quotes, TAB between items, CR LF after a line, a length limit).
// Internal to libzolt32s; the export, matrix and compute calls build their texts with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::client {

// The longest text an export, matrix or compute call builds.
inline constexpr std::size_t ResultTextLimit = 32000;

// The value with `decimals` digits after the point: half a unit of the last digit is added to
// the magnitude and the digits are then cut, a negative value keeps its "-" even when every
// digit is 0 ("-0"). Nothing for the missing value (a magnitude of 1.0E+15 or more) or a value
// that is not a number: the caller writes its missing text there.
std::optional<std::string> FormatNumber(double value, int decimals);

// Upper case of the Windows-1252 letters; every other byte stays.
char UpperCase1252(char c);

// What follows an item on its line.
enum class ItemEnd { None, Tab, LineEnd };

// A text that grows item by item up to ResultTextLimit characters. Each item is upper-cased,
// optionally wrapped in double quotes and followed by its end. An item that would pass the
// limit (its quotes and end counted) is left out whole and Append answers false.
class ResultText {
  public:
    bool Append(std::string_view item, bool quoted, ItemEnd end);
    // A formatted value, or the missing text (quoted when asked) in place of a missing one.
    bool AppendValue(double value, int decimals, std::string_view missing, bool quote_missing,
                     ItemEnd end);
    // Ends the current line (CR LF); false when it does not fit.
    bool EndLine();
    void Clear() { text_.clear(); }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

// The names of an export's header: the comma fields of the series list, blanks around each
// dropped, each cut to 80 characters.
std::vector<std::string> ListFields(std::string_view list);

// The text of an export from the reply's reals, laid out as the option flags of WQExportEx
// ask: `values` holds the date row first when dates come, then one row of `periods` values
// per series. Series beyond the names get an empty name. False when an item did not fit: the
// text built so far stays.
bool BuildExportText(ResultText& out, const double* values, int series, int periods, bool dates,
                     const std::vector<std::string>& names, std::string_view missing, int decimals,
                     std::int16_t flags);
// A matrix stored row after row: a line per row; items that do not fit are left out.
void BuildMatrixText(ResultText& out, const double* values, int rows, int columns,
                     std::string_view missing, int decimals);
// The values of a compute on one line, cut before the first value that does not fit.
void BuildComputeText(ResultText& out, const double* values, int count, std::string_view missing,
                      int decimals);

}  // namespace quorin::client
