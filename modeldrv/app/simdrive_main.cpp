// simdrive: the model driver. One copy runs at a time; without an engine session it ends.
// The command line names a model system to open once the main window shows.
#include <string>

#include "frontend/session/execute_loop.h"
#include "frontend/session/server_session.h"
#include "modeldrv/app/driver_program.h"
#include "modeldrv/core/driver_startup.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui_app.h"

// Last: Qt's "slots" keyword would otherwise rename the dialogs' option slots.
#include <QApplication>

int main(int argc, char** argv) {
    using namespace quorin;
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (!command_line.empty()) command_line += ' ';
        command_line += argv[i];
    }
    ui::QtBackend backend;
    ui::App().SetBackend(&backend);
    int status = 0;
    {
        modeldrv::SingleInstanceLock lock;
        modeldrv::DriverProgram program(modeldrv::LocateSettingsFile());
        if (!modeldrv::EnsureSingleInstance(lock, program.window())) {
            status = 1;
        } else {
            if (program.StartSession()) {
                ui::Form& form = program.LoadMainWindow(command_line);
                form.Show(true);
                if (form.loaded()) ui::App().Unload(form);
            } else {
                status = 1;
            }
        }
    }
    ui::App().UnloadAll();
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    return status;
}
