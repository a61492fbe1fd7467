// A table in the spreadsheet control and back.
#include "tables/app/spread_grid.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace quorin::tables {

// Carries a table between TableDocument and the spreadsheet control in both directions.
// SpreadCells passes texts through the GridCells interface and swaps the arguments, since the
// control takes the column first. Styles, sizes, frozen panes and grid lines go directly, with
// ShowLook writing them and StoreFromSpread reading them back. Table cell (r, c) sits at grid row
// r + 1 and column c + 1, because the first row and column hold the definitions.
std::string SpreadCells::Text(int gridRow, int gridColumn) const {
    return sheet_.GetText(gridColumn, gridRow);
}

// Only the constructor taking a non-const sheet sets writable_; over a const sheet this throws
// std::logic_error instead of dropping the text.
void SpreadCells::SetText(int gridRow, int gridColumn, const std::string& text) {
    if (writable_ == nullptr) throw std::logic_error("the grid cells are read only");
    writable_->SetText(gridColumn, gridRow, text);
}

namespace {

ui::Color ToColor(std::int32_t colour) {
    return static_cast<ui::Color>(colour);
}
std::int32_t FromColor(ui::Color colour) {
    return static_cast<std::int32_t>(colour);
}

ui::SpreadStyle StyleOf(const TableCell& cell) {
    ui::SpreadStyle s;
    ui::Font font;
    font.name = cell.Format.Name;
    font.size = cell.Format.Size;
    font.bold = cell.Format.Bold;
    font.italic = cell.Format.Italic;
    font.underline = cell.Format.Underline;
    font.strikethrough = cell.Format.Strikethru;
    s.font = font;
    s.fore_color = ToColor(cell.Format.ForeColor);
    s.back_color = ToColor(cell.BackColor);
    s.h_align = cell.Format.Alignment;
    s.border_sides = cell.Border.Type;
    s.border_style = cell.Border.Style;
    return s;
}

// A part the style does not hold leaves the document's value alone, except the border, where a
// missing value counts as 0, no border.
void TakeStyle(const ui::SpreadStyle& s, TableDocument& doc, int row, int column) {
    TableCell& cell = doc.Cell(row, column);
    if (s.font) {
        cell.Format.Name = s.font->name;
        cell.Format.Size = static_cast<float>(s.font->size);
        cell.Format.Bold = s.font->bold;
        cell.Format.Italic = s.font->italic;
        cell.Format.Underline = s.font->underline;
        cell.Format.Strikethru = s.font->strikethrough;
    }
    if (s.fore_color) cell.Format.ForeColor = FromColor(*s.fore_color);
    // Goes through the document's setter and not the field, unlike the foreground colour.
    if (s.back_color) doc.SetCellBackColor(row, column, FromColor(*s.back_color));
    if (s.h_align) cell.Format.Alignment = *s.h_align;
    cell.Border.Type = s.border_sides.value_or(0);
    cell.Border.Style = s.border_style.value_or(0);
}

}  // namespace

namespace {

void ShowLook(const TableDocument& doc, ui::Spread& sheet) {
    sheet.SetMaxCols(GridColumns);
    sheet.SetMaxRows(GridRows);
    // Columns and rows count from 1 in the control, the stored sizes from 0.
    for (int c = 1; c <= GridColumns; ++c)
        sheet.SetColWidth(c, doc.Grid.ColumnTwips[static_cast<std::size_t>(c - 1)]);
    for (int r = 1; r <= GridRows; ++r)
        sheet.SetRowHeight(r, doc.Grid.RowTwips[static_cast<std::size_t>(r - 1)]);
    sheet.cols_frozen = doc.Grid.FrozenColumns;
    sheet.rows_frozen = doc.Grid.FrozenRows;
    sheet.grid_show_horiz = sheet.grid_show_vert = doc.Grid.GridLines;
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c)
            sheet.SetStyle(c + 1, r + 1, StyleOf(doc.Cell(r, c)));
}

}  // namespace

void ShowInSpread(const TableDocument& doc, ui::Spread& sheet) {
    ShowLook(doc, sheet);
    SpreadCells cells(sheet);
    ShowTable(doc, cells);
}

// Writes the first column, first row and corner but no data text, so computed values stay in view.
void ShowLayoutInSpread(const TableDocument& doc, ui::Spread& sheet) {
    ShowLook(doc, sheet);
    for (int r = 1; r <= MaxTableRows; ++r)
        sheet.SetText(1, r + 1, doc.Row(doc.CurrentLabelGroup, r).Expression);
    for (int c = 1; c <= MaxTableColumns; ++c)
        sheet.SetText(c + 1, 1, doc.Column(doc.CurrentDateGroup, c).Expression);
    sheet.SetText(1, 1, CornerText(doc));
}

void StoreFromSpread(TableDocument& doc, const ui::Spread& sheet) {
    const SpreadCells cells(sheet);
    StoreGrid(doc, cells);
    for (int c = 1; c <= GridColumns; ++c)
        doc.Grid.ColumnTwips[static_cast<std::size_t>(c - 1)] = sheet.ColWidth(c);
    for (int r = 1; r <= GridRows; ++r)
        doc.Grid.RowTwips[static_cast<std::size_t>(r - 1)] = sheet.RowHeight(r);
    doc.Grid.FrozenColumns = sheet.cols_frozen;
    doc.Grid.FrozenRows = sheet.rows_frozen;
    // The document has one flag for both directions; either one showing sets it.
    doc.Grid.GridLines = sheet.grid_show_horiz || sheet.grid_show_vert;
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c)
            TakeStyle(sheet.CellStyle(c + 1, r + 1), doc, r, c);
}

}  // namespace quorin::tables
