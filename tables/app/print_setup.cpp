// The Print Setup dialog frmPrintSetup: the table's print settings edited on a working copy,
// the pages across and down counted by the same layout that prints them, and a print of a page
// range from the dialog.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/dialog_parts.h"
#include "tables/app/gridbook_window.h"
#include "tables/app/spread_grid.h"
#include "tables/app/table_printing.h"
#include "tables/app/tables_session.h"
#include "tables/core/table_print.h"

namespace quorin::tables {

namespace {

using ui::ControlKind;
using namespace dialog_parts;

// Builds the dialog and ties its controls to handlers that share one PrintSetupState. Loading
// copies the active slot's document into Work; gather reads the boxes back into that copy and lays
// the pages out, and recompute runs gather and then shows the new count with the page range reset.
// Print works from the copy, while OK alone writes to the document, so closing the dialog any
// other way drops the edits. Work is filled from the slot's document and not from the sheet, which
// is why StoreActive is called before the dialog opens.
constexpr ui::Color Blue = ui::Rgb(0, 0, 255);
// The order left, top, right, bottom is shared with MarginOf and with marginPlaces in
// DesignPrintSetup. One index picks the box, its label and its setting, so all three have to be
// reordered together.
constexpr const char* MarginBoxes[] = {"txtLeft", "txtTop", "txtRight", "txtBottom"};

// Returns a reference, so one index serves both to read a margin and to assign it. Index 3 has no
// case of its own and falls to default, as would any number outside the range, so callers keep to
// 0 to 3.
std::int32_t& MarginOf(GridSettings& g, int i) {
    switch (i) {
        case 0:
            return g.LeftMargin;
        case 1:
            return g.TopMargin;
        case 2:
            return g.RightMargin;
        default:
            return g.BottomMargin;
    }
}

// ForeColor is left out here; chooseFont passes it to the dialog separately and takes it back the
// same way.
ui::Font DialogFont(const TableFont& f) {
    ui::Font font;
    font.name = f.Name;
    font.size = f.Size;
    font.bold = f.Bold;
    font.italic = f.Italic;
    font.underline = f.Underline;
    font.strikethrough = f.Strikethru;
    return font;
}

// A small picture of the page: upright or lying, its border, grid lines and colour.
std::vector<std::uint32_t> PagePicture(int width, int height, const GridSettings& g) {
    const std::uint32_t grey = 0xC0C0C0, black = 0, white = 0xFFFFFF, line = 0x808080;
    const std::uint32_t tint = g.PrintColor ? 0xFFFFC0 : white;
    // Everything starts grey, so what the sheet of paper does not cover remains as the backdrop.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), grey);
    // The longer side leaves 8 pixels free and the shorter one is three quarters of it. For 80 by
    // 80, upright gives 54 by 72 at (13, 4) and lying gives 72 by 54 at (4, 13). The integer
    // divisions round down.
    const int pw = g.Orientation == 2 ? width - 8 : (height - 8) * 3 / 4;
    const int ph = g.Orientation == 2 ? pw * 3 / 4 : height - 8;
    const int x0 = (width - pw) / 2, y0 = (height - ph) / 2;
    // Points outside the picture are dropped, so a size too small for the sheet cannot write past
    // the vector.
    const auto put = [&](int x, int y, std::uint32_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[static_cast<std::size_t>(y * width + x)] = c;
    };
    for (int y = y0; y < y0 + ph; ++y)
        for (int x = x0; x < x0 + pw; ++x) {
            const bool edge = x == x0 || y == y0 || x == x0 + pw - 1 || y == y0 + ph - 1;
            // tx and ty count from the table's own corner, 6 pixels inside the page. On the
            // upright 54 by 72 page the table is 42 wide and 36 high, so its frame lies at tx 0
            // and 41 and at ty 0 and 35.
            const int tx = x - x0 - 6, ty = y - y0 - 6;
            const bool table = tx >= 0 && ty >= 0 && tx < pw - 12 && ty < ph / 2;
            const bool frame = table && (tx == 0 || ty == 0 || tx == pw - 13 || ty == ph / 2 - 1);
            const bool grid = table && (tx % 8 == 0 || ty % 4 == 0);
            // The first match wins: the page edge covers all else, and the frame covers the grid
            // lines that fall on it. With PrintBorder off, a frame pixel can still be drawn as a
            // grid line, because tx 0 and ty 0 are grid positions too.
            put(x, y,
                edge                       ? black
                : frame && g.PrintBorder   ? black
                : grid && g.PrintGridLines ? line
                : table                    ? tint
                                           : white);
        }
    return pixels;
}

}  // namespace

// What the dialog works on while it is open: a copy of the table, the pages it gives and the
// unit of the margin boxes.
struct PrintSetupState {
    // Zero means that no table was active when the form loaded.
    int Slot = 0;
    TableDocument Work;
    TablePages Pages;
    // Kept at 1 or more even when the layout yields no page, so the page range always has a valid
    // lower and upper end.
    int Total = 1;
    int FirstPage = 1;
    int LastPage = 1;
    int Copies = 1;
    // True when fewer pages than the whole are chosen; otherwise FirstPage and LastPage are
    // ignored by the print.
    bool PageRange = false;
    // The unit the margin boxes are written in at the moment. It has to change together with their
    // texts, because gather uses it to read them.
    bool Centimetres = false;
};

void GridBook::ShowPrintSetup() {
    StoreActive();
    if (BindActive() != 0) RunDialog(PrintSetupFormName);
}

void GridBook::DesignPrintSetup(ui::Form& form) {
    // The handlers keep copies of this pointer, so the state outlives this function and is shared
    // by all that hold one.
    auto state = std::make_shared<PrintSetupState>();
    FixedDialog(form, "Print Setup", PrintSetupHelpContext, 7560, 5160, 6240, 300);
    auto& tabs = Put<ui::TabStrip>(form, ControlKind::TabStrip, "tabSetup", 120, 120, 5955, 4575);
    tabs.tabs = {"&Options", "&Margins", "Page &Breaks"};

    // Options.
    auto& options = Put<ui::Frame>(form, ControlKind::Frame, "fraOptions", 240, 480, 5715, 4095);
    const struct {
        const char* name;
        const char* caption;
        int left, top;
    } checks[] = {{"chkDatesLabels", "&Dates and Labels", 120, 120},
                  {"chkGridLines", "&Grid Lines", 120, 420},
                  {"chkBorder", "Bord&er", 120, 720},
                  {"chkLandscape", "&Landscape", 2160, 120},
                  {"chkColor", "Print &In Color", 2160, 420}};
    for (const auto& c : checks)
        Put<ui::CheckBox>(form, ControlKind::CheckBox, c.name, c.left, c.top, 1935, 255, &options)
            .caption = c.caption;
    auto& picture = Put<ui::PictureBox>(form, ControlKind::PictureBox, "picPage", 4320, 120, 1200,
                                        1200, &options);
    picture.has_font = false;
    auto& scale =
        Put<ui::ComboBox>(form, ControlKind::ComboBox, "cboScale", 2160, 720, 1935, 315, &options);
    scale.style = 2;
    for (const char* entry : ScaleEntries)
        scale.AddItem(entry);
    Caption(form, "lblHeader", "&Header:", 120, 1500, 855, &options);
    Put<ui::TextBox>(form, ControlKind::TextBox, "txtHeader", 1020, 1470, 3375, 315, &options);
    auto& headerFont = Put<ui::CommandButton>(form, ControlKind::CommandButton, "cmdHeaderFont",
                                              4500, 1440, ButtonWidth, ButtonHeight, &options);
    headerFont.caption = "Font...";
    Caption(form, "lblFooter", "&Footer:", 120, 1980, 855, &options);
    Put<ui::TextBox>(form, ControlKind::TextBox, "txtFooter", 1020, 1950, 3375, 315, &options);
    auto& footerFont = Put<ui::CommandButton>(form, ControlKind::CommandButton, "cmdFooterFont",
                                              4500, 1920, ButtonWidth, ButtonHeight, &options);
    footerFont.caption = "Font...";
    Caption(form, "lblPrintPages", "P&rint Pages:", 120, 2520, 1095, &options);
    Put<ui::TextBox>(form, ControlKind::TextBox, "txtFirstPage", 1260, 2490, 615, 315, &options);
    Caption(form, "lblTo", "&To", 1980, 2520, 315, &options);
    Put<ui::TextBox>(form, ControlKind::TextBox, "txtLastPage", 2400, 2490, 615, 315, &options);
    Caption(form, "lblCopies", "&Copies:", 3240, 2520, 735, &options);
    Put<ui::TextBox>(form, ControlKind::TextBox, "txtCopies", 4020, 2490, 615, 315, &options);
    auto& pages = Caption(form, "lblPages", "", 120, 3120, 5415, &options);
    pages.alignment = 2;
    pages.fore_color = Blue;

    // Margins.
    auto& margins = Put<ui::Frame>(form, ControlKind::Frame, "fraMargins", 240, 480, 5715, 4095);
    const struct {
        const char* caption;
        int left, top;
    } marginPlaces[] = {
        {"Left", 240, 1320}, {"Top", 2160, 240}, {"Right", 4080, 1320}, {"Bottom", 2160, 2400}};
    // The label names are built from the captions, such as lblLeft, while the boxes take theirs
    // from MarginBoxes at the same index.
    for (int i = 0; i < 4; ++i) {
        const auto& at = marginPlaces[i];
        Caption(form, std::string("lbl") + at.caption, at.caption, at.left, at.top, 975, &margins);
        Put<ui::TextBox>(form, ControlKind::TextBox, MarginBoxes[i], at.left, at.top + 270, 975,
                         315, &margins);
    }
    Caption(form, "lblUnits", "Enter the margins in:", 240, 3360, 1815, &margins);
    auto& units =
        Put<ui::ComboBox>(form, ControlKind::ComboBox, "cboUnits", 2160, 3330, 1575, 315, &margins);
    units.style = 2;
    units.AddItem("Inches");
    units.AddItem("Centimeters");

    // Page breaks.
    auto& breaks = Put<ui::Frame>(form, ControlKind::Frame, "fraBreaks", 240, 480, 5715, 4095);
    breaks.caption = "Insert Page Breaks Before";
    Caption(form, "lblRowBreaks", "Ro&ws :", 240, 480, 855, &breaks);
    // The same limit as the cut made when OK stores the lists.
    Put<ui::TextBox>(form, ControlKind::TextBox, "txtRowBreaks", 1140, 450, 4335, 315, &breaks)
        .max_length = 255;
    Caption(form, "lblColBreaks", "Col&umns:", 240, 960, 855, &breaks);
    Put<ui::TextBox>(form, ControlKind::TextBox, "txtColBreaks", 1140, 930, 4335, 315, &breaks)
        .max_length = 255;
    Caption(form, "lblBreakNote", "Separate row and column numbers with commas", 240, 1560, 5235,
            &breaks)
        .fore_color = Blue;

    auto& print = Put<ui::CommandButton>(form, ControlKind::CommandButton, "cmdPrint", 6240, 1260,
                                         ButtonWidth, ButtonHeight);
    print.caption = "&Print";
    auto& setup = Put<ui::CommandButton>(form, ControlKind::CommandButton, "cmdSetup", 6240, 1740,
                                         ButtonWidth, ButtonHeight);
    setup.caption = "&Setup...";

    // The handlers run after this function has returned, so they copy this pointer and look their
    // controls up by name.
    ui::Form* f = &form;
    const auto text = [f](const char* name) { return f->Get<ui::TextBox>(name).text(); };
    const auto checked = [f](const char* name) { return f->Get<ui::CheckBox>(name).value() == 1; };
    const auto showTab = [f](int tab) {
        f->Get("fraOptions").visible = tab == 0;
        f->Get("fraMargins").visible = tab == 1;
        f->Get("fraBreaks").visible = tab == 2;
    };
    // Draws from the working copy and not from the boxes, so a handler has to update Work before
    // calling it.
    const auto drawPage = [f, state] {
        auto& pic = f->Get<ui::PictureBox>("picPage");
        pic.SetPixels(80, 80, PagePicture(80, 80, state->Work.Grid));
    };
    // Gathering: every box into the working copy, then the pages counted.
    const auto gather = [this, f, state, text, checked] {
        TableDocument& work = state->Work;
        work.Print.Header = Trimmed(text("txtHeader"));
        work.Print.Footer = Trimmed(text("txtFooter"));
        for (int i = 0; i < 4; ++i)
            MarginOf(work.Grid, i) = GetMargin(text(MarginBoxes[i]), state->Centimetres);
        work.Grid.PrintBorder = checked("chkBorder");
        work.Grid.PrintColor = checked("chkColor");
        work.Grid.PrintGridLines = checked("chkGridLines");
        work.Grid.Orientation = checked("chkLandscape") ? 2 : 1;
        work.Page.PrintDatesLabels = checked("chkDatesLabels");
        state->Copies = GetCopies(text("txtCopies"));
        // A single list entry stands for both the scale and SmartPrint, so the two page fields are
        // set together.
        ApplyScaleEntry(f->Get<ui::ComboBox>("cboScale").list_index(), work.Page);
        work.Page.RowPageBreaks = Trimmed(text("txtRowBreaks"));
        work.Page.ColPageBreaks = Trimmed(text("txtColBreaks"));
        const SpreadCells cells(Grid(state->Slot));
        const PreparedPrint prepared = PrepareTablePrint(work, cells, LocalStampTime());
        PrintPaper paper;
        // When the preparation fails, the pages are still laid out directly, so the dialog has a
        // count to show; the error itself is reported only by Print.
        state->Pages = prepared.ok ? prepared.print.Pages : LayoutTablePages(work, cells, paper);
        state->Total = std::max(state->Pages.Count(), 1);
        // The first page is settled before the last, because it is the lower limit for the last.
        state->FirstPage = GetPage(text("txtFirstPage"), 1, state->Total);
        state->LastPage = GetPage(text("txtLastPage"), state->FirstPage, state->Total);
        // With 5 pages, 2 to 4 gives 3 < 5 and is a range, while 1 to 5 gives 5 < 5 and is not.
        // SmartPrint always prints without a range.
        state->PageRange =
            state->LastPage - state->FirstPage + 1 < state->Total && !work.Page.SmartPrint;
    };
    // Recomputing: the label, the page range and the copies shown again.
    const auto recompute = [f, state, gather] {
        gather();
        const int down = static_cast<int>(state->Pages.Down.size());
        const int across = static_cast<int>(state->Pages.Across.size());
        const bool smart = state->Work.Page.SmartPrint;
        f->Get("lblPages").caption = PageCountLabel(down, across);
        f->Get<ui::TextBox>("txtFirstPage").SetText("1");
        f->Get<ui::TextBox>("txtLastPage").SetText(std::to_string(state->Total));
        state->FirstPage = 1;
        state->LastPage = state->Total;
        state->PageRange = false;
        // With a single page there is nothing to choose, so the range is disabled; under
        // SmartPrint it is hidden altogether.
        for (const char* name : {"lblPrintPages", "txtFirstPage", "lblTo", "txtLastPage"}) {
            f->Get(name).SetEnabled(state->Total > 1);
            f->Get(name).visible = !smart;
        }
        f->Get("lblPages").visible = !smart;
        // Writes back the number GetCopies arrived at, so the box shows what will be printed.
        f->Get<ui::TextBox>("txtCopies").SetText(std::to_string(state->Copies));
    };

    form.events.Load = [this, f, state, recompute, drawPage, showTab] {
        StyleDialog(*f);
        state->Slot = ActiveSlot();
        if (state->Slot == 0) return;
        // A full copy of the document, so edits made in the dialog do not reach the open table
        // before OK.
        state->Work = *slots_.Slot(state->Slot).Table;
        const TableDocument& work = state->Work;
        f->Get<ui::TextBox>("txtHeader").SetText(work.Print.Header);
        f->Get<ui::TextBox>("txtFooter").SetText(work.Print.Footer);
        // Set before the margins are written and before the unit is selected, so a Click from
        // cboUnits finds the unit unchanged and converts nothing.
        state->Centimetres = work.Options.EuropeanFormat != 0;
        // MarginOf needs a GridSettings it may change, and work is const, so the margins are read
        // from a copy.
        GridSettings grid = work.Grid;
        for (int i = 0; i < 4; ++i)
            f->Get<ui::TextBox>(MarginBoxes[i])
                .SetText(PutMargin(MarginOf(grid, i), state->Centimetres));
        f->Get<ui::ComboBox>("cboUnits").SetListIndex(state->Centimetres ? 1 : 0);
        f->Get<ui::CheckBox>("chkBorder").SetValue(work.Grid.PrintBorder ? 1 : 0);
        f->Get<ui::CheckBox>("chkColor").SetValue(work.Grid.PrintColor ? 1 : 0);
        f->Get<ui::CheckBox>("chkGridLines").SetValue(work.Grid.PrintGridLines ? 1 : 0);
        f->Get<ui::CheckBox>("chkDatesLabels").SetValue(work.Page.PrintDatesLabels ? 1 : 0);
        f->Get<ui::CheckBox>("chkLandscape").SetValue(work.Grid.Orientation == 2 ? 1 : 0);
        f->Get<ui::TextBox>("txtCopies").SetText("1");
        f->Get<ui::ComboBox>("cboScale").SetListIndex(ScaleEntryFor(work.Page));
        f->Get<ui::TextBox>("txtRowBreaks").SetText(work.Page.RowPageBreaks);
        f->Get<ui::TextBox>("txtColBreaks").SetText(work.Page.ColPageBreaks);
        const SpreadCells cells(Grid(state->Slot));
        const DataExtent extent = LastDataCell(cells);
        // The corner shows the groups, not the table's text.
        f->Get("cmdPrint").visible = extent.LastRow > 1 || extent.LastColumn > 1;
        // The tab's Click recomputes without asking loaded(), so the tab is set after the boxes
        // are filled. Earlier, gather could overwrite Work with boxes that were still empty.
        f->Get<ui::TabStrip>("tabSetup").SetTab(0);
        showTab(0);
        recompute();
        drawPage();
    };
    tabs.events.Click = [f, showTab, recompute] {
        const int tab = f->Get<ui::TabStrip>("tabSetup").tab();
        showTab(tab);
        // The margins and breaks edited on the other tabs are counted on the return to Options,
        // which also sets the range back to all pages.
        if (tab == 0) recompute();
    };
    scale.events.Click = [f, recompute] {
        // Until the form is loaded the boxes are only partly filled, and gathering them would
        // overwrite the values in Work that Load has yet to show.
        if (f->loaded()) recompute();
    };
    for (const char* name : {"chkDatesLabels", "chkLandscape"})
        form.Get(name).events.Click = [f, recompute, drawPage] {
            if (!f->loaded()) return;
            // The recount comes first, because it moves the new orientation into Work, where
            // drawPage reads it.
            recompute();
            drawPage();
        };
    for (const char* name : {"chkGridLines", "chkColor", "chkBorder"})
        form.Get(name).events.Click = [f, state, checked, drawPage] {
            if (!f->loaded()) return;
            // These three are copied straight into Work for the picture, without a recount; gather
            // reads the same boxes again before a print or OK.
            state->Work.Grid.PrintGridLines = checked("chkGridLines");
            state->Work.Grid.PrintColor = checked("chkColor");
            state->Work.Grid.PrintBorder = checked("chkBorder");
            drawPage();
        };
    // Choosing a unit shows the margins in it.
    units.events.Click = [f, state, text] {
        const bool centimetres = f->Get<ui::ComboBox>("cboUnits").list_index() == 1;
        if (centimetres == state->Centimetres) return;
        for (const char* box : MarginBoxes) {
            // Each margin goes through twips: it is read in the old unit and written in the new
            // one. One inch is 1440 twips, which is 2.54 centimetres.
            const std::int32_t twips = GetMargin(text(box), state->Centimetres);
            f->Get<ui::TextBox>(box).SetText(PutMargin(twips, centimetres));
        }
        // Changed only after the loop, since every box has to be read in the unit it was written
        // in.
        state->Centimetres = centimetres;
    };
    const auto chooseFont = [state](bool header) {
        // The reference points into the working copy, so a chosen font is used by the next print
        // but reaches the document only through OK. Cancelling leaves it as it was.
        TableFont& font = header ? state->Work.Page.HeaderFont : state->Work.Page.FooterFont;
        ui::CommonDialog dialog;
        dialog.flags = ui::FontScreenFonts | ui::FontEffects;
        dialog.font = DialogFont(font);
        dialog.color = static_cast<ui::Color>(font.ForeColor);
        dialog.ShowFont();
        if (dialog.cancelled()) return;
        font.Name = dialog.font.name;
        font.Size = static_cast<float>(dialog.font.size);
        font.Bold = dialog.font.bold;
        font.Italic = dialog.font.italic;
        font.Underline = dialog.font.underline;
        font.Strikethru = dialog.font.strikethrough;
        font.ForeColor = static_cast<std::int32_t>(dialog.color);
    };
    headerFont.events.Click = [chooseFont] { chooseFont(true); };
    footerFont.events.Click = [chooseFont] { chooseFont(false); };
    setup.events.Click = [f, checked] {
        ui::CommonDialog dialog;
        dialog.flags = ui::PrintSetup;
        // The dialog opens with the orientation of the box, and the orientation is the one choice
        // read back from it.
        dialog.print.orientation = checked("chkLandscape") ? 2 : 1;
        dialog.ShowPrinter();
        if (dialog.cancelled()) return;
        const bool landscape = dialog.print.orientation == 2;
        // The box follows the chosen orientation, which counts the pages again.
        if (landscape != checked("chkLandscape"))
            f->Get<ui::CheckBox>("chkLandscape").SetValue(landscape ? 1 : 0);
    };
    print.events.Click = [this, state, gather] {
        // Print does not recompute, so the page range just typed is taken as it stands.
        gather();
        ui::Spread& sheet = Grid(state->Slot);
        SpreadCells cells(sheet);
        const TableDocument& work = state->Work;
        ui::App().SetMousePointer(ui::PointerHourglass);
        const StampTime now = LocalStampTime();
        // The codes are expanded in the sheet itself, so the pages have to be prepared again after
        // it, and the original texts put back once the job is over. Both steps use the same time.
        StampedCells stamped = ExpandDateTimeCodes(cells, GridRows, GridColumns,
                                                   work.Options.EuropeanFormat != 0, now);
        const PreparedPrint prepared = PrepareTablePrint(work, cells, now);
        // Starts out as a failure carrying the preparation's error, so a print that never began is
        // reported by the same branch as one that failed.
        PrintOutcome printed{false, prepared.error};
        if (prepared.ok)
            printed = PrintTablePages(work, cells, prepared.print, {}, state->Copies,
                                      state->PageRange ? state->FirstPage : 1,
                                      state->PageRange ? state->LastPage : 0);
        RestoreDateTimeCodes(cells, stamped);
        ui::App().SetMousePointer(ui::PointerDefault);
        if (!printed.ok) {
            // The job's own error after the line that names the step.
            const std::size_t line = printed.message.find("\r\n");
            // Of "step\r\nreason" only "reason" is kept, the 2 skipping the line break. A message
            // without a break is used whole.
            const std::string why =
                line == std::string::npos ? printed.message : printed.message.substr(line + 2);
            InfoBox(std::string(PrintFailed) + "\r\n" + why);
        }
    };
    form.Get("btnOK").events.Click = [this, f, state, gather] {
        gather();
        const int slot = state->Slot;
        // The window may be gone by now; then there is no table to write to and the dialog just
        // closes.
        if (slot == 0 || DocumentWindow(slot) == nullptr) return Close(*f);
        TableDocument& doc = *slots_.Slot(slot).Table;
        const TableDocument& work = state->Work;
        // Only the fields this dialog edits are copied. Assigning Work as a whole would also put
        // back the rest of the document as it was when the dialog opened.
        doc.Print.Header = work.Print.Header;
        doc.Print.Footer = work.Print.Footer;
        for (int i = 0; i < 4; ++i)
            MarginOf(doc.Grid, i) = MarginOf(state->Work.Grid, i);
        doc.Grid.PrintBorder = work.Grid.PrintBorder;
        doc.Grid.PrintColor = work.Grid.PrintColor;
        doc.Grid.PrintGridLines = work.Grid.PrintGridLines;
        doc.Grid.Orientation = work.Grid.Orientation;
        doc.Page.PrintDatesLabels = work.Page.PrintDatesLabels;
        doc.Page.Scale = work.Page.Scale;
        doc.Page.SmartPrint = work.Page.SmartPrint;
        doc.Page.HeaderFont = work.Page.HeaderFont;
        doc.Page.FooterFont = work.Page.FooterFont;
        // The lists are held to 255 characters.
        doc.Page.RowPageBreaks = work.Page.RowPageBreaks.substr(0, 255);
        doc.Page.ColPageBreaks = work.Page.ColPageBreaks.substr(0, 255);
        // Rewrites the sheet's look from the document, so it follows the last assignment.
        RefreshTable(slot);
        MarkModified(slot);
        Close(*f);
    };
}

}  // namespace quorin::tables
