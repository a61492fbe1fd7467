// bquor32: the background command runner. With a command file named on the command line it runs
// the file on an engine session of its own, logs the outcome to BQUORIN.LOG and ends ("clear"
// empties the log); without one it opens its window. A file run shows the engine's questions
// in windows when there is a display, and answers them unseen when there is none.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/session/text_routines.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/tray_plugin.h"
#include "platform/ui/ui_app.h"
#include "utils/bquor32/background_runner.h"
#include "utils/bquor32/background_window.h"

int main(int argc, char** argv) {
    using namespace quorin;
    std::string argument;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) argument += ' ';
        argument += argv[i];
    }
    argument = frontend::Trim(argument);
    std::string program_folder = argc > 0 ? argv[0] : "";
    const auto slash = program_folder.find_last_of('/');
    program_folder = slash == std::string::npos ? "" : program_folder.substr(0, slash + 1);

    if (!argument.empty() && !ui::DisplayPresent())
        return utils::RunCommandLine(argument, program_folder);
    if (argument.empty() && !ui::DisplayPresent()) {
        std::fprintf(stderr,
                     "bquor32: no display: the window needs a window system (set DISPLAY, or run "
                     "it under xvfb-run); `bquor32 FILE` runs a command file without one\n");
        return 1;
    }
    auto qt = std::make_unique<ui::QtBackend>();
    ui::Application& app = ui::App();
    app.SetBackend(qt.get());
    int status = 0;
    if (!argument.empty()) {
        status = utils::RunCommandLine(argument, program_folder);
    } else {
        utils::BackgroundWindow window;
        window.RegisterForms();
        if (ui::Form* form = window.Load()) {
            form->Show();
            while (form->loaded() && form->visible())
                qt->RunModal(*form);
        }
        app.UnloadAll();
        app.CollectUnloaded();
    }
    app.SetBackend(nullptr);
    return status;
}
