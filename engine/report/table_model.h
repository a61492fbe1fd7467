// The loaded table of TABLE and EXPTABLE: row and column groups, the grid of formatted text,
// the cell values, notes, hidden columns, the table's settings and the export sections (cell
// styles, borders, sizes, text cell marks). A loaded_table is an object of the command that
// loads it: the reader makes it, the formatter, the formulas and the writers take it as an
// argument, and it is freed when the command drops it. Neither prints nor reads tokens.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

inline constexpr int TableGroupLimit = 8;
inline constexpr int TableRowLimit = 120;
inline constexpr int TableColumnLimit = 50;
inline constexpr int TableLineLimit = 120;
inline constexpr int TableLineWidth = 540;
inline constexpr int TableTextWidth = 75;
inline constexpr int TableNoteLimit = 10;
inline constexpr int TableFileRowLimit = 960;
inline constexpr int TableFileColumnLimit = 400;
inline constexpr int TableTitleItems = 12;

// Special cell values besides NA: not computable ("NC") and unavailable ("UN").
inline constexpr double TableNC = 1.0E+16;
inline constexpr double TableUN = 1.0E+17;
inline bool IsSpecialCellValue(double v) {
    return v >= 1.0E+15;
}

struct table_row_type {
    std::int32_t column_group = 0;
    std::int32_t decimals = 0;
    std::uint8_t thousands = 0;
    std::uint8_t currency = 0;
    std::uint8_t negative_style = 0;
    std::int32_t missing_style = 1;
    std::string text;  // 75 characters, blank-padded
    std::uint8_t mark_before = 0;
    std::uint8_t mark_after = 0;
    std::uint8_t zero_style = 1;
    std::uint8_t conversion = 0;
    std::uint8_t missing_as_zero = 0;
};

// Flags of a column's own format values, by index into table_column_type::flags.
enum ColumnOwnFlag : int {
    OwnKept = 0,
    OwnDecimals = 1,
    OwnThousands = 2,
    OwnCurrency = 3,
    OwnNegative = 4,
    OwnMissing = 5,
};

struct table_column_type {
    std::int32_t position = 1;
    std::int32_t width = 8;
    std::string text;  // 75 characters, blank-padded
    std::int32_t row_group = 0;
    std::array<std::uint8_t, 6> flags{};
    std::int32_t decimals = 0;
    std::uint8_t thousands = 0;
    std::uint8_t currency = 0;
    std::uint8_t negative_style = 0;
    std::int32_t missing_style = 1;
};

struct print_area_type {
    std::array<std::uint8_t, 8> bytes{255, 255, 255, 255, 0, 0, 0, 0};
    std::int32_t page_width = 32767;
    std::int32_t page_length = 32767;
    std::int32_t last_position = 0;
};

struct default_type {
    std::int32_t first_width = 16;
    std::int32_t column_width = 8;
    std::uint8_t decimal_comma = 0;
    std::uint8_t transposed = 0;
    print_area_type print_area;
    std::uint8_t row_mark_before = 0;
    std::uint8_t row_mark_after = 0;
    std::int32_t row_decimals = 0;
    std::uint8_t row_thousands = 0;
    std::uint8_t row_currency = 0;
    std::uint8_t row_negative_style = 0;
    std::int32_t row_missing_style = 1;
    std::uint8_t row_zero_style = 1;
    std::uint8_t row_missing_as_zero = 0;
    std::string pattern_file;
    std::string translation_file;
    std::int32_t text_mode = 0;
    std::int32_t columns_first = 1;
    std::int32_t un_style = 3;
    std::int32_t nc_style = 3;
    std::uint8_t conversion_default = 1;
    std::uint8_t suppress_empty_rows = 0;
    std::uint8_t number_alignment = 2;
    std::uint8_t uncomputed_as_un = 0;
    std::int32_t printer_kind = 1;
};

struct laser_type {
    std::uint8_t orientation = 0;
    std::uint8_t pitch = 0;
    std::int32_t left_margin = 32767;
    std::int32_t top_margin = 32767;
    std::int32_t third_setting = 32767;
    std::uint8_t line_spacing = 1;
    std::uint8_t in_use = 1;
    std::array<std::string, 4> texts;  // kept, user font, kept, user initialisation
    std::int32_t user_spacing = 32767;
    std::int32_t page_width = 32767;
    std::int32_t page_length = 32767;
};

struct epson_type {
    std::uint8_t in_use = 1;
    std::array<std::int32_t, 2> settings{32767, 32767};
    std::array<std::string, 2> texts;  // kept, user initialisation
    std::uint8_t compressed = 0;
    std::uint8_t italic = 0;
    std::uint8_t emphasised = 0;
    std::uint8_t line_spacing = 1;
    std::int32_t spacing_value = 32767;
};

struct other_type {
    std::uint8_t in_use = 1;
    std::array<std::int32_t, 2> settings{32767, 32767};
    std::array<std::string, 2> texts;  // kept, initialisation
};

// A title item: today's date (1), the time (2) or a text (3 to 12) placed over a span of
// columns of one grid line.
struct title_item_type {
    std::uint8_t line = 0;
    std::uint8_t alignment = 1;
    std::uint8_t first_column = 1;
    std::uint8_t last_column = 1;
    std::uint8_t style = 1;  // date or time style, or the fill character
    std::string text;
};

struct cell_style_type {
    std::uint8_t line = 0;
    std::uint8_t column = 0;
    std::string font;
    float size = 10.0F;
    std::uint8_t italic = 0;
    std::uint8_t bold = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeout = 0;
    std::uint8_t alignment = 0;  // 0 left, 1 right, 2 centre
    std::int32_t text_colour = 0;
    std::int32_t back_colour = 0xFFFFFF;
};

struct cell_border_type {
    std::uint8_t line = 0;
    std::uint8_t column = 0;
    std::int16_t kept = 0;
    std::int16_t code = 0;  // 1 left, 2 right, 4 top, 8 bottom
};

using table_row_group = std::array<table_row_type, TableRowLimit>;
using table_column_group = std::array<table_column_type, TableColumnLimit>;

// One stored text of a hidden column of a file before version 1010.
struct hidden_text_type {
    std::uint8_t line = 0;
    std::string text;
};

// Where the columns of every group lie; unallocated groups are all zero.
struct column_place {
    std::int32_t position = 0;
    std::int32_t width = 0;
    bool operator==(const column_place&) const = default;
};
using column_layout = std::array<std::array<column_place, TableColumnLimit>, TableGroupLimit>;

// The modes a table is loaded and computed in: the tables program's hand-over (fstables) and
// the storing of typed-in values (fsseries).
struct table_modes {
    bool fstables = false;
    bool fsseries = false;
};

struct loaded_table {
    // The working storage, in the state before a file is read: built-in defaults, printer
    // records, no groups, every group selected. Text cell marks are kept for EXPTABLE only.
    // Throws std::bad_alloc when the memory cannot be had.
    explicit loaded_table(table_modes modes = {}, bool with_text_marks = false);

    std::vector<std::string> table_lines;                     // 120 lines of 540 characters
    std::vector<double> cell_values;                          // 120 x 50
    std::vector<std::string> table_notes;                     // 10 lines
    std::vector<std::uint8_t> hidden_columns;                 // 8 x 50
    std::vector<std::vector<hidden_text_type>> hidden_texts;  // 8 x 50, before version 1010
    std::vector<std::uint8_t> text_cell_marks;                // 120 x 50, EXPTABLE only
    std::array<std::unique_ptr<table_row_group>, TableGroupLimit> row_groups;
    std::array<std::unique_ptr<table_column_group>, TableGroupLimit> column_groups;
    std::int32_t row_group_count = 1;
    std::int32_t column_group_count = 1;

    default_type current;
    laser_type laser;
    epson_type epson;
    other_type other;
    std::string page_header;
    std::string page_footer;
    std::int32_t first_page = 1;
    std::array<title_item_type, TableTitleItems> title_items{};

    std::vector<cell_style_type> cell_styles;
    std::vector<cell_border_type> cell_borders;
    std::vector<std::int32_t> column_twips;  // 51 entries when read
    std::vector<std::int32_t> line_twips;    // 121 entries when read

    std::int32_t version = 0;
    std::int32_t highest_text_column = 0;
    std::array<std::uint8_t, TableGroupLimit> group_selected{1, 1, 1, 1, 1, 1, 1, 1};
    bool fstables = false;
    bool fsseries = false;

    // Groups count from 1. Allocating an allocated group does nothing.
    void AllocateRowGroup(int group);
    void AllocateColumnGroup(int group);
    bool RowGroupAllocated(int group) const;
    bool ColumnGroupAllocated(int group) const;
    table_row_type& Row(int group, int row);
    const table_row_type& Row(int group, int row) const;
    table_column_type& Column(int group, int column);
    const table_column_type& Column(int group, int column) const;
    // Positions of a column group laid end to end from 1, one blank between columns.
    void LayColumnsEndToEnd(int group);

    column_layout ColumnLayout() const;
    // Puts back the positions and widths of the allocated groups.
    void SetColumnLayout(const column_layout& layout);

    // Lines and columns count from 1.
    double& Cell(int line, int column);
    double Cell(int line, int column) const;
    std::string& Line(int line);
    const std::string& Line(int line) const;
    bool ColumnHidden(int group, int column) const;
    void SetColumnHidden(int group, int column, bool hidden);
    bool TextCellMarked(int line, int column) const;
    void MarkTextCell(int line, int column);
};

// A text cut or padded to 75 characters.
std::string TableText(std::string_view text);

}  // namespace quorin
