// How the library's dialogs are put together: a fresh centred form of a given name (a stale
// one of that name is unloaded first), and its labels, edits, buttons and other controls
// placed in twips. Nothing here knows a dialog's meaning.
#pragma once

#include <string>

#include "platform/ui/control.h"
#include "platform/ui/form.h"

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

}  // namespace quorin::dialogs
