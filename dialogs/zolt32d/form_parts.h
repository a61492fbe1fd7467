// How the library's dialogs are put together: a fresh centred form of a given name (a stale
// one of that name is unloaded first), and its labels, edits, buttons and other controls
// placed in twips. Nothing here knows a dialog's meaning.
#pragma once

#include <string>

#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"

namespace quorin::dialogs {

struct place {
    int left = 0, top = 0, width = 1215, height = 375;
};

// A modal dialog form, centred on the screen, 3-D when `style` is set.
ui::Form& NewDialog(const char* name, const std::string& caption, int width, int height,
                    bool style);

template <typename T>
T& AddControl(ui::Form& form, ui::ControlKind kind, const std::string& name, place at,
              const std::string& caption = "", ui::Control* container = nullptr) {
    auto& c = form.Add<T>(kind, name, -1, container);
    c.left = at.left, c.top = at.top, c.width = at.width, c.height = at.height;
    c.caption = caption;
    return c;
}

inline ui::Label& AddLabel(ui::Form& form, const std::string& name, const std::string& caption,
                           place at, ui::Control* container = nullptr) {
    return AddControl<ui::Label>(form, ui::ControlKind::Label, name, at, caption, container);
}
inline ui::TextBox& AddEdit(ui::Form& form, const std::string& name, int max_length, place at,
                            ui::Control* container = nullptr) {
    auto& e = AddControl<ui::TextBox>(form, ui::ControlKind::TextBox, name, at, "", container);
    e.max_length = max_length;
    return e;
}
inline ui::CommandButton& AddButton(ui::Form& form, const std::string& name,
                                    const std::string& caption, place at,
                                    ui::Control* container = nullptr) {
    return AddControl<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, at, caption,
                                         container);
}
// A read-only multi-line box with both scroll bars.
ui::TextBox& AddMemo(ui::Form& form, const std::string& name, place at,
                     ui::Control* container = nullptr);

// Buttons that end the dialog: the form's tag becomes "OK" or "" and the form hides.
void CloseWith(ui::Form& form, const char* tag);

// Shows the form modally with `help_file` as the help file, unloads it when it is still loaded
// and takes the help file away again.
void ShowWithHelp(ui::Form& form, const std::string& help_file);

// What a dialog of tabbed pages shares: its form, its tab strip (set by the dialog as it lays
// the pages out), a control put on a page and its controls found by name.
class paged_dialog {
  protected:
    explicit paged_dialog(ui::Form& form) : form_(form) {}

    template <typename T>
    T& On(T& control, int page) {
        control.tab_page = page;
        return control;
    }
    ui::TextBox& Edit(const char* name) { return form_.Get<ui::TextBox>(name); }
    ui::ComboBox& List(const char* name) { return form_.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const char* name) { return form_.Get<ui::CheckBox>(name); }

    ui::Form& form_;
    ui::TabStrip* pages_ = nullptr;
};

}  // namespace quorin::dialogs
