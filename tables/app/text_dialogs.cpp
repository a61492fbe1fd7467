// The tables program's text commands: the Export and Import dialogs frmExport and frmImport,
// Edit Cut, the text image saved as ".PRI" or ".RTF", and the Insert HTML Anchor dialog
// frmHtmText.
#include <optional>
#include <string>

#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/dialog_parts.h"
#include "tables/app/gridbook_window.h"
#include "tables/app/spread_grid.h"
#include "tables/app/tables_session.h"
#include "tables/core/table_rich_text.h"
#include "tables/core/table_text.h"

namespace quorin::tables {

namespace {

using ui::ControlKind;
using namespace dialog_parts;

// Display names and patterns alternate between the bars, so each name needs its pattern right
// after it. Both dialogs share this list.
constexpr const char* TextFileFilter =
    "Text files (*.pri)|*.pri|Label files (*.lab)|*.lab|All Files (*.*)|*.*";

void ErrorMessage(const std::string& text) {
    platform::ShowMessageBox(text, TablesTitle, platform::BoxIconError);
}

// Gives no value when the grid has no marked block, so a ticked Selection box without a block has
// the same effect as an unticked one. The corners go in as row, column, row, column.
std::optional<GridSelection> SelectionOf(const ui::Spread& grid) {
    if (!grid.HasBlock()) return std::nullopt;
    return GridSelection{grid.sel_row(), grid.sel_col(), grid.sel_row2(), grid.sel_col2()};
}

// The file box, the Files button and the Selection box of both dialogs.
void DesignFileDialog(ui::Form& form, const char* caption, int helpContext) {
    FixedDialog(form, caption, helpContext, 6000, 2040, 4680, 240);
    auto& frame = Put<ui::Frame>(form, ControlKind::Frame, "fraFile", 120, 60, 4395, 1455);
    frame.caption = "File &Name";
    Put<ui::TextBox>(form, ControlKind::TextBox, "txtFile", 120, 300, 2895, 315, &frame);
    Put<ui::CommandButton>(form, ControlKind::CommandButton, "cmdFiles", 3120, 270, ButtonWidth,
                           ButtonHeight, &frame)
        .caption = "&Files...";
    Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkSelection", 120, 840, 1455, 255, &frame)
        .caption = "&Selection";
}

// The overwrite flag also decides which dialog opens: with it the Save box, without it the Open
// box. A cancelled dialog gives an empty string, which the callers take as a sign to leave the
// file box as it is.
std::string ChooseTextFile(const char* title, long flags) {
    ui::CommonDialog dialog;
    dialog.dialog_title = title;
    dialog.default_ext = "pri";
    dialog.filter = TextFileFilter;
    dialog.filter_index = 1;
    dialog.flags = flags;
    if (flags & ui::FileOverwritePrompt)
        dialog.ShowSave();
    else
        dialog.ShowOpen();
    return dialog.cancelled() ? std::string() : Trimmed(dialog.file_name);
}

}  // namespace

// ---- Export and import

void GridBook::ShowExport() {
    // StoreActive runs before the dialog opens, and a slot of 0 from BindActive means there is no
    // table to work on, so no dialog appears.
    StoreActive();
    if (BindActive() != 0) RunDialog(ExportFormName);
}

void GridBook::ShowImport() {
    StoreActive();
    if (BindActive() != 0) RunDialog(ImportFormName);
}

void GridBook::DesignExport(ui::Form& form) {
    DesignFileDialog(form, "Export", ExportHelpContext);
    auto& tabs = Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkTabs", 1800, 840, 1455, 255,
                                   &form.Get("fraFile"));
    tabs.caption = "&Tabs";
    // Tabs gets its starting tick here at design time, while Selection is set by the Load handler
    // from the state of the grid.
    tabs.SetValue(1);
    // The handlers capture this pointer by value and find their controls by name when they run, so
    // the names given to Put must match the ones looked up here.
    ui::Form* f = &form;
    form.events.Load = [this, f] {
        StyleDialog(*f);
        const int slot = ActiveSlot();
        if (slot == 0) return f->Hide();
        // Selection starts ticked only if the user has a block marked in the grid.
        f->Get<ui::CheckBox>("chkSelection").SetValue(Grid(slot).HasBlock() ? 1 : 0);
    };
    auto& file = form.Get<ui::TextBox>("txtFile");
    // A plain name takes ".PRI" as the box loses the focus.
    file.events.LostFocus = [f] {
        auto& box = f->Get<ui::TextBox>("txtFile");
        // When no file name can be made from the text, the box keeps what was typed.
        if (const auto name = ExportFileName(box.text()); name) box.SetText(*name);
    };
    form.Get("cmdFiles").events.Click = [f] {
        const std::string name =
            ChooseTextFile("Export to File",
                           ui::FileOverwritePrompt | ui::FileHideReadOnly | ui::FilePathMustExist);
        if (!name.empty()) f->Get<ui::TextBox>("txtFile").SetText(name);
    };
    form.Get("btnOK").events.Click = [this, f] {
        auto& box = f->Get<ui::TextBox>("txtFile");
        // The name is worked out again here, so OK does not depend on LostFocus having run.
        // Without a name the dialog stays open.
        const auto name = ExportFileName(box.text());
        if (!name) return;
        box.SetText(*name);
        // The slot is bound afresh at OK instead of being kept from Load; 0 closes the dialog with
        // nothing written.
        const int slot = BindActive();
        if (slot == 0) return Close(*f);
        const ui::Spread& grid = Grid(slot);
        const SpreadCells cells(grid);
        // Left empty unless the box is ticked and a block exists; only then is the export given a
        // selection.
        std::optional<GridSelection> selection;
        if (f->Get<ui::CheckBox>("chkSelection").value() == 1) selection = SelectionOf(grid);
        ui::App().SetMousePointer(ui::PointerHourglass);
        const TextFileOutcome done = ExportTable(*name, *slots_.Slot(slot).Table, cells, selection,
                                                 f->Get<ui::CheckBox>("chkTabs").value() == 1);
        // The pointer goes back to normal before any message box is shown.
        ui::App().SetMousePointer(ui::PointerDefault);
        // A failed export leaves the dialog open with its entries, so the user can change the name
        // and try again; success reports and closes.
        if (!done.ok) return ErrorMessage(done.message);
        InfoBox(done.message);
        Close(*f);
    };
}

void GridBook::DesignImport(ui::Form& form) {
    DesignFileDialog(form, "Import", ImportHelpContext);
    ui::Form* f = &form;
    form.events.Load = [this, f] {
        StyleDialog(*f);
        const int slot = ActiveSlot();
        if (slot == 0) return f->Hide();
        f->Get<ui::CheckBox>("chkSelection").SetValue(Grid(slot).HasBlock() ? 1 : 0);
    };
    form.Get("cmdFiles").events.Click = [f] {
        const std::string name = ChooseTextFile(
            "Import From File", ui::FileMustExist | ui::FilePathMustExist | ui::FileHideReadOnly);
        if (!name.empty()) f->Get<ui::TextBox>("txtFile").SetText(name);
    };
    // Import changes the grid first and the document after it. The grid is filled through cells,
    // and only a successful import goes on to StoreGrid and MarkModified.
    form.Get("btnOK").events.Click = [this, f] {
        const int slot = BindActive();
        if (slot == 0) return Close(*f);
        ui::Spread& grid = Grid(slot);
        SpreadCells cells(grid);
        std::optional<GridSelection> selection;
        if (f->Get<ui::CheckBox>("chkSelection").value() == 1) selection = SelectionOf(grid);
        ui::App().SetMousePointer(ui::PointerHourglass);
        TableDocument& doc = *slots_.Slot(slot).Table;
        // What the engine produced for code cells goes before the file's texts come in.
        const TextFileOutcome done =
            ImportTextFile(Trimmed(f->Get<ui::TextBox>("txtFile").text()), cells, selection, true,
                           [&doc, &cells] { ClearProducedTexts(doc, cells); });
        ui::App().SetMousePointer(ui::PointerDefault);
        if (!done.ok) {
            // A failure may come without a message; then nothing is shown and the dialog just
            // stays open.
            if (!done.message.empty()) ErrorMessage(done.message);
            return;
        }
        StoreGrid(doc, cells);
        MarkModified(slot);
        Close(*f);
    };
}

// ---- Edit Cut and the text image saved

bool GridBook::CutActive() {
    // The copy comes first, and if it fails no cell is cleared, so texts are not lost without
    // having been copied.
    if (!CopyActive()) return false;
    const int slot = slots_.CurrentTable;
    ui::Spread& grid = Grid(slot);
    SpreadCells cells(grid);
    // The block is found from the marked selection and the active cell; without a block there is
    // nothing to clear and the cut reports false.
    const std::optional<TextBlock> block =
        GetExportBlock(cells, true, SelectionOf(grid), grid.active_row(), grid.active_col());
    if (!block) return false;
    // The texts go; the formats stay.
    for (int r = block->FirstRow; r <= block->LastRow; ++r)
        for (int c = block->FirstColumn; c <= block->LastColumn; ++c)
            cells.SetText(r, c, {});
    // Brings the document into line with the emptied grid.
    StoreGrid(*slots_.Slot(slot).Table, cells);
    return true;
}

bool GridBook::SaveActiveText(const std::string& path) {
    const int slot = slots_.CurrentTable;
    // The cells are read from the grid, so a table needs its open window as well as a slot to be
    // saved this way.
    if (slot == 0 || DocumentWindow(slot) == nullptr) return false;
    const SpreadCells cells(Grid(slot));
    // No selection and no active cell are passed, so what the user has marked does not limit the
    // saved image.
    const std::optional<TextBlock> block = GetExportBlock(cells, false, std::nullopt, 0, 0);
    if (!block) return false;
    const TableDocument& doc = *slots_.Slot(slot).Table;
    return SaveTableText(BuildTextImage(doc, cells, *block, DocumentFormats(doc)), path);
}

// ---- Insert HTML Anchor

void GridBook::ShowAnchor() {
    const int slot = BindActive();
    if (slot == 0) return;
    const ui::Spread& grid = Grid(slot);
    // Row 1 and column 1 of the grid hold labels, so the first cell that can take an anchor is row
    // 2, column 2.
    if (grid.active_row() <= 1 || grid.active_col() <= 1) return InfoBox(AnchorNotForLabels);
    RunDialog(AnchorFormName);
}

void GridBook::DesignAnchor(ui::Form& form) {
    FixedDialog(form, "Insert HTML Anchor", AnchorHelpContext, 6840, 2400, 5520, 240);
    auto& frame = Put<ui::Frame>(form, ControlKind::Frame, "fraAnchor", 120, 60, 5235, 1815);
    const struct {
        const char* label;
        const char* caption;
        const char* box;
    } rows[] = {{"lblUrl", "&Anchor URL:", "txtUrl"},
                {"lblText", "Display &Text:", "txtText"},
                {"lblImage", "Display &Image URL:", "txtImage"}};
    // The boxes land at 300, 780 and 1260, each label 30 lower than its box. The last box ends at
    // 1575, inside the frame's height of 1815.
    int top = 300;
    for (const auto& row : rows) {
        Caption(form, row.label, row.caption, 120, top + 30, 1755, &frame);
        Put<ui::TextBox>(form, ControlKind::TextBox, row.box, 1920, top, 3195, 315, &frame);
        top += 480;
    }
    ui::Form* f = &form;
    form.events.Load = [this, f] {
        StyleDialog(*f);
        const int slot = ActiveSlot();
        if (slot == 0) return f->Hide();
        const ui::Spread& grid = Grid(slot);
        // The active cell's text is split into the three boxes, so an anchor already there can be
        // edited. The grid's own GetText and SetText take the column first, unlike SpreadCells,
        // which takes the row first.
        const HtmlAnchor anchor = ParseAnchor(grid.GetText(grid.active_col(), grid.active_row()));
        f->Get<ui::TextBox>("txtUrl").SetText(anchor.Url);
        f->Get<ui::TextBox>("txtText").SetText(anchor.Text);
        f->Get<ui::TextBox>("txtImage").SetText(anchor.Image);
    };
    form.Get("btnOK").events.Click = [this, f] {
        HtmlAnchor anchor;
        anchor.Url = Trimmed(f->Get<ui::TextBox>("txtUrl").text());
        anchor.Text = Trimmed(f->Get<ui::TextBox>("txtText").text());
        anchor.Image = Trimmed(f->Get<ui::TextBox>("txtImage").text());
        // CheckAnchor returns an empty string when the entries will do, otherwise the message to
        // show. That message also picks the box to focus: AnchorUrlMissing leads to the URL, any
        // other to the display text.
        if (const std::string missing = CheckAnchor(anchor); !missing.empty()) {
            InfoBox(missing);
            f->SetFocus(f->Get(missing == AnchorUrlMissing ? "txtUrl" : "txtText"));
            return;
        }
        const int slot = BindActive();
        if (slot != 0) {
            ui::Spread& grid = Grid(slot);
            const int row = grid.active_row(), col = grid.active_col();
            // The active cell is read again at OK, so the label test is repeated before writing.
            if (row > 1 && col > 1) {
                const std::string text = AnchorText(anchor);
                grid.SetText(col, row, text);
                // Document cells are counted without the label row and column: grid row 3, column
                // 5 is Cell(2, 4). Grid and document are both written here, since StoreGrid is not
                // called.
                TableCell& cell = slots_.Slot(slot).Table->Cell(row - 1, col - 1);
                cell.Text = text;
                cell.TextEntered = true;
                // The cell now holds entered text, so a number it held before must not stay behind
                // as its value.
                cell.Value = MissingValue;
                MarkModified(slot);
            }
        }
        Close(*f);
    };
}

}  // namespace quorin::tables
