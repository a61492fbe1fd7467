// frmExport and frmImport: the dialogs of the export and import objects, laid out in twips;
// OK checks the fields in order and answers through the form's Tag ("OK", else cancelled).
#include <cctype>
#include <string>

#include "frontend/session/text_routines.h"
#include "invoke/engine_queries.h"
#include "invoke/excel_transfer.h"
#include "invoke/object_index.h"
#include "invoke/shared_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::invoke {

namespace {

constexpr const char* kFileFilter =
    "Excel (*.xlw;*.xls)|*.xlw;*.xls|"
    "Lotus 1-2-3 (*.wk4;*.wk3;*.wk1;*.wks)|*.wk4;*.wk3;*.wk1;*.wks|"
    "QuattroPro (*.wq1)|*.wq1|"
    "Tab Delimited Text (*.txt)|*.txt|"
    "Comma Separated Text (*.csv)|*.csv|"
    "Data Interchange (*.dif)|*.dif|"
    "Symbolic Link (*.slk)|*.slk|"
    "All Files (*.*)|*.*";

// Strips blanks at both ends and leaves other white space such as tabs in place. A text of blanks
// alone gives an empty one, which is what the field checks rely on.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Adds a control and sets its position in one step. With a frame the position counts from that
// frame's corner, without one from the form's. The reference belongs to a control of the form and
// must not be used once the form is unloaded.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const char* name, ui::Control* frame, int left,
         int top, int width, int height) {
    auto& control = form.Add<T>(kind, name, -1, frame);
    control.left = left, control.top = top, control.width = width, control.height = height;
    return control;
}

// The fields both dialogs share.
struct TransferForm {
    // Plain pointers to the form and its controls. This struct owns none of them, so they end with
    // the Unload at the end of each dialog.
    ui::Form* form = nullptr;
    ui::TextBox *file = nullptr, *sheet = nullptr, *row = nullptr, *column = nullptr,
                *series = nullptr;
    ui::CommandButton *ok = nullptr, *cancel = nullptr, *help = nullptr, *files = nullptr,
                      *index = nullptr;
    ui::Frame* options = nullptr;
};

// Builds what both dialogs have in common and leaves the fields empty. The caller adds its
// options, fills the fields and sets the handlers of Files, Index and OK before it shows the form.
TransferForm BuildForm(const char* name, const std::string& caption, int help_context,
                       int options_height) {
    ui::Application& app = ui::App();
    // Forms are found by name, so one left over from an earlier showing is unloaded first. The new
    // form then starts without old texts, handlers or tag.
    if (ui::Form* stale = app.FindForm(name)) app.Unload(*stale);
    TransferForm f;
    ui::Form& form = app.NewForm(name);
    f.form = &form;
    form.caption = caption;
    form.border_style = 3;
    form.help_context_id = help_context;
    // The options frame is the lowest; the caption bar comes on top of the client area.
    form.Resize(6600, 2760 + options_height + 600);
    auto& excel =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraExcel", nullptr, 120, 120, 4800, 1500);
    excel.caption = "Excel";
    Place<ui::Label>(form, ui::ControlKind::Label, "lblFile", &excel, 120, 300, 600, 255).caption =
        "File:";
    f.file =
        &Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtFile", &excel, 720, 270, 2700, 315);
    f.files = &Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdFiles", &excel,
                                        3540, 255, 1140, 345);
    f.files->caption = "F&iles...";
    Place<ui::Label>(form, ui::ControlKind::Label, "lblSheet", &excel, 120, 720, 600, 255).caption =
        "Sheet:";
    f.sheet = &Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtSheet", &excel, 720, 690,
                                  1500, 315);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblRow", &excel, 120, 1110, 600, 255).caption =
        "Row:";
    f.row =
        &Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtRow", &excel, 720, 1080, 700, 315);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblColumn", &excel, 1560, 1110, 780, 255)
        .caption = "Column:";
    f.column = &Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtColumn", &excel, 2340, 1080,
                                   700, 315);
    // Four characters keep a typed row at 9999 or less.
    f.sheet->max_length = f.row->max_length = f.column->max_length = 4;
    auto& quorin =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraQuorin", nullptr, 120, 1740, 4800, 900);
    quorin.caption = "QUORIN";
    Place<ui::Label>(form, ui::ControlKind::Label, "lblSeries", &quorin, 120, 360, 600, 255)
        .caption = "Series:";
    f.series = &Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtSeries", &quorin, 720, 330,
                                   2700, 315);
    f.index = &Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdIndex", &quorin,
                                        3540, 315, 1140, 345);
    f.index->caption = "Inde&x...";
    f.options = &Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOptions", nullptr, 120, 2760,
                                  4800, options_height);
    f.options->caption = "Options";
    f.ok = &Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", nullptr, 5160,
                                     180, 1200, 375);
    f.ok->caption = "OK";
    f.ok->SetDefault(true);
    f.cancel = &Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", nullptr,
                                         5160, 660, 1200, 375);
    f.cancel->caption = "Cancel";
    f.cancel->SetCancel(true);
    f.help = &Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdHelp", nullptr,
                                       5160, 1140, 1200, 375);
    f.help->caption = "&Help";
    // The context number is captured by value, because the handler runs after this function has
    // returned.
    f.help->events.Click = [help_context] { ui::ShowHelp(help_context); };
    // Cancel just hides the form. That ends the modal wait with the tag still empty, and the
    // caller does the unloading.
    f.cancel->events.Click = [&form] { form.Hide(); };
    // Closing the window by its frame is turned into a Cancel: the unload is refused and the form
    // hidden, because the caller still holds pointers to the controls. An unload from code passes,
    // or the dialogs could not remove their form at the end.
    form.events.QueryUnload = [&form](bool& refuse, int mode) {
        if (mode != ui::UnloadFromCode) {
            refuse = true;
            form.Hide();
        }
    };
    // An empty tag means cancelled until the OK handler says otherwise.
    form.tag = "";
    return f;
}

// Adds an option box to the frame. The width of 2100 lets two columns stand side by side, at 120
// and at 2400.
ui::CheckBox& Check(ui::Form& form, ui::Frame& frame, const char* name, const char* caption,
                    int left, int top, bool value) {
    auto& box =
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, &frame, left, top, 2100, 255);
    box.caption = caption;
    box.SetValue(value ? 1 : 0);
    return box;
}

void AskFile(ui::TextBox& file, const char* title, bool save) {
    ui::CommonDialog dialog;
    // A cancelled dialog then comes back as a UiError, which is caught below. That path and the
    // cancelled() test both leave the box with its old text.
    dialog.cancel_error = true;
    dialog.dialog_title = title;
    dialog.filter = kFileFilter;
    dialog.filter_index = 1;
    dialog.default_ext = "xlw";
    dialog.file_name = "";
    // Saving may name a new file and asks before an existing one is replaced; opening accepts
    // existing files only.
    dialog.flags = save ? ui::FileOverwritePrompt | ui::FileHideReadOnly | ui::FilePathMustExist
                        : ui::FileHideReadOnly | ui::FileMustExist;
    try {
        if (save)
            dialog.ShowSave();
        else
            dialog.ShowOpen();
    } catch (const ui::UiError&) {
        return;
    }
    if (dialog.cancelled()) return;
    const std::string chosen = Trim(dialog.file_name);
    // The box changes only when a name was really chosen.
    if (!chosen.empty()) file.SetText(chosen);
}

// Inde&x...: the object selector's series (several may be picked) replace the box's, in lower
// case; `access` lists every open bank, else the writable ones.
void PickSeries(std::int32_t hsrv, ui::TextBox& series, bool access) {
    std::string chosen = Trim(TextBeforeNul(ShowObjectSelector(hsrv, "Series", access, true)));
    // Nothing picked leaves the series already in the box untouched.
    if (chosen.empty()) return;
    for (char& c : chosen)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    series.SetText(chosen);
}

// The checks every OK makes first: file, row, column. False with the focus put on the field.
bool CheckPlace(const TransferForm& f) {
    // Tells the user, moves the focus to the field and returns false, so that a check can report
    // and leave in one statement.
    auto refuse = [](ui::TextBox& box, const char* text) {
        ShowInfo(text);
        box.form().SetFocus(box);
        return false;
    };
    if (Trim(f.file->text()).empty()) return refuse(*f.file, "Enter the Excel file");
    if (Trim(f.row->text()).empty()) return refuse(*f.row, "Enter the Excel row");
    // Emptiness is tested before the value, so a blank row asks for a row and a row of 0 asks for
    // a valid one. The column follows the same order. The sheet is not checked and may stay empty.
    if (TextToInteger(f.row->text()) <= 0) return refuse(*f.row, "Enter a valid Excel row");
    if (Trim(f.column->text()).empty()) return refuse(*f.column, "Enter the Excel column");
    if (ColumnNumber(Trim(f.column->text())) <= 0)
        return refuse(*f.column, "Enter a valid Excel column");
    return true;
}

// Expands the series list into the box; false (the failing item shown) when an item fails.
bool ExpandInto(std::int32_t hsrv, ui::TextBox& series) {
    bool ok = false;
    const std::string expanded = ExpandSeriesList(hsrv, Trim(series.text()), ok);
    if (!ok) {
        ShowInfo("Cannot find list " + expanded);
        series.form().SetFocus(series);
        return false;
    }
    // The expanded names replace what was typed, so the dialog reads them from the box when it
    // closes: if #L stands for B,C, the typed "#L" becomes "B,C".
    series.SetText(expanded);
    return true;
}

// Shows the form modally; true when it ended with OK. The form is unloaded by the caller.
bool RunForm(ui::Form& form) {
    PlaceForm(form);
    ui::App().SetMousePointer(ui::PointerDefault);
    // Returns when a handler hides the form. The controls still exist then, which lets the dialogs
    // read them.
    form.Show(true);
    return form.tag == "OK";
}

}  // namespace

// Fills the form from e, runs it and copies the fields back if it ended with OK. After a cancel e
// is unchanged, so the caller can rely on its old settings.
bool ShowExportDialog(Export& e) {
    TransferForm f = BuildForm(kExportForm, "Export QUORIN Series to Excel", 22100, 1500);
    ui::Form& form = *f.form;
    ui::Frame& o = *f.options;
    auto& data = Check(form, o, "chkData", "D&ata", 120, 300, e.ExcelData);
    auto& names = Check(form, o, "chkNames", "&Names", 120, 600, e.ExcelNames);
    auto& dates = Check(form, o, "chkDates", "&Dates", 120, 900, e.ExcelDates);
    auto& labels = Check(form, o, "chkLabels", "&Labels", 120, 1200, e.ExcelLabels);
    auto& format = Check(form, o, "chkFormat", "F&ormat Dates", 2400, 300, e.ExcelFormat);
    auto& across = Check(form, o, "chkAcross", "Series as Ro&ws", 2400, 600, e.ExcelAcross);
    auto& display = Check(form, o, "chkDisplay", "Display &Excel", 2400, 900, e.ExcelDisplay);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblDecimals", &o, 2400, 1200, 900, 255)
        .caption = "Deci&mals:";
    auto& decimals = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboDecimals", &o, 3360,
                                         1170, 900, 315);
    decimals.style = 2;
    // The items run from 0 to 20 in order, so an item's index is also its number of decimals. The
    // selection below and the reading back at the end both depend on this.
    for (int i = 0; i <= 20; ++i)
        decimals.AddItem(std::to_string(i));
    // A stored value outside the list selects 2; 25, for instance, shows as 2.
    decimals.SetListIndex(e.QuorinDecimals >= 0 && e.QuorinDecimals <= 20 ? e.QuorinDecimals : 2);
    f.file->SetText(e.ExcelFile);
    f.sheet->SetText(e.ExcelSheet);
    f.row->SetText(std::to_string(e.ExcelRow));
    f.column->SetText(ColumnLetter(e.ExcelCol));
    f.series->SetText(e.QuorinSeries);
    // The handlers refer to locals of this function. They stay valid because the form is shown
    // modally and unloaded before the function returns.
    f.files->events.Click = [&f] { AskFile(*f.file, "Export File", true); };
    // Export just reads series, so those of every open bank are offered.
    f.index->events.Click = [&f, &e] { PickSeries(e.Hsrv, *f.series, true); };
    f.ok->events.Click = [&] {
        if (!CheckPlace(f)) return;
        // Data, names and labels are taken from series, while dates come without one. The series
        // field is therefore required with the first three and refused when dates stand alone.
        const bool any_series = data.value() || names.value() || labels.value();
        if (!any_series && !dates.value()) {
            ShowInfo("There are no export options checked");
            return;
        }
        if (any_series) {
            if (Trim(f.series->text()).empty()) {
                ShowInfo("Enter the QUORIN series");
                form.SetFocus(*f.series);
                return;
            }
            // Expanded as the last check, so the typed list stays as it was while another field is
            // still refused.
            if (!ExpandInto(e.Hsrv, *f.series)) return;
        } else if (!Trim(f.series->text()).empty()) {
            // With Dates alone ticked, a series left in the box is pointed out rather than
            // ignored, since the user may have forgotten to tick Data.
            ShowInfo("Dates only, series are not allowed");
            form.SetFocus(*f.series);
            return;
        }
        // The tag must be set before the form is hidden, since hiding ends the modal wait and
        // RunForm then reads the tag.
        form.tag = "OK";
        form.Hide();
    };
    const bool confirmed = RunForm(form);
    if (confirmed) {
        // The controls are read before the Unload below, which ends them. Row and column have
        // passed CheckPlace by now, so both are above 0.
        e.ExcelFile = Trim(f.file->text());
        e.ExcelSheet = Trim(f.sheet->text());
        e.ExcelRow = TextToInteger(f.row->text());
        e.ExcelCol = static_cast<std::int16_t>(ColumnNumber(Trim(f.column->text())));
        e.ExcelData = data.value() == 1;
        e.ExcelNames = names.value() == 1;
        e.ExcelDates = dates.value() == 1;
        e.ExcelLabels = labels.value() == 1;
        e.ExcelFormat = format.value() == 1;
        e.ExcelAcross = across.value() == 1;
        e.ExcelDisplay = display.value() == 1;
        e.QuorinSeries = Trim(f.series->text());
        // The index is the number of decimals itself, as the list was filled from 0 upwards.
        e.QuorinDecimals = static_cast<std::int16_t>(decimals.list_index());
    }
    // Runs after OK and Cancel alike, since both merely hid the form.
    ui::App().Unload(form);
    return confirmed;
}

// Works like the export dialog with fewer options: three boxes in one column, the lowest ending at
// 900 + 255 = 1155 inside a frame of 1200.
bool ShowImportDialog(Import& i) {
    TransferForm f = BuildForm(kImportForm, "Import QUORIN Series from Excel", 22200, 1200);
    ui::Form& form = *f.form;
    ui::Frame& o = *f.options;
    auto& across = Check(form, o, "chkAcross", "Series as Ro&ws", 120, 300, i.ExcelAcross);
    auto& labels = Check(form, o, "chkLabels", "Import &Labels", 120, 600, i.ExcelLabels);
    auto& display = Check(form, o, "chkDisplay", "Display &Excel", 120, 900, i.ExcelDisplay);
    f.file->SetText(i.ExcelFile);
    f.sheet->SetText(i.ExcelSheet);
    f.row->SetText(std::to_string(i.ExcelRow));
    f.column->SetText(ColumnLetter(i.ExcelCol));
    f.series->SetText(i.QuorinSeries);
    f.files->events.Click = [&f] { AskFile(*f.file, "Import File", false); };
    // Import stores into the series, so only those of writable banks are offered.
    f.index->events.Click = [&f, &i] { PickSeries(i.Hsrv, *f.series, false); };
    f.ok->events.Click = [&] {
        if (!CheckPlace(f)) return;
        // Import has no choice that works without series, so the list is required whatever is
        // ticked.
        if (Trim(f.series->text()).empty()) {
            ShowInfo("Enter the QUORIN series");
            form.SetFocus(*f.series);
            return;
        }
        // A list name is expanded here as well, so the import receives single series names and not
        // "#" items.
        if (!ExpandInto(i.Hsrv, *f.series)) return;
        form.tag = "OK";
        form.Hide();
    };
    const bool confirmed = RunForm(form);
    // i is changed only after OK; a cancelled dialog leaves the earlier settings for the next
    // showing.
    if (confirmed) {
        i.ExcelFile = Trim(f.file->text());
        i.ExcelSheet = Trim(f.sheet->text());
        i.ExcelRow = TextToInteger(f.row->text());
        i.ExcelCol = static_cast<std::int16_t>(ColumnNumber(Trim(f.column->text())));
        i.ExcelAcross = across.value() == 1;
        i.ExcelLabels = labels.value() == 1;
        i.ExcelDisplay = display.value() == 1;
        i.QuorinSeries = Trim(f.series->text());
    }
    ui::App().Unload(form);
    return confirmed;
}

}  // namespace quorin::invoke
