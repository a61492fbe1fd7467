// A windows program's conversations, served from its event loop: the window-system backend
// pumps the hub at every turn of its loop and at every Pump, and while a call to another program
// waits for its answer the windows go on (their events and the forms' timers). The forms' links
// open and close with LinkMode (BindFormLinks). A program that shows windows makes one at
// start-up, once its backend is installed, and keeps it while the backend lives; the backend
// itself knows nothing of conversations.
#pragma once

#include "platform/ui/backend.h"

namespace quorin::dde {

class WindowPump {
  public:
    explicit WindowPump(ui::UiBackend& backend);
    ~WindowPump();
    WindowPump(const WindowPump&) = delete;
    WindowPump& operator=(const WindowPump&) = delete;

  private:
    ui::UiBackend& backend_;
};

}  // namespace quorin::dde
