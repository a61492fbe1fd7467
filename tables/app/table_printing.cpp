/*
 * Turns a table and its grid texts into drawn pages and a print job. PrintTable is the full path:
 * it expands the date and time codes in the grid, has PrepareTablePrint settle the header, footer,
 * line height and page layout, sends the result through PrintTablePages, and then puts the codes
 * back. PrintTablePages asks DrawTablePage for one page at a time, and DrawTablePage needs only a
 * canvas and a prepared layout, so it works without a job. Layout sizes are in twips and become
 * canvas units at drawing time.
 */
#include "tables/app/table_printing.h"

#include <algorithm>

#include "platform/ui/text_codec.h"
#include "tables/core/table_names.h"
#include "tables/core/table_rich_text.h"

namespace quorin::tables {

namespace {

gfx::Pen NoPen() {
    gfx::Pen pen;
    pen.visible = false;
    return pen;
}

gfx::Brush NoBrush() {
    gfx::Brush brush;
    brush.style = gfx::BrushStyle::none;
    return brush;
}

// A twip is 1/1440 inch, so at 96 dpi one canvas unit is 15 twips and a 1200 twip column is drawn
// 80 units wide. Callers divide twips by this value.
constexpr double TwipsPerUnit(double dpi) {
    return 1440.0 / dpi;
}

// The lowest byte is red and the third byte is blue, so 0x00FFFF becomes {255, 255, 0}, yellow.
gfx::Color ColourOf(std::int32_t bgr) {
    return {static_cast<std::uint8_t>(bgr & 0xFF), static_cast<std::uint8_t>((bgr >> 8) & 0xFF),
            static_cast<std::uint8_t>((bgr >> 16) & 0xFF)};
}

gfx::TextStyle StyleOf(const TableFont& font, double scale, bool colour) {
    gfx::TextStyle style;
    style.face = font.Name == "MS Sans Serif" ? std::string("Sans") : font.Name;
    // The clamp keeps a strongly reduced font at 1 point or more: 8 points at a scale of 0.5 gives
    // 4, while 8 at 0.1 would give 0.8 and is raised to 1.
    style.size_points = std::clamp(static_cast<double>(font.Size) * scale, 1.0, 400.0);
    style.bold = font.Bold;
    style.italic = font.Italic;
    style.underline = font.Underline;
    style.strikeout = font.Strikethru;
    style.color = colour ? ColourOf(font.ForeColor) : gfx::Color{0, 0, 0};
    return style;
}

// Converts twips to centimetres: 1440 twips are one inch, 2.54 cm. Width and height are not
// swapped for landscape here, because the orientation goes to the print job separately.
gfx::PageSize PaperSize(const PrintPaper& paper) {
    return {paper.Width * 2.54 / 1440.0, paper.Height * 2.54 / 1440.0};
}

// The header's or footer's lines from the top (or up from the bottom) of the printable area.
bool DrawBand(gfx::Canvas& canvas, const PrintBand& band, const TableFont& colours, bool colour,
              double left, double right, double y, double lineHeight, bool fromBottom) {
    if (band.Lines.empty()) return true;
    // The band brings its own font, but its colour comes from the page's header or footer font.
    // The style therefore starts black and takes that colour only when printing in colour.
    gfx::TextStyle style = StyleOf(band.Font, 1.0, false);
    if (colour) style.color = ColourOf(colours.ForeColor);
    bool ok = true;
    const auto count = static_cast<double>(band.Lines.size());
    for (std::size_t i = 0; i < band.Lines.size(); ++i) {
        // From the bottom, y is the lower edge of the last line, and the lines still read
        // downwards. With y = 1000, a line height of 20 and two lines, the tops are 960 and 980.
        const double top = fromBottom ? y - (count - static_cast<double>(i)) * lineHeight
                                      : y + static_cast<double>(i) * lineHeight;
        const PrintLine& line = band.Lines[i];
        const std::pair<const std::string*, gfx::TextAnchor> parts[] = {
            {&line.Left, gfx::TextAnchor::top_left},
            {&line.Centre, gfx::TextAnchor::top_center},
            {&line.Right, gfx::TextAnchor::top_right}};
        for (const auto& [text, anchor] : parts) {
            if (text->empty()) continue;
            style.anchor = anchor;
            // The call stands before "&& ok" so that it still runs after an earlier failure. The
            // rest of the band is drawn and the failure is kept for the return value.
            ok = canvas.SetTextStyle(style) && ok;
            // Centred text sits midway between the margins, which is not the middle of the paper
            // when the left and right margins differ.
            const double x = anchor == gfx::TextAnchor::top_left    ? left
                             : anchor == gfx::TextAnchor::top_right ? right
                                                                    : (left + right) / 2;
            ok = canvas.Text({x, top}, ui::FromModelText(*text)) && ok;
        }
    }
    return ok;
}

}  // namespace

PreparedPrint PrepareTablePrint(const TableDocument& doc, const GridCells& grid,
                                const StampTime& now, const PrintPaper& paper,
                                const std::optional<TextBlock>& range) {
    PreparedPrint prepared;
    const bool european = doc.Options.EuropeanFormat != 0;
    // A three character code with d or D in second place, such as "$D1", is a date; any other code
    // goes to the time formatter. The lambda holds references to this call's arguments, so it must
    // not outlive the call.
    const StampFormatter stamp = [&](std::string_view code) -> std::optional<std::string> {
        if (code.size() == 3 && (code[1] == 'd' || code[1] == 'D'))
            return FormatDateStamp(code, european, now);
        return FormatTimeStamp(code, now);
    };
    const PrintCodes header = HeaderCodes(doc.Print.Header, doc.Page, stamp);
    const PrintCodes footer = FooterCodes(doc.Print.Footer, doc.Page, stamp);
    // A stamp that cannot be formatted ends the preparation before any layout is made, with ok
    // still false and Pages left empty.
    if (header.failed || footer.failed) {
        prepared.error = header.failed ? DateStampError : TimeStampError;
        return prepared;
    }
    prepared.print.HeaderCodes = header.text;
    prepared.print.FooterCodes = footer.text;
    // The order matters: the paper is copied first, then its LineTwips is replaced, and only then
    // does the layout read it. Whatever LineTwips the caller passed in is lost.
    prepared.print.Paper = paper;
    // One printed line of the header font as the paper takes it: the point size and a gap.
    prepared.print.Paper.LineTwips =
        static_cast<std::int32_t>(std::max(doc.Page.HeaderFont.Size, doc.Page.FooterFont.Size) *
                                  static_cast<double>(doc.Page.Scale) * 20.0 * 1.2);
    prepared.print.Pages = LayoutTablePages(doc, grid, prepared.print.Paper, {}, range);
    prepared.ok = true;
    return prepared;
}

bool DrawTablePage(gfx::Canvas& canvas, const TableDocument& doc, const GridCells& grid,
                   const TablePrint& print, int page) {
    const TablePages& pages = print.Pages;
    if (page < 1 || page > pages.Count()) return false;
    const int downCount = static_cast<int>(pages.Down.size());
    // Page numbers run down the rows first. With three bands down and two across, page 5 has index
    // 4, which gives row band 4 % 3 = 1 and column band 4 / 3 = 1, both counted from 0.
    const PageBand& rows = pages.Down.at(static_cast<std::size_t>((page - 1) % downCount));
    const PageBand& columns = pages.Across.at(static_cast<std::size_t>((page - 1) / downCount));
    const GridSettings& g = doc.Grid;
    const bool landscape = g.Orientation == 2;
    const double unit = TwipsPerUnit(canvas.Resolution());
    // Print.Paper stays in portrait terms, so landscape swaps the sides here. The margins are then
    // taken from the swapped sides, which keeps the left margin on the left of the page as it is
    // read.
    const double pageWidth = (landscape ? print.Paper.Height : print.Paper.Width) / unit;
    const double pageHeight = (landscape ? print.Paper.Width : print.Paper.Height) / unit;
    const double left = g.LeftMargin / unit;
    const double right = pageWidth - g.RightMargin / unit;
    const double top = g.TopMargin / unit;
    const double bottom = pageHeight - g.BottomMargin / unit;
    const double lineHeight = (print.Paper.LineTwips + PrintGapTwips) / unit;
    // With SmartPrint set, cell sizes and cell fonts are drawn unscaled and Page.Scale is ignored
    // for them.
    const double scale = doc.Page.SmartPrint ? 1.0 : static_cast<double>(doc.Page.Scale);
    const bool colour = g.PrintColor;
    bool ok = true;

    const PrintBand header = ReadPrintCodes(print.HeaderCodes, page);
    const PrintBand footer = ReadPrintCodes(print.FooterCodes, page);
    ok = DrawBand(canvas, header, doc.Page.HeaderFont, colour, left, right, top, lineHeight,
                  false) &&
         ok;
    ok = DrawBand(canvas, footer, doc.Page.FooterFont, colour, left, right, bottom, lineHeight,
                  true) &&
         ok;

    const CellFormatOf formats = DocumentFormats(doc);
    // Without a header the table starts one gap below the top margin. With one, it starts lower by
    // the height of a header line and a second gap.
    double y =
        top +
        (PrintGapTwips + (header.Lines.empty() ? 0 : print.Paper.LineTwips + PrintGapTwips)) / unit;
    const double tableTop = y;
    double tableRight = left;
    for (int r = rows.First; r <= rows.Last; ++r) {
        // Bands count rows and columns from 1, while the twips arrays count from 0.
        const double h = g.RowTwips.at(static_cast<std::size_t>(r - 1)) * scale / unit;
        double x = left;
        for (int c = columns.First; c <= columns.Last; ++c) {
            const double w = g.ColumnTwips.at(static_cast<std::size_t>(c - 1)) * scale / unit;
            const gfx::Rect cell{x, y, w, h};
            const TableFont format = formats(r, c);
            // Row 1 and column 1 of the grid hold headings and labels, so grid cell (2, 2) is
            // doc.Cell(1, 1). Heading and label cells have no such document cell and take the
            // background from their format.
            const std::int32_t back =
                (r > 1 && c > 1) ? doc.Cell(r - 1, c - 1).BackColor : format.BackColor;
            if (colour && back != White) {
                // The pen is switched off so that the fill gets no outline, which would otherwise
                // appear even when grid lines are not wanted.
                canvas.SetPen(NoPen());
                gfx::Brush brush;
                brush.color = ColourOf(back);
                canvas.SetBrush(brush);
                ok = canvas.Rectangle(cell) && ok;
            }
            // Drawn after the fill and with an empty brush, so the cell's own line lies on top of
            // its background without covering it.
            if (g.PrintGridLines) {
                gfx::Pen pen;
                pen.color = {192, 192, 192};
                pen.width = 0.5;
                canvas.SetPen(pen);
                canvas.SetBrush(NoBrush());
                ok = canvas.Rectangle(cell) && ok;
            }
            const std::string text = grid.Text(r, c);
            if (!text.empty()) {
                gfx::TextStyle style = StyleOf(format, scale, colour);
                const double pad = 2;
                double tx = x + pad;
                style.anchor = gfx::TextAnchor::middle_left;
                // Alignment 1 is right and 2 is centred; any other value keeps the text at the
                // left edge.
                if (format.Alignment == 1) {
                    style.anchor = gfx::TextAnchor::middle_right;
                    tx = x + w - pad;
                } else if (format.Alignment == 2) {
                    style.anchor = gfx::TextAnchor::center;
                    tx = x + w / 2;
                }
                // The clip cuts text that is wider than its cell. Restore must follow before the
                // next cell, or its drawing would be limited to this rectangle.
                canvas.Save();
                canvas.ClipToRect(cell);
                ok = canvas.SetTextStyle(style) && ok;
                ok = canvas.Text({tx, y + h / 2}, ui::FromModelText(text)) && ok;
                canvas.Restore();
            }
            x += w;
        }
        tableRight = std::max(tableRight, x);
        y += h;
    }
    // The frame comes last because it needs the final tableRight and y, and because cell fills
    // drawn later would cover it.
    if (g.PrintBorder) {
        gfx::Pen pen;
        pen.width = 1;
        canvas.SetPen(pen);
        canvas.SetBrush(NoBrush());
        ok = canvas.Rectangle({left, tableTop, tableRight - left, y - tableTop}) && ok;
    }
    return ok;
}

PrintOutcome PrintTablePages(const TableDocument& doc, const GridCells& grid,
                             const TablePrint& print, const gfx::PrintDestination& destination,
                             int copies, int firstPage, int lastPage) {
    const int count = print.Pages.Count();
    // Page numbers outside the layout are pulled into it. With six pages, first 4 and last 2
    // prints page 4 alone, and a last page of 0 means page 6.
    firstPage = std::clamp(firstPage, 1, count);
    lastPage = lastPage < 1 ? count : std::clamp(lastPage, firstPage, count);
    gfx::PrintJob job;
    // Reads the job's error when it is called, so it reports the step that has just failed.
    const auto failed = [&job] {
        return PrintOutcome{false, std::string(CannotPrint) + "\r\n" + job.Error()};
    };
    if (!job.StartDocument(PrintJobName, destination, std::max(copies, 1))) return failed();
    const gfx::Orientation orientation =
        doc.Grid.Orientation == 2 ? gfx::Orientation::landscape : gfx::Orientation::portrait;
    for (int page = firstPage; page <= lastPage; ++page) {
        if (!job.StartPage(PaperSize(print.Paper), orientation)) return failed();
        gfx::Canvas* canvas = job.PageCanvas();
        if (canvas == nullptr || !DrawTablePage(*canvas, doc, grid, print, page)) {
            // When a canvas exists the failure happened while drawing and the canvas holds the
            // error text; without one only the job can explain it.
            return {false, std::string(CannotPrint) + "\r\n" +
                               (canvas != nullptr ? canvas->Error() : job.Error())};
        }
        if (!job.EndPage()) return failed();
    }
    if (!job.EndDocument()) return failed();
    return {true, {}};
}

PrintOutcome PrintTable(const TableDocument& doc, GridCells& grid,
                        const gfx::PrintDestination& destination, int copies, const StampTime& now,
                        const std::optional<GridSelection>& selection) {
    // The grid itself is changed until RestoreDateTimeCodes runs at the end. Each branch below
    // therefore stores its result in outcome instead of returning early, which would leave
    // expanded stamps in the caller's table.
    StampedCells stamped =
        ExpandDateTimeCodes(grid, GridRows, GridColumns, doc.Options.EuropeanFormat != 0, now);
    std::optional<TextBlock> range;
    if (selection) range = PrintRangeOf(doc, grid, *selection);
    const PreparedPrint prepared = PrepareTablePrint(doc, grid, now, {}, range);
    PrintOutcome outcome;
    // The empty selection is tested first, because PrepareTablePrint takes a missing range as the
    // whole table and may well succeed. Without this test, such a selection would print
    // everything.
    if (selection && !range)
        outcome = {false, std::string(CannotStartPrinter) + "\r\n" + NothingSelectedToPrint};
    else if (!prepared.ok)
        outcome = {false, std::string(CannotStartPrinter) + "\r\n" + prepared.error};
    else
        outcome = PrintTablePages(doc, grid, prepared.print, destination, copies);
    RestoreDateTimeCodes(grid, stamped);
    return outcome;
}

}  // namespace quorin::tables
