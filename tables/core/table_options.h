// The working state of the Row, Column and Table Options dialogs: the options of the rows or
// columns of the grid selection (or of the whole table), one value per option and line, changed
// by the user's choices and written back into the document only at OK.
#pragma once

#include <string>
#include <vector>

#include "tables/core/table_document.h"

namespace quorin::tables {

// An option of a dialog's option list and the entries of its value box (entry k means value k
// unless the option says otherwise).
struct OptionEntry {
    std::string Entry;
    std::vector<std::string> Values;
};

enum class RowOption {
    Commas,
    ConvertMethod,
    Decimals,
    Dollar,
    MissingValues,
    MissingIsZero,
    Parentheses,
    ZeroFormat,
    RowHeight
};
enum class ColumnOption {
    Commas,
    ColumnWidth,
    Decimals,
    Dollar,
    HideColumn,
    MissingValues,
    Parentheses
};
enum class TableListOption { Delimiters, LabelColumnWidth, NotCalculated, Undefined };

const std::vector<OptionEntry>& RowOptionEntries();
const std::vector<OptionEntry>& ColumnOptionEntries();
const std::vector<OptionEntry>& TableOptionEntries();

// The rows (columns) of a selection for the Row (Column) Options: grid numbers lowered to table
// numbers, whole lines (-1) meaning every row (column), the heading row and label column
// counting as line 1.
struct LineRange {
    int First = 1;
    int Last = 1;
};
LineRange SelectedLines(int gridFirst, int gridLast, bool rows);

// Row Options (columns = false) or Column Options (columns = true) over a range of lines.
class LineOptions {
  public:
    LineOptions(const TableDocument& doc, LineRange range, bool columns);
    // The item list: each line's trimmed expression, or "(Row 5)" / "(Column 5)".
    const std::vector<std::string>& items() const { return items_; }
    const std::vector<OptionEntry>& entries() const;
    // Shows an item: the line whose values the value box shows.
    void SelectItem(int index) { current_ = range_.First + index; }
    // The value entry the box selects for an option of the current line.
    int ValueIndex(int option) const;
    // A choice in the value box applies to every line of the range.
    void ChooseValue(int option, int index);
    void Apply(TableDocument& doc) const;
    const LineRange& range() const { return range_; }

  private:
    using Values = std::vector<int>;
    Values& Working(int line) { return working_[static_cast<std::size_t>(line - range_.First)]; }
    const Values& Working(int line) const {
        return working_[static_cast<std::size_t>(line - range_.First)];
    }
    bool columns_;
    LineRange range_;
    int current_;
    std::vector<std::string> items_;
    std::vector<Values> working_;
};

// Table Options: five check boxes and four list options.
struct TableOptionsChoice {
    explicit TableOptionsChoice(const TableOptions& options);
    int ValueIndex(int option) const;
    void ChooseValue(int option, int index);
    // Copies the choice into a table's options (the caller marks it modified).
    void ApplyTo(TableOptions& options) const;
    bool EuropeanFormat, MissingIsUndefined, RowFormulas, SuppressMissing, Transpose;
    bool UpdateAllTables = false;
    int Delimiters, LabelColumnWidth, NotCalculated, Undefined;
};

}  // namespace quorin::tables
