// ZoltReg's window as a real window (Qt on an X server of the test's own), a library selected
// through the window system; saved as PNG.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"
#include "utils/zoltreg/reg_edit.h"

// Runs the registry window on a real Qt backend and checks that choosing a library brings up its
// status. main passes the qt_backend pointer to RunRealWindowTests, and the test hands the same
// backend to the application before it loads the form. After each simulated step PumpAndSettle
// lets the window system catch up before the next one. The inner block makes the editor go after
// its forms are unloaded and before the backend is taken away.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::utils {
namespace {

ui::QtBackend* qt_backend = nullptr;

TEST(RegEditQt, ALibrarySelectedShowsItsDetails) {
    ui::App().Reset();
    ui::App().SetBackend(qt_backend);
    {
        RegistryEditor editor;
        editor.RegisterForms();
        ui::Form& form = editor.Load();
        const std::filesystem::path library = QUORIN_ZOLT32E;
        // Load has already listed the start folder; the new path and mask take effect when btnLoad
        // is clicked.
        form.Get<ui::TextBox>("txtPath").SetText(library.parent_path().string());
        form.Get<ui::TextBox>("txtMask").SetText("*.so");
        form.Show();
        ui::testing::PumpAndSettle(*qt_backend);
        qt_backend->SendClick(form.Get("btnLoad"));
        ui::testing::PumpAndSettle(*qt_backend);
        auto& files = form.Get<ui::ListBox>("lstFile");
        // The row depends on what else lies in the folder, so it is looked up by name.
        const int at = files.FindItem(library.filename().string());
        ASSERT_GE(at, 0);
        files.UserChoose(at);
        ui::testing::PumpAndSettle(*qt_backend);
        EXPECT_EQ(form.Get("lblStatus").caption, "File is self register");
        EXPECT_TRUE(qt_backend->Screenshot(
            form, std::string(QUORIN_ZOLTREG_QT_OUTPUT) + "/frmRegEdit.png"));
        ui::App().UnloadAll();
    }
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
}

}  // namespace
}  // namespace quorin::utils

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_ZOLTREG_QT_OUTPUT,
                                                   quorin::utils::qt_backend);
}
