// The table document of the tables program: what a table keeps per table, row, column, group
// and cell, with the limits and the defaults of a new table. The grid's own per-cell state
// (fonts, colours, alignment, borders, sizes, frozen panes, print settings) is held here too, so
// a table reads, changes and writes without a window. Neither draws nor touches files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::tables {

inline constexpr int MaxTableRows = 120;
inline constexpr int MaxTableColumns = 50;
inline constexpr int MaxGroups = 8;
inline constexpr int LegacyStyleCount = 12;
inline constexpr int GridColumns = MaxTableColumns + 1;
inline constexpr int GridRows = MaxTableRows + 1;
inline constexpr double MissingValue = 1.0E+15;
inline constexpr int CurrentTableVersion = 1017;
inline constexpr int OldTableVersion = 1009;
inline constexpr int OldestTableVersion = 1007;
inline constexpr int DefaultRowHeight = 255;  // twips: 17 pixels of 15 twips
inline constexpr std::int32_t GroupGrey = 0xC0C0C0;
inline constexpr std::int32_t White = 0xFFFFFF;

struct TableHeader {
    int Version = CurrentTableVersion;
    int RowDefCount = 1;
    int ColDefCount = 1;
    int RowCount = MaxTableRows;
    int LabelGroupCount = 1;
    int DateGroupCount = 1;
    std::string Notes;  // lines ended by CR LF
};

struct RowDefinition {
    int DateGroup = 0;
    int Decimals = 0;
    int Commas = 0;
    int Dollar = 0;
    int Parentheses = 0;
    int MissingValues = 0;
    int ConvertMethod = 0;
    int ZeroFormat = 0;
    int MissingIsZero = 0;
    int AttrA = 0;
    int AttrB = 0;
    std::string Expression;
    int Height = DefaultRowHeight;
    bool operator==(const RowDefinition&) const = default;
};

struct ColumnDefinition {
    int Position = 1;
    int Width = 8;
    int LabelGroup = 0;
    int HasOverrides = 0;
    int HasDecimals = 0;
    int HasCommas = 0;
    int HasDollar = 0;
    int HasParentheses = 0;
    int HasMissingValues = 0;
    int Decimals = 0;
    int Commas = 0;
    int Dollar = 0;
    int Parentheses = 0;
    int MissingValues = 0;
    std::string Expression;
    bool operator==(const ColumnDefinition&) const = default;
};

struct TableOptions {
    int LabelColumnWidth = 16;
    int ColumnWidth = 8;
    int AttrADefault = 0;
    int AttrBDefault = 0;
    int Decimals = 0;
    int MissingValues = 0;
    int ZeroFormat = 0;
    int Commas = 0;
    int Dollar = 0;
    int Parentheses = 0;
    int MissingIsZero = 0;
    int EuropeanFormat = 0;
    int Transpose = 0;
    int Delimiters = 0;
    int RowFormulas = 1;
    int Undefined = 2;
    int NotCalculated = 2;
    int ConvertMethod = 0;
    int SuppressMissing = 0;
    int ReservedOption1 = 1;
    int MissingIsUndefined = 0;
    int ReservedOption2 = 0;
    int HeadingRowHeight = DefaultRowHeight;
    bool operator==(const TableOptions&) const = default;
};

// The table font; the same shape is a cell's format in the grid.
struct TableFont {
    std::string Name = "MS Sans Serif";
    float Size = 8.0F;
    bool Italic = false;
    bool Bold = false;
    bool Underline = false;
    bool Strikethru = false;
    std::int32_t ForeColor = 0;
    std::int32_t BackColor = White;
    int Alignment = 1;  // 0 left, 1 right, 2 centre
    bool operator==(const TableFont&) const = default;
};

struct PageSetup {
    bool PrintDatesLabels = false;
    bool SmartPrint = false;
    float Scale = 1.0F;
    std::string RowPageBreaks;
    std::string ColPageBreaks;
    TableFont HeaderFont;
    TableFont FooterFont;
};

struct PrintText {
    std::string Header;
    std::string Footer;
    int Reserved = 1;
};

// Records the engine's table command interprets; this program only keeps them.
struct ReservedBlockA {
    int First = 1;
    std::array<int, 2> Words{32767, 32767};
    std::array<std::string, 2> Texts;
    std::array<int, 4> Bytes{0, 0, 0, 1};
    int Last = 32767;
};
struct ReservedBlockB {
    std::array<int, 3> Bytes{0, 0, 1};
    std::array<int, 3> Words{32767, 32767, 32767};
    int Flag = 1;
    std::array<std::string, 4> Texts;
    std::array<int, 3> LastWords{32767, 32767, 32767};
};
struct ReservedBlockC {
    int First = 1;
    std::array<int, 2> Words{32767, 32767};
    std::array<std::string, 2> Texts;
};
using LegacyStyleEntry = std::array<int, 5>;

// Border sides: 1 left, 2 right, 4 top, 8 bottom; style 0 none .. 5 dash-dot-dot.
struct CellBorder {
    int Type = 0;
    int Style = 0;
    bool operator==(const CellBorder&) const = default;
};

// What the grid control keeps of a table besides its cells' texts.
struct GridSettings {
    std::array<std::int32_t, GridColumns> ColumnTwips{};  // grid column 1 (labels) first
    std::array<std::int32_t, GridRows> RowTwips{};        // grid row 1 (heading) first
    int FrozenColumns = 0;
    int FrozenRows = 0;
    bool GridLines = true;
    bool SolidGridLines = false;
    std::int32_t LeftMargin = 720;
    std::int32_t TopMargin = 720;
    std::int32_t RightMargin = 720;
    std::int32_t BottomMargin = 720;
    bool PrintBorder = false;
    bool PrintColor = false;
    bool PrintGridLines = false;
    int Orientation = 1;  // 1 portrait, 2 landscape
};

struct TableCell {
    double Value = MissingValue;
    std::string Text;
    bool TextEntered = false;
    std::int32_t BackColor = White;
    TableFont Format;  // the grid cell's font, colours and alignment
    CellBorder Border;
};

// The colours and font a new table takes from the program's settings.
struct NewTableDefaults {
    TableFont Font;  // name, size and attributes; colours and alignment are set below
    std::int32_t ForeColor = 0;
    std::int32_t BackColor = White;
    std::int32_t ColumnTwips = 1200;
    std::int32_t LabelColumnTwips = 2400;
    std::int32_t RowTwips = DefaultRowHeight;
};

class TableDocument {
  public:
    TableDocument() { InitTable({}); }

    // The state of a new table: one label and one date group, every value missing, every
    // definition reset, the font and colours from defaults, the grid's sizes from defaults.
    void InitTable(const NewTableDefaults& defaults);

    RowDefinition NewRowDefinition(int row) const;
    ColumnDefinition NewColumnDefinition() const;

    // Groups, rows and columns count from 1.
    RowDefinition& Row(int group, int row);
    const RowDefinition& Row(int group, int row) const;
    ColumnDefinition& Column(int group, int column);
    const ColumnDefinition& Column(int group, int column) const;
    TableCell& Cell(int row, int column);
    const TableCell& Cell(int row, int column) const;
    bool ColumnHidden(int group, int column) const;
    void SetColumnHidden(int group, int column, bool hidden);
    LegacyStyleEntry& LegacyStyle(int index) { return legacy_style_.at(index - 1); }
    const LegacyStyleEntry& LegacyStyle(int index) const { return legacy_style_.at(index - 1); }

    // The row options set a height for all label groups, the column options a width for all
    // date groups.
    void SetRowHeight(int row, int height);
    void SetColumnWidth(int column, int width);
    // A background of the group grey is kept as white.
    void SetCellBackColor(int row, int column, std::int32_t colour);

    // A data cell whose text the engine produces.
    bool IsCodeCell(int row, int column) const;

    TableHeader Header;
    TableOptions Options;
    TableFont Font;
    PageSetup Page;
    PrintText Print;
    ReservedBlockA BlockA;
    ReservedBlockB BlockB;
    ReservedBlockC BlockC;
    std::array<int, 8> LegacyPrinterCodes{255, 255, 255, 255, 255, 255, 255, 255};
    GridSettings Grid;
    int CurrentLabelGroup = 1;
    int CurrentDateGroup = 1;

  private:
    std::vector<RowDefinition> rows_;        // 8 x 120
    std::vector<ColumnDefinition> columns_;  // 8 x 50
    std::vector<TableCell> cells_;           // 120 x 50
    std::vector<std::uint8_t> hidden_;       // 8 x 50
    std::array<LegacyStyleEntry, LegacyStyleCount> legacy_style_{};
};

// Kinds of row and column expressions.
bool BeginsWithSpace(std::string_view expression);
std::string Trimmed(std::string_view text);
// Saved as a definition: non-empty and not beginning with a space.
bool IsSavedExpression(std::string_view expression);
// Takes part in attributes and code cells: saved and not beginning with "*".
bool IsActiveExpression(std::string_view expression);

// The white that stands for the group grey.
inline std::int32_t KeptBackColor(std::int32_t colour) {
    return colour == GroupGrey ? White : colour;
}

}  // namespace quorin::tables
