// Dialog 101, the wait dialog, as a form of the forms run time behind WaitView: caption
// "QUORIN Windows", a line of text and the default button Cancel. It is the view a blocking
// period uses unless the program installs another. The owner given to a blocking period is the
// program's form (a quorin::ui::Form*); anything else is taken as no owner.
#pragma once

#include "client/wait_box.h"
#include "platform/ui/form.h"

namespace quorin::client {

// The name under which the dialog's form is loaded.
inline constexpr const char* WaitDialogForm = "WaitDialog101";

class WaitDialog : public WaitView {
  public:
    bool Open(SrvWindow owner) override;
    void Show() override;
    void Hide() override;
    bool Pump() override;

  private:
    ui::Form* dialog_ = nullptr;
    ui::Form* owner_ = nullptr;
    ui::Form* previously_active_ = nullptr;
    int saved_pointer_ = 0;
    bool shown_ = false;
    bool cancel_pressed_ = false;
};

// The process's dialog 101.
WaitDialog& TheWaitDialog();

}  // namespace quorin::client
