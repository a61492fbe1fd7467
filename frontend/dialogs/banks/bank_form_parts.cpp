// Buttons, type lists and file choices of the bank dialogs.
#include "frontend/dialogs/banks/bank_form_parts.h"

#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {

// Lays out the controls that bank dialogs share and carries an OK press through to a
// CommandDialog. A form's designer calls AddPatternButtons, which ties a PatternForm to the form's
// Unload and General... events through a shared pointer. Begin makes the CommandDialog, Ok runs it
// and End drops it, so its state lasts for one loading of the window. The layout helpers place
// controls under names and the reading helpers fetch them by name later, so both sides have to use
// the same name.
CommandDialogSetup DialogSetup(const std::string& command_word, const std::string& caption,
                               bool stops_on_set_failure) {
    CommandDialogSetup setup;
    setup.command_word = command_word;
    setup.caption = caption;
    setup.stops_on_set_failure = stops_on_set_failure;
    return setup;
}

void PatternForm::Begin() {
    pattern_ = std::make_unique<CommandDialog>(env_.ports, setup_);
}

OkOutcome PatternForm::Ok(ui::Form& form, const std::string& option_text,
                          const std::string& arguments, bool unload) {
    // Makes the pattern when Load has not called Begin, so Ok can rely on pattern_ below.
    if (!pattern_) Begin();
    // The result is null when the form has no such box or the name belongs to another kind of
    // control; the options are then not saved.
    auto* save = dynamic_cast<ui::CheckBox*>(form.Find("chkSaveOpts"));
    bool save_options = save != nullptr && save->value() == 1;
    const OkOutcome outcome = pattern_->RunOk(option_text, arguments, save_options);
    // A ticked box can be cleared here only if RunOk has turned save_options off; while it is
    // still true the tick stays for the next OK.
    if (save != nullptr && !save_options) save->SetValue(0);
    switch (outcome) {
        case OkOutcome::Done:
            // Unloading can run the Unload handler, which resets pattern_, so from here on only
            // the local outcome is used.
            if (unload) ui::App().Unload(form);
            break;
        case OkOutcome::SetFailed:
            if (save != nullptr && save->CanTakeFocus()) form.SetFocus(*save);
            break;
        case OkOutcome::CommandFailed:
            break;
    }
    return outcome;
}

void PatternForm::ShowValidationError(ui::Form& form, const std::string& text,
                                      const char* focus) const {
    platform::ShowMessageBox(text, form.caption, platform::BoxOk | platform::BoxIconError);
    // A null focus shows the message and leaves the focus where it was.
    if (focus == nullptr) return;
    ui::Control& control = form.Get(focus);
    if (control.CanTakeFocus()) form.SetFocus(control);
}

std::shared_ptr<PatternForm> AddPatternButtons(ui::Form& form, DialogEnvironment& env,
                                               CommandDialogSetup setup, int left, int top,
                                               bool general) {
    // The handlers below hold copies of this pointer, so the PatternForm lives as long as they do.
    // It keeps env by reference, so env must outlive it.
    auto pattern = std::make_shared<PatternForm>(env, std::move(setup));
    PlaceOkCancel(form, left, top, 1215);
    if (general) {
        auto& options =
            Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnGenOptions", left,
                                     top + 960, 1215, 375, " &General...");
        options.events.Click = [pattern] { pattern->ShowGeneralOptions(); };
    }
    form.events.Unload = [pattern](bool&) { pattern->End(); };
    return pattern;
}

// StartTypeList takes index 0 for the all-entry, so in this sorted list the text of `all` has to
// come ahead of the type words and "Version".
ui::ComboBox& AddTypeList(ui::Form& form, const std::string& name, int left, int top, int width,
                          const std::string& all, bool version) {
    auto& list = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, left, top, width, 330);
    list.style = 2;
    list.sorted = true;
    if (!all.empty()) list.AddItem(all);
    FillObjectTypeList(list);
    if (version) list.AddItem("Version");
    return list;
}

void StartTypeList(ui::Form& form, const std::string& name, int& kind, bool on_series) {
    auto& list = form.Get<ui::ComboBox>(name);
    kind = on_series ? 2 : 30;
    // Series is looked up by its text, while the all-entry is assumed to stand at index 0; a list
    // built with an empty `all` has another entry there.
    list.SetListIndex(on_series ? list.FindItem("Series") : 0);
}

ui::TextBox& LabelledBox(ui::Form& form, const std::string& name, const std::string& caption,
                         int top, int left, int width, ui::Control* container, int label_left) {
    // substr(3) drops the prefix, so "txtTarget" gets the label "lblTarget"; a name shorter than
    // three characters would throw. With the default positions the label is 2460 - 120 - 60 = 2280
    // wide.
    Place<ui::Label>(form, ui::ControlKind::Label, "lbl" + name.substr(3), label_left, top + 30,
                     left - label_left - 60, 300, caption, container);
    return Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, left, top, width, 330, "",
                              container);
}

ui::CheckBox& Check(ui::Form& form, const std::string& name, const std::string& caption, int top,
                    int value, int left, int width) {
    auto& box =
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, left, top, width, 330, caption);
    box.SetValue(value);
    return box;
}

ui::CommandButton& IndexButton(ui::Form& form, int top, const std::string& caption,
                               const std::string& name, int left, ui::Control* container) {
    return Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, left, top, 1215,
                                    345, caption, container);
}

void TypeRow(ui::Form& form, int top, const std::string& all, bool version) {
    Place<ui::Label>(form, ui::ControlKind::Label, "lblObjType", LabelLeft, top + 30, 1860, 300,
                     "Object &Type:");
    AddTypeList(form, "lstObjType", BoxLeft, top, BoxWidth, all, version);
}

void TabOrder(ui::Form& form, std::initializer_list<const char*> names) {
    // A name the form lacks uses up no number: for three names with the second missing, the first
    // gets 0 and the third gets 1.
    int order = 0;
    for (const char* name : names)
        if (ui::Control* c = form.Find(name)) c->SetTabIndex(order++);
}

std::string SelectedItem(const ui::Form& form, const std::string& list) {
    // Backup also calls this for combo boxes such as lstObjType, so a ComboBox must stay reachable
    // as a ListBox.
    const auto& l = form.Get<ui::ListBox>(list);
    return l.list_index() >= 0 ? l.List(l.list_index()) : std::string();
}

std::string SelectedTypeWord(const ui::Form& form, const std::string& name) {
    const std::string word = SelectedItem(form, name);
    // Code 30 is the all-entry, which callers leave out of the command. With no selection the word
    // is empty, and so is the result.
    return ObjectKindCode(word) == 30 ? std::string() : word;
}

std::string BoxText(const ui::Form& form, const std::string& box) {
    return form.Get<ui::TextBox>(box).text();
}

bool Checked(const ui::Form& form, const std::string& box) {
    return form.Get<ui::CheckBox>(box).value() == 1;
}

void ChooseFileInto(ui::Form& form, const std::string& box, long flags, const std::string& title,
                    const std::string& filter) {
    ui::CommonDialog dialog;
    dialog.flags = flags;
    dialog.dialog_title = title;
    dialog.filter = filter;
    dialog.filter_index = 1;
    dialog.file_name = "";
    dialog.ShowOpen();
    // A cancelled dialog or an empty name leaves the box's text and the focus as they were.
    if (dialog.cancelled() || dialog.file_name.empty()) return;
    auto& target = form.Get<ui::TextBox>(box);
    target.SetText(dialog.file_name);
    if (target.CanTakeFocus()) form.SetFocus(target);
}

}  // namespace quorin::frontend::dialogs
