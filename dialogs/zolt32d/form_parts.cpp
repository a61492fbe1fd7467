// The library's way of making a dialog form and placing its controls (form_parts.h).
#include "dialogs/zolt32d/form_parts.h"

#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

// Supplies the steps at both ends of a dialog's life. NewDialog replaces any form of the same name
// and centres the new one, which the caller then fills. ShowWithHelp runs it modally and unloads
// it, so a caller must read its controls before that or show the form itself.
ui::Form& NewDialog(const char* name, const std::string& caption, int width, int height,
                    bool style) {
    ui::Application& app = ui::App();
    if (ui::Form* stale = app.FindForm(name)) app.Unload(*stale);
    ui::Form& form = app.NewForm(name);
    form.caption = caption;
    form.border_style = 3;
    form.appearance = style ? 1 : 0;
    form.Resize(width, height);
    // Needs the size set by Resize: 8400 on a screen of 12000 gives 1800.
    form.left = (app.screen_width() - form.width()) / 2;
    form.top = (app.screen_height() - form.height()) / 2;
    return form;
}

ui::TextBox& AddMemo(ui::Form& form, const std::string& name, place at, ui::Control* container) {
    auto& memo = AddControl<ui::TextBox>(form, ui::ControlKind::TextBox, name, at, "", container);
    memo.multi_line = true;
    memo.locked = true;
    return memo;
}

void CloseWith(ui::Form& form, const char* tag) {
    form.tag = tag;
    form.Hide();
}

void ShowWithHelp(ui::Form& form, const std::string& help_file) {
    ui::SetHelpFile(help_file);
    form.Show(true);
    if (form.loaded()) ui::App().Unload(form);
    ui::SetHelpFile("");
}

}  // namespace quorin::dialogs
