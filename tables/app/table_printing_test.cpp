/*
 * Prints small generated tables to PDF and inspects the result with command line tools: pdfinfo
 * for the page count, pdftotext for the words on each page, and pdftoppm with ImageMagick's
 * compare for the look. One test draws straight on a frame without a print job, and another prints
 * to a path that cannot be created. The tests build their tables with Fixture over an in-memory
 * TextGrid and write into a folder of their own. The tools must be on the path of the machine that
 * runs the tests.
 */
#include "tables/app/table_printing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/gfx/surface.h"

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

class TextGrid : public GridCells {
  public:
    std::string Text(int row, int column) const override {
        const auto at = cells.find({row, column});
        return at == cells.end() ? std::string() : at->second;
    }
    void SetText(int row, int column, const std::string& text) override {
        // Empty text removes the entry, so a cleared cell and one that was never set look the
        // same, and Text returns an empty string for both.
        if (text.empty())
            cells.erase({row, column});
        else
            cells[{row, column}] = text;
    }
    std::map<std::pair<int, int>, std::string> cells;
};

// Returns what the command writes to standard output. Its exit status is not looked at, and a pipe
// that cannot be opened gives an empty string, so callers check the text itself. Error output is
// included only if the command redirects it.
std::string Output(const std::string& command) {
    std::string out;
    // pclose is the deleter, so the pipe is closed and the child process waited for on each way
    // out.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        out.append(buffer.data(), n);
    return out;
}

class TablePrinting : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes running at the same time out of
        // each other's folders.
        dir_ = fs::temp_directory_path() /
               ("table_printing_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // After a failure the folder stays, so that the PDFs and pictures can be examined.
        if (!HasFailure()) fs::remove_all(dir_);
    }
    fs::path dir_;
};

// rows x columns of cells "Rr Cc", a label column and a heading row, 1200 x 300 twips cells.
TableDocument Fixture(TextGrid& grid, int rows, int columns) {
    TableDocument doc;
    for (auto& h : doc.Grid.RowTwips)
        h = 300;
    for (auto& w : doc.Grid.ColumnTwips)
        w = 1200;
    doc.Grid.ColumnTwips[0] = 2000;
    // Grid row 1 and column 1 hold the labels, so data starts at index 2: four columns fill grid
    // columns 2 to 5, and the text "R1C1" stands at (2, 2).
    for (int c = 2; c <= columns + 1; ++c)
        grid.SetText(1, c, "Col" + std::to_string(c - 1));
    for (int r = 2; r <= rows + 1; ++r) {
        grid.SetText(r, 1, "Row" + std::to_string(r - 1));
        for (int c = 2; c <= columns + 1; ++c)
            grid.SetText(r, c, "R" + std::to_string(r - 1) + "C" + std::to_string(c - 1));
    }
    doc.Grid.PrintGridLines = true;
    doc.Grid.PrintBorder = true;
    doc.Page.PrintDatesLabels = true;
    return doc;
}

TEST_F(TablePrinting, PdfPagesHoldTheHeaderFooterAndCellsOfTheLayout) {
    struct Case {
        const char* name;
        int rows, columns;
        float scale;
        int orientation;
        int pages;
    } cases[] = {
        {"one page", 10, 4, 1.0F, 1, 1},
        {"three down, two across", 100, 12, 1.0F, 1, 6},
        {"adjust 50% on one page", 90, 12, 0.5F, 1, 1},
        {"landscape", 60, 10, 1.0F, 2, 2},
    };
    const StampTime now{2026, 3, 9, 14, 5};
    for (const Case& c : cases) {
        TextGrid grid;
        TableDocument doc = Fixture(grid, c.rows, c.columns);
        doc.Page.Scale = c.scale;
        doc.Grid.Orientation = c.orientation;
        doc.Print.Header = "Quarterly table|Page $p";
        doc.Print.Footer = "Printed $d2";
        // Replaces "R1C1" with a stamp code, which lets the test follow a cell through expansion,
        // printing and restoring.
        grid.SetText(2, 2, "$date");
        // The name carries only the page count, so the two one-page cases share table_1.pdf. That
        // works because each PDF is read before the next case prints over it.
        const fs::path pdf = dir_ / (std::string("table_") + std::to_string(c.pages) + ".pdf");
        const PrintOutcome done = PrintTable(doc, grid, {"", pdf.string()}, 1, now);
        ASSERT_TRUE(done.ok) << c.name << ": " << done.message;
        // The cell must hold a code again and not the printed date. It comes back as "$D1", not as
        // the "$date" that was entered.
        EXPECT_EQ(grid.Text(2, 2), "$D1") << c.name;

        // PrintTable has put the codes back, so the layout is rebuilt from an expanded copy. It
        // then sees the same texts as the print did, and grid keeps its codes.
        TextGrid expanded = grid;
        ExpandDateTimeCodes(expanded, GridRows, GridColumns, false, now);
        const PreparedPrint layout = PrepareTablePrint(doc, expanded, now);
        ASSERT_TRUE(layout.ok);
        EXPECT_EQ(layout.print.Pages.Count(), c.pages) << c.name;
        const std::string info = Output("pdfinfo '" + pdf.string() + "'");
        const std::size_t at = info.find("Pages:");
        ASSERT_NE(at, std::string::npos) << info;
        // Skips the six characters of "Pages:"; stoi passes over the spaces that follow.
        EXPECT_EQ(std::stoi(info.substr(at + 6)), c.pages) << c.name;
        const std::string date = *FormatDateStamp("$D2", false, now);
        for (int page = 1; page <= c.pages; ++page) {
            const std::string p = std::to_string(page);
            const std::string text =
                Output("pdftotext -layout -f " + p + " -l " + p + " '" + pdf.string() + "' -");
            EXPECT_NE(text.find("Quarterly table"), std::string::npos) << c.name << " " << page;
            EXPECT_NE(text.find("Page " + p), std::string::npos) << c.name << " " << page;
            EXPECT_NE(text.find("Printed " + Trimmed(date)), std::string::npos) << c.name;
            // The page's first and last cells are on it.
            const int downs = static_cast<int>(layout.print.Pages.Down.size());
            // Uses the same down-then-across numbering as DrawTablePage, so the expected cells
            // belong to the page being read.
            const PageBand& rows = layout.print.Pages.Down[(page - 1) % downs];
            const PageBand& columns = layout.print.Pages.Across[(page - 1) / downs];
            // The second cell is taken from row 3 or below, which avoids the heading row and row
            // 2, where the stamp code replaced "R1C1".
            for (const auto& [r, col] : {std::pair{rows.Last, columns.Last},
                                         std::pair{std::max(rows.First, 3), columns.Last}}) {
                // Cells in row 1 or column 1 hold "Col" and "Row" labels, so there is no "RrCc"
                // text to look for.
                if (r < 2 || col < 2) continue;
                const std::string cell =
                    "R" + std::to_string(r - 1) + "C" + std::to_string(col - 1);
                EXPECT_NE(text.find(cell), std::string::npos)
                    << c.name << " " << page << " " << cell;
            }
        }
        // Only the first case passes this condition. It checks that the code in the cell was
        // printed as a date, formatted as "$D1".
        if (c.pages == 1 && c.scale == 1.0F) {
            const std::string all = Output("pdftotext '" + pdf.string() + "' -");
            EXPECT_NE(all.find(Trimmed(*FormatDateStamp("$D1", false, now))), std::string::npos);
        }
    }
}

TEST_F(TablePrinting, AFailingDestinationIsReportedAndNothingIsLeft) {
    TextGrid grid;
    const TableDocument doc = Fixture(grid, 3, 3);
    // The parent folder does not exist, so the output file cannot be created.
    const fs::path pdf = dir_ / "no such folder" / "table.pdf";
    const PrintOutcome done = PrintTable(doc, grid, {"", pdf.string()}, 1, {});
    EXPECT_FALSE(done.ok);
    // rfind with position 0 tests for a prefix. "Cannot print" shows that the failure came from
    // the print job; problems found before it begin with "Cannot start printer".
    EXPECT_EQ(done.message.rfind(std::string(CannotPrint) + "\r\n", 0), 0U) << done.message;
    EXPECT_FALSE(fs::exists(pdf));
}

// A picture of the first page of a two-by-two table, for the developer to look at.
TEST_F(TablePrinting, PageDrawsOnAFrame) {
    TextGrid grid;
    TableDocument doc = Fixture(grid, 60, 10);
    doc.Print.Header = "Quarterly table|Page $p||$d1";
    doc.Print.Footer = "|Footer text";
    doc.Grid.PrintColor = true;
    doc.Cell(1, 1).Format.Bold = true;
    // The low byte is red, so this is yellow; it is painted on grid cell (2, 2), beside the
    // labels.
    doc.Cell(1, 1).BackColor = 0x00FFFF;
    // The grid holds no stamp codes here, so it needs no expansion first. The "$d1" in the header
    // is formatted by PrepareTablePrint itself.
    const PreparedPrint prepared = PrepareTablePrint(doc, grid, {2026, 3, 9, 14, 5});
    ASSERT_TRUE(prepared.ok);
    std::string error;
    auto frame = gfx::OpenFrame(794, 1123, error);
    ASSERT_TRUE(frame) << error;
    gfx::Canvas& canvas = frame->GetCanvas();
    gfx::Brush white;
    canvas.SetBrush(white);
    gfx::Pen none;
    none.visible = false;
    canvas.SetPen(none);
    // DrawTablePage paints neither the paper nor white cells, so the frame gets its white
    // background here.
    canvas.Rectangle({0, 0, 794, 1123});
    EXPECT_TRUE(DrawTablePage(canvas, doc, grid, prepared.print, 1));
    // A page number beyond the layout must be refused.
    EXPECT_FALSE(DrawTablePage(canvas, doc, grid, prepared.print, 99));
    const char* shots = std::getenv("QUORIN_SCREENSHOT_DIR");
    // Without the environment variable the picture goes to the test's own folder, which is deleted
    // when the test passes.
    const fs::path png =
        fs::path(shots != nullptr ? shots : dir_.string()) / "table_print_page.png";
    EXPECT_TRUE(frame->WritePng(png.string())) << frame->Error();
}

// Three fixture tables printed to PDF and their first pages rendered by pdftoppm match the
// pictures kept with the sources within a few pixels: a coloured one-page table with a header
// and footer, a page of a table three down and two across, and a landscape table at 50 %.
TEST_F(TablePrinting, PrintedPagesMatchTheirGoldenPictures) {
    struct Case {
        const char* name;
        int rows, columns;
        float scale;
        int orientation;
        bool colour;
    } cases[] = {
        {"print_one_page", 12, 5, 1.0F, 1, true},
        {"print_three_by_two", 100, 12, 1.0F, 1, false},
        {"print_landscape_half", 70, 16, 0.5F, 2, true},
    };
    const StampTime now{2026, 3, 9, 14, 5};
    const char* shots = std::getenv("QUORIN_SCREENSHOT_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextGrid grid;
        TableDocument doc = Fixture(grid, c.rows, c.columns);
        doc.Page.Scale = c.scale;
        doc.Grid.Orientation = c.orientation;
        doc.Grid.PrintColor = c.colour;
        doc.Print.Header = "Golden table|Page $p";
        doc.Print.Footer = "||$d2";
        doc.Cell(1, 1).Format.Bold = true;
        doc.Cell(1, 1).BackColor = 0x00FFFF;
        doc.Cell(2, 2).Format.ForeColor = 0x0000FF;
        doc.Cell(2, 2).Format.Italic = true;
        grid.SetText(3, 3, "$date");
        const fs::path pdf = dir_ / (std::string(c.name) + ".pdf");
        const PrintOutcome done = PrintTable(doc, grid, {"", pdf.string()}, 1, now);
        ASSERT_TRUE(done.ok) << done.message;
        const fs::path drawn = dir_ / c.name;
        // Renders only the first page. With -singlefile, pdftoppm adds just ".png" to the given
        // name and no page number, which the path below relies on.
        ASSERT_EQ(std::system(("pdftoppm -r 40 -png -f 1 -l 1 -singlefile '" + pdf.string() +
                               "' '" + drawn.string() + "'")
                                  .c_str()),
                  0);
        const fs::path png = drawn.string() + ".png";
        // Copied before the comparison, so the new picture is available even when its golden
        // picture is missing or differs.
        if (shots != nullptr)
            fs::copy_file(png, fs::path(shots) / png.filename(),
                          fs::copy_options::overwrite_existing);
        const fs::path golden = fs::path(QUORIN_TABLES_TESTDATA) / (std::string(c.name) + ".png");
        // A missing golden picture fails the test but does not stop the loop, so one run renders
        // the pictures for all three cases.
        if (!fs::exists(golden)) {
            ADD_FAILURE() << "copy " << png << " there after looking at it";
            continue;
        }
        // compare writes its count of differing pixels to standard error, hence the redirection.
        // The 10% fuzz ignores slight colour differences, such as those at the smoothed edges of
        // letters.
        const std::string out =
            Output("compare -metric AE -fuzz 10% '" + png.string() + "' '" + golden.string() +
                   "' '" + (dir_ / "diff.png").string() + "' 2>&1");
        const std::string size = Output("identify -format '%w %h' '" + golden.string() + "'");
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &width, &height), 2) << size;
        // Fewer than half a percent of the pixels may differ: for a picture of 300 by 400 the
        // limit is 600.
        EXPECT_LT(std::atof(out.c_str()), width * height * 0.005) << out;
    }
}

}  // namespace
}  // namespace quorin::tables
