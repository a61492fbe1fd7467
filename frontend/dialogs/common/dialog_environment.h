// What the program lends its command dialogs besides the pattern's ports: the session the
// wrappers ask, the finishing every form gets when it loads, the selector request the dialogs
// share, and the way to show the object selector. The program fills it once at start-up and
// keeps it for the run; the forms borrow it.
#pragma once

#include <functional>
#include <string>

#include "frontend/dialogs/common/command_dialog.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/common/object_selector.h"
#include "frontend/session/server_session.h"
#include "platform/ui/form.h"

namespace quorin::frontend::dialogs {

struct DialogEnvironment {
    explicit DialogEnvironment(ServerSession& s) : session(s) {}
    DialogEnvironment(const DialogEnvironment&) = delete;
    DialogEnvironment& operator=(const DialogEnvironment&) = delete;

    ServerSession& session;
    DialogPorts ports;
    // The main window's InitFormAppearance; none leaves the design as it is.
    std::function<void(ui::Form&)> init_appearance;
    // Writes a line into the output window; none drops it.
    std::function<void(const std::string&)> write_output;
    // The request every Index... button sets; the dialogs keep their object kind in it between
    // clicks, so the selector opens on the dialog's type.
    SelectorRequest selector;
    // Shows the object selector for a request (PickObjectName); installed with its form.
    ObjectPicker pick;
    // The request the loaded selector works on; null while it is not loaded.
    SelectorRequest* selector_request = nullptr;

    void InitAppearance(ui::Form& form) const {
        if (init_appearance) init_appearance(form);
    }
    // The file name as the engine must see it.
    std::string ServerPath(const std::string& path) const;
};

// ---- laying out a form in twips

// A control of the kind at its place, with its caption; inside `container` when one is given.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, const std::string& caption = "", ui::Control* container = nullptr,
         int index = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    control.caption = caption;
    return control;
}

// A dialog's OK and Cancel buttons, Cancel 480 twips below OK: OK answers Enter, Cancel answers
// Esc and closes the form.
struct ok_cancel_buttons {
    ui::CommandButton& ok;
    ui::CommandButton& cancel;
};
ok_cancel_buttons PlaceOkCancel(ui::Form& form, int left, int top, int width = 1200);

}  // namespace quorin::frontend::dialogs
