// Cell texts of the formatted table for the export writers: the grid cut into cells by the
// layout columns, label text running on into empty cells to its right, the extent of the
// table and the date, time and page codes of label texts. Neither prints nor reads tokens.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "report/table_model.h"

namespace quorin {

// The 540 characters of a grid line (1..120), character 160 read as a blank unless it is
// the second byte of a double-byte character.
std::string LineText(const loaded_table& table, int line);
// Whether (line, column) is computed: a formula-side and a date-side text meet there.
bool IsComputedCell(const loaded_table& table, int line, int column);
// The characters of a layout column in a line, without the blanks around them; a computed
// cell takes the ")" that negative numbers put just after the column.
std::string CellText(const loaded_table& table, int line, int column);
std::string CellTextRaw(const loaded_table& table, int line, int column);

struct cell_neighbours {
    int left = 0;
    int right = 0;
    int right_with_text = 0;
};
cell_neighbours CellNeighbours(const loaded_table& table, int line, int column, int column_count);
// A label cell's text with its run-on; counts as CellNeighbours gives them (0 when empty).
std::string CellTextMerged(const loaded_table& table, int line, int column, int column_count,
                           cell_neighbours& counts);
// What the delimited writers write for a cell.
std::string ExportCellText(const loaded_table& table, int line, int column, int column_count);

// The same texts for a writer going over the whole table: what every cell shares is worked
// out once, when it is made. Make it after the table is computed and formatted.
class export_cells {
  public:
    explicit export_cells(const loaded_table& table);
    bool Computed(int line, int column) const;
    // Appends what ExportCellText gives for the cell.
    void AppendText(int line, int column, int column_count, std::string& out) const;

  private:
    const loaded_table& table_;
    struct span {
        bool present = false;
        int start = 0;
        int end = 0;
    };
    std::array<span, TableColumnLimit> spans_{};
    std::array<bool, TableRowLimit> row_entry_{};
    std::array<bool, TableColumnLimit> column_entry_{};
};

struct table_extent {
    int lines = 0;
    int columns = 0;
};
table_extent TableExtent(const loaded_table& table);

// "$D", "$Dn", "$T", "$Tn" replaced by today's date and the time, "$P" removed; "~$" and any
// other letter stop the expansion. comma: the table's decimal comma (its dates put the day
// first).
std::string ExpandTextCodes(std::string text, bool comma);

}  // namespace quorin
