// The spreadsheet host's files: a workbook as plain data (sheets of typed cells with their
// formats, column widths and row heights) written to and read from the file kinds the host
// saves by file-format number. Comma and tab separated text, DIF and SYLK are our own code; the
// workbook kind is Office Open XML, written with libxlsxwriter and read with minizip and expat.
// Lotus kinds are refused. Every count and index read from a file is checked; a damaged file is
// refused with a reason, never read outside its bounds. A save replaces the file only when the
// new one is complete.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/spread.h"

namespace quorin::excelhost {

// File-format numbers of SaveAs and Workbook.FileFormat.
enum FileFormat : int {
    FormatSylk = 2,
    FormatLotusWks = 4,
    FormatLotusWk1 = 5,
    FormatCsv = 6,
    FormatDif = 9,
    FormatText = 20,
    FormatLotusWk3 = 32,
    FormatQuattroWq1 = 34,
    FormatLotusWk4 = 38,
    FormatWorkbook = -4143,
};

// The largest sheet the host keeps.
inline constexpr int kMaxSheetRows = 1048576;
inline constexpr int kMaxSheetCols = 16384;
// Standard sizes: column width in characters, row height in points.
inline constexpr double kStandardColumnWidth = 8.43;
inline constexpr double kStandardRowHeight = 12.75;
// The number format of a date cell.
inline constexpr const char* kDateNumberFormat = "m/d/yyyy";

struct CellValue {
    enum class Kind { Empty, Number, Text, Date, Error };
    Kind kind = Kind::Empty;
    double number = 0;  // the number, the date serial or the error code
    std::string text;

    static CellValue Number(double value) { return {Kind::Number, value, {}}; }
    static CellValue Text(std::string text) { return {Kind::Text, 0, std::move(text)}; }
    static CellValue Date(double serial) { return {Kind::Date, serial, {}}; }
    static CellValue Error(int code) { return {Kind::Error, static_cast<double>(code), {}}; }
    bool operator==(const CellValue&) const = default;
};

// The text a cell shows: numbers as automation writes them, dates as m/d/yyyy, #N/A and the
// other error values by name.
std::string ShownText(const CellValue& value);
// The error value's name (#N/A for 2042), empty for a code that has none.
std::string ErrorName(int code);
// The code of an error value's name, 0 when it is none.
int ErrorCode(const std::string& name);

struct SheetCell {
    CellValue value;
    ui::SpreadStyle style;
    std::string formula;  // "=..." of a workbook's own functions; empty for a plain value
};

// One sheet; cells by (row, column), both from 1.
struct SheetImage {
    std::string name;
    std::map<std::pair<int, int>, SheetCell> cells;
    std::map<int, double> col_widths;   // characters, by column
    std::map<int, double> row_heights;  // points, by row
};

struct WorkbookImage {
    std::vector<SheetImage> sheets;
};

// The file's outcome: an empty error on success.
struct FileOutcome {
    std::string error;
    bool ok() const { return error.empty(); }
};

// True for the file formats the host writes.
bool IsWritableFormat(int format);
// Writes the workbook in `format`: the single-sheet kinds hold the sheet `active` (from 0).
// The file at `path` is replaced only when the new one is complete.
FileOutcome WriteWorkbookFile(const WorkbookImage& book, std::size_t active,
                              const std::string& path, int format);
// Reads a workbook: an Office Open XML file by its content whatever its name, else by the
// extension (CSV, TXT, DIF, SLK; anything else is refused). `format` is the file-format number
// of what was read.
FileOutcome ReadWorkbookFile(const std::string& path, WorkbookImage& book, int& format);

// The kinds one at a time, on memory, for tests and the readers above.
std::string DelimitedText(const SheetImage& sheet, char delimiter);
std::string DifText(const SheetImage& sheet);
std::string SylkText(const SheetImage& sheet);
FileOutcome ParseDelimited(const std::string& text, char delimiter, SheetImage& sheet);
FileOutcome ParseDif(const std::string& text, SheetImage& sheet);
FileOutcome ParseSylk(const std::string& text, SheetImage& sheet);
FileOutcome WriteOpenXml(const WorkbookImage& book, const std::string& path);
FileOutcome ReadOpenXml(const std::string& path, WorkbookImage& book);

// True for a number format that shows a date.
bool IsDateNumberFormat(const std::string& code);

// "B12" → row 12, column 2; false for anything else or beyond the sheet.
bool ParseCellReference(std::string_view text, int& row, int& col);
std::string ColumnName(int col);

}  // namespace quorin::excelhost
