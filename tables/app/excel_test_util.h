// Test-only: a formatted 20 x 10 table for the Excel transfers and a saved workbook's cells as
// openpyxl reads them, with the check that a block carries the table's texts and formats.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tables/core/table_document.h"

namespace quorin::tables::excel_test {

inline constexpr int Rows = 20;
inline constexpr int Columns = 10;

// Every data cell holds an entered text and a format of its own; the table's definitions are
// a series the engine knows and quarters, so that the engine can compute it.
inline TableDocument FormattedTable(const std::string& series = "SALES") {
    TableDocument doc;
    doc.Font.Name = "Times New Roman";
    doc.Font.Size = 10;
    // Colours are held with red in the lowest byte: 0x0000FF is red and 0xFF0000 blue. Rgb turns
    // them into the order the workbook uses.
    const std::int32_t fores[] = {0x0000FF, 0x008000, 0xFF0000, 0x000000};
    const std::int32_t backs[] = {0xFFFFFF, 0xC0FFFF, 0xFFC0C0};
    for (int r = 1; r <= Rows; ++r) {
        doc.Row(1, r).Expression = series;
        doc.Row(1, r).DateGroup = 1;
    }
    for (int c = 1; c <= Columns; ++c) {
        // Four columns make a year: column 1 is 1995Q1, column 5 is 1996Q1 and column 10 is
        // 1997Q2.
        doc.Column(1, c).Expression =
            std::to_string(1995 + (c - 1) / 4) + "Q" + std::to_string((c - 1) % 4 + 1);
        doc.Column(1, c).LabelGroup = 1;
    }
    for (int r = 1; r <= Rows; ++r)
        for (int c = 1; c <= Columns; ++c) {
            // The properties follow different remainders of r and c, so that a transfer that
            // shifts cells or mixes up properties shows. Cell (2, 3), for example, is Courier New
            // 13, bold, neither italic, underlined nor struck through, green on white and centred.
            TableCell& cell = doc.Cell(r, c);
            cell.Text = "R" + std::to_string(r) + "C" + std::to_string(c);
            cell.TextEntered = true;
            cell.Format.Name = (r + c) % 2 == 0 ? "Arial" : "Courier New";
            cell.Format.Size = static_cast<float>(9 + (r % 3) * 2);
            cell.Format.Bold = r % 2 == 0;
            cell.Format.Italic = c % 2 == 0;
            cell.Format.Underline = (r + c) % 3 == 0;
            cell.Format.Strikethru = (r * c) % 5 == 0;
            cell.Format.ForeColor = fores[(r + c) % 4];
            cell.Format.Alignment = (r + 2 * c) % 3;
            // The type is a set of four side bits, 0 to 15, and the style runs from 1 to 5. Cell
            // (2, 3) gets type 9, left and bottom, in style 1. With type 0 the style has no effect
            // on what is expected.
            cell.Border = {(r * 3 + c) % 16, 1 + (r + c) % 5};
            doc.SetCellBackColor(r, c, backs[(r * c) % 3]);
        }
    return doc;
}

// One cell as openpyxl reads it.
struct SheetCell {
    // The texts are kept as the script prints them; a "-" in colour, fill or a side means that the
    // workbook has none.
    std::string value, align, font;
    double size = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    std::string color, fill;
    std::string left, right, top, bottom;
};
// Cells are keyed by sheet row, then column. A cell that was not reported has no entry, which
// differs from an entry with an empty value.
struct SheetCells {
    std::vector<std::string> sheets;
    std::map<std::pair<int, int>, SheetCell> cells;
    std::map<int, double> widths, heights;
};

// Empty parts are kept, so fields hold their positions: "C||x" gives three parts. Even an empty
// line gives one part, which is why the caller may look at p[0] unchecked.
inline std::vector<std::string> SplitBars(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = line.find('|', start);
        parts.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos) return parts;
        start = bar + 1;
    }
}

// The block of the sheet in the saved workbook, read by openpyxl.
inline SheetCells ReadWorkbook(const std::string& path, const std::string& sheet, int r1, int c1,
                               int r2, int c2) {
    // The path and sheet name stand in single quotes, so that names with blanks reach the script
    // as one argument each.
    const std::string command = std::string(QUORIN_PYTHON) + " " + QUORIN_SOURCE_DIR +
                                "/tests/tables/workbook_cells.py '" + path + "' '" + sheet + "' " +
                                std::to_string(r1) + " " + std::to_string(c1) + " " +
                                std::to_string(r2) + " " + std::to_string(c2);
    SheetCells read;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A pipe that cannot be opened gives an empty result without a failure here; ExpectTableAt
    // then stops at its first cell.
    if (pipe == nullptr) return read;
    std::string line;
    // The character is held as an int to tell the end of the stream from a byte of 0xFF. A line is
    // handled when its line feed arrives, so an unfinished last line is dropped.
    for (int ch; (ch = std::fgetc(pipe)) != EOF;) {
        if (ch != '\n') {
            line += static_cast<char>(ch);
            continue;
        }
        const std::vector<std::string> p = SplitBars(line);
        line.clear();
        if (p[0] == "SHEETS") read.sheets.assign(p.begin() + 1, p.end());
        if (p[0] == "W") read.widths[std::stoi(p[1])] = std::stod(p[2]);
        if (p[0] == "H") read.heights[std::stoi(p[1])] = std::stod(p[2]);
        // A cell line has 17 fields: the tag, row, column and 14 properties. Shorter ones are
        // skipped before any index is used, and their cells then count as not found.
        if (p[0] != "C" || p.size() < 17) continue;
        SheetCell& c = read.cells[{std::stoi(p[1]), std::stoi(p[2])}];
        c.value = p[3];
        c.align = p[4];
        c.font = p[5];
        c.size = std::stod(p[6]);
        c.bold = p[7] == "B";
        c.italic = p[8] == "I";
        c.underline = p[9] == "single";
        c.strike = p[10] == "S";
        c.color = p[11];
        c.fill = p[12];
        c.left = p[13];
        c.right = p[14];
        c.top = p[15];
        c.bottom = p[16];
    }
    // Closing waits for the script and gives its exit status, so it comes after all output has
    // been read. A non-zero status fails the test but still returns the cells read so far.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return read;
}

// Each byte is masked to two hex digits, lowest first: 0xC0FFFF becomes "FFFFC0". Six digits and
// the end mark fit the buffer.
inline std::string Rgb(std::int32_t bgr) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF,
                  (bgr >> 16) & 0xFF);
    return text;
}

// Styles outside 1 to 5 give "-", the same mark the script's output has for a side without a line,
// so the two compare directly.
inline std::string LineName(int style) {
    const char* names[] = {"-", "thin", "dashed", "dotted", "dashDot", "dashDotDot"};
    return style >= 0 && style <= 5 ? names[style] : "-";
}

// Data cell (r, c) of the table at sheet cell (top + r - 1, left + c - 1): its text and
// alignment always; with formats its font, colours and borders too, without them none.
inline void ExpectTableAt(const TableDocument& doc, const SheetCells& read, int top, int left,
                          bool formats) {
    const char* aligns[] = {"left", "right", "center"};
    for (int r = 1; r <= Rows; ++r)
        for (int c = 1; c <= Columns; ++c) {
            SCOPED_TRACE("table cell " + std::to_string(r) + "," + std::to_string(c));
            const auto found = read.cells.find({top + r - 1, left + c - 1});
            // A missing cell ends the whole check, not just this round of the loop, because there
            // is nothing to compare. The other checks go on after a mismatch, and the trace above
            // names the cell.
            ASSERT_NE(found, read.cells.end());
            const SheetCell& got = found->second;
            const TableCell& want = doc.Cell(r, c);
            EXPECT_EQ(got.value, want.Text);
            EXPECT_EQ(got.align, aligns[want.Format.Alignment]);
            // Without formats the cell must be plain, which catches formatting sent although text
            // alone was asked for. The four sides are joined, so one comparison covers them.
            if (!formats) {
                EXPECT_EQ(got.fill, "-");
                EXPECT_EQ(got.left + got.right + got.top + got.bottom, "----");
                EXPECT_FALSE(got.bold || got.italic || got.underline || got.strike);
                continue;
            }
            EXPECT_EQ(got.font, want.Format.Name);
            // The sizes made above are 9, 11 and 13, which float and double both hold exactly, so
            // no tolerance is needed.
            EXPECT_DOUBLE_EQ(got.size, want.Format.Size);
            EXPECT_EQ(got.bold, want.Format.Bold);
            EXPECT_EQ(got.italic, want.Format.Italic);
            EXPECT_EQ(got.underline, want.Format.Underline);
            EXPECT_EQ(got.strike, want.Format.Strikethru);
            // Black is the font's own colour: a workbook may leave it out.
            if (want.Format.ForeColor == 0)
                EXPECT_TRUE(got.color == "-" || got.color == "000000") << got.color;
            else
                EXPECT_EQ(got.color, Rgb(want.Format.ForeColor));
            EXPECT_EQ(got.fill, Rgb(want.BackColor));
            // Bits 1, 2, 4 and 8 stand for left, right, top and bottom. Type 9 expects the line at
            // the left and bottom and "-" at the other two, so an extra border fails as well as a
            // missing one.
            const int sides = want.Border.Type;
            const std::string line = LineName(want.Border.Style);
            EXPECT_EQ(got.left, sides & 1 ? line : "-");
            EXPECT_EQ(got.right, sides & 2 ? line : "-");
            EXPECT_EQ(got.top, sides & 4 ? line : "-");
            EXPECT_EQ(got.bottom, sides & 8 ? line : "-");
        }
}

}  // namespace quorin::tables::excel_test
