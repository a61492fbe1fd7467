// Laying dialogs out in code, in twips: a control placed in its container (and on a page of a
// tab strip), a label with its field beside it, and moving the focus only where it can go.
#pragma once

#include <string>

#include "platform/ui/control.h"
#include "platform/ui/form.h"

namespace quorin::chart::layout {

template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr, int index = -1, int page = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    control.tab_page = page;
    return control;
}

// A caption placed as a label; returned so that callers may adjust it.
inline ui::Control& Caption(ui::Form& form, const std::string& name, const std::string& text,
                            int left, int top, int width, ui::Control* container = nullptr,
                            int page = -1) {
    auto& label = Place<ui::Control>(form, ui::ControlKind::Label, name, left, top, width, 255,
                                     container, -1, page);
    label.caption = text;
    return label;
}

inline ui::Control& Button(ui::Form& form, const std::string& name, const std::string& text,
                           int left, int top, int width = 1095, ui::Control* container = nullptr,
                           int page = -1) {
    auto& button = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, left, top,
                                            width, 375, container, -1, page);
    button.caption = text;
    return button;
}

// The focus moves only to a control that can take it now (the form may not be shown yet).
inline void Focus(ui::Control& control) {
    if (control.CanTakeFocus() && control.form().visible()) control.form().SetFocus(control);
}

}  // namespace quorin::chart::layout
