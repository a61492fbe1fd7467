/*
 * Lets the user name a graph file as the template, or choose none, and keeps the answer in the
 * settings of the shared state. The controls come from a text design, and Wire attaches their
 * handlers each time a form is built from it. The name box and the two options are kept in step
 * while the user edits, but only OK writes the setting; Cancel just unloads the form.
 */
#include "graph/editor/template_dialog.h"

#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/open_graphs.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/form_description.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

namespace {

// Control names and indexes here must match the lookups in Wire, where optTemplate(0) is the
// choice of no template and optTemplate(1) the choice of a file.
constexpr const char* TemplateDesign = R"(Form frmTemplate
    Caption = Select Graph for Template
    BorderStyle = 3
    HelpContextID = 79
    Width = 5790
    Height = 2700
Begin Frame fraTemplate
    Caption = Template
    Left = 120
    Top = 120
    Width = 4095
    Height = 2055
Begin OptionButton optTemplate(0) In fraTemplate
    Caption = &No Template
    Left = 240
    Top = 300
    Width = 3000
    Height = 300
    Value = True
Begin OptionButton optTemplate(1) In fraTemplate
    Caption = &Select Template
    Left = 240
    Top = 660
    Width = 3000
    Height = 300
Begin Label lblFilename In fraTemplate
    Caption = &Filename: (.GRA)
    Left = 240
    Top = 1080
    Width = 2400
    Height = 255
Begin TextBox txtFilename In fraTemplate
    Left = 240
    Top = 1380
    Width = 3615
    Height = 315
Begin CommandButton btnOK
    Caption = OK
    Default = True
    Left = 4380
    Top = 240
    Width = 1215
    Height = 375
Begin CommandButton btnCancel
    Caption = Cancel
    Cancel = True
    Left = 4380
    Top = 720
    Width = 1215
    Height = 375
Begin CommandButton btnBrowse
    Caption = &Browse...
    Left = 4380
    Top = 1320
    Width = 1215
    Height = 375
Begin CommandButton btnHelp
    Caption = &Help
    Left = 4380
    Top = 1800
    Width = 1215
    Height = 375
)";

// Strips spaces only, not tabs. Text of nothing but spaces returns early, since there is no first
// character to cut from. For "  a b " the first is 2 and the last 4, so 3 characters remain: "a
// b".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void Wire(ui::Form& form, ChartexState& state) {
    auto& name = form.Get<ui::TextBox>("txtFilename");
    auto& none = form.Get<ui::OptionButton>("optTemplate", 0);
    auto& chosen = form.Get<ui::OptionButton>("optTemplate", 1);
    form.events.Load = [&form, &state, &name, &chosen] {
        setTextIndirectly(name, Trimmed(state.settings.Template));
        // With no stored template neither option is touched, and the design's own value leaves "No
        // Template" selected.
        if (!Trimmed(name.text()).empty()) setOptionIndirectly(chosen);
        (void)form;
    };
    name.events.Change = [&name, &none, &chosen] {
        if (controlFlags().suppress) return;
        // Typing a name selects the file option, and clearing the box or leaving only spaces goes
        // back to no template.
        setOptionIndirectly(Trimmed(name.text()).empty() ? none : chosen);
    };
    chosen.events.Click = [&name] {
        if (controlFlags().suppress) return;
        selectAllText(name);
    };
    form.Get("btnBrowse").events.Click = [&name] {
        ui::CommonDialog dialog;
        dialog.default_ext = "gra";
        dialog.dialog_title = "Browse";
        dialog.filter = GraphFileFilter;
        dialog.file_name = Trimmed(name.text());
        dialog.flags = ui::FileMustExist | ui::FileHideReadOnly;
        // An error from the dialog is treated like a cancel: the name already in the box stays.
        try {
            dialog.ShowOpen();
        } catch (const ui::UiError&) {
            return;
        }
        if (!dialog.cancelled() && !dialog.file_name.empty()) name.SetText(dialog.file_name);
    };
    form.Get("btnOK").events.Click = [&form, &state, &name, &none] {
        // The selected option decides, not the box: a name still standing there is dropped when no
        // template is chosen.
        state.settings.Template = none.value() ? "" : Trimmed(name.text());
        ui::App().Unload(form);
    };
    form.Get("btnCancel").events.Click = [&form] { ui::App().Unload(form); };
    form.Get("btnHelp").events.Click = [&form] { ui::ShowHelp(form.help_context_id); };
}

}  // namespace

void registerTemplateDialog(ChartexState& state) {
    const ui::FormDesign described = ui::DesignFromText(TemplateDesign);
    // The design is captured by value because the local is gone when a form is built later. The
    // state is captured by reference and must outlive the registration.
    ui::App().RegisterForm(TemplateFormName, [described, &state](ui::Form& form) {
        // The controls must exist before Wire looks them up.
        described(form);
        Wire(form, state);
    });
}

void showTemplateDialog(ChartexState& state) {
    // Registers once only, so the handlers stay bound to the state given then; later calls must
    // pass the same one.
    if (!ui::App().HasDesign(TemplateFormName)) registerTemplateDialog(state);
    ui::App().LoadForm(TemplateFormName).Show(true);
}

}  // namespace quorin::chart
