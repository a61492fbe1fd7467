// The window-free commands of the tables program.
#include "tables/core/table_commands.h"

#include <algorithm>
#include <cmath>

namespace quorin::tables {

// The array size is fixed by CodeItemCount. An entry left out would leave null pointers at the
// end, which CodeItemCaption would then read.
const std::array<CodeItem, CodeItemCount> DateItems = {{
    {"(N&one)", ""},
    {"&Date of Last Data", "$DATE"},
    {"Series &Label", "$LABEL"},
    {"Latest &Period", "$LATEST"},
    {"Series &Name", "$NAME"},
    {"&Ending Period", "$PER2"},
    {"Series &Source", "$SOURCE"},
    {"&Today", "$TODAY"},
    {"Ne&xt Date, Left to Right", "+"},
    {"Next D&ate, Right to Left", "++"},
    {"Pre&vious Date, Left to Right", "--"},
    {"Previo&us Date, Right to Left", "-"},
}};

// The position in this list is the item number ApplyFunctionToLabel takes, and the tags are the
// names IsFunctionName knows, so reordering or renaming an entry changes both.
const std::array<CodeItem, CodeItemCount> FunctionItems = {{
    {"(N&one)", ""},
    {"&Absolute Value", "ABS"},
    {"&Compound Annual Growth Rate", "CAR"},
    {"Simple &Difference", "DIFF"},
    {"Simple D&ifference Year Ago", "DIFFYA"},
    {"Natural Logarithmic Diffe&rence", "DLOG"},
    {"Nat&ural Logarithmic Difference Year Ago", "DLOGYA"},
    {"&Exponential", "EXP"},
    {"&Natural Logarithm", "LOG"},
    {"&Percent Change", "PCH"},
    {"Percent C&hange Year Ago", "PCHYA"},
    {"Simple Annual &Growth Rate", "SAR"},
}};

std::string CodeItemCaption(const CodeItem& item) {
    std::string caption = item.Text;
    if (*item.Tag != '\0') caption += std::string(" (") + item.Tag + ")";
    return caption;
}

// The comparison is case-sensitive, so callers upper-case first. The "(N&one)" entry is passed
// over, which keeps an empty text from counting as a function.
bool IsFunctionName(std::string_view text) {
    return std::any_of(FunctionItems.begin(), FunctionItems.end(), [text](const CodeItem& item) {
        return *item.Tag != '\0' && text == item.Tag;
    });
}

std::string ApplyFunctionToLabel(std::string_view cellText, int item) {
    std::string text = Trimmed(cellText);
    // Only the ASCII letters are raised, independent of the locale; other bytes stay as they are.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (text.empty()) return text;
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    // A known name must stand before the first bracket and a closing bracket must end the text.
    // "LOG (X)" passes because the name is trimmed; "(X)" has no name, and "LOG(X) + 1" does not
    // end in a bracket, so both stay whole.
    if (open != std::string::npos && open > 0 && close == text.size() - 1 && close > open &&
        IsFunctionName(Trimmed(std::string_view(text).substr(0, open))))
        text = text.substr(open + 1, close - open - 1);
    // at() throws for an item outside the list, but an empty cell has already returned by then.
    const CodeItem& chosen = FunctionItems.at(static_cast<std::size_t>(item));
    if (*chosen.Tag == '\0') return text;
    return std::string(chosen.Tag) + "(" + text + ")";
}

// substr cuts at the end of a shorter text, so anything under ten characters simply compares
// unequal.
bool IsOverflowText(std::string_view text) {
    return text.substr(0, 10) == "#Overflow#";
}

// Grid row 1 and column 1 hold headings and labels, so table cell (r, c) is grid cell (r + 1, c +
// 1). The document is only read.
void ClearData(const TableDocument& doc, GridCells& grid) {
    for (int row = 1; row <= MaxTableRows; ++row)
        for (int column = 1; column <= MaxTableColumns; ++column)
            if (!IsEntryCell(doc, row, column) && !doc.Cell(row, column).TextEntered)
                grid.SetText(row + 1, column + 1, "");
}

// Integer division drops the remainder: a height below 10 does not move, and taller then shorter
// need not return to the start, as 255 goes to 280 and then to 252.
void StepRowHeights(TableDocument& doc, bool increase) {
    const auto step = [increase](int height) {
        return increase ? height + height / 10 : height - height / 10;
    };
    for (int group = 1; group <= MaxGroups; ++group)
        for (int row = 1; row <= MaxTableRows; ++row) {
            RowDefinition& definition = doc.Row(group, row);
            definition.Height = step(definition.Height);
        }
    doc.Options.HeadingRowHeight = step(doc.Options.HeadingRowHeight);
}

// The bounds only stop a step and do not clamp: a width already above 128 stays as it is when
// widened.
void StepColumnWidths(TableDocument& doc, bool increase) {
    const auto step = [increase](int width) {
        if (increase) return width < 128 ? width + 1 : width;
        return width > 1 ? width - 1 : width;
    };
    for (int group = 1; group <= MaxGroups; ++group)
        for (int column = 1; column <= MaxTableColumns; ++column) {
            ColumnDefinition& definition = doc.Column(group, column);
            definition.Width = step(definition.Width);
        }
    doc.Options.LabelColumnWidth = step(doc.Options.LabelColumnWidth);
}

// The braces follow GridBlock's order, column before row.
GridBlock SelectBlock(SelectKind kind) {
    switch (kind) {
        case SelectKind::Data:
            return {2, 2, GridColumns, GridRows};
        case SelectKind::All:
            return {1, 1, GridColumns, GridRows};
        case SelectKind::RowLabels:
            return {1, 2, 1, GridRows};
        case SelectKind::ColumnLabels:
            return {2, 1, GridColumns, 1};
    }
    return {1, 1, 1, 1};
}

// Grid numbers count the heading row and label column, so each is lowered by one: column 3, row 5
// gives "Row 4 Column 2".
std::string PositionText(int col, int row) {
    std::string text;
    if (row > 1) text += "Row " + std::to_string(row - 1) + " ";
    if (col > 1) text += "Column " + std::to_string(col - 1);
    return text;
}

int CharactersOfWidth(int twips, int averageCharTwips) {
    // Without a usable character width there is nothing to divide by, so the minimum is returned.
    if (averageCharTwips <= 0) return 1;
    // lround takes halves away from zero: 1250 / 100 = 12.5 gives 13, while 10 / 100 gives 0 and
    // is raised to 1 below.
    const long chars = std::lround(static_cast<double>(twips) / averageCharTwips);
    return static_cast<int>(std::max(1L, chars));
}

}  // namespace quorin::tables
