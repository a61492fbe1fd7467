// The grid-to-sheet mapping of the Excel transfer.
#include "tables/core/excel_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace quorin::tables {

int ExcelWindowState(int mode) {
    if (mode == 1) return ExcelMaximized;
    if (mode == 2) return ExcelMinimized;
    return ExcelNormal;
}

namespace {

// A whole text that reads as a number (blanks around it allowed).
bool NumericText(const std::string& text, double& value) {
    // strtod skips leading blanks by itself, so only those after the number need the loop below.
    // Infinities, NaN and numbers too large for a double are turned down.
    if (text.empty()) return false;
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value)) return false;
    while (*end == ' ')
        ++end;
    return *end == '\0';
}

}  // namespace

int ParseExcelColumn(std::string& text) {
    text = Trimmed(text);
    // toupper is undefined for negative values, which a plain char beyond ASCII can have, hence
    // the cast.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (text.empty()) return 0;
    double number = 0;
    // Hexadecimal and other spellings strtod takes are not column numbers.
    if (text.find_first_of("XP") == std::string::npos && NumericText(text, number)) {
        if (number > ExcelLastColumn) {
            text = std::to_string(ExcelLastColumn);
            return ExcelLastColumn;
        }
        // The lower bound keeps the rounded value within int range for hugely negative input.
        // Fractions go to the nearest column, so 2.6 gives 3.
        return static_cast<int>(std::lround(std::max(number, -1.0e6)));
    }
    std::string letters;
    // Characters other than letters are skipped, so "B7" gives "B" and column 2.
    for (char c : text)
        if (c >= 'A' && c <= 'Z' && letters.size() < 2) letters += c;
    text = letters;
    // For "IV" this is 26 * 9 + 22 = 256.
    if (letters.size() == 2) return 26 * (letters[0] - 'A' + 1) + (letters[1] - 'A' + 1);
    if (letters.size() == 1) return letters[0] - 'A' + 1;
    return 0;
}

std::string ExcelColumnName(int column) {
    std::string name;
    // The letters have no zero, so 1 is taken off before each division. 28 gives B from 27 % 26 =
    // 1, then n = 27 / 26 = 1 gives A, and the name is "AB". Zero or a negative column gives an
    // empty name.
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

std::string ExcelAddress(int row1, int column1, int row2, int column2) {
    std::string address = ExcelColumnName(column1) + std::to_string(row1);
    if (row2 != row1 || column2 != column1)
        address += ":" + ExcelColumnName(column2) + std::to_string(row2);
    return address;
}

std::optional<int> ExcelAlignment(int alignment) {
    switch (alignment) {
        case 0:
            return ExcelAlignLeft;
        case 1:
            return ExcelAlignRight;
        case 2:
            return ExcelAlignCenter;
        default:
            return std::nullopt;
    }
}

int ExcelLineStyle(int style) {
    switch (style) {
        case 1:
            return ExcelLineContinuous;
        case 2:
            return ExcelLineDash;
        case 3:
            return ExcelLineDot;
        case 4:
            return ExcelLineDashDot;
        case 5:
            return ExcelLineDashDotDot;
        default:
            return ExcelLineNone;
    }
}

std::vector<ExcelBorder> ExcelBorders(int sides, int style) {
    static constexpr struct {
        int bit, side;
    } kSides[] = {{1, ExcelSideLeft}, {2, ExcelSideRight}, {4, ExcelSideTop}, {8, ExcelSideBottom}};
    std::vector<ExcelBorder> borders;
    const int line = ExcelLineStyle(style);
    // Sides 5 selects left and top. A selected side is listed even when the style maps to no line.
    for (const auto& s : kSides)
        if ((sides & s.bit) != 0) borders.push_back({s.side, line});
    return borders;
}

std::optional<std::int32_t> ExcelColor(std::int64_t colour) {
    if (colour < 0 || colour > 0xFFFFFF) return std::nullopt;
    return static_cast<std::int32_t>(colour);
}

namespace {

// Both ends are excluded, so a hidden row or column of size 0 yields no value.
std::optional<double> OpenSize(double size) {
    if (size > 0 && size < 255) return size;
    return std::nullopt;
}

}  // namespace

std::optional<double> ExcelColumnWidth(int twips) {
    // 1070 twips give a width of 10.
    return OpenSize(twips / 107.0);
}

std::optional<double> ExcelRowHeight(int twips) {
    // 380 twips give a height of 20, while 4845 give exactly 255 and so no value.
    return OpenSize(twips / 19.0);
}

ExcelBlock ExcelBlockOf(const GridCells& grid, const std::optional<GridSelection>& selection) {
    // Starting at 2 gives an empty grid a block of one cell. The scan does include row 1 and
    // column 1, so a heading over an otherwise empty column still widens the block.
    int lastRow = 2, lastCol = 2;
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c)
            if (!grid.Text(r, c).empty()) {
                lastRow = std::max(lastRow, r);
                lastCol = std::max(lastCol, c);
            }
    ExcelBlock block{2, 2, lastRow, lastCol};
    if (!selection) return block;
    // Bounds of -1 become 2 here and leave the last row and column at the extent. With text down
    // to row 10, a selection of rows 3 to 5 gives 3 to 5, and one starting at row 20 gives Row1 20
    // with Row2 10, which empty() reports.
    block.Row1 = std::max(selection->Row1, 2);
    block.Col1 = std::max(selection->Col1, 2);
    if (selection->Row2 > 1 && selection->Row2 < lastRow) block.Row2 = selection->Row2;
    if (selection->Col2 > 1 && selection->Col2 < lastCol) block.Col2 = selection->Col2;
    return block;
}

bool SendTextsAsText(const TableDocument& doc) {
    if (doc.Options.EuropeanFormat != 0) return false;
    // strtod follows the C locale in force. With a decimal comma it reads the whole text as
    // 1234.56; with a decimal point it stops at the comma and the result is false.
    const char* text = "1234,56";
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return *end == '\0' && std::fabs(value - 1234.56) < 1e-9;
}

}  // namespace quorin::tables
