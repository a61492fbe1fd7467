// The add-in's command bar on the spreadsheet host's window, in a real window: the Qt backend on
// an X server of the test's own. The host and the add-in object are this program's own classes;
// the workbook's double opens the add-in, a sheet holds markers, the window with its bar is saved
// as a PNG, and a click on the bar's Status button runs the workbook's macro, which writes the
// status file and starts the user's viewer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "addin/common/general.h"
#include "addin/ff/fast_fetch.h"
#include "addin/test/workbook_double.h"
#include "invoke/excelhost/host.h"
#include "platform/com/registry.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace addin::test {
namespace {

namespace fs = std::filesystem;
namespace com = quorin::com;
namespace ui = quorin::ui;
using com::Variant;

ui::QtBackend* qt_backend = nullptr;

TEST(HostBarQt, TheAddInsBarStandsOnTheHostWindowAndRunsItsMacros) {
    char pattern[] = "/tmp/quorin-ffqt-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("QUORIN_CLASSES", (root / "classes.ini").c_str(), 1);
    const fs::path seen = root / "seen.txt";
    const fs::path viewer = root / "viewer.sh";
    std::ofstream(viewer) << "#!/bin/sh\necho \"$@\" > '" << seen.string() << "'\n";
    fs::permissions(viewer, fs::perms::owner_all);
    WriteIniString("Options", "Editor", viewer.string(), "FF.OPT");

    ui::App().Reset();
    ui::App().SetBackend(qt_backend);
    com::RegisterLocalClass("Excel.Application",
                            [] { return quorin::excelhost::CreateHostApplication(); });
    com::RegisterLocalClass(
        kAddInProgId, [] { return com::CallResult::Value(Variant::Object(MakeFastFetch())); });
    {
        WorkbookDouble book;
        std::string error;
        ASSERT_TRUE(book.Open(false, error)) << error;
        const com::DispatchPtr host = book.host();
        host->Call("Workbooks").value.object()->Call("Add");
        const com::DispatchPtr sheet = host->Call("ActiveSheet").value.object();
        const char* cells[][2] = {{"A1", "=QuorinPeriod(\"1990\", \"2000\")"},
                                  {"A2", "=QuorinFrequency(\"Annual\")"},
                                  {"A4", "=QuorinText(\"Gross product\")"},
                                  {"B6", "=QuorinData(\"GDP,CPI\")"}};
        for (const auto& [at, formula] : cells)
            sheet->Call("Range", {Variant::Str(at)})
                .value.object()
                ->Put("Formula", Variant::Str(formula));
        host->Put("Visible", Variant::Bool(true));
        ui::Form* form = nullptr;
        for (int i = 0; i < 200 && !(form = ui::testing::ShownForm(*qt_backend, "frmWorkbook1"));
             ++i)
            qt_backend->Pump();
        ASSERT_NE(form, nullptr);
        ui::testing::PumpAndSettle(*qt_backend);
        EXPECT_TRUE(qt_backend->WidgetShown(form->Get("cmdBar", 5)));
        EXPECT_EQ(qt_backend->WidgetText(form->Get("cmdBar", 4)), "Status");
        EXPECT_TRUE(qt_backend->Screenshot(
            *form, std::string(QUORIN_ADDIN_QT_OUTPUT) + "/host_command_bar.png"));

        book.addin()->Put("StatusText", Variant::Str("from the bar\r\n"));
        qt_backend->SendClick(form->Get("cmdBar", 4));
        for (int i = 0; i < 300 && !fs::exists(seen); ++i) {
            qt_backend->Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(fs::exists(seen));
        book.Close();
    }
    com::UnregisterLocalClass(kAddInProgId);
    com::UnregisterLocalClass("Excel.Application");
    ui::App().UnloadAll();
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    fs::remove_all(root);
}

}  // namespace
}  // namespace addin::test

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_ADDIN_QT_OUTPUT,
                                                   addin::test::qt_backend);
}
