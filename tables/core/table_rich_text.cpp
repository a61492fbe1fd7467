/*
 * Turns a block of the grid into column-aligned text and writes it as plain text or RTF, and
 * builds and reads the HTML anchors that cells may hold. GetExportBlock chooses the block,
 * BuildTextImage pads its cells to the widths from ImageColumnWidths, and the resulting pieces are
 * joined by PlainText or Rtf. SaveTableText picks between those two by the file ending. Grid
 * indexes count the heading row and label column as 1, so document rows and columns are one lower.
 */
#include "tables/core/table_rich_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/profile/file_replace.h"

namespace quorin::tables {

namespace {

// Row and column are tracked separately and need not belong to one cell: texts at (9, 2) and (3,
// 7) give 9 and 7. Both stay 0 when no text is found, which callers rely on to get an invalid
// block.
struct LastText {
    int Row = 0;
    int Column = 0;
};

LastText LastHoldingText(const GridCells& grid, int fromRow, int fromColumn) {
    LastText last;
    for (int r = fromRow; r <= GridRows; ++r)
        for (int c = fromColumn; c <= GridColumns; ++c)
            if (!grid.Text(r, c).empty()) {
                last.Row = std::max(last.Row, r);
                last.Column = std::max(last.Column, c);
            }
    return last;
}

// Headings and labels always count as defined. A data cell does when its row has an expression
// that is not blank in some label group, or its column has one in some date group.
bool DefinedCell(const TableDocument& doc, int gridRow, int gridColumn) {
    if (gridRow <= 1 || gridColumn <= 1) return true;
    for (int g = 1; g <= doc.Header.LabelGroupCount; ++g)
        if (!Trimmed(doc.Row(g, gridRow - 1).Expression).empty()) return true;
    for (int g = 1; g <= doc.Header.DateGroupCount; ++g)
        if (!Trimmed(doc.Column(g, gridColumn - 1).Expression).empty()) return true;
    return false;
}

// Text already at or over the width is returned whole, never cut. Alignment 1 pads in front, 2 on
// both sides, any other value behind.
std::string Padded(std::string text, int width, int alignment) {
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    if (text.size() >= w) return text;
    const std::size_t room = w - text.size();
    if (alignment == 1) return std::string(room, ' ') + text;
    if (alignment == 2) {
        // An odd space goes to the front: 3 characters in a width of 8 leave 5, split as 3 before
        // and 2 after.
        const std::size_t front = (room + 1) / 2;
        return std::string(front, ' ') + text + std::string(room - front, ' ');
    }
    return text + std::string(room, ' ');
}

std::string RtfEscaped(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        // The unsigned value is needed for the range test and the hex digits below; a negative
        // char would index outside the digit table.
        const auto c = static_cast<unsigned char>(ch);
        // Backslash and braces are RTF syntax, so they get a backslash. Tab, line feed and
        // carriage return must be tested before the range below 32, or they would be written as
        // hex escapes.
        if (ch == '\\' || ch == '{' || ch == '}') {
            out += '\\';
            out += ch;
        } else if (ch == '\t') {
            // The trailing space ends the control word and is not shown as text.
            out += "\\tab ";
        } else if (ch == '\n') {
            out += "\\par\r\n";
        } else if (ch == '\r') {
            // CR LF is one paragraph mark; a lone CR is dropped.
        } else if (c >= 128 || c < 32) {
            // Other bytes become two hex digits, for example byte 0xE9 becomes \'e9.
            out += "\\'";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    // toupper needs a value in the unsigned char range, so the cast keeps bytes above 127 valid.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The text between open and the next close after from; nullopt when either is missing.
std::optional<std::pair<std::string, std::size_t>> Between(std::string_view text,
                                                           std::string_view open,
                                                           std::string_view close,
                                                           std::size_t from = 0) {
    const std::size_t a = text.find(open, from);
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t start = a + open.size();
    const std::size_t b = text.find(close, start);
    if (b == std::string_view::npos) return std::nullopt;
    // The second value is the position just past the closing text, where a caller can go on
    // reading.
    return std::make_pair(std::string(text.substr(start, b - start)), b + close.size());
}

}  // namespace

std::optional<TextBlock> GetExportBlock(const GridCells& grid, bool selectionFlag,
                                        const std::optional<GridSelection>& selection,
                                        int activeRow, int activeColumn) {
    TextBlock block;
    if (!selectionFlag) {
        // Searching from row and column 2 leaves headings and labels out. An empty table gives a
        // last row of 0, below the first row, and so no block.
        const LastText last = LastHoldingText(grid, 2, 2);
        block = {2, last.Row, 2, last.Column};
    } else if (selection) {
        const LastText last = LastHoldingText(grid, 1, 1);
        block = {selection->Row1, selection->Row2, selection->Col1, selection->Col2};
        // A negative column marks whole rows, and a negative row below marks whole columns; that
        // direction then runs from 1 to the last text.
        if (selection->Col1 < 0 || selection->Col2 < 0) {
            block.FirstColumn = 1;
            block.LastColumn = last.Column;
        }
        if (selection->Row1 < 0 || selection->Row2 < 0) {
            block.FirstRow = 1;
            block.LastRow = last.Row;
        }
        // This must follow the whole-row and whole-column handling. Rows 5 to 200 with text ending
        // at row 101 become 5 to 101, while rows 150 to 160 become 150 to 101 and are refused
        // below.
        block.LastColumn = std::min(block.LastColumn, last.Column);
        block.LastRow = std::min(block.LastRow, last.Row);
    } else {
        // The active cell is not compared with the last text, so an empty cell still gives a block
        // of one.
        block = {activeRow, activeRow, activeColumn, activeColumn};
    }
    block.LastRow = std::min(block.LastRow, GridRows);
    block.LastColumn = std::min(block.LastColumn, GridColumns);
    if (block.FirstRow < 1 || block.FirstColumn < 1 || block.LastRow < block.FirstRow ||
        block.LastColumn < block.FirstColumn)
        return std::nullopt;
    return block;
}

CellFormatOf DocumentFormats(const TableDocument& doc) {
    // The document is captured by reference, so it must outlive the returned function.
    return [&doc](int gridRow, int gridColumn) {
        if (gridRow <= 1 || gridColumn <= 1) return doc.Font;
        return doc.Cell(gridRow - 1, gridColumn - 1).Format;
    };
}

// The result is indexed from the block's first column, not from grid column 1. Definition widths
// of 10 and 12 with a defined text of 15 characters give 15; text in an undefined cell does not
// widen the column.
std::vector<int> ImageColumnWidths(const TableDocument& doc, const GridCells& grid,
                                   const TextBlock& block) {
    std::vector<int> widths;
    for (int c = block.FirstColumn; c <= block.LastColumn; ++c) {
        int width = 8;
        if (c > 1)
            for (int g = 1; g <= doc.Header.DateGroupCount; ++g)
                width = std::max(width, doc.Column(g, c - 1).Width);
        for (int r = block.FirstRow; r <= block.LastRow; ++r)
            if (DefinedCell(doc, r, c))
                width = std::max(width, static_cast<int>(grid.Text(r, c).size()));
        widths.push_back(width);
    }
    return widths;
}

TextImage BuildTextImage(const TableDocument& doc, const GridCells& grid, const TextBlock& block,
                         const CellFormatOf& formats) {
    const std::vector<int> widths = ImageColumnWidths(doc, grid, block);
    TextImage image;
    for (int r = block.FirstRow; r <= block.LastRow; ++r) {
        for (int c = block.FirstColumn; c <= block.LastColumn; ++c) {
            ImagePiece piece;
            piece.format = formats(r, c);
            piece.text =
                Padded(grid.Text(r, c), widths.at(c - block.FirstColumn), piece.format.Alignment);
            // The separator is added after padding, so it does not count towards the column width.
            piece.text += c == block.LastColumn ? "\r\n" : "\t";
            image.pieces.push_back(std::move(piece));
        }
    }
    return image;
}

std::string TextImage::PlainText() const {
    std::string out;
    for (const ImagePiece& piece : pieces)
        out += piece.text;
    return out;
}

std::string TextImage::Rtf() const {
    std::vector<std::string> fonts;
    std::vector<std::int32_t> colours;
    // Returns the position of a value in the list, appending it first when it is new, so repeated
    // fonts and colours share one entry.
    const auto index = [](auto& list, const auto& value) {
        const auto at = std::find(list.begin(), list.end(), value);
        if (at != list.end()) return static_cast<int>(at - list.begin());
        list.push_back(value);
        return static_cast<int>(list.size() - 1);
    };
    // The tables come before the text in the file, so this pass collects fonts and colours first;
    // the second pass then merely looks up their numbers.
    for (const ImagePiece& piece : pieces) {
        index(fonts, piece.format.Name);
        index(colours, piece.format.ForeColor);
    }
    // The header names font 0 as the default, so an image without pieces still needs one font.
    if (fonts.empty()) fonts.emplace_back("Courier New");
    std::string out = "{\\rtf1\\ansi\\deff0\r\n{\\fonttbl";
    for (std::size_t k = 0; k < fonts.size(); ++k)
        out += "{\\f" + std::to_string(k) + "\\fnil " + RtfEscaped(fonts[k]) + ";}";
    // The lone semicolon is the empty entry 0, the automatic colour; listed colours therefore
    // start at 1, and \cf adds 1 to the index.
    out += "}\r\n{\\colortbl;";
    for (const std::int32_t c : colours)
        out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) +
               "\\blue" + std::to_string((c >> 16) & 0xFF) + ";";
    out += "}\r\n\\pard\\plain\r\n";
    for (const ImagePiece& piece : pieces) {
        const TableFont& f = piece.format;
        // RTF sizes count half points: 8.25 points become 16.5 and round to 17. Clamping limits
        // the result to 2 to 3276.
        const long halfPoints =
            std::lround(std::clamp(static_cast<double>(f.Size), 1.0, 1638.0) * 2);
        // The braces around a piece limit its formatting, so bold or italic needs no switching off
        // before the next one.
        out += "{\\f" + std::to_string(index(fonts, f.Name)) + "\\fs" + std::to_string(halfPoints);
        out += "\\cf" + std::to_string(index(colours, f.ForeColor) + 1);
        if (f.Bold) out += "\\b";
        if (f.Italic) out += "\\i";
        if (f.Underline) out += "\\ul";
        if (f.Strikethru) out += "\\strike";
        // This space ends the last control word; without it a cell starting with 5 after \cf1
        // would read as \cf15.
        out += ' ';
        out += RtfEscaped(piece.text);
        out += '}';
    }
    out += "}\r\n";
    return out;
}

int TableFileKind(std::string_view path) {
    // Without this guard the unsigned subtraction below would wrap on a shorter path.
    if (path.size() < 4) return KindOther;
    const std::string ending = Upper(path.substr(path.size() - 4));
    if (ending == ".RTF") return KindRtf;
    if (ending == ".PRI") return KindPri;
    if (ending == ".TAB") return KindTab;
    if (ending == ".TBL") return KindTbl;
    return KindOther;
}

bool SaveTableText(const TextImage& image, const std::string& path) {
    const int kind = TableFileKind(path);
    if (kind != KindRtf && kind != KindPri) return false;
    return platform::ReplaceFileWhole(path, kind == KindRtf ? image.Rtf() : image.PlainText());
}

std::string AnchorText(const HtmlAnchor& anchor) {
    std::string out = "<A HREF=\"" + Trimmed(anchor.Url) + "\">";
    const std::string image = Trimmed(anchor.Image);
    // A blank image leaves out the whole image element.
    if (!image.empty()) out += "<IMG BORDER=0 SRC=\"" + image + "\">";
    out += Trimmed(anchor.Text) + "</A>";
    return out;
}

// Finds the exact spelling that AnchorText writes, including letter case. The display text starts
// after whichever of the two openings ends later, and stays empty without a closing tag.
HtmlAnchor ParseAnchor(std::string_view cell) {
    HtmlAnchor anchor;
    std::size_t after = std::string_view::npos;
    if (const auto url = Between(cell, "<A HREF=\"", "\">")) {
        anchor.Url = url->first;
        after = url->second;
    }
    if (const auto image = Between(cell, "<IMG BORDER=0 SRC=\"", "\">")) {
        anchor.Image = image->first;
        // npos is the largest value, so it is replaced by 0 first; otherwise max would keep it and
        // a cell with just an image would lose its text.
        after = std::max(after == std::string_view::npos ? 0 : after, image->second);
    }
    if (after != std::string_view::npos) {
        const std::size_t end = cell.find("</A>", after);
        if (end != std::string_view::npos)
            anchor.Text = std::string(cell.substr(after, end - after));
    }
    return anchor;
}

// The URL is checked first, so its message wins when several boxes are blank. An image alone is
// enough to display.
std::string CheckAnchor(const HtmlAnchor& anchor) {
    if (Trimmed(anchor.Url).empty()) return AnchorUrlMissing;
    if (Trimmed(anchor.Text).empty() && Trimmed(anchor.Image).empty()) return AnchorTextMissing;
    return {};
}

}  // namespace quorin::tables
