/*
 * Joins the hub and a window backend for the object's lifetime: the backend's idle work pumps the
 * hub, and the hub's event pump runs the backend and the timers.
 */
#include "platform/dde/window_pump.h"

#include "platform/dde/dde.h"
#include "platform/dde/form_links.h"
#include "platform/ui/ui_app.h"

namespace quorin::dde {

WindowPump::WindowPump(ui::UiBackend& backend) : backend_(backend) {
    backend.SetIdleWork([] { Dde().Pump(0); });
    Dde().SetEventPump([&backend] {
        backend.Pump();
        // Timers run on the installed backend's clock only.
        if (&ui::App().backend() == &backend) ui::App().RunTimers();
    });
    BindFormLinks();
}

WindowPump::~WindowPump() {
    Dde().SetEventPump(nullptr);
    backend_.SetIdleWork(nullptr);
}

}  // namespace quorin::dde
