// How the graph editor reads and writes the numbers of its fields: the leading number of a text,
// rounding to int16 with halves to the even neighbour, the numeric test of typed texts, the
// general number format and the digit patterns ("#0.0##", "#######0.0###", "###", "0.000").
// The decimal point is "." and the digit grouping ",", whatever the user's locale says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::chart {

// The number a text starts with: blanks, tabs and line feeds are passed over anywhere, then an
// optional sign, digits with one optional "." and an optional exponent (E or D); "&H" and "&O"
// start hexadecimal and octal integers. A text that starts with no number reads as 0.
double leadingNumber(std::string_view text);

// Rounds to the nearest int16, halves to the even neighbour; values beyond the range become its
// ends (NaN becomes 0).
std::int16_t roundToInt16(double value);

// Whether the trimmed text is a number as a user types one: an optional sign, digits (groups
// may be separated by ","), an optional "." with digits and an optional exponent. The value
// when it is.
bool isNumericText(std::string_view text, double& value);
bool isNumericText(std::string_view text);

// The number of a field: 0 when the text is empty or not numeric.
float textToSingle(std::string_view text);
double textToDouble(std::string_view text);

// The general number format: no fixed decimals, at most 7 significant digits for a single
// (15 for a double), the exponent form ("1E+14") where the digits do not reach the point.
std::string formatGeneral(float value);
std::string formatGeneral(double value);

// A digit pattern of "#", "0" and one ".": the zeros before the point are the least number of
// integer digits, the zeros after it the least number of decimals and every further "#" one
// more decimal when needed; halves round away from zero. "###" writes 0 as an empty text.
std::string formatPattern(double value, std::string_view pattern);

}  // namespace quorin::chart
