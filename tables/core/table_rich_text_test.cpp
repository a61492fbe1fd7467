/*
 * Checks how a block of a table grid becomes padded text, which block and file kind an export
 * picks, and how HTML anchors are built and parsed. The text tests put strings in an in-memory
 * grid, describe widths and expressions in a TableDocument, and compare what BuildTextImage or
 * ImageColumnWidths returns. The last test saves such an image as RTF, has an office suite convert
 * it to text and HTML, and compares the results with the image's own PlainText. It needs soffice
 * on the path and is skipped without it.
 */
#include "tables/core/table_rich_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

// Sparse grid held in a map keyed by row and column. A cell that was never set reads as an empty
// string, and setting an empty text removes the entry, so the map never holds blank cells.
class TextGrid : public GridCells {
  public:
    std::string Text(int row, int column) const override {
        const auto at = cells.find({row, column});
        return at == cells.end() ? std::string() : at->second;
    }
    void SetText(int row, int column, const std::string& text) override {
        if (text.empty())
            cells.erase({row, column});
        else
            cells[{row, column}] = text;
    }
    std::map<std::pair<int, int>, std::string> cells;
};

TEST(TextImage, CellsArePaddedByTheirAlignment) {
    TextGrid grid;
    grid.SetText(2, 2, "1234");
    TableDocument doc;
    // Column 1 of the document sets the width of grid column 2 here. The text has four characters
    // in a width of 8, so four blanks are left to place: all after it, all before it, or two on
    // each side.
    doc.Column(1, 1).Width = 8;
    const TextBlock block{2, 2, 2, 2};
    for (const auto& [alignment, text] : std::map<int, std::string>{
             {0, "1234    \r\n"}, {1, "    1234\r\n"}, {2, "  1234  \r\n"}}) {
        const auto formats = [alignment](int, int) {
            TableFont f;
            f.Alignment = alignment;
            return f;
        };
        EXPECT_EQ(BuildTextImage(doc, grid, block, formats).PlainText(), text) << alignment;
    }
}

TEST(TextImage, WidthsGrowWithDefinedCellsOnly) {
    TextGrid grid;
    grid.SetText(1, 2, "a long heading");  // heading row: defined
    grid.SetText(2, 1, "GDP");
    grid.SetText(2, 2, "123456789012");  // row without a definition: not defined
    TableDocument doc;
    doc.Column(1, 1).Width = 9;
    const TextBlock block{1, 2, 1, 2};
    // Grid column 1 comes out at 8 although its longest text has three characters. Grid column 2
    // starts from the 9 set above and grows to 14, the length of "a long heading".
    EXPECT_EQ(ImageColumnWidths(doc, grid, block), (std::vector<int>{8, 14}));
    // With an expression the row counts as defined, so its 16 characters now widen the second
    // column past the heading's 14.
    doc.Row(1, 1).Expression = "GDP";
    grid.SetText(2, 2, "1234567890123456");
    EXPECT_EQ(ImageColumnWidths(doc, grid, block), (std::vector<int>{8, 16}));
}

TEST(TextImage, ExportBlocks) {
    TextGrid grid;
    // The two texts put the last used row at 3 and the last used column at 4, which bounds the
    // blocks expected below.
    grid.SetText(1, 2, "2024");
    grid.SetText(3, 4, "x");
    struct Case {
        const char* name;
        bool flag;
        std::optional<GridSelection> selection;
        // A selection is given as top, left, bottom, right, with -1 for an open side, while a
        // block is first row, last row, first column, last column. So the selection {2, -1, 3, -1}
        // becomes rows 2 to 3 and columns 1 to 4.
        std::optional<TextBlock> block;
    } cases[] = {
        {"whole table", false, std::nullopt, TextBlock{2, 3, 2, 4}},
        {"active cell", true, std::nullopt, TextBlock{5, 5, 6, 6}},
        {"block lowered to the data", true, GridSelection{2, 2, 9, 9}, TextBlock{2, 3, 2, 4}},
        {"whole rows", true, GridSelection{2, -1, 3, -1}, TextBlock{2, 3, 1, 4}},
        {"whole columns", true, GridSelection{-1, 2, -1, 2}, TextBlock{1, 3, 2, 2}},
        {"past the data", true, GridSelection{5, 5, 6, 6}, std::nullopt},
    };
    // The active cell is row 5, column 6. It is exported even though it lies past the data, while
    // a selection that lies wholly past the data gives no block.
    for (const Case& c : cases)
        EXPECT_EQ(GetExportBlock(grid, c.flag, c.selection, 5, 6), c.block) << c.name;
}

TEST(TextImage, FileKinds) {
    // The extension is matched in any case and after a folder part. A bare "rtf" without a dot is
    // no extension.
    const std::pair<const char*, int> cases[] = {{"a.rtf", KindRtf},   {"A.PRI", KindPri},
                                                 {"b.Tab", KindTab},   {"x/y.tbl", KindTbl},
                                                 {"c.txt", KindOther}, {"rtf", KindOther}};
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(TableFileKind(path), kind) << path;
}

TEST(HtmlAnchors, BuiltAndReadBack) {
    struct Case {
        HtmlAnchor anchor;
        const char* text;
    } cases[] = {
        {{"http://x.org/a", "Home", ""}, "<A HREF=\"http://x.org/a\">Home</A>"},
        {{"x.html", "Pic", "i.gif"}, "<A HREF=\"x.html\"><IMG BORDER=0 SRC=\"i.gif\">Pic</A>"},
        {{"x.html", "", "i.gif"}, "<A HREF=\"x.html\"><IMG BORDER=0 SRC=\"i.gif\"></A>"},
    };
    // Each anchor is taken in both directions, so the writer and the parser must agree. An image
    // alone is enough: the third anchor has no text and still passes the check.
    for (const Case& c : cases) {
        EXPECT_EQ(AnchorText(c.anchor), c.text);
        EXPECT_EQ(ParseAnchor(c.text), c.anchor) << c.text;
        EXPECT_EQ(CheckAnchor(c.anchor), "");
    }
    EXPECT_EQ(ParseAnchor("plain text"), HtmlAnchor{});
    EXPECT_EQ(CheckAnchor({"", "t", ""}), AnchorUrlMissing);
    // A text of blanks counts as missing when there is no image.
    EXPECT_EQ(CheckAnchor({"u", " ", ""}), AnchorTextMissing);
}

// Binary mode keeps carriage returns and UTF-8 bytes as they are in the file. A file that cannot
// be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The RTF read back by an office suite: every cell's text in its row and column, and the
// fonts, bold, italic and colours of the formatted cells.
TEST(TextImage, RtfReadsBackInAnOfficeSuite) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
    TextGrid grid;
    grid.SetText(1, 2, "2024");
    grid.SetText(1, 3, "2025");
    // Braces and the backslash are RTF syntax and \xe9 lies outside ASCII, so these texts only
    // survive if the writer escapes them.
    grid.SetText(2, 1, "GDP {a}");
    grid.SetText(3, 1, "Caf\xe9");
    grid.SetText(2, 2, "1.5");
    grid.SetText(2, 3, "2.25");
    grid.SetText(3, 3, "\\7");
    TableDocument doc;
    const auto formats = [](int r, int c) {
        TableFont f;
        f.Name = "Courier New";
        f.Size = 10;
        if (r == 2 && c == 2) {
            f.Bold = true;
            f.ForeColor = 0x0000FF;  // red
        }
        if (r == 2 && c == 3) {
            f.Italic = true;
            f.Name = "DejaVu Serif";
            f.ForeColor = 0xFF0000;  // blue
        }
        if (r == 3 && c == 3) f.Underline = true;
        return f;
    };
    const TextImage image = BuildTextImage(doc, grid, TextBlock{1, 3, 1, 3}, formats);
    // The process id keeps runs at the same time apart, and clearing the folder first drops
    // leftovers from an earlier process with the same id.
    const fs::path dir = fs::temp_directory_path() / ("rich_text_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path rtf = dir / "table.rtf";
    ASSERT_TRUE(SaveTableText(image, rtf.string()));
    // The suite writes its output to the current folder, hence the cd. HOME points there too, so
    // its profile stays out of the user's own, and the timeout ends a conversion that hangs.
    const std::string convert = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                                "' timeout 120 soffice --headless --convert-to ";
    ASSERT_EQ(std::system((convert + "txt:Text table.rtf >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system((convert + "html table.rtf >/dev/null 2>&1").c_str()), 0);
    std::string text = ReadAll(dir / "table.txt");
    // A byte order mark would otherwise make the first line differ.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Runs of blanks may come back as six-per-em spaces before blanks.
        for (std::size_t k; (k = line.find("\xE2\x80\x86 ")) != std::string::npos;)
            line.replace(k, 4, " ");
        lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    std::string plain = image.PlainText();
    std::vector<std::string> expected;
    for (std::size_t at = 0; at < plain.size();) {
        // The search relies on each line of PlainText ending in \r\n, the last one included.
        const std::size_t end = plain.find("\r\n", at);
        expected.push_back(plain.substr(at, end - at));
        at = end + 2;
    }
    // The suite may add lines after the table, so only a shortfall is an error.
    ASSERT_GE(lines.size(), expected.size()) << text;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::string want = expected[i];
        // The office suite writes UTF-8.
        const std::size_t e = want.find('\xe9');
        if (e != std::string::npos) want.replace(e, 1, "\xc3\xa9");
        EXPECT_EQ(lines[i], want) << i;
    }
    std::string html = ReadAll(dir / "table.html");
    EXPECT_NE(html.find("DejaVu Serif"), std::string::npos);
    EXPECT_NE(html.find("Courier New"), std::string::npos);
    // Blanks and line breaks may fall between a tag and its text, so they go before the tag
    // checks. The font names contain blanks and have to be looked up before this.
    std::erase_if(html, [](char ch) { return ch == ' ' || ch == '\n' || ch == '\r'; });
    for (std::size_t k; (k = html.find("\xE2\x80\x86")) != std::string::npos;)
        html.erase(k, 3);
    EXPECT_NE(html.find("<b>1.5"), std::string::npos) << html;
    EXPECT_NE(html.find("<u>\\7"), std::string::npos) << html;
    EXPECT_NE(html.find("<i>2.25"), std::string::npos) << html;
    // TableFont keeps red in the low byte and HTML writes red first, so 0x0000FF shows up as
    // #ff0000 and 0xFF0000 as #0000ff.
    EXPECT_NE(html.find("#ff0000"), std::string::npos);
    EXPECT_NE(html.find("#0000ff"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quorin::tables
