// The input box laid out in twips, made afresh for each question and unloaded after it.
#include "platform/ui/input_box.h"

#include "platform/ui/control.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

// Each call builds the form from nothing, shows it modally and takes the outcome from the form's
// tag: the OK handler writes "OK" there, and any other tag counts as cancelled and gives an empty
// answer.
std::string InputBox(const InputBoxRequest& request, bool& cancelled) {
    Application& app = App();
    // A form still loaded under this name goes first, so that the name stands for the new form
    // alone.
    if (Form* stale = app.FindForm(request.form_name)) app.Unload(*stale);
    Form& form = app.NewForm(request.form_name);
    form.caption = request.title;
    form.border_style = 3;
    form.Resize(5400, 2100);
    form.left = (app.screen_width() - form.width()) / 2;
    form.top = (app.screen_height() - form.height()) / 2;
    auto& label = form.Add<Label>(ControlKind::Label, "lblPrompt");
    label.caption = request.prompt;
    label.word_wrap = true;
    label.left = 120, label.top = 120, label.width = 3900, label.height = 1000;
    auto& value = form.Add<TextBox>(ControlKind::TextBox, "txtValue");
    value.left = 120, value.top = 1320, value.width = 5040, value.height = 315;
    value.SetText(request.default_text);
    auto& ok = form.Add<CommandButton>(ControlKind::CommandButton, "btnOK");
    ok.caption = "OK";
    ok.left = 4200, ok.top = 120, ok.width = 960, ok.height = 375;
    ok.SetDefault(true);
    auto& cancel = form.Add<CommandButton>(ControlKind::CommandButton, "btnCancel");
    cancel.caption = "Cancel";
    cancel.left = 4200, cancel.top = 600, cancel.width = 960, cancel.height = 375;
    cancel.SetCancel(true);
    // The handlers hide the form and do not unload it, because the tag and the text are still read
    // from it after Show returns.
    ok.events.Click = [&form] {
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag = "";
        form.Hide();
    };
    value.SetTabIndex(0);
    form.Show(true);
    cancelled = form.tag != "OK";
    // The text is copied out before Unload, since value refers to a control of the form.
    std::string answer = cancelled ? std::string() : value.text();
    app.Unload(form);
    return answer;
}

}  // namespace quorin::ui
