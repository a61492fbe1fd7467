// The environment's file names.
#include "frontend/dialogs/common/dialog_environment.h"

#include "frontend/session/text_routines.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {

// Rewrites file names for the engine's platform, using the session to tell whether the server runs
// on Windows, and builds the OK and Cancel pair that dialogs share.
std::string DialogEnvironment::ServerPath(const std::string& path) const {
    return MapPathForServer(path, IsWindowsServer(session));
}

ok_cancel_buttons PlaceOkCancel(ui::Form& form, int left, int top, int width) {
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnOK", left, top,
                                        width, 375, "OK");
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnCancel", left,
                                            top + 480, width, 375, "Cancel");
    ok.SetDefault(true);
    cancel.SetCancel(true);
    // Cancel is wired here, while OK gets no click handler and is returned for the caller to
    // connect.
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    return {ok, cancel};
}

}  // namespace quorin::frontend::dialogs
