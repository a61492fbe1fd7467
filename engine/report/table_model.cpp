// The loaded table and its working storage.
#include "report/table_model.h"

#include <cassert>
#include <new>

#include "kernel/engine_base.h"

namespace quorin {

namespace {

// Each row is first set back to the struct's own defaults and then given the table's row defaults,
// so fields not copied here, such as column_group, start at 0. The text gets its full blank width
// at once, which lets other code look at its first character without a length check.
void InitialiseRowGroup(table_row_group& rows, const default_type& d) {
    for (auto& row : rows) {
        row = table_row_type{};
        row.text = std::string(TableTextWidth, ' ');
        row.decimals = d.row_decimals;
        row.thousands = d.row_thousands;
        row.currency = d.row_currency;
        row.negative_style = d.row_negative_style;
        row.missing_style = d.row_missing_style;
        row.mark_before = d.row_mark_before;
        row.mark_after = d.row_mark_after;
        row.zero_style = d.row_zero_style;
        row.missing_as_zero = d.row_missing_as_zero;
    }
}

// Only the width comes from the table's defaults. Positions are all 1 after this and must still be
// laid out, which AllocateColumnGroup does next.
void InitialiseColumnGroup(table_column_group& columns, const default_type& d) {
    for (auto& column : columns) {
        column = table_column_type{};
        column.text = std::string(TableTextWidth, ' ');
        column.width = d.column_width;
    }
}

}  // namespace

// Cells start as NA and not 0, so a cell that is never filled counts as missing. No group exists
// until it is allocated.
loaded_table::loaded_table(table_modes modes, bool with_text_marks)
    : table_lines(TableLineLimit, std::string(TableLineWidth, ' ')),
      cell_values(TableLineLimit * TableColumnLimit, NA),
      table_notes(TableNoteLimit, std::string()),
      hidden_columns(TableGroupLimit * TableColumnLimit, 0),
      hidden_texts(TableGroupLimit * TableColumnLimit),
      fstables(modes.fstables),
      fsseries(modes.fsseries) {
    // An empty vector is the sign that marks are not kept; TextCellMarked and MarkTextCell both
    // test for it.
    if (with_text_marks) text_cell_marks.assign(TableLineLimit * TableColumnLimit, 0);
    // Items 0 and 1 are the date and the time, whose style of 1 is a format number. From item 2 on
    // the style is the fill character, so it must be a blank.
    for (int i = 2; i < TableTitleItems; ++i)
        title_items[i].style = ' ';
}

// The row defaults are taken from current at the first call for a group. Later changes to current
// do not reach rows that already exist.
void loaded_table::AllocateRowGroup(int group) {
    assert(group >= 1 && group <= TableGroupLimit);
    auto& g = row_groups[group - 1];
    if (g) return;
    g = std::make_unique<table_row_group>();
    InitialiseRowGroup(*g, current);
}

void loaded_table::AllocateColumnGroup(int group) {
    assert(group >= 1 && group <= TableGroupLimit);
    auto& g = column_groups[group - 1];
    if (g) return;
    g = std::make_unique<table_column_group>();
    InitialiseColumnGroup(*g, current);
    // This must follow the allocation, since Column asserts that the group exists.
    LayColumnsEndToEnd(group);
}

// A number outside 1 to 8 gives false and does not assert, so this can be asked before Row is
// used.
bool loaded_table::RowGroupAllocated(int group) const {
    return group >= 1 && group <= TableGroupLimit && row_groups[group - 1] != nullptr;
}

bool loaded_table::ColumnGroupAllocated(int group) const {
    return group >= 1 && group <= TableGroupLimit && column_groups[group - 1] != nullptr;
}

// The reference points into the array the group owns and stays good as long as that group does.
// The checks are asserts only, so callers must pass numbers already known to be in range.
table_row_type& loaded_table::Row(int group, int row) {
    assert(RowGroupAllocated(group) && row >= 1 && row <= TableRowLimit);
    return (*row_groups[group - 1])[row - 1];
}

const table_row_type& loaded_table::Row(int group, int row) const {
    assert(RowGroupAllocated(group) && row >= 1 && row <= TableRowLimit);
    return (*row_groups[group - 1])[row - 1];
}

table_column_type& loaded_table::Column(int group, int column) {
    assert(ColumnGroupAllocated(group) && column >= 1 && column <= TableColumnLimit);
    return (*column_groups[group - 1])[column - 1];
}

const table_column_type& loaded_table::Column(int group, int column) const {
    assert(ColumnGroupAllocated(group) && column >= 1 && column <= TableColumnLimit);
    return (*column_groups[group - 1])[column - 1];
}

// Widths of 8 give positions 1, 10, 19 and so on. The positions do not follow a later change of
// width until this is called again.
void loaded_table::LayColumnsEndToEnd(int group) {
    std::int32_t position = 1;
    for (int c = 1; c <= TableColumnLimit; ++c) {
        auto& column = Column(group, c);
        column.position = position;
        position += column.width + 1;
    }
}

column_layout loaded_table::ColumnLayout() const {
    column_layout layout{};
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (!ColumnGroupAllocated(g)) continue;
        for (int c = 1; c <= TableColumnLimit; ++c) {
            const auto& column = Column(g, c);
            layout[g - 1][c - 1] = {column.position, column.width};
        }
    }
    return layout;
}

// The layout should come from ColumnLayout with the same groups allocated: a group added since
// then has zeros in it and would get position 0 and width 0.
void loaded_table::SetColumnLayout(const column_layout& layout) {
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (!ColumnGroupAllocated(g)) continue;
        for (int c = 1; c <= TableColumnLimit; ++c) {
            auto& column = Column(g, c);
            column.position = layout[g - 1][c - 1].position;
            column.width = layout[g - 1][c - 1].width;
        }
    }
}

double& loaded_table::Cell(int line, int column) {
    assert(line >= 1 && line <= TableLineLimit && column >= 1 && column <= TableColumnLimit);
    return cell_values[(line - 1) * TableColumnLimit + (column - 1)];
}

double loaded_table::Cell(int line, int column) const {
    assert(line >= 1 && line <= TableLineLimit && column >= 1 && column <= TableColumnLimit);
    return cell_values[(line - 1) * TableColumnLimit + (column - 1)];
}

std::string& loaded_table::Line(int line) {
    assert(line >= 1 && line <= TableLineLimit);
    return table_lines[line - 1];
}

const std::string& loaded_table::Line(int line) const {
    assert(line >= 1 && line <= TableLineLimit);
    return table_lines[line - 1];
}

// Unlike SetColumnHidden, which asserts its range, this answers false for a group or column that
// does not exist.
bool loaded_table::ColumnHidden(int group, int column) const {
    if (group < 1 || group > TableGroupLimit || column < 1 || column > TableColumnLimit ||
        hidden_columns.empty())
        return false;
    return hidden_columns[(group - 1) * TableColumnLimit + (column - 1)] != 0;
}

void loaded_table::SetColumnHidden(int group, int column, bool hidden) {
    assert(group >= 1 && group <= TableGroupLimit && column >= 1 && column <= TableColumnLimit);
    hidden_columns[(group - 1) * TableColumnLimit + (column - 1)] = hidden ? 1 : 0;
}

bool loaded_table::TextCellMarked(int line, int column) const {
    if (text_cell_marks.empty() || line < 1 || line > TableLineLimit || column < 1 ||
        column > TableColumnLimit)
        return false;
    return text_cell_marks[(line - 1) * TableColumnLimit + (column - 1)] != 0;
}

// The test for kept marks comes before the range check, so without marks the call does nothing
// whatever the numbers are.
void loaded_table::MarkTextCell(int line, int column) {
    if (text_cell_marks.empty()) return;
    assert(line >= 1 && line <= TableLineLimit && column >= 1 && column <= TableColumnLimit);
    text_cell_marks[(line - 1) * TableColumnLimit + (column - 1)] = 1;
}

std::string TableText(std::string_view text) {
    // The length is counted in bytes. After the cut, resize can only add blanks.
    std::string out(text.substr(0, TableTextWidth));
    out.resize(TableTextWidth, ' ');
    return out;
}

}  // namespace quorin
