// Laying out the driver's dialogs in twips: a control at its place, a command button, and the
// dialog centred across and a quarter of the free height down.
#pragma once

#include <algorithm>
#include <string>

#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {

template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr, int index = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

inline ui::CommandButton& Button(ui::Form& form, const std::string& name,
                                 const std::string& caption, int left, int top, int width = 1095) {
    auto& button =
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, left, top, width, 375);
    button.caption = caption;
    return button;
}

inline void CenterForm(ui::Form& form) {
    const int screen_width = ui::App().screen_width() * 15;
    const int screen_height = ui::App().screen_height() * 15;
    form.left = std::max(0, (screen_width - form.width()) / 2);
    form.top = std::max(0, (screen_height - form.height()) / 4);
}

// A button of a tool window's page toolbar, down its right edge; its hint shows in the status
// label `status` while the mouse is over it.
inline ui::CommandButton& PageButton(ui::Form& form, ui::Control& page, const char* name,
                                     const char* caption, int index, const char* hint,
                                     const char* status, int page_width) {
    auto& button = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name,
                                            page_width - 1215, 120 + index * 480, 1095, 375, &page);
    button.caption = caption;
    button.tool_tip_text = hint;
    button.events.MouseMove = [&form, hint, status](int, int, int, int) {
        form.Get<ui::Label>(status).caption = hint;
    };
    return button;
}

}  // namespace quorin::modeldrv
