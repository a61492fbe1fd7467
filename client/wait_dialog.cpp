// Dialog 101 laid out in twips from its dialog units (a unit is a quarter of the font's
// character width across and an eighth of its line height down).
#include "client/wait_dialog.h"

#include <utility>

#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::client {

namespace {

ui::Font DialogFont() {
    ui::Font font;
    font.name = "MS Sans Serif";
    font.size = 8;
    return font;
}

int UnitsAcross(int units) {
    return units * ui::TextWidth(DialogFont(), "x") / 4;
}

int UnitsDown(int units) {
    return units * ui::TextHeight(DialogFont()) / 8;
}

// Puts a control of the dialog at a place and size given in dialog units.
void Place(ui::Control& control, int x, int y, int width, int height) {
    control.font = DialogFont();
    control.left = UnitsAcross(x);
    control.top = UnitsDown(y);
    control.width = UnitsAcross(width);
    control.height = UnitsDown(height);
}

// Builds the dialog; its Cancel button sets the flag the pump reports.
void DesignWaitDialog(ui::Form& form, bool& cancel_pressed) {
    form.caption = "QUORIN Windows";
    form.font = DialogFont();
    form.left = UnitsAcross(100);
    form.top = UnitsDown(100);
    form.Resize(UnitsAcross(135), UnitsDown(45));
    form.border_style = 3;
    auto& text = form.Add<ui::Label>(ui::ControlKind::Label, "lblWait");
    text.caption = "An QUORIN operation is in progress...";
    Place(text, 6, 8, 123, 8);
    auto& cancel = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnCancel");
    cancel.caption = "Cancel";
    Place(cancel, 40, 22, 50, 14);
    cancel.tag = "2";
    // Enter and Esc are the button's keyboard equivalents.
    cancel.SetDefault(true);
    cancel.SetCancel(true);
    cancel.events.Click = [&cancel_pressed] { cancel_pressed = true; };
    // Closing the window counts as Cancel too; the dialog itself stays until the period ends.
    form.events.QueryUnload = [&cancel_pressed](bool& cancel, int mode) {
        if (mode == ui::UnloadFromControlMenu) {
            cancel_pressed = true;
            cancel = true;
        }
    };
}

}  // namespace

bool WaitDialog::Open(SrvWindow owner) {
    ui::Application& app = ui::App();
    if (ui::Form* stale = app.FindForm(WaitDialogForm)) {
        stale->events.QueryUnload = nullptr;
        app.Unload(*stale);
    }
    // The form itself is made only when it is to be shown: most calls end well within the five
    // seconds, and a form made and unloaded around each of them would cost every call.
    dialog_ = nullptr;
    cancel_pressed_ = false;
    shown_ = false;
    // Only a loaded form of the run time is taken as the owner; any other handle is not ours.
    owner_ = nullptr;
    for (ui::Form* form : app.Forms())
        if (static_cast<void*>(form) == owner) owner_ = form;
    previously_active_ = app.active_form();
    if (owner_ != nullptr) owner_->SetEnabled(false);
    saved_pointer_ = app.mouse_pointer();
    app.SetMousePointer(ui::PointerHourglass);
    return true;
}

void WaitDialog::Show() {
    ui::Application& app = ui::App();
    app.SetMousePointer(saved_pointer_);
    if (dialog_ == nullptr) {
        try {
            dialog_ = &app.NewForm(WaitDialogForm);
            DesignWaitDialog(*dialog_, cancel_pressed_);
        } catch (const ui::UiError&) {
            // The wait goes on without its dialog; the owner stays disabled until it ends.
            dialog_ = nullptr;
            return;
        }
    }
    dialog_->Show(false);
    shown_ = true;
}

void WaitDialog::Hide() {
    ui::Application& app = ui::App();
    if (!shown_) app.SetMousePointer(saved_pointer_);
    if (dialog_ != nullptr) {
        dialog_->events.QueryUnload = nullptr;
        app.Unload(*dialog_);
        dialog_ = nullptr;
    }
    if (owner_ != nullptr) owner_->SetEnabled(true);
    if (previously_active_ != nullptr && previously_active_->loaded() &&
        previously_active_->visible())
        previously_active_->Activate();
    owner_ = nullptr;
    previously_active_ = nullptr;
    shown_ = false;
}

bool WaitDialog::Pump() {
    // Windows repaint and timers run; the disabled owner takes no input, so only the dialog's
    // Cancel can act.
    ui::App().DoEvents();
    return std::exchange(cancel_pressed_, false);
}

WaitDialog& TheWaitDialog() {
    // The run time is made first so that it goes last: the dialog, gone before it, takes
    // itself out of the wait box, and no wait at exit reaches a run time already destroyed.
    (void)ui::App();
    static WaitDialog dialog;
    return dialog;
}

}  // namespace quorin::client
