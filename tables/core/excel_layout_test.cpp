// The grid-to-sheet mapping: column texts against openpyxl's own column letters, the border
// record as the engine's table reader reads it, and the block a transfer sends.
#include "tables/core/excel_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "report/table_reader.h"
#include "tables/core/table_file.h"

namespace quorin::tables {
namespace {

TEST(ExcelLayout, ColumnTextsOfTheDialog) {
    const struct {
        const char* typed;
        int column;
        const char* shown;
    } cases[] = {
        {"c", 3, "C"},     {"ab", 28, "AB"}, {"300", 256, "256"}, {"1C", 3, "C"},
        {"C1", 3, "C"},    {"$", 0, ""},     {"", 0, ""},         {"  iv ", 256, "IV"},
        {"12", 12, "12"},  {"0", 0, "0"},    {"-3", -3, "-3"},    {"abc", 28, "AB"},
        {"zz", 702, "ZZ"}, {"$B$", 2, "B"},  {"2.6", 3, "2.6"},
    };
    for (const auto& c : cases) {
        std::string text = c.typed;
        EXPECT_EQ(ParseExcelColumn(text), c.column) << c.typed;
        EXPECT_EQ(text, c.shown) << c.typed;
    }
}

// Every column the dialog takes, named by openpyxl and read back by both.
TEST(ExcelLayout, EveryColumnOfTheSheetAsOpenpyxlNamesIt) {
    FILE* pipe =
        ::popen(QUORIN_PYTHON
                " -c \"from openpyxl.utils import get_column_letter as g, "
                "column_index_from_string as i\nfor n in range(1, 257): print(g(n), i(g(n)))\"",
                "r");
    ASSERT_NE(pipe, nullptr);
    char line[64];
    int seen = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char letters[8] = {};
        int index = 0;
        ASSERT_EQ(std::sscanf(line, "%7s %d", letters, &index), 2) << line;
        std::string text = letters;
        EXPECT_EQ(ParseExcelColumn(text), index) << letters;
        std::string lower = letters;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(ParseExcelColumn(lower), index) << lower;
        EXPECT_EQ(ExcelColumnName(index), letters);
        std::string number = std::to_string(index);
        EXPECT_EQ(ParseExcelColumn(number), index);
        ++seen;
    }
    ASSERT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(seen, 256);
}

// The border record the engine reads from our table file maps to the same sides and lines as
// the document it was written from.
TEST(ExcelLayout, BordersMapFromTheRecordTheEngineReads) {
    fixture::StartKernelUnits();
    fixture::ReadyForCommand();
    TableDocument doc;
    doc.Row(1, 1).Expression = "A";
    doc.Column(1, 1).Expression = "1995";
    const std::map<int, std::vector<ExcelBorder>> expected = {
        {0, {}},
        {1, {{ExcelSideLeft, ExcelLineContinuous}}},
        {2, {{ExcelSideRight, ExcelLineDash}}},
        {3, {{ExcelSideLeft, ExcelLineDot}, {ExcelSideRight, ExcelLineDot}}},
        {4, {{ExcelSideTop, ExcelLineDashDot}}},
        {5, {{ExcelSideTop, ExcelLineDashDotDot}}},
        {6, {{ExcelSideRight, ExcelLineNone}, {ExcelSideTop, ExcelLineNone}}},
        {15,
         {{ExcelSideLeft, ExcelLineContinuous},
          {ExcelSideRight, ExcelLineContinuous},
          {ExcelSideTop, ExcelLineContinuous},
          {ExcelSideBottom, ExcelLineContinuous}}},
    };
    // Row r carries sides r-1-ish: (sides, style) per row.
    const int sides[] = {0, 1, 2, 3, 4, 8, 6, 15};
    const int styles[] = {1, 1, 2, 3, 4, 5, 9, 1};
    for (int r = 0; r < 8; ++r)
        doc.Cell(r + 1, 2).Border = {sides[r], styles[r]};
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(EncodeTable(doc, 1017, false, "b.tbl", bytes).ok);
    table_read_request request;
    request.exptable = true;
    request.export_sections = true;
    const table_read_outcome read = quorin::ReadTableBytes(bytes, request);
    ASSERT_EQ(read.result, TableLoaded);
    for (int r = 0; r < 8; ++r) {
        const cell_border_type* border = FindCellBorder(*read.table, r + 1, 2);
        const std::vector<ExcelBorder> fromDocument = ExcelBorders(doc.Cell(r + 1, 2).Border);
        if (border == nullptr) {
            EXPECT_TRUE(fromDocument.empty()) << r;
            continue;
        }
        EXPECT_EQ(ExcelBorders(border->code, border->kept), fromDocument) << r;
    }
    EXPECT_EQ(ExcelBorders(15, 1), expected.at(15));
    EXPECT_EQ(ExcelBorders(3, 3), expected.at(3));
    EXPECT_EQ(ExcelBorders(8, 5),
              (std::vector<ExcelBorder>{{ExcelSideBottom, ExcelLineDashDotDot}}));
    EXPECT_EQ(ExcelBorders(6, 9), expected.at(6));
    EXPECT_TRUE(ExcelBorders(0, 1).empty());
}

TEST(ExcelLayout, AlignmentsColoursAndSizes) {
    EXPECT_EQ(ExcelAlignment(0), ExcelAlignLeft);
    EXPECT_EQ(ExcelAlignment(1), ExcelAlignRight);
    EXPECT_EQ(ExcelAlignment(2), ExcelAlignCenter);
    EXPECT_EQ(ExcelAlignment(7), std::nullopt);
    EXPECT_EQ(ExcelColor(0x00FF00), 0x00FF00);
    EXPECT_EQ(ExcelColor(0xFFFFFF), 0xFFFFFF);
    // A system colour or a value past 24 bits names no colour of the sheet.
    EXPECT_EQ(ExcelColor(static_cast<std::int32_t>(0x80000005)), std::nullopt);
    EXPECT_EQ(ExcelColor(0x1000000), std::nullopt);
    EXPECT_EQ(ExcelColumnWidth(1070), 10.0);
    EXPECT_EQ(ExcelColumnWidth(0), std::nullopt);
    EXPECT_EQ(ExcelColumnWidth(107 * 255), std::nullopt);
    EXPECT_EQ(ExcelRowHeight(285), 15.0);
    EXPECT_EQ(ExcelRowHeight(19 * 300), std::nullopt);
    EXPECT_EQ(ExcelAddress(3, 2, 22, 11), "B3:K22");
    EXPECT_EQ(ExcelAddress(1, 27, 1, 27), "AA1");
    EXPECT_EQ(ExcelWindowState(0), ExcelNormal);
    EXPECT_EQ(ExcelWindowState(1), ExcelMaximized);
    EXPECT_EQ(ExcelWindowState(2), ExcelMinimized);
}

class MapCells : public GridCells {
  public:
    std::map<std::pair<int, int>, std::string> texts;
    std::string Text(int r, int c) const override {
        const auto found = texts.find({r, c});
        return found == texts.end() ? "" : found->second;
    }
    void SetText(int r, int c, const std::string& text) override { texts[{r, c}] = text; }
};

TEST(ExcelLayout, TheBlockSentWithAndWithoutASelection) {
    MapCells grid;
    grid.SetText(1, 1, "corner");
    grid.SetText(1, 6, "1999");
    grid.SetText(9, 1, "SALES");
    grid.SetText(4, 3, "12");
    const struct {
        std::optional<GridSelection> selection;
        int row1, col1, row2, col2;
    } cases[] = {
        {std::nullopt, 2, 2, 9, 6},
        // Whole columns and whole rows start at the data area and run to the extent.
        {GridSelection{-1, 3, -1, 4}, 2, 3, 9, 4},
        {GridSelection{3, -1, 5, -1}, 3, 2, 5, 6},
        // Headings are never sent; a selection past the extent stops at it.
        {GridSelection{1, 1, 20, 40}, 2, 2, 9, 6},
        {GridSelection{4, 3, 4, 3}, 4, 3, 4, 3},
    };
    for (const auto& c : cases) {
        const ExcelBlock block = ExcelBlockOf(grid, c.selection);
        EXPECT_EQ(block.Row1, c.row1);
        EXPECT_EQ(block.Col1, c.col1);
        EXPECT_EQ(block.Row2, c.row2);
        EXPECT_EQ(block.Col2, c.col2);
    }
    // A selection below the extent leaves nothing.
    EXPECT_TRUE(ExcelBlockOf(grid, GridSelection{30, 2, 40, 3}).empty());
    // An empty grid still spans its first data cell.
    EXPECT_FALSE(ExcelBlockOf(MapCells(), std::nullopt).empty());
}

TEST(ExcelLayout, TextsGoAsTextOnlyWhereNumbersReadWithAComma) {
    TableDocument doc;
    // The program runs in the C locale: a comma is no decimal separator here.
    EXPECT_FALSE(SendTextsAsText(doc));
    doc.Options.EuropeanFormat = 1;
    EXPECT_FALSE(SendTextsAsText(doc));
}

}  // namespace
}  // namespace quorin::tables
