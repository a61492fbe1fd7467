// Printed tables: printer start codes, escapes in user texts, pages, strips, headers and
// footers, the heading box, suppressed rows, the tab modes and attribute marks.
#include "report/table_print.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "report/table_format.h"
#include "report/table_model.h"

namespace quorin {
namespace {

const std::string E(1, '\x1b');

class TablePrint : public ::testing::Test {
  protected:
    loaded_table table{{}, false};
    void SetUp() override {
        fixture::StartKernelUnits();
        table.AllocateRowGroup(1);
        table.AllocateColumnGroup(1);
        table.Column(1, 1).width = 6;
        for (int c = 2; c <= 3; ++c) {
            table.Column(1, c).width = 5;
            table.Column(1, c).text = TableText("199" + std::to_string(c));
            table.Column(1, c).row_group = 1;
        }
        table.LayColumnsEndToEnd(1);  // columns at 1, 8, 14
        table.Column(1, 1).text = TableText(" ");
        table.Row(1, 1).text = TableText(" title");
        for (int r = 2; r <= 3; ++r) {
            table.Row(1, r).text = TableText("S" + std::to_string(r));
            table.Row(1, r).column_group = 1;
        }
        Put(1, 1, "Title");
        Put(2, 1, "Sales");
        Put(3, 1, "Costs");
        table.Cell(2, 2) = 5;
        table.Cell(2, 3) = 12;
        table.Cell(3, 2) = 7;
        table.Cell(3, 3) = 8;
        table.current.printer_kind = 1;
        FormatAllCells(table, false, true);
    }
    void Put(int line, int position, const std::string& text) {
        table.Line(line).replace(position - 1, text.size(), text);
    }
    std::string Print(int mode = PrintPlain) {
        table_print_request request;
        request.mode = mode;
        return PrintedTableText(table, request);
    }
};

TEST_F(TablePrint, PlainLinesTrimmedWithCrLf) {
    EXPECT_EQ(Print(), "Title\r\nSales      5    12\r\nCosts      7     8\r\n");
}

TEST_F(TablePrint, LaserStartCodesAndReset) {
    table.current.printer_kind = 2;
    struct laser_case {
        std::uint8_t orientation, pitch, spacing;
        std::int32_t user_spacing;
        const char* font;
        std::string expected;
    };
    const laser_case cases[] = {
        {0, 2, 2, 32767, "", E + "E" + E + "(10U" + E + "&l0O" + E + "(s16.66h0B" + E + "&l8D"},
        {1, 0, 0, 32767, "", E + "E" + E + "(10U" + E + "&l1O" + E + "(s10h0B" + E + "&l4D"},
        {2, 1, 1, 32767, "", E + "E" + E + "(10U" + E + "(s10h3B" + E + "&l6D"},
        {0, 3, 3, 7, "$e(s3B", E + "E" + E + "(10U" + E + "&l0O" + E + "(s3B" + E + "&l7D"},
        {0, 3, 3, 32767, "", E + "E" + E + "(10U" + E + "&l0O"},
    };
    for (const laser_case& c : cases) {
        table.laser.orientation = c.orientation;
        table.laser.pitch = c.pitch;
        table.laser.line_spacing = c.spacing;
        table.laser.user_spacing = c.user_spacing;
        table.laser.texts[1] = c.font;
        table.laser.texts[3] = "$lX";
        EXPECT_EQ(PrinterInitCodes(table, 0), c.expected + "\nX");
    }
    // The built-in settings: portrait, 10 per inch, 6 lines per inch, no user text.
    EXPECT_EQ(PrinterInitCodes(table, 2),
              E + "E" + E + "(10U" + E + "&l0O" + E + "(s10h0B" + E + "&l6D");
    const std::string printed = Print(PrintPrinter);
    EXPECT_EQ(printed.rfind(PrinterInitCodes(table, 0) + "Title\r\n", 0), 0U);
    EXPECT_EQ(printed.substr(printed.size() - 4), "\r\n" + E + "E");
    EXPECT_EQ(Print(PrintPlain).find('\x1b'), std::string::npos);
}

TEST_F(TablePrint, DotMatrixStartCodes) {
    table.current.printer_kind = 3;
    struct epson_case {
        std::uint8_t compressed, italic, emphasised, spacing;
        std::int32_t value;
        std::string expected;
    };
    const epson_case cases[] = {
        {0, 0, 0, 0, 32767, E + "@\x12" + E + "5" + E + "H" + E + "0"},
        {1, 1, 1, 1, 32767, E + "@\x0F" + E + "4" + E + "G" + E + "2"},
        {0, 0, 0, 2, 30, E + "@\x12" + E + "5" + E + "H" + E + "A\x1E"},
        {0, 0, 0, 2, 32767, E + "@\x12" + E + "5" + E + "H"},
    };
    for (const epson_case& c : cases) {
        table.epson.compressed = c.compressed;
        table.epson.italic = c.italic;
        table.epson.emphasised = c.emphasised;
        table.epson.line_spacing = c.spacing;
        table.epson.spacing_value = c.value;
        table.epson.texts[1] = "$e!";  // as stored
        EXPECT_EQ(PrinterInitCodes(table, 0), c.expected + "$e!");
    }
    // No reset after the last page.
    EXPECT_EQ(Print(PrintPrinter).back(), '\n');
    table.other.texts[1] = "init";
    table.current.printer_kind = 1;
    EXPECT_EQ(PrinterInitCodes(table, 0), "init");
    table.current.printer_kind = 0;
    EXPECT_EQ(PrinterInitCodes(table, 0), "");
}

TEST_F(TablePrint, EscapesOfUserTexts) {
    EXPECT_EQ(ExpandPrinterEscapes("$e$c$f$l$E$x$"), E + "\r\f\n" + E + "$x$");
}

TEST_F(TablePrint, WideTablePrintsInStripsWithFormFeeds) {
    table.laser.page_width = 10;
    table.laser.page_length = 2;
    EXPECT_EQ(Print(),
              "Title\r\nSales\r\n\f"  // lines 1-2, positions 1-10
              "\r\n 5    12\r\n\f"    // the same lines, positions 11-20
              "Costs\r\n\f"           // line 3
              " 7     8\r\n");
}

TEST_F(TablePrint, TabModesAreNotCutIntoStrips) {
    // A page narrower than the table: the plain modes cut strips, the tab modes keep each line
    // whole with its tabs, and still turn pages by length.
    table.laser.page_width = 10;
    table.laser.page_length = 2;
    table.current.printer_kind = 2;
    const std::string whole = "Title\r\nSales\t    5\t   12\r\n\fCosts\t    7\t    8\r\n";
    EXPECT_EQ(Print(PrintTabs), whole);
    const std::string printer = Print(PrintTabsPrinter);
    const std::string codes = PrinterInitCodes(table, 0);
    EXPECT_EQ(printer, codes + whole + E + "E");
}

TEST_F(TablePrint, HeaderAndFooterParts) {
    table.first_page = 3;
    table.laser.page_width = 40;
    table.page_header = "Left|Page $P|$D\\second";
    table.page_footer = "~$P";
    period_date_type today;
    TodayDate(today);
    const std::string date = FormatDate(today, 1, false);
    std::string header(40, ' ');
    header.replace(0, 4, "Left");
    header.replace(17, 6, "Page 3");
    header.replace(40 - date.size(), date.size(), date);
    EXPECT_EQ(Print(), header + "\r\n" + std::string(34, ' ') +
                           "second\r\nTitle\r\nSales      5    12\r\n"
                           "Costs      7     8\r\n~$P\r\n");
}

TEST_F(TablePrint, HeadingBoxOnEveryPage) {
    auto& area = table.current.print_area.bytes;
    area[4] = 1;   // box left
    area[5] = 1;   // first heading line
    area[6] = 22;  // box right
    area[7] = 1;   // last heading line
    Put(1, 1, " Title");
    table.laser.page_length = 4;  // one body line a page with the box
    const std::string plain = Print();
    EXPECT_EQ(plain,
              " --------------------\r\n|Title               |\r\n --------------------\r\n"
              "Sales      5    12\r\n\f"
              " --------------------\r\n|Title               |\r\n --------------------\r\n"
              "Costs      7     8\r\n");
    table.current.printer_kind = 2;
    const std::string pc8 = Print(PrintPlain);
    EXPECT_EQ(pc8.substr(0, 3), "\xDA\xC4\xC4");
    EXPECT_NE(pc8.find("\xB3Title"), std::string::npos);
    EXPECT_NE(pc8.find("\xC0\xC4"), std::string::npos);
}

TEST_F(TablePrint, SuppressedEmptyRowsAndTabsAndMarks) {
    table.Cell(3, 2) = NA;
    table.Cell(3, 3) = 1.0E+17;
    FormatAllCells(table, false, true);
    table.current.suppress_empty_rows = 1;
    EXPECT_EQ(Print(), "Title\r\nSales      5    12\r\n");
    table.current.suppress_empty_rows = 0;
    table.Line(2)[8] = '\x03';  // an attribute mark inside column 2
    table.Row(1, 2).mark_before = 4;
    // The blanks before a column become one tab (an empty cell gives two in a row); blanks
    // inside a cell stay; the row's mark goes before each of its numbers.
    EXPECT_EQ(Print(PrintTabs),
              "Title\r\nSales\t \x03 \x04"
              "5\t  \x04"
              "12\r\nCosts\t\t  UN\r\n");
    // A negative number's ")" in the blank between two cells still ends its field.
    table.Row(1, 2).mark_before = 0;
    table.Row(1, 2).negative_style = 1;
    table.Cell(2, 2) = -5;
    FormatAllCells(table, false, true);
    EXPECT_EQ(Print(PrintTabs), "Title\r\nSales\t  \x03(5)\t   12\r\nCosts\t\t  UN\r\n");
}

}  // namespace
}  // namespace quorin
