/*
 * Turns a filled grid into printed pages and reads the texts of the Print Setup boxes.
 * LayoutTablePages builds one PageAxis for rows and one for columns from the page setup, paper and
 * grid sizes, and CutPages splits both by the same rule; PrintRangeOf supplies the block when a
 * selection is printed. ExpandDateTimeCodes changes the grid itself, so its result has to be kept
 * for RestoreDateTimeCodes once printing is done. The box readers, break lists and font sizes all
 * go through ReadNumber, and text that is no number falls back to a default instead of an error.
 */
#include "tables/core/table_print.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "tables/core/engine_exchange.h"

namespace quorin::tables {

namespace {

// A whole text read as a number, blanks around it allowed; nullopt for anything else.
std::optional<double> ReadNumber(std::string_view text) {
    // strtod needs a terminated string, which a string_view does not promise, so the trimmed text
    // is copied.
    const std::string t = Trimmed(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The parse has to reach the end of the text, so "12a" is refused. The finite test refuses
    // "inf", "nan" and values that overflow, such as "1e999".
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The list holds table numbers, one less than the grid index because of the heading row or label
// column: "5, 12" breaks before grid indexes 6 and 13.
bool IsPageBreak(int gridIndex, std::string_view list) {
    if (Trimmed(list).empty()) return false;
    const int n = CountSplitFields(list, ",");
    for (int i = 1; i <= n; ++i) {
        // The bound of 1e9 is tested before rounding, so lround and the added 1 stay in range.
        const auto v = ReadNumber(SplitField(list, i, ","));
        if (v && std::fabs(*v) < 1e9 && std::lround(*v) + 1 == gridIndex) return true;
    }
    return false;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    // toupper is defined for unsigned char values, so a negative char has to be cast first.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool IsRowPageBreak(int gridRow, std::string_view list) {
    return IsPageBreak(gridRow, list);
}
bool IsColumnPageBreak(int gridColumn, std::string_view list) {
    return IsPageBreak(gridColumn, list);
}

StampedCells ExpandDateTimeCodes(GridCells& grid, int lastRow, int lastColumn, bool european,
                                 const StampTime& now) {
    StampedCells cells;
    for (int c = 2; c <= lastColumn; ++c) {
        for (int r = 2; r <= lastRow; ++r) {
            std::string code = Upper(Trimmed(grid.Text(r, c)));
            // The long and bare forms become a three-character code first, since the length test
            // below would drop them.
            if (code == "$DATE" || code == "$D") code.assign("$D1");
            if (code == "$TIME" || code == "$T") code.assign("$T1");
            // This checks just the shape; whether the variant character is known is left to the
            // formatter, whose nullopt leaves the cell alone.
            if (code.size() != 3 || code[0] != '$' || (code[1] != 'D' && code[1] != 'T')) continue;
            const bool date = code[1] == 'D';
            const auto shown =
                date ? FormatDateStamp(code, european, now) : FormatTimeStamp(code, now);
            if (!shown) continue;
            // StampedCell takes the column before the row, the reverse of the grid's Text and
            // SetText.
            cells.push_back({c, r, date ? 0 : 1, code[2]});
            grid.SetText(r, c, *shown);
        }
    }
    return cells;
}

// The code is rebuilt from kind and variant, not from the typed text: a cell that held "$date"
// comes back as "$D1", which expands to the same stamp.
void RestoreDateTimeCodes(GridCells& grid, StampedCells& cells) {
    for (const StampedCell& cell : cells) {
        std::string code(cell.Kind == 0 ? "$D" : "$T");
        code.push_back(cell.Variant);
        grid.SetText(cell.GridRow, cell.GridColumn, code);
    }
    // With the list emptied, a second call changes nothing.
    cells.clear();
}

// Fills a page until the next size plus its gap would reach the available room. With First 2, Base
// 15, Available 1000 and three sizes of 400, the running total is 430, then 845, then 1260, so the
// pages are {2, 3} and {4, 4}.
std::vector<PageBand> CutPages(const PageAxis& axis) {
    std::vector<PageBand> pages;
    if (axis.Sizes.empty()) return pages;
    std::int64_t used = axis.Base;
    // Last below First marks the page as empty. This happens just for the first page, as later
    // ones start with the item that did not fit; a break listed at the first index therefore has
    // no effect.
    PageBand page{axis.First, axis.First - 1};
    for (std::size_t i = 0; i < axis.Sizes.size(); ++i) {
        const int index = axis.First + static_cast<int>(i);
        // A negative size counts as 0 but still costs a gap. The sums are 64-bit so that many
        // large sizes cannot overflow.
        const std::int64_t h = std::max<std::int32_t>(axis.Sizes[i], 0);
        const std::int64_t next = used + h + PrintGapTwips;
        const bool listed =
            axis.Rows ? IsRowPageBreak(index, axis.Breaks) : IsColumnPageBreak(index, axis.Breaks);
        // A page that holds nothing yet takes the row even when it does not fit, so no page
        // is ever blank.
        if ((next >= axis.Available || listed) && page.Last >= page.First) {
            pages.push_back(page);
            page = {index, index};
            // The new page pays for the header and footer again, then for the item that opens it.
            used = axis.Base + h + PrintGapTwips;
        } else {
            page.Last = index;
            used = next;
        }
    }
    // The last page is still open after the loop, and it holds something because Sizes is not
    // empty.
    pages.push_back(page);
    return pages;
}

PreviewArrangement PreviewPagesFor(int pageCount) {
    struct Step {
        int UpTo, Across, Down;
    };
    // Entries are {UpTo, Across, Down} and must rise by UpTo, since the first one that fits is
    // taken: 5 pages give 3 across and 2 down. Above 24 the result is 10 by 10.
    static constexpr Step steps[] = {{1, 1, 1}, {2, 2, 1},  {3, 3, 1},  {4, 2, 2},  {6, 3, 2},
                                     {8, 4, 2}, {12, 4, 3}, {16, 4, 4}, {20, 5, 4}, {24, 6, 4}};
    for (const Step& s : steps)
        if (pageCount <= s.UpTo) return {s.Across, s.Down};
    return {10, 10};
}

// Both factors are bounded before they are multiplied, so the product is at most 100. 3 across and
// 2 down for 6 pages is kept; 11 across and 1 down is too wide and becomes 4 by 3.
PreviewArrangement PreviewArrangementFor(int across, int down, int pageCount) {
    if (pageCount > 1 && across >= 1 && down >= 1 && across <= 10 && down <= 10 &&
        across * down == pageCount)
        return {across, down};
    return PreviewPagesFor(std::max(pageCount, 1));
}

// Converts to inches, limits to 0 to 4 inches and then to twips: "2.54" in centimetres gives 1440.
// Unreadable text gives 0.
std::int32_t GetMargin(std::string_view text, bool centimetres) {
    const auto v = ReadNumber(text);
    if (!v) return 0;
    double inches = centimetres ? *v / 2.54 : *v;
    inches = std::clamp(inches, 0.0, 4.0);
    return static_cast<std::int32_t>(std::lround(inches * TwipsPerInch));
}

// The limit is applied in inches before the unit changes, so the largest centimetre text is
// "10.16". Two decimals lose precision: 1000 twips prints as "0.69", which GetMargin reads as 994.
std::string PutMargin(std::int32_t twips, bool centimetres) {
    double v = std::clamp(static_cast<double>(twips) / TwipsPerInch, 0.0, 4.0);
    if (centimetres) v *= 2.54;
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%.2f", v);
    if (n <= 0) return "0";
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Rounds, then limits: "7.6" with 1 to 5 gives 5. Unreadable or huge numbers give min, even huge
// positive ones. The upper limit is applied last, so it wins if max is below min.
int GetPage(std::string_view text, int min, int max) {
    const auto v = ReadNumber(text);
    if (!v || std::fabs(*v) > 1e9) return min;
    const long n = std::lround(*v);
    return static_cast<int>(std::min<long>(std::max<long>(n, min), max));
}

// Results run from 1 to 100: "0" and unreadable text give 1, "250" gives 100.
int GetCopies(std::string_view text) {
    const auto v = ReadNumber(text);
    if (!v || std::fabs(*v) > 1e9) return 1;
    const long n = std::lround(*v);
    if (n <= 0) return 1;
    return static_cast<int>(std::min<long>(n, 100));
}

// The position in this array is the entry number that ScaleEntryFor and ApplyScaleEntry work with,
// so order and count must change together with them.
const char* const ScaleEntries[ScaleEntryCount] = {
    "Smart Print", "Print 100%", "Adjust 90%", "Adjust 80%", "Adjust 70%", "Adjust 60%",
    "Adjust 50%",  "Adjust 40%", "Adjust 30%", "Adjust 20%", "Adjust 10%"};

// A scale of 0.7 gives 10 - 7 + 1 = 4, "Adjust 70%". Rounding absorbs the inexact float, and the
// clamp maps scales outside the list to its nearest percentage entry.
int ScaleEntryFor(const PageSetup& page) {
    if (page.SmartPrint) return 0;
    const long entry = std::lround(10.0 - 10.0 * static_cast<double>(page.Scale)) + 1;
    return static_cast<int>(std::clamp<long>(entry, 1, 10));
}

// The inverse of ScaleEntryFor: entry 4 gives (10 - 3) / 10 = 0.7. Entry 0 and numbers outside the
// list select Smart Print with the scale reset to 1.
void ApplyScaleEntry(int entry, PageSetup& page) {
    if (entry < 1 || entry >= ScaleEntryCount) {
        page.Scale = 1.0F;
        page.SmartPrint = true;
        return;
    }
    page.Scale = static_cast<float>(std::lround(10.0 - (entry - 1)) / 10.0);
    page.SmartPrint = false;
}

DataExtent LastDataCell(const GridCells& grid) {
    DataExtent extent;
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c)
            if (!grid.Text(r, c).empty()) {
                // Row and column grow independently, so the corner cell itself may be empty: text
                // at (5, 2) and (3, 7) gives row 5 and column 7.
                extent.LastRow = std::max(extent.LastRow, r);
                extent.LastColumn = std::max(extent.LastColumn, c);
            }
    return extent;
}

TablePages LayoutTablePages(const TableDocument& doc, const GridCells& grid,
                            const PrintPaper& paper, const NeededSize& needed,
                            const std::optional<TextBlock>& range) {
    const PageSetup& page = doc.Page;
    const GridSettings& g = doc.Grid;
    DataExtent extent = LastDataCell(grid);
    const bool landscape = g.Orientation == 2;
    // The paper is given upright; orientation 2 swaps its sides.
    const std::int32_t width = landscape ? paper.Height : paper.Width;
    const std::int32_t height = landscape ? paper.Width : paper.Height;
    int first = page.PrintDatesLabels ? 1 : 2;
    int firstColumn = first;
    // The range replaces both starts and the extent without clipping, so it should already fit the
    // grid, as the result of PrintRangeOf does.
    if (range) {
        first = range->FirstRow;
        firstColumn = range->FirstColumn;
        extent = {range->LastRow, range->LastColumn};
    }
    const double factor = page.SmartPrint ? 1.0 : static_cast<double>(page.Scale);
    // Smart Print without a measuring function falls back to the grid's own sizes at factor 1.
    const bool smart = page.SmartPrint && needed;
    const auto scaled = [&](std::int32_t twips) {
        return static_cast<std::int32_t>(std::lround(static_cast<double>(twips) * factor));
    };

    PageAxis rows;
    rows.First = first;
    rows.Available = height - g.TopMargin - g.BottomMargin;
    // With the default 240-twip line, a header raises Base from 15 to 270, and a footer as well to
    // 525. Text of blanks alone takes no room.
    if (!Trimmed(doc.Print.Header).empty()) rows.Base += paper.LineTwips + PrintGapTwips;
    if (!Trimmed(doc.Print.Footer).empty()) rows.Base += paper.LineTwips + PrintGapTwips;
    rows.Breaks = page.RowPageBreaks;
    // Grid indexes start at 1 and the size arrays at 0, hence r - 1; at() throws for an index
    // beyond the array.
    for (int r = first; r <= extent.LastRow; ++r)
        rows.Sizes.push_back(scaled(smart ? needed(true, r) : g.RowTwips.at(r - 1)));

    PageAxis columns;
    // Base keeps its default for columns, since header and footer use up height, not width.
    columns.First = firstColumn;
    columns.Rows = false;
    columns.Available = width - g.LeftMargin - g.RightMargin;
    columns.Breaks = page.ColPageBreaks;
    for (int c = firstColumn; c <= extent.LastColumn; ++c)
        columns.Sizes.push_back(scaled(smart ? needed(false, c) : g.ColumnTwips.at(c - 1)));

    TablePages pages{CutPages(rows), CutPages(columns)};
    // An axis has no sizes when the extent ends before the first printed line, as for an empty
    // grid without labels. A one-line band is put in so that Count is at least 1.
    if (pages.Down.empty()) pages.Down.push_back({first, first});
    if (pages.Across.empty()) pages.Across.push_back({firstColumn, firstColumn});
    return pages;
}

// With labels off and text up to row 40 and column 7, a selection of rows 3 to 200 with column
// bounds of -1 becomes rows 3 to 40 and columns 2 to 7.
std::optional<TextBlock> PrintRangeOf(const TableDocument& doc, const GridCells& grid,
                                      const GridSelection& selection) {
    const DataExtent extent = LastDataCell(grid);
    const int first = doc.Page.PrintDatesLabels ? 1 : 2;
    TextBlock block{selection.Row1, selection.Row2, selection.Col1, selection.Col2};
    if (block.FirstColumn < 1 || block.LastColumn < 1) {
        block.FirstColumn = first;
        block.LastColumn = extent.LastColumn;
    }
    if (block.FirstRow < 1 || block.LastRow < 1) {
        block.FirstRow = first;
        block.LastRow = extent.LastRow;
    }
    block.FirstRow = std::max(block.FirstRow, first);
    block.FirstColumn = std::max(block.FirstColumn, first);
    block.LastRow = std::min(block.LastRow, extent.LastRow);
    block.LastColumn = std::min(block.LastColumn, extent.LastColumn);
    // Covers a selection wholly beyond the text or wholly inside unprinted headings, and one whose
    // bounds are reversed.
    if (block.LastRow < block.FirstRow || block.LastColumn < block.FirstColumn) return std::nullopt;
    return block;
}

// Walks the codes once, adding plain text to the current part. For page 3, "/l/fb1Table/rPage /p"
// gives a bold font, "Table" on the left and "Page 3" on the right. Empty codes give no lines;
// other input gives at least one.
PrintBand ReadPrintCodes(std::string_view codes, int page) {
    PrintBand band;
    if (codes.empty()) return band;
    band.Lines.emplace_back();
    std::string* part = &band.Lines.back().Left;
    // Moves i past the closing quote. Without an opening quote it returns an empty text and leaves
    // i alone; without a closing one it takes the rest.
    const auto quoted = [&](std::size_t& i) {
        std::string value;
        if (i < codes.size() && codes[i] == '"') {
            const std::size_t end = codes.find('"', i + 1);
            const std::size_t stop = end == std::string_view::npos ? codes.size() : end;
            value.assign(codes.substr(i + 1, stop - i - 1));
            i = end == std::string_view::npos ? codes.size() : end + 1;
        }
        return value;
    };
    // Uses up one character whatever it is; anything but '1' means off.
    const auto flag = [&](std::size_t& i) {
        const bool on = i < codes.size() && codes[i] == '1';
        if (i < codes.size()) ++i;
        return on;
    };
    for (std::size_t i = 0; i < codes.size();) {
        // A slash that ends the codes has no letter after it and is kept as text.
        if (codes[i] != '/' || i + 1 >= codes.size()) {
            part->push_back(codes[i++]);
            continue;
        }
        const char code = codes[i + 1];
        i += 2;
        switch (code) {
            case '/':
                part->push_back('/');
                break;
            case 'l':
                part = &band.Lines.back().Left;
                break;
            case 'c':
                part = &band.Lines.back().Centre;
                break;
            case 'r':
                part = &band.Lines.back().Right;
                break;
            case 'n':
                band.Lines.emplace_back();
                // Adding a line can move the vector's elements, so part must be pointed at the new
                // line before it is used again.
                part = &band.Lines.back().Left;
                break;
            case 'p':
                *part += std::to_string(page);
                break;
            case 'f': {
                const char what = i < codes.size() ? codes[i] : '\0';
                if (what == 'n') {
                    ++i;
                    band.Font.Name = quoted(i);
                } else if (what == 'z') {
                    ++i;
                    const auto size = ReadNumber(quoted(i));
                    // A size that is unreadable or outside the range leaves the font's size as it
                    // was.
                    if (size && *size > 0 && *size < 1000)
                        band.Font.Size = static_cast<float>(*size);
                } else if (what == 'b' || what == 'i' || what == 'u' || what == 'k') {
                    ++i;
                    const bool on = flag(i);
                    if (what == 'b') band.Font.Bold = on;
                    if (what == 'i') band.Font.Italic = on;
                    if (what == 'u') band.Font.Underline = on;
                    if (what == 'k') band.Font.Strikethru = on;
                } else {
                    // "/fsN" keeps the font as slot N and "/fN" takes it: one font per band.
                    if (what == 's') ++i;
                    // The slot digits are skipped so that they do not land in the printed text.
                    while (i < codes.size() && std::isdigit(static_cast<unsigned char>(codes[i])))
                        ++i;
                }
                break;
            }
            default:
                // An unknown code stays visible as typed, slash included.
                part->push_back('/');
                part->push_back(code);
                break;
        }
    }
    return band;
}

// Just a count of 1 takes the singular, so 0 reads "0 Pages".
std::string PageCountLabel(int down, int across) {
    std::string label(" ");
    label += std::to_string(down);
    label += down == 1 ? " Page " : " Pages ";
    label += "Down, ";
    label += std::to_string(across);
    label += across == 1 ? " Page " : " Pages ";
    label += "Across";
    return label;
}

}  // namespace quorin::tables
