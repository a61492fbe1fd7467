// Export and Import: series of the open banks written to, and read from, flat files of the
// formats DIF, PRN, TSD, XOF (and XNC for export). The format chosen decides which of the
// other boxes apply.
#include <array>
#include <memory>
#include <string>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/reports/report_dialogs.h"
#include "frontend/dialogs/reports/report_texts.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Starting text of the Missing Value box on both forms, which the stored settings may replace at
// load.
constexpr const char* DefaultMissing = "1.0E+15";

// The format list's choice; "" before the settings list chose one.
std::string Format(const ui::Form& form) {
    return SelectedItem(form, "lstFormat");
}

// Both forms show the same table from its start, Import only the first ImportFormatCount entries,
// so a position means the same format on either form. The label's width follows from the left edge
// of the list.
ui::ComboBox& FormatList(ui::Form& form, int count, int left, int top) {
    Place<ui::Label>(form, ControlKind::Label, "lblFormat", LabelLeft, top + 30, left - 180, 300,
                     "File Fo&rmat:");
    auto& list =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstFormat", left, top, 1200, 330);
    list.style = 2;
    for (int i = 0; i < count; ++i)
        list.AddItem(ExportFormats[static_cast<std::size_t>(i)]);
    return list;
}

// Field 1 of the settings list is the format's position in the list.
void SelectSettingsFormat(ui::Form& form, const SettingsList& settings, int count) {
    if (settings.empty()) return;
    const int position = settings.Integer(1);
    // A position outside the list leaves the selection as it was. The check uses the form's own
    // count, so a position valid for Export can still be refused on Import.
    if (position >= 0 && position < count)
        form.Get<ui::ComboBox>("lstFormat").SetListIndex(position);
}

// A file dialog of a Files... button over the chosen format.
void ChooseFormatFile(ui::Form& form, bool save, const std::string& title, long flags) {
    // The filter comes from the format selected at the moment of the click, so the format should
    // be chosen before the file.
    ui::CommonDialog dialog;
    dialog.flags = flags;
    dialog.dialog_title = title;
    dialog.filter = FormatFilter(Format(form));
    dialog.filter_index = 1;
    dialog.file_name = "";
    if (save) {
        dialog.ShowSave();
    } else {
        dialog.ShowOpen();
    }
    auto& box = form.Get<ui::TextBox>("txtFileName");
    // Cancelling, or closing without a name, keeps whatever the box held.
    const bool chosen = !dialog.cancelled() && !dialog.file_name.empty();
    if (chosen) box.SetText(dialog.file_name);
    // After an open dialog the box gets the focus even when nothing was chosen; after a save
    // dialog only when a file was.
    if ((chosen || !save) && box.CanTakeFocus()) form.SetFocus(box);
}

// ---- Export

void EnableExportBoxes(ui::Form& form) {
    // Three groups follow the format: orientation, PRN options and missing value, each switched
    // together with its frame. Only the enabled state changes here; ticks and text stay, so going
    // back to a format finds the earlier entries.
    const std::string format = Format(form);
    for (const char* name : {"optRowsNo", "optRowsYes", "fraOrient"})
        form.Get(name).SetEnabled(OrientationEnabled(format));
    for (const char* name : {"chkNoDate", "chkNoName", "chkTabs", "fraPrn"})
        form.Get(name).SetEnabled(PrnOptionsEnabled(format));
    for (const char* name : {"lblMissing", "txtMissing", "fraTsd"})
        form.Get(name).SetEnabled(MissingEnabled(format));
}

// Places the controls first and then hooks up the events. The handlers share one pattern object
// through their copies of the pointer, but hold form and env by reference, so both must outlive
// the events.
void DesignExport(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Export Series Data To A File";
    form.border_style = 3;
    form.Resize(7500, 4700);
    auto pattern = AddPatternButtons(form, env, DialogSetup("Export", form.caption), 6060, 120);
    auto& names_frame = Place<ui::Frame>(form, ControlKind::Frame, "fraNames", 120, 60, 5760, 720,
                                         "Export Series &Names");
    // Positions inside a frame count from the frame's own corner, which is why this box and the
    // file name box have the same coordinates.
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtNames", 120, 270, 4200, 330, "",
                       &names_frame);
    auto& index = IndexButton(form, 255, " &Index...", "btnIndex", 4440, &names_frame);
    auto& file_frame = Place<ui::Frame>(form, ControlKind::Frame, "fraFile", 120, 840, 5760, 720,
                                        "Export File N&ame");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtFileName", 120, 270, 4200, 330, "",
                       &file_frame);
    auto& files = IndexButton(form, 255, "&Files...", "btnFiles", 4440, &file_frame);
    auto& format = FormatList(form, static_cast<int>(ExportFormats.size()), 1500, 1680);
    auto& orient = Place<ui::Frame>(form, ControlKind::Frame, "fraOrient", 120, 2160, 2700, 1020,
                                    "Data Orientation");
    // One orientation is on from the start, so a choice exists even when no settings are stored.
    Place<ui::OptionButton>(form, ControlKind::OptionButton, "optRowsNo", 120, 270, 2400, 300,
                            "&Dates Across", &orient)
        .SetValue(true);
    Place<ui::OptionButton>(form, ControlKind::OptionButton, "optRowsYes", 120, 600, 2400, 300,
                            "Na&mes Across", &orient);
    auto& prn = Place<ui::Frame>(form, ControlKind::Frame, "fraPrn", 3000, 2160, 2880, 1380,
                                 "PRN File Options");
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkNoDate", 120, 270, 2600, 300,
                        "&Exclude Dates", &prn);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkNoName", 120, 600, 2600, 300,
                        "E&xclude Names", &prn);
    // Disabled only until the form loads, when EnableExportBoxes sets it along with the other PRN
    // boxes.
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkTabs", 120, 930, 2600, 300,
                        "Use &Tab Separator", &prn)
        .SetEnabled(false);
    auto& tsd =
        Place<ui::Frame>(form, ControlKind::Frame, "fraTsd", 120, 3300, 2700, 720, "TSD Option");
    Place<ui::Label>(form, ControlKind::Label, "lblMissing", 120, 300, 1260, 300,
                     "&Missing Value:", &tsd);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtMissing", 1380, 270, 1200, 330, "", &tsd)
        .SetText(DefaultMissing);
    Check(form, "chkSaveOpts", "Save Command &Options", 3660, 0, 3000, 2880);
    // The order is given by name: the command buttons were added before the boxes but come last
    // here. A renamed control must be renamed here as well.
    TabOrder(form, {"txtNames", "btnIndex", "txtFileName", "btnFiles", "lstFormat", "optRowsNo",
                    "optRowsYes", "chkNoDate", "chkNoName", "chkTabs", "txtMissing", "chkSaveOpts",
                    "btnOK", "btnCancel", "btnGenOptions"});

    // Each choice in the format list works out again which boxes apply.
    format.events.Click = [&form] { EnableExportBoxes(form); };
    // The selector belongs to the environment and not to this form, so its settings are put in
    // place at every click and not once at design time.
    index.events.Click = [&form, &env] {
        env.selector.kind = 2;
        env.selector.bank_scope = 0;
        env.selector.flags = SelectorWithBank | SelectorWithVersion;
        FillNamesFromSelector(form, "txtNames", env.selector, env.pick);
    };
    files.events.Click = [&form] {
        // The export writes the file, hence the prompt before overwriting and the demand for an
        // existing path.
        ChooseFormatFile(form, true, "Select File To Export To",
                         ui::FileOverwritePrompt | ui::FileHideReadOnly | ui::FilePathMustExist);
    };
    // Runs after the design step, so stored settings are laid over the defaults placed there. The
    // boxes are first enabled for the format as it stands, before the settings choose one.
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 2800;
        pattern->Begin();
        EnableExportBoxes(form);
        const SettingsList settings = ReadSettingsList(env.session, "Export");
        SelectSettingsFormat(form, settings, static_cast<int>(ExportFormats.size()));
        // With fewer than two fields there is no stored orientation, and Dates Across from the
        // design step stands.
        if (settings.FieldCount() >= 2) {
            const bool names_across = NamesAcrossFromSetting(settings.Integer(2));
            form.Get<ui::OptionButton>(names_across ? "optRowsYes" : "optRowsNo").SetValue(true);
        }
        // Fields 1 and 2 are left out because the format and the orientation need the conversions
        // above. Numbers are positions in the stored list, not on the form: the missing value is 5
        // and the tab option 6, though the tab box comes first on screen.
        static constexpr std::array<SettingField, 4> fields = {
            {{3, "chkNoDate", SettingTarget::CheckBox},
             {4, "chkNoName", SettingTarget::CheckBox},
             {5, "txtMissing", SettingTarget::Text},
             {6, "chkTabs", SettingTarget::CheckBox}}};
        ApplySettingsList(form, settings, fields);
        auto& missing = form.Get<ui::TextBox>("txtMissing");
        // Must follow ApplySettingsList, since the stored missing value may arrive in quotes and
        // the box is to show it bare.
        missing.SetText(StripQuotes(missing.text()));
    };
    // Names are checked before the file, and each failed check names its box and returns, so
    // nothing reaches the pattern's Ok until both are filled.
    form.Get("btnOK").events.Click = [&form, &env, pattern] {
        const std::string names = BoxText(form, "txtNames");
        if (names.empty()) {
            pattern->ShowValidationError(form, "Enter Series Name(s) to Export.", "txtNames");
            return;
        }
        auto& file_box = form.Get<ui::TextBox>("txtFileName");
        if (file_box.text().empty()) {
            pattern->ShowValidationError(form, "Enter File Name to Export to.", "txtFileName");
            return;
        }
        ExportChoice choice;
        choice.format = Format(form);
        // The name adapted to the format goes back into the box, and the command is built from the
        // box, so the user sees the name that is used. The format must be read before this.
        file_box.SetText(ExportFileName(choice.format, file_box.text()));
        // One button is enough to read, since Dates Across is the only other orientation.
        choice.names_across = form.Get<ui::OptionButton>("optRowsYes").value();
        choice.no_date = Checked(form, "chkNoDate");
        choice.no_name = Checked(form, "chkNoName");
        choice.tabs = Checked(form, "chkTabs");
        choice.missing = BoxText(form, "txtMissing");
        // The options go separately from the rest, which is the names and then the file, each
        // after a blank. The server's form of the path enters the command only; the box keeps the
        // user's own.
        pattern->Ok(form, ExportOptionText(choice),
                    " " + names + " " + env.ServerPath(file_box.text()));
    };
}

// ---- Import

void EnableImportBoxes(ui::Form& form) {
    // The date box follows the same rule as the orientation on Export. There are no PRN boxes here
    // to switch.
    const std::string format = Format(form);
    form.Get("chkNoDates").SetEnabled(OrientationEnabled(format));
    for (const char* name : {"lblMissing", "txtMissing"})
        form.Get(name).SetEnabled(MissingEnabled(format));
}

// Built like the Export form, with a plain file box in place of the frames and without series
// names, as OK sends only the options and the file.
void DesignImport(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Import Series Data From A File";
    form.border_style = 3;
    form.Resize(7500, 2900);
    auto pattern = AddPatternButtons(form, env, DialogSetup("Import", form.caption), 6060, 120);
    LabelledBox(form, "txtFileName", "File &Name:", 120, 1500, 2940);
    auto& files = IndexButton(form, 105, " &Files...", "btnFiles", 4620);
    auto& format = FormatList(form, ImportFormatCount, 1500, 570);
    Check(form, "chkNoDates", "&Ignore Dates In File", 1020, 0, 120, 3600);
    // The label that comes with this box must be called lblMissing, because EnableImportBoxes
    // looks it up by that name.
    LabelledBox(form, "txtMissing", "&Missing Value:", 1440, 1500, 1200).SetText(DefaultMissing);
    Check(form, "chkSaveOpts", "Save Command &Options", 1920, 0, 120, 3600);
    TabOrder(form, {"txtFileName", "btnFiles", "lstFormat", "chkNoDates", "txtMissing",
                    "chkSaveOpts", "btnOK", "btnCancel", "btnGenOptions"});

    format.events.Click = [&form] { EnableImportBoxes(form); };
    files.events.Click = [&form] {
        // The file is only read, so unlike Export there is no overwrite prompt.
        ChooseFormatFile(form, false, "Select File To Import From", ui::FileHideReadOnly);
    };
    // Same order as on Export: the defaults stand first, then the stored format, then the
    // remaining boxes.
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 3200;
        pattern->Begin();
        EnableImportBoxes(form);
        const SettingsList settings = ReadSettingsList(env.session, "Import");
        SelectSettingsFormat(form, settings, ImportFormatCount);
        // The numbering is Import's own: the missing value is field 3 here but 5 on Export, so the
        // two tables cannot be shared.
        static constexpr std::array<SettingField, 2> fields = {
            {{2, "chkNoDates", SettingTarget::CheckBox}, {3, "txtMissing", SettingTarget::Text}}};
        ApplySettingsList(form, settings, fields);
        auto& missing = form.Get<ui::TextBox>("txtMissing");
        missing.SetText(StripQuotes(missing.text()));
    };
    form.Get("btnOK").events.Click = [&form, &env, pattern] {
        // The file name is taken once and used as entered; no name adapted to the format is
        // written back to the box as on Export.
        const std::string file = BoxText(form, "txtFileName");
        if (file.empty()) {
            pattern->ShowValidationError(form, "Enter File Name to Import from.", "txtFileName");
            return;
        }
        ImportChoice choice;
        choice.format = Format(form);
        choice.no_dates = Checked(form, "chkNoDates");
        choice.missing = BoxText(form, "txtMissing");
        pattern->Ok(form, ImportOptionText(choice), " " + env.ServerPath(file));
    };
}

}  // namespace

// Only registers the builders; a design function runs when its form is built. Both keep env by
// reference, so it must live as long as the application can still build these forms.
void RegisterTransferForms(DialogEnvironment& env) {
    ui::Application& app = ui::App();
    app.RegisterForm(ExportFormName, [&env](ui::Form& f) { DesignExport(f, env); });
    app.RegisterForm(ImportFormName, [&env](ui::Form& f) { DesignImport(f, env); });
}

}  // namespace quorin::frontend::dialogs
