// The main window's menu tree as data: each item's name, the menu it drops from, its caption,
// shortcut and what it does when it names a dialog or an engine word. The main window adds
// the items in this order and attaches the actions that need code.
#pragma once

namespace quorin::frontend {

struct menu_row_type {
    const char* name;
    const char* parent;  // "" for a menu of the bar
    const char* caption;
    const char* shortcut;
    // A dialog's form name, shown modal unless `modeless`; or an engine word with "SUPPORT:".
    const char* target;
    bool modeless;
    // A menu of the bar that only a session makes usable.
    bool session;
};

const menu_row_type* MenuRows(int& count);

}  // namespace quorin::frontend
