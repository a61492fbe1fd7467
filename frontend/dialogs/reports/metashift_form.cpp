// frmMetaShift: enhanced metafiles converted into JPEG pictures by the converter program
// metashift, found beside this program or along PATH and started without a shell; what it
// writes goes to the output window.
#include <filesystem>
#include <string>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/reports/report_dialogs.h"
#include "frontend/dialogs/reports/report_texts.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"
#include "portlib/process.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// The name has no folder and no extension, because ConverterProgram either puts a folder in front
// of it or hands it over as it stands for the PATH lookup.
constexpr const char* Converter = "metashift";

// The box takes the form's caption as its title, so a later change of caption changes the warnings
// too.
void Warn(const ui::Form& form, const std::string& text) {
    platform::ShowMessageBox(text, form.caption, platform::BoxOk | platform::BoxIconWarning);
}

// The focus moves only if the control can take it at that moment; otherwise it stays where it is
// and no error is raised.
void Focus(ui::Form& form, const char* name) {
    ui::Control& control = form.Get(name);
    if (control.CanTakeFocus()) form.SetFocus(control);
}

// The converter beside this program, else the bare name that the start looks up along PATH.
std::string ConverterProgram() {
    // The two parts are joined with nothing between them, so this relies on AppFolder() ending in
    // a path separator.
    const std::string beside = AppFolder() + Converter;
    // With an error_code the test returns false instead of throwing, so a folder that cannot be
    // read leads to the PATH lookup like a missing file does.
    std::error_code error;
    return std::filesystem::is_regular_file(beside, error) ? beside : Converter;
}

// Serves both Files buttons: save picks the flags and the title, and extension gives both the
// default extension and the filter. The named box changes only when a file was really chosen.
void ChoosePicture(ui::Form& form, const char* box, bool save, const std::string& extension) {
    ui::CommonDialog dialog;
    // A source has to exist already, while a target needs only an existing folder and asks before
    // it names a file that is there. Wild cards for the source are therefore typed into the box by
    // hand.
    dialog.flags = save ? ui::FileOverwritePrompt | ui::FileHideReadOnly | ui::FilePathMustExist
                        : ui::FileMustExist | ui::FileHideReadOnly;
    dialog.dialog_title = save ? "File Save" : "File Open";
    dialog.default_ext = extension;
    dialog.filter = FormatFilter(extension, "All Files");
    dialog.filter_index = 1;
    dialog.file_name = "";
    dialog.init_dir = "";
    if (save) {
        dialog.ShowSave();
    } else {
        dialog.ShowOpen();
    }
    // Leaving here keeps whatever the user had typed in the box.
    if (dialog.cancelled() || dialog.file_name.empty()) return;
    form.Get<ui::TextBox>(box).SetText(Trim(dialog.file_name));
}

void DesignMetaShift(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Convert EMF to JPG";
    form.border_style = 3;
    form.Resize(6700, 3100);
    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraFiles", 120, 60, 5040, 2700);
    Place<ui::Label>(form, ControlKind::Label, "lblSource", 120, 240, 3400, 300,
                     "&EMF File Name:", &frame);
    auto& source = Place<ui::TextBox>(form, ControlKind::TextBox, "txtSource", 120, 540, 3480, 330,
                                      "", &frame);
    source.tool_tip_text = "Enter the name of the EMF file including wild cards";
    auto& source_files = IndexButton(form, 525, "&Files...", "btnSource", 3720, &frame);
    Place<ui::Label>(form, ControlKind::Label, "lblTarget", 120, 960, 3400, 300,
                     "&JPG File Name (Optional):", &frame);
    auto& target = Place<ui::TextBox>(form, ControlKind::TextBox, "txtTarget", 120, 1260, 3480, 330,
                                      "", &frame);
    target.tool_tip_text = "Enter the JPG file or directory (optional)";
    auto& target_files = IndexButton(form, 1245, "F&iles...", "btnTarget", 3720, &frame);
    Place<ui::Label>(form, ControlKind::Label, "lblQuality", 120, 1800, 780, 300,
                     "&Quality:", &frame);
    auto& quality = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbQuality", 900, 1770, 900,
                                        330, "", &frame);
    quality.style = 2;
    quality.tool_tip_text = "100 is the highest quality";
    Place<ui::Label>(form, ControlKind::Label, "lblWidth", 1920, 1800, 660, 300, "&Width:", &frame);
    auto& width = Place<ui::TextBox>(form, ControlKind::TextBox, "txtWidth", 2580, 1770, 720, 330,
                                     "", &frame);
    width.tool_tip_text = "Enter an integer width between 100 and 1600 (optional)";
    Place<ui::Label>(form, ControlKind::Label, "lblHeight", 3420, 1800, 720, 300,
                     "&Height:", &frame);
    auto& height = Place<ui::TextBox>(form, ControlKind::TextBox, "txtHeight", 4140, 1770, 720, 330,
                                      "", &frame);
    height.tool_tip_text = "Enter an integer height between 100 and 1200 (optional)";
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 5340, 120, 1215,
                                        375, "OK");
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 5340,
                                            600, 1215, 375, "Cancel");
    cancel.SetCancel(true);
    TabOrder(form, {"txtSource", "btnSource", "txtTarget", "btnTarget", "cmbQuality", "txtWidth",
                    "txtHeight", "btnOK", "btnCancel"});

    source_files.events.Click = [&form] { ChoosePicture(form, "txtSource", false, "EMF"); };
    target_files.events.Click = [&form] { ChoosePicture(form, "txtTarget", true, "JPG"); };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    // Offers 10, 20 and so on up to 100, then looks the starting value 70 up by its text, so the
    // choice does not depend on its position in the list.
    form.events.Load = [&form, &env, &quality] {
        env.InitAppearance(form);
        form.help_context_id = 7500;
        for (int q = 10; q <= 100; q += 10)
            quality.AddItem(std::to_string(q));
        quality.SetListIndex(quality.FindItem("70"));
    };
    // Checks run in the order source, width, height, and the first failure warns, moves the focus
    // to its box and leaves the form open. Only when all three pass is the converter started.
    ok.events.Click = [&form, &env] {
        MetaShiftChoice choice;
        // Trimmed before the test, so a box holding only spaces counts as empty.
        choice.source = Trim(BoxText(form, "txtSource"));
        if (choice.source.empty()) {
            Warn(form, "Enter the source file");
            Focus(form, "txtSource");
            return;
        }
        choice.target = BoxText(form, "txtTarget");
        choice.quality = SelectedItem(form, "cmbQuality");
        choice.width = Trim(BoxText(form, "txtWidth"));
        choice.height = Trim(BoxText(form, "txtHeight"));
        // Needed only as the place where MetaShiftSize puts its number; the choice goes on with
        // the trimmed texts, and just the true or false result matters here.
        int size = 0;
        if (!MetaShiftSize(choice.width, 1600, size)) {
            Warn(form, "Enter an integer width between 100 and 1600");
            Focus(form, "txtWidth");
            return;
        }
        if (!MetaShiftSize(choice.height, 1200, size)) {
            Warn(form, "Enter an integer height between 100 and 1200");
            Focus(form, "txtHeight");
            return;
        }
        // Set before the run, so the tag holds the command text whether the conversion succeeds or
        // fails.
        form.tag = MetaShiftCommand(choice);
        std::string output;
        const std::int16_t status =
            portlib::RunProgram(ConverterProgram(), MetaShiftArguments(choice), output);
        // Written before the status is tested, so the converter's own messages also reach the
        // output window when it fails. A session without hooks loses them but still goes on.
        if (!output.empty() && env.session.hooks != nullptr) env.session.hooks->WriteOutput(output);
        // A failed run keeps the form and its entries, so the user can correct them and press OK
        // again; only status 0 closes it.
        if (status != 0) {
            Warn(form, "Convert EMF to JPG failed");
            return;
        }
        ui::App().Unload(form);
    };
}

}  // namespace

// The design function runs later, when the form is made, and holds env by reference, so env must
// outlive the registration and the forms made from it.
void RegisterMetaShiftForm(DialogEnvironment& env) {
    ui::App().RegisterForm(MetaShiftFormName, [&env](ui::Form& f) { DesignMetaShift(f, env); });
}

}  // namespace quorin::frontend::dialogs
