/*
 * Checks how a grid of cell texts is cut into printed pages, and the date codes, setup boxes and
 * header codes that go with printing. The layout tests fill a TextGrid, give row and column sizes
 * in a TableDocument, and compare the resulting page bands by count and by first and last grid
 * index. Grid row 1 holds headings and grid column 1 labels, so data begin at index 2. Tests share
 * no state: grids, documents and page setups are built inside the test that uses them.
 */
#include "tables/core/table_print.h"

#include <gtest/gtest.h>

#include <map>

#include "tables/core/table_names.h"

namespace quorin::tables {
namespace {

// An in-memory grid that stores a cell only while it has text, so an absent cell and an empty one
// read the same.
class TextGrid : public GridCells {
  public:
    std::string Text(int row, int column) const override {
        const auto at = cells.find({row, column});
        return at == cells.end() ? std::string() : at->second;
    }
    void SetText(int row, int column, const std::string& text) override {
        // Erasing instead of storing an empty string keeps the map free of blank entries.
        if (text.empty())
            cells.erase({row, column});
        else
            cells[{row, column}] = text;
    }
    std::map<std::pair<int, int>, std::string> cells;
};

// An item n breaks before grid index n + 1, because the list counts data rows while the index
// counts the heading too: "3" breaks at 4. Spaces are ignored and "2.6" rounds to 3, so it also
// breaks at 4. Items that are no number, such as "abc", "3x" or an empty one, must not count as 0,
// which would break at index 1.
TEST(PageBreaks, ListedItemsBreakBeforeTheNextGridIndex) {
    struct Case {
        const char* list;
        int index;
        bool breaks;
    } cases[] = {
        {"3,7", 4, true},  {"3,7", 8, true}, {"3,7", 3, false},   {"3,7", 5, false},
        {"", 1, false},    {"", 2, false},   {" 3 , 7", 8, true}, {"x,3", 4, true},
        {"abc", 1, false}, {"2.6", 4, true}, {"3x", 4, false},    {",,", 1, false},
    };
    for (const Case& c : cases) {
        // Rows and columns read their lists by the same rules, so one case table serves both.
        EXPECT_EQ(IsRowPageBreak(c.index, c.list), c.breaks) << c.list << " @" << c.index;
        EXPECT_EQ(IsColumnPageBreak(c.index, c.list), c.breaks) << c.list << " @" << c.index;
    }
}

// Expansion replaces the code by its stamp in the grid and returns the changed cells; restoring
// writes codes back from that list and empties it. What comes back is the short upper-case form,
// so "$date" returns as "$D1" and " $T " as "$T1".
TEST(DateTimeCodes, ExpandedForPrintingAndRestoredAsShortCodes) {
    TextGrid grid;
    grid.SetText(2, 2, "$date");
    grid.SetText(3, 2, " $T ");
    grid.SetText(4, 3, "$d3");
    grid.SetText(5, 3, "$X1");    // not a stamp kind
    grid.SetText(1, 2, "$DATE");  // heading row is not expanded
    grid.SetText(2, 1, "$DATE");  // nor the label column
    grid.SetText(6, 4, "$DATES");
    const StampTime now{2026, 3, 9, 14, 5};
    StampedCells cells = ExpandDateTimeCodes(grid, 10, 10, false, now);
    // Just the three valid codes inside the data area are recorded. An unknown kind, a longer word
    // such as "$DATES", and codes in row 1 or column 1 must keep their text.
    ASSERT_EQ(cells.size(), 3U);
    // Expected texts come from the same formatters, so this test fixes which cells change and
    // which kind each code means, not the spelling of a date.
    EXPECT_EQ(grid.Text(2, 2), *FormatDateStamp("$D1", false, now));
    EXPECT_EQ(grid.Text(3, 2), *FormatTimeStamp("$T1", now));
    EXPECT_EQ(grid.Text(4, 3), *FormatDateStamp("$D3", false, now));
    EXPECT_NE(grid.Text(2, 2), "$date");
    EXPECT_EQ(grid.Text(5, 3), "$X1");
    EXPECT_EQ(grid.Text(1, 2), "$DATE");
    EXPECT_EQ(grid.Text(2, 1), "$DATE");
    EXPECT_EQ(grid.Text(6, 4), "$DATES");

    RestoreDateTimeCodes(grid, cells);
    EXPECT_TRUE(cells.empty());
    EXPECT_EQ(grid.Text(2, 2), "$D1");
    EXPECT_EQ(grid.Text(3, 2), "$T1");
    EXPECT_EQ(grid.Text(4, 3), "$D3");
    EXPECT_EQ(grid.Text(5, 3), "$X1");
}

TEST(DateTimeCodes, OnlyTheGivenExtentIsSearched) {
    TextGrid grid;
    grid.SetText(8, 2, "$D");
    // The extent ends at row 7, so the code in row 8 is neither expanded nor recorded.
    StampedCells cells = ExpandDateTimeCodes(grid, 7, 10, true, {});
    EXPECT_TRUE(cells.empty());
    EXPECT_EQ(grid.Text(8, 2), "$D");
}

// A page starts at Base, and a row adds its size plus 15 twips. The total must stay below
// Available: 15 + 3 x 115 = 360 on a page of 360 already moves the third row on. A band takes at
// least one row however tall it is, so cutting always advances, and a break listed before the
// first row makes no empty page.
TEST(CutPages, PagesEndWhereTheRoomEndsOrAtAListedBreak) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> sizes;
        std::int32_t available;
        std::int32_t base;
        const char* breaks;
        std::vector<std::pair<int, int>> pages;
    } cases[] = {
        {"one page", {100, 100, 100}, 1000, 15, "", {{2, 4}}},
        // 15 + 3 x 115 = 360 fits in 400; the fourth row would reach 475.
        {"room", {100, 100, 100, 100, 100}, 400, 15, "", {{2, 4}, {5, 6}}},
        {"exactly full starts a page", {100, 100, 100}, 360, 15, "", {{2, 3}, {4, 4}}},
        {"listed", {10, 10, 10, 10, 10, 10, 10}, 10000, 15, "3,7", {{2, 3}, {4, 7}, {8, 8}}},
        {"break before the first row", {10, 10}, 10000, 15, "1", {{2, 3}}},
        {"a row taller than a page", {900, 10}, 400, 15, "", {{2, 2}, {3, 3}}},
        {"header and footer take room",
         {100, 100, 100},
         400,
         15 + 2 * 255,
         "",
         {{2, 2}, {3, 3}, {4, 4}}},
        {"nothing", {}, 1000, 15, "", {}},
    };
    for (const Case& c : cases) {
        PageAxis axis;
        // Bands carry grid indexes, not positions in Sizes: the first size belongs to index 2, so
        // seven sizes cover 2 to 8.
        axis.First = 2;
        axis.Sizes = c.sizes;
        axis.Available = c.available;
        axis.Base = c.base;
        axis.Breaks = c.breaks;
        std::vector<std::pair<int, int>> got;
        for (const PageBand& band : CutPages(axis))
            got.emplace_back(band.First, band.Last);
        EXPECT_EQ(got, c.pages) << c.name;
    }
}

// A table whose data fill rows 2..rows+1 and columns 2..columns+1.
TableDocument FilledTable(TextGrid& grid, int rows, int columns) {
    // Sizes are set for the whole grid, not just the filled part, so page counts depend on where
    // text ends and not on default sizes. The size arrays count from 0 and the grid from 1, hence
    // the r - 1 and c - 1.
    TableDocument doc;
    for (int r = 1; r <= GridRows; ++r)
        doc.Grid.RowTwips.at(r - 1) = 300;
    for (int c = 1; c <= GridColumns; ++c)
        doc.Grid.ColumnTwips.at(c - 1) = 1200;
    for (int r = 2; r <= rows + 1; ++r)
        for (int c = 2; c <= columns + 1; ++c)
            grid.SetText(r, c, "1");
    return doc;
}

// The cases sit on either side of the limits. With labels, 48 rows and 8 columns gain one more of
// each, reaching 15450 and 10950, so both directions need a second page. Landscape swaps the room:
// 40 rows need 12615 of 10466 and take two pages, while 12 columns need 14595 of 15398 and take
// one.
TEST(LayoutTablePages, CountsPagesDownAndAcross) {
    // A4 less 0.5-inch margins: 10466 across, 15398 down. 1215 per column: 8 fit across; 315
    // per row: 48 fit down (15 + 48 x 315 = 15135, the 49th reaches 15450).
    struct Case {
        const char* name;
        int rows, columns;
        float scale;
        bool smart;
        bool labels;
        int orientation;
        const char* header;
        const char* rowBreaks;
        int down, across;
    } cases[] = {
        {"one page", 10, 5, 1.0F, false, false, 1, "", "", 1, 1},
        {"3 x 2", 100, 16, 1.0F, false, false, 1, "", "", 3, 2},
        {"rows fill a page", 48, 8, 1.0F, false, false, 1, "", "", 1, 1},
        {"one row more", 49, 9, 1.0F, false, false, 1, "", "", 2, 2},
        {"header and footer take room", 48, 8, 1.0F, false, false, 1, "/c Title", "", 2, 1},
        {"dates and labels printed", 48, 8, 1.0F, false, true, 1, "", "", 2, 2},
        {"adjust 50%", 90, 16, 0.5F, false, false, 1, "", "", 1, 1},
        {"adjust 10%", 120, 50, 0.1F, false, false, 1, "", "", 1, 1},
        {"landscape", 40, 12, 1.0F, false, false, 2, "", "", 2, 1},
        {"listed breaks", 10, 5, 1.0F, false, false, 1, "", "3,7", 3, 1},
        {"smart print uses the needed size", 90, 16, 0.5F, true, false, 1, "", "", 1, 1},
    };
    for (const Case& c : cases) {
        TextGrid grid;
        TableDocument doc = FilledTable(grid, c.rows, c.columns);
        doc.Page.Scale = c.scale;
        doc.Page.SmartPrint = c.smart;
        doc.Page.PrintDatesLabels = c.labels;
        doc.Page.RowPageBreaks = c.rowBreaks;
        doc.Grid.Orientation = c.orientation;
        doc.Print.Header = c.header;
        // Header and footer get the same text. A page of 48 rows leaves 15398 - 15135 = 263 twips
        // free, too little for both, so that case grows to two pages down.
        doc.Print.Footer = c.header;
        if (c.labels) grid.SetText(1, 1, "corner");
        PrintPaper paper;
        paper.LineTwips = 240;
        // Smart print asks this callback for sizes instead of using the stored ones; it answers
        // 150 for a row and 600 for a column, half of the stored 300 and 1200.
        const NeededSize needed = [](bool rows, int) { return rows ? 150 : 600; };
        const TablePages pages = LayoutTablePages(doc, grid, paper, needed);
        EXPECT_EQ(static_cast<int>(pages.Down.size()), c.down) << c.name;
        EXPECT_EQ(static_cast<int>(pages.Across.size()), c.across) << c.name;
        EXPECT_EQ(pages.Count(), c.down * c.across) << c.name;
        // The first band starts at the heading row when labels print and at the first data row
        // otherwise; the last bands must end at the last row and column holding text.
        EXPECT_EQ(pages.Down.front().First, c.labels ? 1 : 2) << c.name;
        EXPECT_EQ(pages.Down.back().Last, c.rows + 1) << c.name;
        EXPECT_EQ(pages.Across.back().Last, c.columns + 1) << c.name;
    }
}

// The print of a selection lays out only its block: whole rows or columns reach to the last
// ones holding text, the heading row and label column only when dates and labels print.
TEST(LayoutTablePages, TheSelectionPrintsItsBlock) {
    struct Case {
        const char* name;
        GridSelection selection;
        bool labels;
        std::optional<TextBlock> block;
        int down, across;
    } cases[] = {
        {"a block", {5, 3, 6, 4}, false, TextBlock{5, 6, 3, 4}, 1, 1},
        {"whole columns", {-1, 3, -1, 4}, false, TextBlock{2, 101, 3, 4}, 3, 1},
        {"whole rows", {10, -1, 12, -1}, false, TextBlock{10, 12, 2, 17}, 1, 2},
        {"the label column only with labels", {1, 1, 4, 2}, true, TextBlock{1, 4, 1, 2}, 1, 1},
        {"the label column left out", {1, 1, 4, 2}, false, TextBlock{2, 4, 2, 2}, 1, 1},
        {"beyond the text", {5, 3, 200, 60}, false, TextBlock{5, 101, 3, 17}, 3, 2},
        {"nothing printed", {1, 1, 1, 1}, false, std::nullopt, 0, 0},
        {"past the last row", {150, 3, 160, 4}, false, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        TextGrid grid;
        TableDocument doc = FilledTable(grid, 100, 16);
        doc.Page.PrintDatesLabels = c.labels;
        const std::optional<TextBlock> block = PrintRangeOf(doc, grid, c.selection);
        ASSERT_EQ(block.has_value(), c.block.has_value()) << c.name;
        // The presence of a block was compared above, so a case expecting none ends here and its
        // page counts are not used.
        if (!block) continue;
        EXPECT_EQ(*block, *c.block) << c.name;
        const TablePages pages = LayoutTablePages(doc, grid, {}, {}, block);
        EXPECT_EQ(static_cast<int>(pages.Down.size()), c.down) << c.name;
        EXPECT_EQ(static_cast<int>(pages.Across.size()), c.across) << c.name;
        EXPECT_EQ(pages.Down.front().First, block->FirstRow) << c.name;
        EXPECT_EQ(pages.Down.back().Last, block->LastRow) << c.name;
        EXPECT_EQ(pages.Across.front().First, block->FirstColumn) << c.name;
        EXPECT_EQ(pages.Across.back().Last, block->LastColumn) << c.name;
    }
}

TEST(LayoutTablePages, AnEmptyTableIsOnePage) {
    TextGrid grid;
    const TableDocument doc;
    EXPECT_EQ(LayoutTablePages(doc, grid, {}).Count(), 1);
}

// The table is indexed by pages - 1. From 25 pages on the arrangement is 10 by 10, as the check
// with 100 pages confirms.
TEST(PreviewArrangement, ByCountAndByExactLayout) {
    const std::pair<int, int> byCount[] = {{1, 1}, {2, 1}, {3, 1}, {2, 2},  {3, 2}, {3, 2}, {4, 2},
                                           {4, 2}, {4, 3}, {4, 3}, {4, 3},  {4, 3}, {4, 4}, {4, 4},
                                           {4, 4}, {4, 4}, {5, 4}, {5, 4},  {5, 4}, {5, 4}, {6, 4},
                                           {6, 4}, {6, 4}, {6, 4}, {10, 10}};
    for (int pages = 1; pages <= 25; ++pages) {
        const PreviewArrangement a = PreviewPagesFor(pages);
        EXPECT_EQ(std::make_pair(a.Across, a.Down), byCount[pages - 1]) << pages;
    }
    EXPECT_EQ(PreviewPagesFor(100).Across, 10);
    // 3 across and 2 down reported as 6 pages: 3 x 2; reported as 7: by count, 4 x 2.
    EXPECT_EQ(PreviewArrangementFor(3, 2, 6).Across, 3);
    EXPECT_EQ(PreviewArrangementFor(3, 2, 7).Across, 4);
    // The exact layout wins when across times down equals the reported count: five pages in one
    // column stay 1 x 5, where the count alone gives 3 x 2.
    EXPECT_EQ(PreviewArrangementFor(1, 5, 5).Across, 1);
    EXPECT_EQ(PreviewArrangementFor(1, 5, 5).Down, 5);
    // Eleven across is not shown as laid out although the count agrees; the answer is the 4 x 3
    // that the count gives for 11 pages.
    EXPECT_EQ(PreviewArrangementFor(11, 1, 11).Across, 4);
    EXPECT_EQ(PreviewArrangementFor(1, 1, 1).Across, 1);
}

// Margins are held in twips, 1440 to the inch, and kept within 0 to 5760, which is 4 inches. The
// flag selects centimetres, so "2.54" gives 1440. Text that is no number gives 0 for a margin, 1
// for copies and the lower limit for a page.
TEST(PrintSetupBoxes, MarginsPagesAndCopiesKeepTheirRanges) {
    EXPECT_EQ(GetMargin("5", false), 5760);
    EXPECT_EQ(GetMargin("-1", false), 0);
    EXPECT_EQ(GetMargin("0.5", false), 720);
    EXPECT_EQ(GetMargin("2.54", true), 1440);
    EXPECT_EQ(GetMargin("abc", false), 0);
    EXPECT_EQ(PutMargin(1440, true), "2.54");
    EXPECT_EQ(PutMargin(1440, false), "1.00");
    EXPECT_EQ(PutMargin(99999, false), "4.00");
    // Inches to centimetres and back gives the margins first shown.
    for (const std::int32_t twips : {0, 720, 1000, 1440, 2880, 5760})
        EXPECT_EQ(PutMargin(GetMargin(PutMargin(twips, true), true), false),
                  PutMargin(twips, false));
    EXPECT_EQ(GetCopies("0"), 1);
    EXPECT_EQ(GetCopies("250"), 100);
    EXPECT_EQ(GetCopies("x"), 1);
    EXPECT_EQ(GetCopies("3"), 3);
    EXPECT_EQ(GetPage("9", 1, 6), 6);
    EXPECT_EQ(GetPage("0", 2, 6), 2);
    EXPECT_EQ(GetPage("?", 2, 6), 2);
    EXPECT_EQ(GetPage("4", 1, 6), 4);
}

TEST(PrintSetupBoxes, ScaleListEntries) {
    PageSetup page;
    // The same page is reused through the loop, so applying an entry must also overwrite what the
    // previous entry left behind.
    for (int entry = 0; entry < ScaleEntryCount; ++entry) {
        ApplyScaleEntry(entry, page);
        EXPECT_EQ(ScaleEntryFor(page), entry) << ScaleEntries[entry];
    }
    ApplyScaleEntry(10, page);
    EXPECT_FLOAT_EQ(page.Scale, 0.1F);
    EXPECT_FALSE(page.SmartPrint);
    ApplyScaleEntry(-1, page);
    EXPECT_TRUE(page.SmartPrint);
    EXPECT_FLOAT_EQ(page.Scale, 1.0F);
    page.SmartPrint = false;
    page.Scale = 3.0F;
    // A scale that matches no entry, here 300%, falls back to entry 1.
    EXPECT_EQ(ScaleEntryFor(page), 1);
    EXPECT_EQ(PageCountLabel(2, 3), " 2 Pages Down, 3 Pages Across");
    EXPECT_EQ(PageCountLabel(1, 1), " 1 Page Down, 1 Page Across");
}

}  // namespace
}  // namespace quorin::tables

namespace quorin::tables {
namespace {

// The header text passes through both halves: HeaderCodes turns it into print codes, and
// ReadPrintCodes turns those into positioned lines. The slash in "a/b" must survive although codes
// themselves start with a slash. The page number is filled in when reading, here 7.
TEST(HeaderFooterCodes, ReadBackForDrawing) {
    PageSetup page;
    page.HeaderFont.Name = "Arial";
    page.HeaderFont.Size = 10;
    page.HeaderFont.Bold = true;
    page.Scale = 0.5F;
    // A fixed stamp, whatever code is asked for, keeps the expected text independent of the clock.
    const auto stamp = [](std::string_view) { return std::optional<std::string>("03/09/26 "); };
    const PrintCodes codes = HeaderCodes("Report a/b|Page $p||$d2\\Second line", page, stamp);
    ASSERT_FALSE(codes.failed);
    const PrintBand band = ReadPrintCodes(codes.text, 7);
    EXPECT_EQ(band.Font.Name, "Arial");
    // The page scale applies to the font as well: size 10 at 0.5 reads back as 5.
    EXPECT_FLOAT_EQ(band.Font.Size, 5.0F);
    EXPECT_TRUE(band.Font.Bold);
    EXPECT_FALSE(band.Font.Italic);
    ASSERT_EQ(band.Lines.size(), 2U);
    EXPECT_EQ(band.Lines[0].Left, "Report a/b");
    EXPECT_EQ(band.Lines[0].Centre, "Page 7");
    EXPECT_EQ(band.Lines[0].Right, "03/09/26 ");
    EXPECT_EQ(band.Lines[1].Left, "Second line");
    EXPECT_TRUE(ReadPrintCodes("", 1).Lines.empty());
    EXPECT_EQ(ReadPrintCodes("/lX", 1).Lines.at(0).Left, "X");
}

}  // namespace
}  // namespace quorin::tables
