// gridbook: the tables program. It opens its engine session first and ends at once when none
// can be had; the command line names a table to open ("sales" opens SALES.TBL found along the
// search path).
#include <QApplication>

#include <cstdio>
#include <string>

#include "platform/dde/dde.h"
#include "platform/dde/window_pump.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui_app.h"
#include "tables/app/gridbook_window.h"
#include "tables/app/tables_session.h"
#include "tables/core/table_slots.h"

int main(int argc, char** argv) {
    using namespace quorin;
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (!command_line.empty()) command_line += ' ';
        command_line += argv[i];
    }
    std::string program_folder = argc > 0 ? argv[0] : "";
    const auto slash = program_folder.find_last_of('/');
    program_folder = slash == std::string::npos ? "" : program_folder.substr(0, slash + 1);
    ui::QtBackend backend;
    ui::App().SetBackend(&backend);
    dde::WindowPump pump(backend);
    int status = 0;
    {
        tables::TablesSession session;
        session.RegisterForms();
        // Without a session the program ends before its main window loads, so TABLES.INI is
        // left as it was.
        if (!session.StartTablesSession(tables::SessionProgramWord)) {
            status = 1;
        } else {
            tables::GridBook book(tables::SettingsFileName, program_folder, &session);
            book.RegisterForms();
            ui::Form& form = book.Load(command_line);
            // Without the topic the program still works; the front end's table requests then
            // find no one.
            std::string error;
            if (!book.ServeTablesTopic(dde::Dde(), error))
                std::fprintf(stderr, "gridbook: %s\n", error.c_str());
            // The main window is already shown, modeless, so that the document windows live
            // in it: the program's loop runs until it closes.
            if (form.loaded()) backend.RunModal(form);
            if (form.loaded()) ui::App().Unload(form);
        }
    }
    dde::Dde().StopServer();
    ui::App().UnloadAll();
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    return status;
}
