// The host's window and the export and import dialogs in real windows: the Qt backend on an X
// server of the test's own (xvfb-run). A sheet as an export leaves it is shown and saved as a
// PNG; each dialog is shown, saved as a PNG and cancelled.
#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "invoke/excel_transfer.h"
#include "invoke/excelhost/host.h"
#include "invoke/module_shell.h"
#include "platform/com/registry.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// LeakSanitizer finds this hook by its exact name, so it needs C linkage and must stay outside the
// namespaces.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::excelhost {
namespace {

using com::Variant;

// Null until main hands it to RunRealWindowTests; the tests dereference it unchecked, so it must
// be set before the first of them runs.
ui::QtBackend* qt_backend = nullptr;

std::string Picture(const std::string& name) {
    return std::string(QUORIN_EXCELHOST_QT_OUTPUT) + "/" + name;
}

ui::Form* ShownForm(const char* name) {
    return ui::testing::ShownForm(*qt_backend, name);
}

// Gives each test a freshly reset ui::App() drawing through the one shared backend, and takes the
// backend away again afterwards.
class HostQtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
    }
    // The host quits and the remaining forms unload while the backend is still attached; only then
    // is it detached. The dialog test starts no host, so a failed GetObject is expected here.
    void TearDown() override {
        com::CallResult running = com::GetObject(kHostProgId);
        if (running.ok()) running.value.object()->Call("Quit");
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
    }
};

TEST_F(HostQtTest, TheWindowShowsAnExportedSheetWithItsTabs) {
    com::DispatchPtr app = CreateHostApplication().value.object();
    app->Get("Workbooks").value.object()->Call("Add");
    com::DispatchPtr sheet = app->Get("ActiveSheet").value.object();
    // Row and column count from 1, as the host's Cells property does.
    auto put = [&](int r, int c, Variant v) {
        sheet->Get("Cells", {Variant::I4(r), Variant::I4(c)}).value.object()->Put("Value", v);
    };
    put(1, 1, Variant::Str("NAME"));
    const double quarters[] = {com::SerialOfDate(1990, 1, 1), com::SerialOfDate(1990, 4, 1),
                               com::SerialOfDate(1990, 7, 1), com::SerialOfDate(1990, 10, 1)};
    // The dates fill columns 2 to 5, which leaves column 6 for the label.
    for (int t = 0; t < 4; ++t)
        put(1, t + 2, Variant::Date(quarters[t]));
    put(1, 6, Variant::Str("LABEL"));
    const char* names[] = {"GDP", "CPI", "UNE"};
    const char* labels[] = {"Gross product", "Prices", ""};
    for (int k = 0; k < 3; ++k) {
        put(k + 2, 1, Variant::Str(names[k]));
        // Row k + 2 holds series k: the first value, 100, stands in B2 and the last, 120 + 3.75 =
        // 123.75, in E4. C3 holds the error value instead.
        for (int t = 0; t < 4; ++t)
            put(k + 2, t + 2,
                k == 1 && t == 1 ? Variant::Error(com::ErrorNotAvailable)
                                 : Variant::R8(100 + k * 10 + t * 1.25));
        put(k + 2, 6, Variant::Str(labels[k]));
    }
    com::DispatchPtr title = sheet->Call("Range", {Variant::Str("A1:F1")}).value.object();
    title->Get("Font").value.object()->Put("Bold", Variant::Bool(true));
    title->Get("Borders", {Variant::I4(kEdgeBottom)})
        .value.object()
        ->Put("LineStyle", Variant::I4(1));
    sheet->Call("Columns", {Variant::I4(6)}).value.object()->Put("ColumnWidth", Variant::R8(16));
    app->Get("Sheets").value.object()->Call("Add").value.object()->Put("Name",
                                                                       Variant::Str("Data"));
    // Add put the new sheet first and made it active, so the filled sheet is now item 2 and has to
    // be activated to be the one in the picture.
    app->Get("Sheets")
        .value.object()
        ->Call("Item", {Variant::I4(2)})
        .value.object()
        ->Call("Activate");
    app->Put("WindowState", Variant::I4(-4143));
    app->Put("Visible", Variant::Bool(true));
    ui::Form* form = nullptr;
    // Polls for up to 100 pauses of 50 ms, about five seconds, running events in between so the
    // window can appear. The condition also assigns form, which stays null on a timeout.
    for (int i = 0; i < 100 && !(form = ShownForm("frmWorkbook1")); ++i)
        invoke::PauseWithEvents(50);
    ASSERT_NE(form, nullptr);
    qt_backend->Settle();
    EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("excel_host_window.png")));
}

TEST_F(HostQtTest, TheDialogsShowTheirFieldsAndCancel) {
    for (const char* name : {invoke::kExportForm, invoke::kImportForm}) {
        const std::string form_name = name;
        // The step is set up before the dialog opens, and reports false for as long as the form is
        // not shown.
        ui::testing::StepScript cancel({[form_name] {
            ui::Form* form = ShownForm(form_name.c_str());
            if (form == nullptr) return false;
            qt_backend->Settle();
            EXPECT_TRUE(qt_backend->Screenshot(*form, Picture(form_name + ".png")));
            // The click is left to the event loop, so this step has returned before the dialog
            // starts to close.
            QTimer::singleShot(0, [form] { qt_backend->SendClick(form->Get("cmdCancel")); });
            return true;
        }});
        if (form_name == invoke::kExportForm) {
            invoke::Export e;
            e.ExcelFile = "out.xls";
            e.QuorinSeries = "gdp,cpi";
            EXPECT_FALSE(invoke::ShowExportDialog(e));
        } else {
            invoke::Import i;
            i.ExcelFile = "out.xls";
            i.QuorinSeries = "3";
            EXPECT_FALSE(invoke::ShowImportDialog(i));
        }
        // Without this check, a dialog that returned false without ever being shown would pass.
        EXPECT_TRUE(cancel.finished()) << form_name;
    }
}

}  // namespace
}  // namespace quorin::excelhost

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_EXCELHOST_QT_OUTPUT,
                                                   quorin::excelhost::qt_backend);
}
