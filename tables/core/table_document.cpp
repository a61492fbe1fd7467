// The table document: defaults of a new table, the reset of definitions and the cell tests.
#include "tables/core/table_document.h"

#include <cassert>
#include <cctype>

namespace quorin::tables {

// Keeps a table in flat vectors addressed by group, row and column from 1, and sorts expressions
// by their first character. The constructor runs InitTable, which sizes the vectors, so the
// accessors work on a fresh document. InitTable sets options and grid sizes first, because
// NewRowDefinition and NewColumnDefinition read them. Rows and columns are held per group, while
// the cells are shared by all groups. IsCodeCell joins the two sides: it follows the group number
// in one side's definition to the expression on the other side.
bool BeginsWithSpace(std::string_view expression) {
    return !expression.empty() && expression.front() == ' ';
}

// Strips spaces but not tabs; " $date " has first 1 and last 5, which gives the five characters
// "$date". Blank text gives an empty string.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

bool IsSavedExpression(std::string_view expression) {
    return !expression.empty() && !BeginsWithSpace(expression);
}

bool IsActiveExpression(std::string_view expression) {
    return IsSavedExpression(expression) && expression.front() != '*';
}

void TableDocument::InitTable(const NewTableDefaults& defaults) {
    CurrentLabelGroup = 1;
    CurrentDateGroup = 1;
    Header = TableHeader{};
    Options = TableOptions{};
    Grid = GridSettings{};
    Grid.ColumnTwips.fill(defaults.ColumnTwips);
    // Entry 0 is the label column, so table column c has its width at index c.
    Grid.ColumnTwips[0] = defaults.LabelColumnTwips;
    Grid.RowTwips.fill(defaults.RowTwips);
    // Must precede the row definitions: NewRowDefinition falls back on this height for a row
    // outside the table.
    Options.HeadingRowHeight = Grid.RowTwips[0];

    // The vector needs its full size before the loop, since Row() reaches into it with at(). The
    // loop then gives each row its own height.
    rows_.assign(static_cast<std::size_t>(MaxGroups) * MaxTableRows, RowDefinition{});
    for (int g = 1; g <= MaxGroups; ++g)
        for (int r = 1; r <= MaxTableRows; ++r)
            Row(g, r) = NewRowDefinition(r);
    columns_.assign(static_cast<std::size_t>(MaxGroups) * MaxTableColumns, NewColumnDefinition());
    hidden_.assign(static_cast<std::size_t>(MaxGroups) * MaxTableColumns, 0);
    for (int i = 1; i <= LegacyStyleCount; ++i)
        legacy_style_[i - 1] = {0, 1, 1, 1, i <= 2 ? 1 : 32};
    LegacyPrinterCodes.fill(255);
    BlockA = ReservedBlockA{};
    BlockB = ReservedBlockB{};
    BlockC = ReservedBlockC{};
    Print = PrintText{};

    Font = defaults.Font;
    Font.Alignment = 1;
    Font.ForeColor = defaults.ForeColor;
    // Goes through KeptBackColor so that the blank cells copied from this font never start out in
    // the group grey.
    Font.BackColor = KeptBackColor(defaults.BackColor);
    TableCell blank;
    blank.BackColor = Font.BackColor;
    blank.Format = Font;
    cells_.assign(static_cast<std::size_t>(MaxTableRows) * MaxTableColumns, blank);

    Page = PageSetup{};
    // Copies the finished table font, so both fonts have to be set after its colours and
    // alignment.
    Page.HeaderFont = Font;
    Page.FooterFont = Font;
}

RowDefinition TableDocument::NewRowDefinition(int row) const {
    RowDefinition d;
    d.Decimals = Options.Decimals;
    d.Commas = Options.Commas;
    d.Dollar = Options.Dollar;
    d.Parentheses = Options.Parentheses;
    d.MissingValues = Options.MissingValues;
    d.ConvertMethod = Options.ConvertMethod;
    d.ZeroFormat = Options.ZeroFormat;
    d.MissingIsZero = Options.MissingIsZero;
    d.AttrA = Options.AttrADefault;
    d.AttrB = Options.AttrBDefault;
    // Row 0 stands outside 1 to MaxTableRows and gets the heading height.
    d.Height = row >= 1 && row <= MaxTableRows ? Grid.RowTwips[row] : Options.HeadingRowHeight;
    return d;
}

ColumnDefinition TableDocument::NewColumnDefinition() const {
    ColumnDefinition d;
    d.Width = Options.ColumnWidth;
    d.Decimals = Options.Decimals;
    d.Commas = Options.Commas;
    d.Dollar = Options.Dollar;
    d.Parentheses = Options.Parentheses;
    d.MissingValues = Options.MissingValues;
    return d;
}

RowDefinition& TableDocument::Row(int group, int row) {
    // The assert guards what at() cannot: row 121 of group 1 would land on row 1 of group 2, still
    // inside the vector. Row(2, 1) is index 120 and Row(8, 120) is 959, the last one.
    assert(group >= 1 && group <= MaxGroups && row >= 1 && row <= MaxTableRows);
    return rows_.at(static_cast<std::size_t>(group - 1) * MaxTableRows + (row - 1));
}
const RowDefinition& TableDocument::Row(int group, int row) const {
    assert(group >= 1 && group <= MaxGroups && row >= 1 && row <= MaxTableRows);
    return rows_.at(static_cast<std::size_t>(group - 1) * MaxTableRows + (row - 1));
}
ColumnDefinition& TableDocument::Column(int group, int column) {
    assert(group >= 1 && group <= MaxGroups && column >= 1 && column <= MaxTableColumns);
    return columns_.at(static_cast<std::size_t>(group - 1) * MaxTableColumns + (column - 1));
}
const ColumnDefinition& TableDocument::Column(int group, int column) const {
    assert(group >= 1 && group <= MaxGroups && column >= 1 && column <= MaxTableColumns);
    return columns_.at(static_cast<std::size_t>(group - 1) * MaxTableColumns + (column - 1));
}
TableCell& TableDocument::Cell(int row, int column) {
    assert(row >= 1 && row <= MaxTableRows && column >= 1 && column <= MaxTableColumns);
    // Cells lie row by row, so Cell(2, 1) is index 50.
    return cells_.at(static_cast<std::size_t>(row - 1) * MaxTableColumns + (column - 1));
}
const TableCell& TableDocument::Cell(int row, int column) const {
    assert(row >= 1 && row <= MaxTableRows && column >= 1 && column <= MaxTableColumns);
    return cells_.at(static_cast<std::size_t>(row - 1) * MaxTableColumns + (column - 1));
}
bool TableDocument::ColumnHidden(int group, int column) const {
    return hidden_.at(static_cast<std::size_t>(group - 1) * MaxTableColumns + (column - 1)) != 0;
}
void TableDocument::SetColumnHidden(int group, int column, bool hidden) {
    hidden_.at(static_cast<std::size_t>(group - 1) * MaxTableColumns + (column - 1)) = hidden;
}

void TableDocument::SetRowHeight(int row, int height) {
    for (int g = 1; g <= MaxGroups; ++g)
        Row(g, row).Height = height;
    // The grid keeps its own copy of the height, which NewRowDefinition reads later; both must
    // change together.
    Grid.RowTwips.at(static_cast<std::size_t>(row)) = height;
}

void TableDocument::SetColumnWidth(int column, int width) {
    for (int g = 1; g <= MaxGroups; ++g)
        Column(g, column).Width = width;
}

void TableDocument::SetCellBackColor(int row, int column, std::int32_t colour) {
    TableCell& cell = Cell(row, column);
    cell.Format.BackColor = KeptBackColor(colour);
    cell.BackColor = cell.Format.BackColor;
}

namespace {

bool BeginsWithDollar(std::string_view expression) {
    const std::string t = Trimmed(expression);
    return !t.empty() && t.front() == '$';
}

// Trims first, so an expression with a leading space counts here although IsSavedExpression
// rejects it.
bool Defines(std::string_view expression) {
    const std::string t = Trimmed(expression);
    return !t.empty() && t.front() != '*';
}

}  // namespace

// Walks the groups of the side that carries the link: rows with their DateGroup, or columns with
// their LabelGroup under Transpose. One matching group is enough.
bool TableDocument::IsCodeCell(int row, int column) const {
    const bool transposed = Options.Transpose != 0;
    const int groups = transposed ? Header.DateGroupCount : Header.LabelGroupCount;
    for (int g = 1; g <= groups; ++g) {
        if (!transposed) {
            const RowDefinition& r = Row(g, row);
            // Group 0 means no link. The range test has to come before Column(), which accepts
            // groups 1 to MaxGroups.
            if (Defines(r.Expression) && r.DateGroup >= 1 && r.DateGroup <= MaxGroups &&
                BeginsWithDollar(Column(r.DateGroup, column).Expression))
                return true;
        } else {
            const ColumnDefinition& c = Column(g, column);
            if (Defines(c.Expression) && c.LabelGroup >= 1 && c.LabelGroup <= MaxGroups &&
                BeginsWithDollar(Row(c.LabelGroup, row).Expression))
                return true;
        }
    }
    return false;
}

}  // namespace quorin::tables
