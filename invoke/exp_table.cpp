// frmExpTable, laid out in twips, and the option and command texts it sends.
#include "invoke/exp_table.h"

#include <exception>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "invoke/client_command_words.h"
#include "invoke/engine_queries.h"
#include "invoke/shared_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::invoke {

namespace {

// Shows the Export Table dialog and turns its fields into command text. ShowExpTableDialog builds
// the form, fills it from the current settings through the query port, wires the events and blocks
// until the form is hidden. The OK handler composes the command and sends it through the run port,
// hiding the form only when that succeeds. Formats and alignments travel as list positions, so the
// order of the shared tables ties together the lists, the option text, the file extensions and the
// enabling of controls.
std::string Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Text that is empty or all spaces stops here; substr would throw if given npos as its start.
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Adds a control and sets its place. With a null frame it sits on the form itself; inside a frame
// the position counts from the frame's corner, which is why the option controls start near 300
// although their frame is at 2520.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const char* name, ui::Control* frame, int left,
         int top, int width, int height, const char* caption = "") {
    auto& control = form.Add<T>(kind, name, -1, frame);
    control.left = left, control.top = top, control.width = width, control.height = height;
    control.caption = caption;
    return control;
}

// Plain pointers to controls that belong to the form. They are of use only while the form is
// loaded, so nothing may go through them after Unload.
struct ExpTableForm {
    ui::Form* form = nullptr;
    ui::TextBox *table = nullptr, *file = nullptr, *replace = nullptr, *background = nullptr;
    ui::ComboBox *format = nullptr, *align = nullptr;
    ui::CheckBox *border = nullptr, *save = nullptr;
    ui::Label *align_label = nullptr, *background_label = nullptr;
    ui::CommandButton *ok = nullptr, *cancel = nullptr, *help = nullptr, *tables = nullptr,
                      *files = nullptr;
};

ExpTableForm BuildForm() {
    ui::Application& app = ui::App();
    // A form left over from an earlier run is removed first, because the form is looked up by this
    // name and must be the new one.
    if (ui::Form* stale = app.FindForm(kExpTableForm)) app.Unload(*stale);
    ExpTableForm f;
    ui::Form& form = app.NewForm(kExpTableForm);
    f.form = &form;
    form.caption = "Export Table";
    form.border_style = 3;
    form.help_context_id = kExpTableHelp;
    form.Resize(6600, 4740);
    auto& upper =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraTable", nullptr, 120, 120, 4900, 2280);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblTable", &upper, 120, 240, 3300, 255,
                     "&Using Table:");
    f.table = &Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtTable", &upper, 120, 480,
                                  3300, 315);
    f.tables = &Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdTables", &upper,
                                         3540, 465, 1200, 345, "&Tables...");
    Place<ui::Label>(form, ui::ControlKind::Label, "lblFile", &upper, 120, 900, 3300, 255,
                     "&Export File:");
    f.file = &Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtFile", &upper, 120, 1140, 3300,
                                 315);
    f.files = &Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdFiles", &upper,
                                        3540, 1125, 1200, 345, "&Files...");
    Place<ui::Label>(form, ui::ControlKind::Label, "lblReplace", &upper, 120, 1560, 4000, 255,
                     "&Replace Strings (optional):");
    f.replace = &Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtReplace", &upper, 120, 1800,
                                    4620, 315);
    auto& options = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOptions", nullptr, 120, 2520,
                                     4900, 1980, "Options");
    Place<ui::Label>(form, ui::ControlKind::Label, "lblFormat", &options, 120, 330, 900, 255,
                     "For&mat:");
    f.format = &Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboFormat", &options, 1020,
                                    300, 1200, 315);
    f.align_label = &Place<ui::Label>(form, ui::ControlKind::Label, "lblAlign", &options, 2520, 330,
                                      700, 255, "&Align:");
    f.align = &Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboAlign", &options, 3240, 300,
                                   1500, 315);
    f.format->style = f.align->style = 2;
    f.background_label = &Place<ui::Label>(form, ui::ControlKind::Label, "lblBackground", &options,
                                           120, 780, 3000, 255, "HTM Background UR&L:");
    f.background = &Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtBackground", &options,
                                       120, 1020, 4620, 315);
    f.border = &Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkBorder", &options, 120,
                                    1500, 2000, 255, "HTM &Border");
    f.save = &Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkSave", &options, 2520, 1500,
                                  2000, 255, "&Save Options");
    f.ok = &Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", nullptr, 5220,
                                     180, 1200, 375, "OK");
    f.ok->SetDefault(true);
    f.cancel = &Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", nullptr,
                                         5220, 660, 1200, 375, "Cancel");
    f.cancel->SetCancel(true);
    f.help = &Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdHelp", nullptr,
                                       5220, 1140, 1200, 375, "&Help");
    // Items go in with the table's own order, so a list index can be used directly as an index
    // into kTableFormats, kTableExtensions and kTableFilters.
    for (const char* format : kTableFormats)
        f.format->AddItem(format);
    for (const char* align : kTableAlignments)
        f.align->AddItem(align);
    return f;
}

// Alignment for RTF and HTM, background and border for HTM only.
void EnableFormatOptions(ExpTableForm& f) {
    // The positions are fixed: 3 is RTF and 4 is HTM. Reordering the format table means changing
    // these tests, the fallback in FormatIndexOf and the one in the Files button. A negative
    // index, with nothing selected, disables all five controls.
    const int format = f.format->list_index();
    const bool align = format == 3 || format == 4;
    const bool htm = format == 4;
    f.align_label->SetEnabled(align);
    f.align->SetEnabled(align);
    f.background_label->SetEnabled(htm);
    f.background->SetEnabled(htm);
    f.border->SetEnabled(htm);
}

// A file dialog's choice into the box; a cancelled dialog changes nothing.
void AskFile(ui::TextBox& box, const char* title, const std::string& filter,
             const std::string& extension, bool save) {
    ui::CommonDialog dialog;
    // Makes a cancelled dialog raise UiError, which the catch below turns into a plain return.
    // Other UiErrors from the dialog end the same way, with the box unchanged.
    dialog.cancel_error = true;
    dialog.dialog_title = title;
    dialog.filter = filter;
    dialog.filter_index = 1;
    dialog.default_ext = extension;
    dialog.init_dir = frontend::ProfileWorkDir();
    // The export file may be new, so saving only asks before an overwrite; the table is read, so
    // it has to exist already.
    dialog.flags = save ? ui::FileOverwritePrompt | ui::FileHideReadOnly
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
    if (!chosen.empty()) box.SetText(chosen);
}

// Builds the command from the fields and runs it. With Save Options off, the options go inside the
// command: for a table gdp.tbl that needs no quotes and the other boxes empty, it is
// ExpTable<options> Using=gdp.tbl; with the option text between the brackets. With it on, the
// options go in a separate Set command and the brackets are left out.
void Ok(ExpTableForm& f, const ExpTablePorts& ports) {
    const std::string options = TableOptionText(f.format->list_index(), f.align->list_index(),
                                                f.background->text(), f.border->value() == 1);
    const bool save = f.save->value() == 1;
    std::string command = "ExpTable";
    if (!save) command += "<" + options + ">";
    const std::string table = Trim(f.table->text());
    // The table is the one required field. Returning here sends nothing and leaves the dialog open
    // with the cursor in the empty box.
    if (table.empty()) {
        ShowInfo("Enter the Table file name");
        f.form->SetFocus(*f.table);
        return;
    }
    command += " Using=" + frontend::QuotePathIfNeeded(table);
    const std::string file = Trim(f.file->text());
    if (!file.empty()) command += " File=" + frontend::QuotePathIfNeeded(file);
    const std::string replace = Trim(f.replace->text());
    if (!replace.empty()) command += " " + replace;
    // The settings have to be stored before the export, which then relies on them. If Set fails
    // the export is not tried; if the export fails afterwards, the stored settings remain.
    if (save && !ports.run("Set ExpTable " + options + ";")) return;
    // A failed export leaves the dialog open with its fields intact, so the user can correct them
    // and press OK again.
    if (!ports.run(command + ";")) return;
    f.form->tag = "OK";
    // Hiding ends the modal Show, after which ShowExpTableDialog unloads the form.
    f.form->Hide();
}

}  // namespace

// Goes through QuotePath, not the IfNeeded variant used for the table and file names.
// ShowExpTableDialog takes the quotes off again when it fills the box.
std::string GetBackground(std::string_view background) {
    return frontend::QuotePath(Trim(background));
}

// An index outside its table falls back to HTM or Left, the same defaults FormatIndexOf and
// AlignIndexOf choose. So -1, -1 and no border give Format=HTM Align=Left, then the quoted
// background, then Border=No.
std::string TableOptionText(int format, int align, std::string_view background, bool border) {
    const char* format_word = format >= 0 && format < static_cast<int>(kTableFormats.size())
                                  ? kTableFormats[static_cast<std::size_t>(format)]
                                  : "HTM";
    const char* align_word = align >= 0 && align < static_cast<int>(kTableAlignments.size())
                                 ? kTableAlignments[static_cast<std::size_t>(align)]
                                 : "Left";
    return std::string("Format=") + format_word + " Align=" + align_word +
           " Background=" + GetBackground(background) + " Border=" + (border ? "Yes" : "No");
}

// Swaps a three letter extension for that of the chosen format: in out.txt the fourth character
// from the end is a dot, so out. is kept and the new extension added. Names such as report.html, a
// bare .txt or an empty box do not fit that pattern and come back untouched, as does a name paired
// with an invalid format.
std::string MatchFileExtension(const std::string& file, int format) {
    const std::string name = Trim(file);
    if (format < 0 || format >= static_cast<int>(kTableExtensions.size())) return file;
    if (name.size() <= 4 || name[name.size() - 4] != '.') return file;
    return name.substr(0, name.size() - 3) + kTableExtensions[static_cast<std::size_t>(format)];
}

// Finds the position of a format word regardless of case, which works only while the table's
// entries are upper case. The loop leaves out the last entry, and whatever does not match, an
// empty answer included, becomes 4, the HTM position.
int FormatIndexOf(std::string_view answer) {
    const std::string word = Upper(Trim(answer));
    for (std::size_t i = 0; i + 1 < kTableFormats.size(); ++i)
        if (word == kTableFormats[i]) return static_cast<int>(i);
    return 4;
}

// The numbers returned have to agree with the order of kTableAlignments. An empty or unknown
// answer counts as Left, position 0.
int AlignIndexOf(std::string_view answer) {
    const std::string word = Upper(Trim(answer));
    if (word == "RIGHT") return 1;
    if (word == "CENTER") return 2;
    return 0;
}

// Both functions hold their own copy of the handle, so they stay usable after this call returns.
// The dialog reaches the engine through these two alone, so a caller can pass others in their
// place.
ExpTablePorts ExpTablePortsOfHsrv(std::int32_t hsrv) {
    return {[hsrv](const std::string& query) { return QueryAssign(hsrv, query); },
            [hsrv](const std::string& command) {
                return ExecuteWithReplies(hsrv, command, true, true);
            }};
}

// Returns true once the dialog has been shown and closed, whether by OK or Cancel, and false if an
// exception stopped it. The handlers refer to the local f and to ports, which works because the
// modal Show keeps this function running until the form is hidden.
bool ShowExpTableDialog(const ExpTablePorts& ports) {
    try {
        ExpTableForm f = BuildForm();
        ui::Form& form = *f.form;
        const auto current = [&ports](const char* setting) {
            return Trim(TextBeforeNul(ports.query(std::string("Current ExpTable ") + setting)));
        };
        // On a change of format the file name takes the matching extension and the options are
        // enabled anew. While the form is first being filled the file box is empty, so the rename
        // has no effect.
        f.format->events.Click = [&f] {
            f.file->SetText(MatchFileExtension(f.file->text(), f.format->list_index()));
            EnableFormatOptions(f);
        };
        f.format->SetListIndex(FormatIndexOf(current("Format")));
        // Called directly as well, so the controls match the initial format even if setting the
        // index raises no Click.
        EnableFormatOptions(f);
        f.align->SetListIndex(AlignIndexOf(current("Align")));
        f.background->SetText(frontend::UnquotePath(current("Background")));
        // Only YES, in either case, ticks the box; an empty or different answer leaves it clear.
        f.border->SetValue(Upper(current("Border")) == "YES" ? 1 : 0);
        f.save->SetValue(0);
        f.tables->events.Click = [&f] {
            AskFile(*f.table, "Using Table", "Tables (*.tbl)|*.tbl|All Files (*.*)|*.*", "tbl",
                    false);
        };
        f.files->events.Click = [&f] {
            // With nothing selected the HTM entry is used. The test comes before the cast because
            // -1 as an unsigned index would lie far beyond the tables.
            const auto format =
                static_cast<std::size_t>(f.format->list_index() < 0 ? 4 : f.format->list_index());
            // The All Files pair is joined straight on, so an entry of kTableFilters has to end
            // with its own bar.
            AskFile(*f.file, "Export Table",
                    std::string(kTableFilters[format]) + "All Files (*.*)|*.*",
                    kTableExtensions[format], true);
        };
        f.ok->events.Click = [&f, &ports] { Ok(f, ports); };
        f.cancel->events.Click = [&form] { form.Hide(); };
        f.help->events.Click = [] { ui::ShowHelp(kExpTableHelp); };
        // Closing the window by hand is turned into a hide, so the form still exists when Show
        // returns and is unloaded below. That Unload comes from code and is let through.
        form.events.QueryUnload = [&form](bool& refuse, int mode) {
            if (mode != ui::UnloadFromCode) {
                refuse = true;
                form.Hide();
            }
        };
        form.tag = "";
        PlaceForm(form);
        ui::App().SetMousePointer(ui::PointerDefault);
        form.Show(true);
        ui::App().Unload(form);
        return true;
    } catch (const std::exception&) {
        // A failure may come after the form was created, and f is out of scope here, so the form
        // is found by name and removed.
        if (ui::Form* left = ui::App().FindForm(kExpTableForm)) ui::App().Unload(*left);
        return false;
    }
}

void RunExpTable(ClientCommand& command) {
    // The answer is set only when the dialog could not be shown; after OK or Cancel it keeps the
    // value it had.
    if (!ShowExpTableDialog(ExpTablePortsOfHsrv(command.hsrv)))
        command.answer = ResumeErrorText("Cannot create the ExpTable object");
}

}  // namespace quorin::invoke
