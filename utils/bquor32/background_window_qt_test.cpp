// The background runner's window as a real window: the Qt backend on an X server of the test's
// own (xvfb-run) with the real engine. A command text is typed through the window system and run
// in the background; the window is saved as a PNG before and after the run, and so is the
// viewer of its output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/profile/profile.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"
#include "utils/bquor32/background_window.h"

// Runs the window on a real display: key events go through Qt, the engine executes the typed
// commands, and pictures are taken before the run, in the viewer and after it. The function below
// is LeakSanitizer's hook for its suppression list, looked up by its C name, hence extern "C".
// main lends qt_backend to the test runner by reference, and the helpers and the test share that
// pointer. The test therefore depends on this main.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::utils {
namespace {

namespace fs = std::filesystem;

ui::QtBackend* qt_backend = nullptr;

std::string Picture(const std::string& name) {
    return std::string(QUORIN_BQUOR32_QT_OUTPUT) + "/" + name + ".png";
}

// Events sent through the window system arrive later, so the test settles before it reads a
// control or takes a picture.
void Settle() {
    ui::testing::PumpAndSettle(*qt_backend);
}

TEST(BackgroundWindowQt, ATypedTextRunsInTheBackground) {
    // The process id in the name keeps runs going on at the same time out of each other's folders.
    const fs::path folder =
        fs::temp_directory_path() / ("bquor32_qt_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "work");
    fs::create_directories(folder / "run");
    // The XDG runtime folder has to be accessible to its owner alone; owner_all is mode 0700.
    fs::permissions(folder / "run", fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
    ASSERT_EQ(::chdir((folder / "work").c_str()), 0);
    const std::string settings = (folder / "config" / "Veltran" / "BQUORIN.INI").string();
    fs::create_directories(folder / "config" / "Veltran");
    // The settings must be in place before Load, which logs in with them.
    platform::WritePrivateProfileString("Login", "AutoStart", "1", settings.c_str());
    platform::WritePrivateProfileString("WindowsLogin", "ProgramName", QUORIN_SQUOR32,
                                        settings.c_str());
    platform::WritePrivateProfileString("WindowsLogin", "WorkDir", (folder / "work").c_str(),
                                        settings.c_str());
    platform::WritePrivateProfileString("Files", "File1", "/srv/jobs/daily.cmd", settings.c_str());

    ui::App().Reset();
    // The backend is set before the form is loaded, and the block below ends the window's life
    // before the backend is taken away again.
    ui::App().SetBackend(qt_backend);
    {
        BackgroundWindow window;
        window.RegisterForms();
        ui::Form* form = window.Load();
        ASSERT_NE(form, nullptr);
        form->Show();
        form->Activate();
        auto& text = form->Get<ui::TextBox>("txtCmd");
        form->SetFocus(text);
        Settle();
        qt_backend->SendText(*form, "SET FREQUENCY ANNUAL; SET PERIOD 2000 2001;");
        qt_backend->SendKey(*form, ui::KeyReturn);
        qt_backend->SendText(*form, "SERIES QTX = 1, 2;");
        Settle();
        // The Return key has become CR LF in the text, the line end that the text box uses.
        EXPECT_EQ(text.text(), "SET FREQUENCY ANNUAL; SET PERIOD 2000 2001;\r\nSERIES QTX = 1, 2;");
        EXPECT_TRUE(window.dirty());
        EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("BQUORIN")));
        // The run ends in the output viewer, which is closed once its picture is taken.
        bool viewed = false;
        // Choosing Run does not return until the viewer is closed, so the closing has to come from
        // a timer that fires while the viewer is open.
        QTimer viewer_closer;
        viewer_closer.setInterval(50);
        QObject::connect(&viewer_closer, &QTimer::timeout, [&] {
            ui::Form* view = ui::App().FindForm("frmView");
            // Most ticks come too early, before the viewer or its button is on screen, and return
            // at once. The viewed flag stops later ticks from taking the picture and clicking
            // again.
            if (viewed || view == nullptr || !view->visible() ||
                !qt_backend->WidgetShown(view->Get("btnClose")))
                return;
            viewed = true;
            qt_backend->Settle();
            EXPECT_TRUE(qt_backend->Screenshot(*view, Picture("BQUORIN_output")));
            ui::Control& close = view->Get("btnClose");
            // The click is put off to the next pass of the event loop, so the viewer is not closed
            // from within this callback.
            QTimer::singleShot(0, [&close] { qt_backend->SendClick(close); });
        });
        viewer_closer.start();
        form->Get<ui::Menu>("cmdRun").UserChoose();
        viewer_closer.stop();
        EXPECT_TRUE(viewed);
        Settle();
        EXPECT_EQ(form->Get("Status").caption, "Commands succeeded");
        EXPECT_EQ(form->window_state(), ui::WindowNormal);
        EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("BQUORIN_after_run")));
        // With the text empty, unloading asks no "Save to file?", a box that nothing here would
        // answer.
        text.SetText("");
        ui::App().UnloadAll();
    }
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    // The process leaves the folder before it is deleted, since it was made the current one above.
    ASSERT_EQ(::chdir(fs::temp_directory_path().c_str()), 0);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace quorin::utils

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_BQUOR32_QT_OUTPUT,
                                                   quorin::utils::qt_backend);
}
