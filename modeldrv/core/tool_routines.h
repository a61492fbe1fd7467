// The routines the driver's tools share: a list of names stored as an engine list, a grid
// block written as a table file, period codes turned into dates, numbers between the engine's
// point form and the locale's, and a few text routines. They keep no state; the windows pass
// the grid's texts and the dialogs' boxes in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "modeldrv/core/display_requests.h"
#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

// ---- Save List

// What the Save List dialog handed back.
struct save_list_form_type {
    std::string list;
    std::string label;
    bool with_bank = false;
    bool with_version = false;
};
// The LIST command that stores the names: the list name qualified for the running tools, the
// names expanded and given the base bank and model frequency as the boxes ask, the label
// quoted.
std::string SaveNameListCommand(DriverEngine& engine, const save_list_form_type& form,
                                const std::string& names, tool_flags_type tools);
// Sends it and says how it went.
void RunSaveNameList(DriverEngine& engine, DriverPresenter& presenter,
                     const save_list_form_type& form, const std::string& names,
                     tool_flags_type tools);

// ---- files

// The save dialog's filter for an extension: "PRI Files (*.PRI )|*.PRI|All Files (*.*)|*.*".
std::string SaveFileFilter(const std::string& extension);
// The flags of the save dialog: ask before overwriting, no read-only box, the path must exist.
inline constexpr int SaveFileFlags = 2054;

// A grid block's texts, row by row.
using cell_block_type = std::vector<std::vector<std::string>>;
// The table file's bytes: the cells of a row joined by TAB, each row closed by CR LF.
std::string TableFileText(const cell_block_type& block);
// Writes the bytes beside the target and renames them over it once complete, so a failed write
// keeps the old file. False when the file could not be written.
bool WriteFileWhole(const std::filesystem::path& path, const std::string& bytes);

// ---- dates

// Periods a year of a frequency letter (A 1, S 2, Q 4, B 6, M 12, T 36); 0 for any other.
int PeriodsPerYear(const std::string& letter);
struct civil_date_type {
    int year = 0;
    int month = 0;
    int day = 0;
};
enum class date_cell_outcome { left_alone, dated, failed };
// A period code (the year's four digits and the period's two) as the date its period starts
// on; a text that is empty or no number is left alone; a frequency without dates fails.
date_cell_outcome PeriodCodeDate(const std::string& text, int periods_per_year,
                                 civil_date_type& date);

// ---- texts

// Each TAB becomes CR LF.
std::string TabsToLineBreaks(const std::string& text);
// The 1-based position of the last character with the code (above 255 counts as 255, below 0
// as 0); case ignored when `exact` is false; 0 when there is none.
int LastCharPosition(const std::string& text, int code, bool exact);

// ---- numbers of the locale

// True when the locale reads "123.456" as 123.456.
bool IsDotDecimalLocale();
// A typed number in the shortest point form without a leading zero; "" when it is no number.
std::string LocalNumberToDotText(const std::string& text);
// The number with `decimals` places and the locale's separator; "" when it cannot be shown.
std::string FormatDecimals(double value, int decimals);
// Whether a text the engine wrote reads as a number around its first ".".
bool IsDotNumber(const std::string& text);
// A grid cell's text in the locale's form with `decimals` places, or the text as it stands
// when it holds no number or the locale already uses a point.
std::string LocalizeNumberText(const std::string& text, int decimals);

}  // namespace quorin::modeldrv
