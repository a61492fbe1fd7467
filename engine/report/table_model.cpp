// The loaded table and its working storage.
#include "report/table_model.h"

#include <cassert>
#include <new>

#include "kernel/engine_base.h"

namespace quorin {

table_state_type Table;

namespace {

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

void InitialiseColumnGroup(table_column_group& columns, const default_type& d) {
    for (auto& column : columns) {
        column = table_column_type{};
        column.text = std::string(TableTextWidth, ' ');
        column.width = d.column_width;
    }
}

}  // namespace

bool AllocateTableStorage(bool with_text_marks) {
    try {
        Table.table_lines.assign(TableLineLimit, std::string(TableLineWidth, ' '));
        Table.cell_values.assign(TableLineLimit * TableColumnLimit, NA);
        Table.table_notes.assign(TableNoteLimit, std::string());
        Table.hidden_columns.assign(TableGroupLimit * TableColumnLimit, 0);
        Table.hidden_texts.assign(TableGroupLimit * TableColumnLimit, {});
        if (with_text_marks)
            Table.text_cell_marks.assign(TableLineLimit * TableColumnLimit, 0);
        else
            Table.text_cell_marks.clear();
    } catch (const std::bad_alloc&) {
        ReleaseTableStorage();
        return false;
    }
    for (auto& g : Table.row_groups)
        g.reset();
    for (auto& g : Table.column_groups)
        g.reset();
    return true;
}

void ReleaseTableStorage() {
    for (auto& g : Table.row_groups)
        g.reset();
    for (auto& g : Table.column_groups)
        g.reset();
    Table.cell_styles.clear();
    Table.cell_borders.clear();
    Table.column_twips.clear();
    Table.line_twips.clear();
    Table.hidden_texts = {};
    Table.hidden_columns = {};
    Table.table_notes = {};
    Table.cell_values = {};
    Table.table_lines = {};
    Table.text_cell_marks = {};
}

void ResetTableState() {
    Table.current = Table.built_in;
    Table.laser = laser_type{};
    Table.epson = epson_type{};
    Table.other = other_type{};
    Table.page_header.clear();
    Table.page_footer.clear();
    Table.first_page = 1;
    for (auto& g : Table.row_groups)
        g.reset();
    for (auto& g : Table.column_groups)
        g.reset();
    Table.row_group_count = 1;
    Table.column_group_count = 1;
    Table.version = 0;
    Table.highest_text_column = 0;
    Table.group_selected.fill(1);
    Table.cell_styles.clear();
    Table.cell_borders.clear();
    Table.column_twips.clear();
    Table.line_twips.clear();
    for (int i = 0; i < TableTitleItems; ++i) {
        Table.title_items[i] = title_item_type{};
        if (i >= 2) Table.title_items[i].style = ' ';
    }
}

void AllocateRowGroup(int group) {
    assert(group >= 1 && group <= TableGroupLimit);
    auto& g = Table.row_groups[group - 1];
    if (g) return;
    g = std::make_unique<table_row_group>();
    InitialiseRowGroup(*g, Table.current);
}

void AllocateColumnGroup(int group) {
    assert(group >= 1 && group <= TableGroupLimit);
    auto& g = Table.column_groups[group - 1];
    if (g) return;
    g = std::make_unique<table_column_group>();
    InitialiseColumnGroup(*g, Table.current);
    LayColumnsEndToEnd(group);
}

bool RowGroupAllocated(int group) {
    return group >= 1 && group <= TableGroupLimit && Table.row_groups[group - 1] != nullptr;
}

bool ColumnGroupAllocated(int group) {
    return group >= 1 && group <= TableGroupLimit && Table.column_groups[group - 1] != nullptr;
}

table_row_type& TableRow(int group, int row) {
    assert(RowGroupAllocated(group) && row >= 1 && row <= TableRowLimit);
    return (*Table.row_groups[group - 1])[row - 1];
}

table_column_type& TableColumn(int group, int column) {
    assert(ColumnGroupAllocated(group) && column >= 1 && column <= TableColumnLimit);
    return (*Table.column_groups[group - 1])[column - 1];
}

void LayColumnsEndToEnd(int group) {
    std::int32_t position = 1;
    for (int c = 1; c <= TableColumnLimit; ++c) {
        auto& column = TableColumn(group, c);
        column.position = position;
        position += column.width + 1;
    }
}

column_layout ColumnLayout() {
    column_layout layout{};
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (!ColumnGroupAllocated(g)) continue;
        for (int c = 1; c <= TableColumnLimit; ++c) {
            const auto& column = TableColumn(g, c);
            layout[g - 1][c - 1] = {column.position, column.width};
        }
    }
    return layout;
}

void SetColumnLayout(const column_layout& layout) {
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (!ColumnGroupAllocated(g)) continue;
        for (int c = 1; c <= TableColumnLimit; ++c) {
            auto& column = TableColumn(g, c);
            column.position = layout[g - 1][c - 1].position;
            column.width = layout[g - 1][c - 1].width;
        }
    }
}

double& CellValue(int line, int column) {
    assert(line >= 1 && line <= TableLineLimit && column >= 1 && column <= TableColumnLimit);
    return Table.cell_values[(line - 1) * TableColumnLimit + (column - 1)];
}

std::string& TableLine(int line) {
    assert(line >= 1 && line <= TableLineLimit);
    return Table.table_lines[line - 1];
}

bool ColumnHidden(int group, int column) {
    if (group < 1 || group > TableGroupLimit || column < 1 || column > TableColumnLimit ||
        Table.hidden_columns.empty())
        return false;
    return Table.hidden_columns[(group - 1) * TableColumnLimit + (column - 1)] != 0;
}

void SetColumnHidden(int group, int column, bool hidden) {
    assert(group >= 1 && group <= TableGroupLimit && column >= 1 && column <= TableColumnLimit);
    Table.hidden_columns[(group - 1) * TableColumnLimit + (column - 1)] = hidden ? 1 : 0;
}

bool TextCellMarked(int line, int column) {
    if (Table.text_cell_marks.empty() || line < 1 || line > TableLineLimit || column < 1 ||
        column > TableColumnLimit)
        return false;
    return Table.text_cell_marks[(line - 1) * TableColumnLimit + (column - 1)] != 0;
}

void MarkTextCell(int line, int column) {
    if (Table.text_cell_marks.empty()) return;
    assert(line >= 1 && line <= TableLineLimit && column >= 1 && column <= TableColumnLimit);
    Table.text_cell_marks[(line - 1) * TableColumnLimit + (column - 1)] = 1;
}

std::string TableText(std::string_view text) {
    std::string out(text.substr(0, TableTextWidth));
    out.resize(TableTextWidth, ' ');
    return out;
}

}  // namespace quorin
