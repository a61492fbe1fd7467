// wquor32: the front end's program. It shows the main window on the Qt backend and runs until
// the main window unloads. Without a display it says that one is needed.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/main/main_window.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui_app.h"

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((display == nullptr || display[0] == '\0') && (wayland == nullptr || wayland[0] == '\0') &&
        (platform == nullptr || platform[0] == '\0')) {
        std::fprintf(stderr,
                     "wquor32: no display: the front end needs a window system (set DISPLAY, "
                     "or run it under xvfb-run)\n");
        return 1;
    }
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    auto qt = std::make_unique<quorin::ui::QtBackend>();
    quorin::ui::Application& app = quorin::ui::App();
    app.SetBackend(qt.get());
    int status = 0;
    {
        quorin::frontend::MainWindow main(command_line);
        main.RegisterForms();
        quorin::ui::Form* form = main.Start();
        if (form == nullptr) {
            status = 1;
        } else {
            while (form->loaded() && form->visible())
                qt->RunModal(*form);
        }
        app.UnloadAll();
        app.CollectUnloaded();
    }
    app.SetBackend(nullptr);
    return status;
}
