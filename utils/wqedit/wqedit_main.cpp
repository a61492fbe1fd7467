// wqedit: the command-file editor. The command line names a file to open; without one the
// editor starts with a new document. Help is the page wqedit.html beside the program.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/tray_plugin.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"
#include "utils/wqedit/editor_rules.h"
#include "utils/wqedit/editor_window.h"

int main(int argc, char** argv) {
    using namespace quorin;
    if (!ui::DisplayPresent()) {
        std::fprintf(stderr,
                     "wqedit: no display: the editor needs a window system (set DISPLAY, "
                     "or run it under xvfb-run)\n");
        return 1;
    }
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    // F1 and the Help menu open the help page beside the program at the topic's keyword.
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) ui::SetHelpFile((program.parent_path() / utils::EditorHelpPage).string());
    ui::SetHelpService([](const std::string& file, int context) {
        ui::OpenHtmlHelpAt(file, utils::HelpAnchor(utils::EditorHelpKeyword(context)));
    });
    auto qt = std::make_unique<ui::QtBackend>();
    ui::Application& app = ui::App();
    app.SetBackend(qt.get());
    {
        utils::CommandEditor editor(utils::EditorSettingsPath());
        editor.RegisterForms();
        ui::Form& form = editor.Load(command_line);
        form.Show();
        while (form.loaded() && form.visible())
            qt->RunModal(form);
        app.UnloadAll();
        app.CollectUnloaded();
    }
    app.SetBackend(nullptr);
    return 0;
}
