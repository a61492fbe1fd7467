// Building a form's menus in code: one call an item, in the order they show.
#pragma once

#include <string>

#include "platform/ui/control.h"
#include "platform/ui/form.h"

namespace quorin::ui {

// Adds a menu item (a top menu when `parent` is empty, a separator for the caption "-") with
// its shortcut in the forms' notation ("^O", "{F4}"); `index` makes it an element of a control
// array.
inline Menu& AddMenu(Form& form, const std::string& name, const std::string& caption,
                     const std::string& parent = "", const std::string& shortcut = "",
                     int index = -1) {
    auto& menu = form.Add<Menu>(ControlKind::Menu, name, index);
    menu.caption = caption;
    menu.parent = parent;
    menu.shortcut = shortcut;
    return menu;
}

}  // namespace quorin::ui
