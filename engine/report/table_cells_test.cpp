// Cell texts for the export writers: run-on labels, computed cells with their closing
// parenthesis, hidden columns, character 160, the extent, text codes, and the three
// delimited formats written to a file.
#include "report/table_cells.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "report/table_format.h"
#include "report/table_model.h"
#include "report/table_writers.h"

namespace quorin {
namespace {

class TableCells : public ::testing::Test {
  protected:
    loaded_table table{{}, true};
    void SetUp() override {
        fixture::StartKernelUnits();
        table.AllocateRowGroup(1);
        table.AllocateColumnGroup(1);
        table.Column(1, 1).width = 12;
        table.LayColumnsEndToEnd(1);  // columns at 1, 14, 23, 32, ...
        table.Row(1, 1).text = TableText(" title");
        table.Row(1, 2).text = TableText("SALES");
        table.Row(1, 2).column_group = 1;
        table.Row(1, 2).thousands = 1;
        table.Row(1, 2).negative_style = 1;
        table.Column(1, 1).text = TableText(" ");
        for (int c = 2; c <= 4; ++c) {
            table.Column(1, c).text = TableText("199" + std::to_string(c));
            table.Column(1, c).row_group = 1;
        }
        Put(1, 1, "A long title, running on");
        Put(2, 1, "Sales");
        table.Cell(2, 2) = 5;
        table.Cell(2, 3) = -1234;
        table.Cell(2, 4) = 7;
        FormatAllCells(table, false, true);
    }
    void TearDown() override { LeadByteCodePage = 0; }
    void Put(int line, int position, const std::string& text) {
        table.Line(line).replace(position - 1, text.size(), text);
    }
};

TEST_F(TableCells, LabelRunsOnAndComputedCellsKeepTheirParenthesis) {
    EXPECT_EQ(ExportCellText(table, 1, 1, 4), "A long title, running on");
    EXPECT_EQ(ExportCellText(table, 1, 2, 4), "");
    EXPECT_EQ(ExportCellText(table, 1, 3, 4), "");
    EXPECT_EQ(CellText(table, 2, 3), "(1,234)");
    EXPECT_EQ(CellText(table, 2, 2), "5");
    EXPECT_EQ(ExportCellText(table, 2, 1, 4), "Sales");
    cell_neighbours counts;
    CellTextMerged(table, 1, 1, 4, counts);
    EXPECT_EQ(counts.left, 0);
    EXPECT_EQ(counts.right_with_text, 2);
    CellTextMerged(table, 1, 2, 4, counts);
    EXPECT_EQ(counts.left, 0);  // empty text reports no neighbours
}

TEST_F(TableCells, StoredTextCellStopsTheRunOn) {
    table.MarkTextCell(1, 3);
    Put(1, 23, "X ");
    EXPECT_EQ(ExportCellText(table, 1, 1, 4), "A long title, running");
    EXPECT_EQ(ExportCellText(table, 1, 3, 4), "X");
}

TEST_F(TableCells, HiddenColumnAndCharacter160) {
    table.SetColumnHidden(1, 4, true);
    EXPECT_EQ(CellText(table, 2, 4), "");
    Put(3, 1,
        "a\xA0"
        "b");
    EXPECT_EQ(LineText(table, 3).substr(0, 3), "a b");
    LeadByteCodePage = 932;
    Put(3, 1, "\x81\xA0");
    EXPECT_EQ(LineText(table, 3).substr(0, 2), "\x81\xA0");
    Put(3, 1, "\xA0");
    EXPECT_EQ(LineText(table, 3)[0], ' ');
}

TEST_F(TableCells, HandOverFieldsAndHeldBackTabs) {
    // Line 4: a stub line (not an entry) with a date code, which is a field of its own, and a
    // run-on text that keeps its blanks. A trimmed field ending in a lead byte loses it.
    table.Row(1, 4).text = TableText("$$ stub");
    Put(4, 14, "$d2");
    Put(4, 32, "ab\x81");
    // Line 5: a heading row meets the dated columns, so its texts are trimmed fields; the
    // blank column 1 of a heading row is not an entry, so its label runs on.
    table.Row(1, 5).text = TableText("$Y");
    Put(5, 1, "Year\xA0");
    Put(5, 18, "1991");
    Put(5, 27, "1992");
    Put(5, 32, "ab\x81");
    // Line 6: no formula-side text, so a label runs on over three columns as one field, and
    // its three tabs come before the next field.
    Put(6, 1, "A long title, running on");
    Put(6, 32, "$T");
    LeadByteCodePage = 932;
    // Line 1's formula-side text " title" is not blank: the dated columns give trimmed fields.
    const std::string expected =
        "A long title,\trunning\ton\r\n"
        "Sales        \t5\t(1,234)\t7\r\n"
        "\r\n"
        "\t$d2\t\tab\x81      \r\n"
        "Year         \t1991\t1992\tab \r\n"
        "A long title, running on       \t\t\t$T\r\n";
    EXPECT_EQ(HandOverText(table), expected);
}

TEST_F(TableCells, HandOverHiddenColumnsAndEmptyTable) {
    // Hidden columns are handed over: the client shows them.
    table.SetColumnHidden(1, 3, true);
    table.fstables = true;
    EXPECT_EQ(HandOverText(table),
              "A long title,\trunning\ton\r\nSales        \t5\t(1,234)\t7\r\n");
    for (auto& line : table.table_lines)
        line.assign(TableLineWidth, ' ');
    for (double& v : table.cell_values)
        v = NA;
    EXPECT_EQ(HandOverText(table), "");
}

TEST_F(TableCells, ExtentAndEmptyTable) {
    const table_extent extent = TableExtent(table);
    EXPECT_EQ(extent.lines, 2);
    EXPECT_EQ(extent.columns, 4);
    for (auto& line : table.table_lines)
        line.assign(TableLineWidth, ' ');
    EXPECT_EQ(TableExtent(table).lines, 0);
    EXPECT_EQ(TableExtent(table).columns, 0);
}

TEST_F(TableCells, TextCodes) {
    period_date_type today;
    TodayDate(today);
    EXPECT_EQ(ExpandTextCodes("As of $D", false), "As of " + FormatDate(today, 1, false));
    EXPECT_EQ(ExpandTextCodes("$d3.", false), FormatDate(today, 3, false) + ".");
    EXPECT_EQ(ExpandTextCodes("~$D", false), "~$D");
    EXPECT_EQ(ExpandTextCodes("Page$P 1", false), "Page 1");
    EXPECT_EQ(ExpandTextCodes("$X and $D", false), "$X and $D");
    EXPECT_EQ(ExpandTextCodes("cost $", false), "cost $");
    const std::string time = ExpandTextCodes("$T2", false);
    EXPECT_EQ(time.size(), 7U);
    EXPECT_EQ(time[2], ':');
}

TEST_F(TableCells, DelimitedFormatsReplaceTheirSeparator) {
    Put(4, 1, "a\tb c");
    const auto folder = std::filesystem::temp_directory_path() / "quorin_table_cells";
    std::filesystem::create_directories(folder);
    struct format_case {
        char separator, substitute;
        const char* expected;
    };
    const format_case cases[] = {
        {',', ' ', "A long title  running on,,,\r\nSales,5,(1 234),7\r\n,,,\r\na\tb c,,,\r\n"},
        {'\t', ' ',
         "A long title, running on\t\t\t\r\nSales\t5\t(1,234)\t7\r\n\t\t\t\r\na b c\t\t\t\r\n"},
        {' ', '_', "A_long_title,_running_on   \r\nSales 5 (1,234) 7\r\n   \r\na\tb_c   \r\n"},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.separator);
        filename name;
        name.directory = folder.string() + "/";
        name.name = "OUT";
        name.extension = MakeName16("CSV");
        text_file file;
        ASSERT_EQ(RewriteTextFile(file, name, ""), 0);
        EXPECT_TRUE(WriteDelimited(file, table, 4, 4, c.substitute, c.separator));
        ASSERT_EQ(CloseTextFile(file), 0);
        std::ifstream in(folder / "OUT.CSV", std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
        EXPECT_EQ(written, c.expected);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(TableCells, WholeTablePassGivesTheCellByCellTexts) {
    // A mark, a lead byte before character 160, a hidden column and a label over a number;
    // a closing parenthesis after blanks, and after a column of blanks only.
    Put(2, 14,
        "  \xa0"
        "7    )");
    Put(2, 23, "\xa0       )");
    Put(3, 1, "x\x81\xa0y");
    Put(3, 14, "  \xa0 lab");
    table.SetColumnHidden(1, 4, true);
    LeadByteCodePage = 932;
    const export_cells cells(table);
    for (int l = 1; l <= 4; ++l) {
        for (int c = 1; c <= 5; ++c) {
            SCOPED_TRACE(std::to_string(l) + "," + std::to_string(c));
            EXPECT_EQ(cells.Computed(l, c), IsComputedCell(table, l, c));
            std::string text = "kept";
            cells.AppendText(l, c, 5, text);
            EXPECT_EQ(text, "kept" + ExportCellText(table, l, c, 5));
        }
    }
}

TEST(TableWriterTexts, RtfAndHtmlEscapes) {
    EXPECT_EQ(RtfEscaped("a\\b{c}\xe9"), "a\\\\b\\{c\\}\\'E9");
    struct html_case {
        const char* text;
        bool stored;
        const char* expected;
    };
    const html_case cases[] = {
        {"", true, "&nbsp;"},
        {"   12.5", false, "&nbsp;&nbsp;&nbsp;12.5"},
        {"a \"b\" & <c>", true, "a &quot;b&quot; &amp; &lt;c&gt;"},
        {"x<BR/>y", true, "x<BR/>y"},
        // A text from a bank is never markup.
        {"x<BR/>y", false, "x&lt;BR/&gt;y"},
        {"a/b<c>", true, "a/b&lt;c&gt;"},
        {"caf\xe9", false, "caf&#233;"},
    };
    for (const html_case& c : cases)
        EXPECT_EQ(HtmlCellText(c.text, c.stored), c.expected) << c.text;
}

}  // namespace
}  // namespace quorin
