// zoltdde: one DDE exchange for another program, from ZOLTDDE.DAT into ZOLTDDE.LST in the
// current folder. `zoltdde -s` shows the window and runs the exchange when Execute is pressed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dde/form_links.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/tray_plugin.h"
#include "platform/ui/ui_app.h"
#include "utils/zoltdde/dde_window.h"

int main(int argc, char** argv) {
    using namespace quorin;
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    dde::BindFormLinks();
    if (!utils::IsInteractiveRun(command_line)) {
        // The silent run needs no display: its window is never shown.
        utils::RunSilently(".");
        ui::App().UnloadAll();
        return 0;
    }
    if (!ui::DisplayPresent()) {
        std::fprintf(stderr,
                     "zoltdde: no display: -s shows a window (set DISPLAY, or run it "
                     "under xvfb-run)\n");
        return 1;
    }
    auto qt = std::make_unique<ui::QtBackend>();
    ui::Application& app = ui::App();
    app.SetBackend(qt.get());
    {
        utils::DdeWindow window(".");
        window.RegisterForms();
        ui::Form& form = window.Load();
        form.Show();
        while (form.loaded() && form.visible())
            qt->RunModal(form);
        app.UnloadAll();
        app.CollectUnloaded();
    }
    app.SetBackend(nullptr);
    return 0;
}
