// Document to grid text and back.
#include "tables/core/table_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quorin::tables {

// Formats with a fixed number of places, then drops a zero before the point and a minus without a
// digit other than zero. With two places 0.5 gives ".50" and -0.004 gives ".00"; with none, 0
// gives an empty text.
std::string FormatValue(double value, int decimals) {
    const int places = std::max(decimals, 0);
    // The largest double has 309 digits before the point, so 340 leaves room for sign, point and
    // terminator beside the decimal places.
    std::vector<char> text(static_cast<std::size_t>(places) + 340);
    std::snprintf(text.data(), text.size(), "%.*f", places, value);
    std::string out(text.data());
    // Optional digit places: an integer part of zero prints nothing.
    const std::size_t sign = out.front() == '-' ? 1 : 0;
    const std::size_t point = out.find('.');
    const std::size_t integerEnd = point == std::string::npos ? out.size() : point;
    if (out.substr(sign, integerEnd - sign) == "0") out.erase(sign, 1);
    if (out == "-" || (sign && out.find_first_not_of("-.0") == std::string::npos)) out.erase(0, 1);
    return out;
}

std::string CornerText(const TableDocument& doc) {
    const std::string labels = "Labels " + std::to_string(doc.CurrentLabelGroup) + ":" +
                               std::to_string(doc.Header.LabelGroupCount);
    const std::string dates = "Dates " + std::to_string(doc.CurrentDateGroup) + ":" +
                              std::to_string(doc.Header.DateGroupCount);
    return doc.Options.Transpose ? dates + " \\ " + labels : labels + " \\ " + dates;
}

// Looks through all groups in use, not just the current ones: a lone "=" in any of them for this
// row or column makes the cell one for typed numbers.
bool IsEntryCell(const TableDocument& doc, int row, int column) {
    for (int g = 1; g <= doc.Header.LabelGroupCount; ++g)
        if (Trimmed(doc.Row(g, row).Expression) == "=") return true;
    for (int g = 1; g <= doc.Header.DateGroupCount; ++g)
        if (Trimmed(doc.Column(g, column).Expression) == "=") return true;
    return false;
}

void ShowTable(const TableDocument& doc, GridCells& grid) {
    // Row 1 and column 1 of the grid hold the expressions, so table cell (r, c) is shown at (r +
    // 1, c + 1) throughout this code.
    for (int r = 1; r <= MaxTableRows; ++r)
        grid.SetText(r + 1, 1, doc.Row(doc.CurrentLabelGroup, r).Expression);
    for (int c = 1; c <= MaxTableColumns; ++c)
        grid.SetText(1, c + 1, doc.Column(doc.CurrentDateGroup, c).Expression);
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            const TableCell& cell = doc.Cell(r, c);
            // A text takes precedence over a value. Cells with neither are written as empty, which
            // removes what the grid showed there before.
            if (!cell.Text.empty())
                grid.SetText(r + 1, c + 1, cell.Text);
            else if (cell.Value < MissingValue)
                grid.SetText(r + 1, c + 1, FormatValue(cell.Value, doc.Options.Decimals));
            else
                grid.SetText(r + 1, c + 1, "");
        }
    grid.SetText(1, 1, CornerText(doc));
}

namespace {

// The leading number of a typed text; 0 when there is none.
double LeadingNumber(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // "12.5 kg" gives 12.5. Text without a number, and results that are not finite such as
    // "1e999", give 0.
    return end == start || !std::isfinite(v) ? 0.0 : v;
}

}  // namespace

void ClearProducedTexts(TableDocument& doc, GridCells& grid) {
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            TableCell& cell = doc.Cell(r, c);
            // Texts the user entered stay, as do cells that are not code cells. The rest is
            // cleared in document and grid together so that they keep agreeing.
            if (cell.TextEntered || !doc.IsCodeCell(r, c)) continue;
            cell.Text.clear();
            grid.SetText(r + 1, c + 1, {});
        }
}

void StoreGrid(TableDocument& doc, const GridCells& grid) {
    for (int r = 1; r <= MaxTableRows; ++r) {
        RowDefinition& d = doc.Row(doc.CurrentLabelGroup, r);
        const std::string text = Trimmed(grid.Text(r + 1, 1));
        // An unchanged expression is skipped so that it keeps the date group it was given earlier.
        // A changed one is tied to the current group, an emptied one to 0.
        if (text == Trimmed(d.Expression)) continue;
        d.Expression = text;
        d.DateGroup = text.empty() ? 0 : doc.CurrentDateGroup;
    }
    for (int c = 1; c <= MaxTableColumns; ++c) {
        ColumnDefinition& d = doc.Column(doc.CurrentDateGroup, c);
        const std::string text = Trimmed(grid.Text(1, c + 1));
        if (text == Trimmed(d.Expression)) continue;
        d.Expression = text;
        d.LabelGroup = text.empty() ? 0 : doc.CurrentLabelGroup;
    }
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            TableCell& cell = doc.Cell(r, c);
            const std::string text = grid.Text(r + 1, c + 1);
            // The expressions must be stored before this loop, because the test reads them: a "="
            // just typed in a heading already counts for its cells.
            if (IsEntryCell(doc, r, c)) {
                // An entry cell left blank becomes 0, not missing.
                cell.Value = LeadingNumber(text);
                cell.Text.clear();
                cell.TextEntered = false;
                continue;
            }
            cell.Value = MissingValue;
            // The mark is kept or dropped here but not set, so whoever accepts a typed text must
            // set it first; otherwise the text is discarded.
            cell.TextEntered = cell.TextEntered && !text.empty();
            cell.Text = cell.TextEntered ? text : std::string();
        }
}

// Writes the texts over the grid and leaves cells without one as they are, unlike ShowTable.
void ShowCellTexts(const TableDocument& doc, GridCells& grid) {
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c)
            if (!doc.Cell(r, c).Text.empty()) grid.SetText(r + 1, c + 1, doc.Cell(r, c).Text);
}

std::vector<std::string> GridTextLines(const GridCells& grid) {
    int lastRow = 0;
    int lastColumn = 0;
    // The first pass finds the widest text of each column, so the padding below cannot go
    // negative. Empty rows above the last used one remain as empty lines.
    std::vector<std::size_t> widths(GridColumns + 1, 0);
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c) {
            const std::string text = Trimmed(grid.Text(r, c));
            if (text.empty()) continue;
            lastRow = std::max(lastRow, r);
            lastColumn = std::max(lastColumn, c);
            widths[static_cast<std::size_t>(c)] =
                std::max(widths[static_cast<std::size_t>(c)], text.size());
        }
    std::vector<std::string> lines;
    for (int r = 1; r <= lastRow; ++r) {
        std::string line;
        for (int c = 1; c <= lastColumn; ++c) {
            const std::string text = Trimmed(grid.Text(r, c));
            const std::size_t width = widths[static_cast<std::size_t>(c)];
            if (c > 1) line += "  ";
            const std::string pad(width - text.size(), ' ');
            // The first column is aligned left and the others right: "7" below "123" becomes "
            // 7".
            line += c == 1 ? text + pad : pad + text;
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace quorin::tables
