// The character plot canvas: one engine-wide area of 30 rows by 78 columns on which plots
// and compact reports are drawn as characters (texts, names, numbers, borders, axis labels),
// then printed row by row with trailing blanks dropped. Also the choice of a readable value
// scale for a vertical axis. One drawing at a time: each user clears what it draws.
// Texts are plain strings; a backslash in a text starts a new line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/engine_types.h"

namespace quorin {

struct series_type;
struct target_node;

inline constexpr int PlotRows = 30;
inline constexpr int PlotColumns = 78;

struct text_plot_type {
    std::array<std::array<char, PlotColumns>, PlotRows> canvas{};
    std::array<double, 11> steps{};
};
extern text_plot_type TextPlot;

// Start-up: the scale steps, a blank canvas.
void InitTextPlot();

// The character at a row and column (1-based), for tests and callers that read back.
char PlotCharAt(int row, int column);
// The row as it stands, all 78 characters.
std::string PlotRowText(int row);

void ClearPlotArea(int first_row, int last_row, int first_column, int last_column);
// Prints rows 1..rows, each the margin and the first width characters without trailing
// blanks; a pending break stops it. The pause flag is taken by the caller's console: a
// console session never waits.
void ShowPlotCanvas(int rows, int width, bool pause);
// Writes the lines of a text on consecutive rows from row (row 0 only counts them) between
// first and last column; a line longer than the field continues on the next row. Returns the
// rows used. Written, not centred and with DOTS on, the rest of the last row's field is dots.
int PutPlotTextLines(std::string_view text, int row, int first_column, bool centre,
                     int last_column);
// Centred lines of a text that exists; row advances by them.
void PutPlotTextBlock(std::string_view text, int& row, int first_column, int last_column);
// The help text of an option slot of the active command class, when the class has one.
int PutPlotCaption(const Key8& key, int row, int first_column, bool centre, int last_column);
// The text of the MSG object of a key, then the extra text one blank after it.
int PutPlotMessage(const Key8& key, int row, int first_column, std::string_view extra, bool centre,
                   int last_column);
// The name up to its first blank (at most 15 characters, at most the field).
void PutPlotName(const Name16& name, int row, int first_column, bool centre, int last_column);
// bank ":" (not for the primary bank), name, "." version (when not the default of its type),
// then a blank; column advances.
void PutPlotObjectName(const target_node& object, int row, int& column);
void PutPlotChar(char c, int row, int& column);
void PutPlotBytes(std::string_view bytes, int row, int& column);
// A number right-aligned in the field from column - back_shift, width wide: the NA text for
// missing values, the fixed form with as many decimals as fit, the exponent form for large
// values in fields above 6, else asterisks.
void PutPlotNumber(int row, int column, int width, int back_shift, int decimals, double value);
// The decimal digits of a non-negative integer right-aligned in width places, the highest
// dropped when they do not fit.
void PutPlotDigits(std::int64_t value, int row, int column, int width);
int CountTextLines(std::string_view text);
// A readable scale over lines lines (lines - 1 intervals) that covers low..high: the step and
// the new low and high.
void ChoosePlotScale(int lines, double& low, double& step, double& high);
void DrawPlotHorizontal(int from, int to, int row);
void DrawPlotVertical(int from, int to, int column);
// The first line of a text downwards in a column, centred in height rows; column advances.
void PutPlotVerticalText(std::string_view text, int& column, int first_row, int height);
// The frame of a series plot: title, vertical caption, bottom text, value labels every five
// rows. rows comes in as the rows to use and goes out as the plot rows; high and low become
// the scale's. TOOFEW when the texts leave no room.
void DrawPlotFrame(std::string_view title, std::string_view vertical_caption,
                   std::string_view bottom_text, int column_step, int& left_column, int& bottom_row,
                   double& high, double& low, int decimals, int label_width, int& rows);
// Period labels under a frame and the years below them.
void DrawPlotTimeAxis(int first_column, int column_step, std::int32_t last_period,
                      std::int32_t first_period, int row);
// Widens high and low by the values the series has over first..last.
void SeriesValueRange(const series_type& series, std::int32_t first, std::int32_t last,
                      double& high, double& low);
void FitPlotHook();
// The pause point after a screen page. A console session never waits, so it returns at once;
// callers call it only with the status good.
void PausePage();

}  // namespace quorin
