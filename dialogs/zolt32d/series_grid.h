// The series grid's form names and the parts of its work that tests check without a window:
// the expressions a series text and a choice of functions make, and how a name and a value
// are written into a cell.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::dialogs {

inline constexpr const char* SeriesForm = "frmSeriesData";
inline constexpr const char* SaveSeriesForm = "frmSaveSeries";

// The functions list: position 0 is the series itself, position p the function p - 1.
inline constexpr std::array<const char*, 16> SeriesFunctionItems = {"Series values",
                                                                    "Absolute values",
                                                                    "Compound annual growth",
                                                                    "Simple difference",
                                                                    "Annual difference",
                                                                    "Log difference",
                                                                    "Annual log difference",
                                                                    "Exponential base e",
                                                                    "Natural logarithm",
                                                                    "Percent change",
                                                                    "Percent change year ago",
                                                                    "Round to nearest SmallInt",
                                                                    "Simple annual growth rate",
                                                                    "Square root",
                                                                    "Year to date average",
                                                                    "Year to date sum"};
inline constexpr std::string_view SeriesFunctionNames =
    "abs,car,diff,diffya,dlog,dlogya,exp,log,pch,pchya,round,sar,sqrt,ytdmean,ytdsum";

// The ","-separated items of a text, empty ones kept.
std::vector<std::string> SeriesItems(std::string_view text);
// For each series item and each chosen function position, in order: the item itself
// (position 0) or the function applied to it. No choice: the series text as it stands. The
// list is never cut.
std::string SeriesExpressions(const std::string& series, const std::vector<int>& positions);

// A value in 15 characters: "NA" for a magnitude of 1.0E+15 or more; with 0 decimals the
// value rounded to the nearest integer (a half to the even one).
std::string GridValueText(double value, int decimals);
// A name of 15 characters or more as it is, a shorter one right-aligned in 15.
std::string GridNameText(const std::string& name);

// A cell's text read as a value for saving: the missing value for an empty cell or one that
// is no number.
double GridCellValue(const std::string& text);
// Whether a name cell holds an expression rather than a series name.
bool IsSeriesExpression(const std::string& text);

}  // namespace quorin::dialogs
