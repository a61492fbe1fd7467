// zoltreg: lists a folder's files and registers or unregisters our server libraries through
// libzolt32i.so. It starts in the folder that library was loaded from.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/tray_plugin.h"
#include "platform/ui/ui_app.h"
#include "utils/zoltreg/reg_edit.h"

int main() {
    using namespace quorin;
    if (!ui::DisplayPresent()) {
        std::fprintf(stderr,
                     "zoltreg: no display: the tool needs a window system (set DISPLAY, "
                     "or run it under xvfb-run)\n");
        return 1;
    }
    auto qt = std::make_unique<ui::QtBackend>();
    ui::Application& app = ui::App();
    app.SetBackend(qt.get());
    {
        utils::RegistryEditor editor;
        editor.RegisterForms();
        ui::Form& form = editor.Load();
        form.Show();
        while (form.loaded() && form.visible())
            qt->RunModal(form);
        app.UnloadAll();
        app.CollectUnloaded();
    }
    app.SetBackend(nullptr);
    return 0;
}
