// chartapp: the graph editor. Makes the engine session, loads the main window (whose load runs
// the start-up) and runs it until it unloads; the session goes last.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "graph/editor/chartex_state.h"
#include "graph/editor/main_window.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/quorin_connection.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui_app.h"

int main() {
    using namespace quorin;
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fprintf(stderr, "chartapp: no display to show its windows on\n");
        return 1;
    }
    int status = 0;
    {
        ui::QtBackend backend;
        ui::App().SetBackend(&backend);
        chart::ChartexState state;
        chart::QuorinConnection connection;
        state.connection = &connection;
        auto graphs = std::make_unique<chart::OpenGraphs>(state);
        state.graphs = graphs.get();
        {
            chart::MainWindow main(state);
            if (main.Load()) {
                main.form()->Show(true);
            } else {
                status = 1;
            }
            // Closing the main window closed every graph window; what is left goes before
            // the forms do.
            state.graphs = nullptr;
            graphs.reset();
            ui::App().UnloadAll();
        }
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
    }
    return status;
}
