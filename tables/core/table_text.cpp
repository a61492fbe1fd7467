/*
 * Moves a table's cells to and from text. An export picks a block, renders all its lines into one
 * string in memory and hands that string to the file replacement in a single call. An import reads
 * the file into memory, works out the target block and makes its refusals, and only then walks the
 * text and sets cells. Rows and columns count from 1; row 1 and column 1 hold headings and labels,
 * so the default blocks start at 2. No state is kept between calls.
 */
#include "tables/core/table_text.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/profile/file_replace.h"

namespace quorin::tables {

namespace {

// Starting at 2 gives a grid without data the one-cell block 2..2 rather than an inverted range.
struct Extent {
    int LastRow = 2;
    int LastColumn = 2;
};

Extent DataExtent(const GridCells& grid) {
    Extent e;
    for (int r = 2; r <= GridRows; ++r)
        for (int c = 2; c <= GridColumns; ++c)
            if (!grid.Text(r, c).empty()) {
                e.LastRow = std::max(e.LastRow, r);
                e.LastColumn = std::max(e.LastColumn, c);
            }
    return e;
}

// The width in characters of a grid column in the fixed-width form.
int FieldWidth(const TableDocument& doc, int gridColumn) {
    // Grid column 1 holds the labels, so grid column c is the table's column c - 1. A column width
    // of 0 means none of its own, and the table's general width applies.
    if (gridColumn <= 1) return doc.Options.LabelColumnWidth;
    const int width = doc.Column(doc.CurrentDateGroup, gridColumn - 1).Width;
    return width == 0 ? doc.Options.ColumnWidth : width;
}

std::string FixedLine(const TableDocument& doc, const GridCells& grid, int row, int first,
                      int last) {
    std::string line;
    std::size_t start = 0;
    for (int c = first; c <= last; ++c) {
        // A negative width counts as 0; cast directly to size_t it would become a huge field.
        const std::size_t width = static_cast<std::size_t>(std::max(FieldWidth(doc, c), 0));
        // The corner cell always comes out as one blank, whatever text it holds.
        std::string piece = (row == 1 && c == 1) ? std::string(" ") : grid.Text(row, c);
        if (!piece.empty() && !(row == 1 && c == 1)) {
            // The cut must come before the padding, or width - piece.size() would wrap around.
            // With width 3, "2.25" becomes "2.2"; with width 8, "42" gets six blanks in front.
            if (c >= 3) {
                if (piece.size() > width) piece.resize(width);
                piece.insert(0, width - piece.size(), ' ');
            }
            // This blank lies past a full field, so the next field's resize drops it; after the
            // last field it stays, as in "2.2 ".
            piece.push_back(' ');
        }
        // The field starts here whatever the one before left: a longer text is cut, a shorter
        // one or an empty field filled with blanks.
        line.resize(start, ' ');
        line += piece;
        start += width;
    }
    return line;
}

}  // namespace

TextBlock ExportBlockOf(const GridCells& grid, const std::optional<GridSelection>& selection) {
    const Extent e = DataExtent(grid);
    TextBlock block{2, e.LastRow, 2, e.LastColumn};
    if (!selection) return block;
    const GridSelection& s = *selection;
    // Rows and columns are decided separately: a bound below 1 leaves that direction at the data
    // extent set above.
    if (s.Row1 >= 1) {
        block.FirstRow = s.Row1;
        block.LastRow = s.Row2;
    }
    if (s.Col1 >= 1) {
        block.FirstColumn = s.Col1;
        block.LastColumn = s.Col2;
    }
    return block;
}

std::string ExportText(const TableDocument& doc, const GridCells& grid, const TextBlock& block,
                       bool tabs) {
    std::string out;
    for (int r = block.FirstRow; r <= block.LastRow; ++r) {
        // The scan starts at column 1, so last can lie left of the block. The row then yields a
        // bare line end, which keeps later rows in their places on import.
        int last = 1;
        for (int c = 1; c <= block.LastColumn; ++c)
            if (!grid.Text(r, c).empty()) last = c;
        if (tabs) {
            for (int c = block.FirstColumn; c <= last; ++c) {
                if (c > block.FirstColumn) out.push_back('\t');
                out += grid.Text(r, c);
            }
        } else {
            out += FixedLine(doc, grid, r, block.FirstColumn, last);
        }
        out += "\r\n";
    }
    return out;
}

std::optional<std::string> ExportFileName(std::string_view typed) {
    std::string name(typed);
    if (name.empty()) return std::nullopt;
    // Dots are counted over the entire typed string: "table" becomes "table.PRI", "table.txt"
    // stays, "a.b.c" is refused.
    const auto dots = std::count(name.begin(), name.end(), '.');
    if (dots > 1) return std::nullopt;
    if (dots == 0) name += ".PRI";
    return name;
}

TextFileOutcome ExportTable(const std::string& path, const TableDocument& doc,
                            const GridCells& grid, const std::optional<GridSelection>& selection,
                            bool tabs) {
    const std::string text = ExportText(doc, grid, ExportBlockOf(grid, selection), tabs);
    if (!platform::ReplaceFileWhole(path, text))
        return {false, std::string(ExportErrorMessage) + "\r\n" + path};
    return {true, std::string(ExportedMessage) + "\r" + path};
}

TextBlock ImportBlockOf(const std::optional<GridSelection>& selection) {
    TextBlock block{2, GridRows, 2, GridColumns};
    if (!selection) return block;
    const GridSelection& s = *selection;
    if (s.Row1 >= 1) {
        block.FirstRow = s.Row1;
        // Only the far end is limited to the grid. A selection starting beyond it gives an
        // inverted block, which ImportTextFile refuses.
        block.LastRow = std::min(s.Row2, GridRows);
    }
    if (s.Col1 >= 1) {
        block.FirstColumn = s.Col1;
        block.LastColumn = std::min(s.Col2, GridColumns);
    }
    return block;
}

void PasteTextIntoBlock(std::string_view text, GridCells& grid, const TextBlock& block) {
    int row = block.FirstRow;
    int column = block.FirstColumn;
    std::string field;
    // A field right of the block is dropped, but the buffer is still cleared so its text cannot
    // run into the next field. Empty fields are set too.
    const auto put = [&] {
        if (row <= block.LastRow && column <= block.LastColumn) grid.SetText(row, column, field);
        field.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            put();
            ++column;
        } else if (c == '\r' || c == '\n') {
            put();
            // CR LF must count as one line end, or the LF would move down a second row.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++row;
            column = block.FirstColumn;
            if (row > block.LastRow) return;
        } else {
            field.push_back(c);
        }
    }
    // Stores a last line that has no line end. Text ending in a line end leaves nothing here, so
    // the row after it is untouched.
    if (!field.empty()) put();
}

TextFileOutcome ImportTextFile(const std::string& path, GridCells& grid,
                               const std::optional<GridSelection>& selection, bool check,
                               const std::function<void()>& beforePaste) {
    if (path.empty()) return {false, {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {false, ImportErrorMessage};
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return {false, ImportErrorMessage};
    const TextBlock block = ImportBlockOf(selection);
    // An inverted block has no cell to paste into and is refused before the grid is touched.
    if (block.LastRow < block.FirstRow || block.LastColumn < block.FirstColumn)
        return {false, ImportErrorMessage};
    if (check) {
        const bool control = std::any_of(text.begin(), text.end(), [](char ch) {
            // Without the cast, bytes from 128 up would be negative where char is signed, and
            // accented text would be refused as control characters.
            const auto u = static_cast<unsigned char>(ch);
            return u < 32 && ch != '\t' && ch != '\n' && ch != '\r';
        });
        if (control) return {false, NotTextMessage};
        // One TAB anywhere is enough. A one-column block is exempt because its export has no TABs.
        if (text.find('\t') == std::string::npos && block.LastColumn > block.FirstColumn)
            return {false, NotTabbedMessage};
    }
    // Calling an empty std::function throws, and the declared default is empty.
    if (beforePaste) beforePaste();
    PasteTextIntoBlock(text, grid, block);
    return {true, {}};
}

}  // namespace quorin::tables
