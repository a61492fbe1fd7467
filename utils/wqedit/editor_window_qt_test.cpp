// The editor as a real window: the Qt backend on an X server of the test's own (xvfb-run). A
// file opens from the command line, text typed through the window system lands in overtype, and
// the window is saved as a PNG.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/zolt32t/print_preview.h"
#include "gfx_lsan_suppressions.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"
#include "utils/wqedit/editor_window.h"

// The process-wide caches of Qt and of the fonts the toolbar and the preview draw with.
extern "C" const char* __lsan_default_suppressions() {
    // The joined list is static because the caller gets a bare pointer into it; a local string
    // would be gone when the function returns.
    static const std::string both = std::string(kUiQtLsanSuppressions) + kGfxLsanSuppressions;
    return both.c_str();
}

namespace quorin::utils {
namespace {

namespace fs = std::filesystem;

// Shared by the tests below. main passes this pointer to the runner, and each test installs the
// backend with SetBackend and takes it out again at its end.
ui::QtBackend* qt_backend = nullptr;

std::string Picture(const std::string& name) {
    return std::string(QUORIN_WQEDIT_QT_OUTPUT) + "/" + name + ".png";
}

// Keys and text sent through the window system arrive as events, so the tests pump them here
// before they look at the result.
void Settle() {
    ui::testing::PumpAndSettle(*qt_backend);
}

TEST(CommandEditorQt, AFileOpensAndTypingOvertypes) {
    // The process id in the folder name keeps test processes that run side by side apart; clearing
    // the folder first removes what an earlier process with the same id may have left.
    const fs::path folder = fs::temp_directory_path() / ("wqedit_qt_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "daily.cmd";
    // The unnamed stream is closed at the end of this statement, so the whole file is on disk
    // before Load reads it.
    std::ofstream(file) << "SET FREQUENCY ANNUAL;\nSERIES GDP = CP + INV + GOV;\nPRINT GDP;\n";
    ui::App().Reset();
    ui::App().SetBackend(qt_backend);
    {
        // The block ends the editor's life before the backend is taken out of the application.
        CommandEditor editor((folder / "WQEDIT32.INI").string());
        editor.RegisterForms();
        ui::Form& form = editor.Load(file.string());
        form.Show();
        form.Activate();
        auto& text = form.Get<ui::TextBox>("txtView");
        form.SetFocus(text);
        // Position 4 is just after "SET ". FREQ typed in overtype covers the first four letters of
        // FREQUENCY with the same letters, so the line stays as it was; inserted text would have
        // given "SET FREQFREQUENCY".
        text.SetSelStart(4);
        Settle();
        qt_backend->SendKey(form, ui::KeyInsert);
        qt_backend->SendText(form, "FREQ");
        Settle();
        EXPECT_TRUE(editor.overtype());
        EXPECT_EQ(text.text().substr(0, 21), "SET FREQUENCY ANNUAL;");
        // Overtype is still on: XYZ covers SET and the blank after it stays.
        text.SetSelStart(0);
        qt_backend->SendText(form, "XYZ");
        Settle();
        EXPECT_EQ(text.text().substr(0, 8), "XYZ FREQ");
        editor.UpdatePanes();
        Settle();
        EXPECT_EQ(form.Get("pnlOvr").caption, "OVR");
        EXPECT_TRUE(qt_backend->Screenshot(form, Picture("WQEDIT")));
        // The document already has a path from the command line, so Save needs no file dialog, and
        // the unload that follows finds no changes to ask about.
        form.Get<ui::Menu>("cmdSave").UserChoose();
        EXPECT_FALSE(editor.modified());
        ui::App().UnloadAll();
    }
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    fs::remove_all(folder);
}

TEST(CommandEditorQt, FindAndReplaceShowAsSmallWindows) {
    const fs::path folder =
        fs::temp_directory_path() / ("wqedit_find_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ui::App().Reset();
    ui::App().SetBackend(qt_backend);
    {
        CommandEditor editor((folder / "WQEDIT32.INI").string());
        editor.RegisterForms();
        ui::Form& form = editor.Load("");
        form.Show();
        auto& text = form.Get<ui::TextBox>("txtView");
        text.SetText("PRINT GDP;\r\nPRINT CONS;");
        // The first five characters, "PRINT", are selected; both dialogs are expected to offer the
        // selection as the text to find.
        text.SetSelStart(0);
        text.SetSelLength(5);
        // These dialogs are modeless, so UserChoose returns while the window is still open and the
        // test can look it up by its form name.
        for (const char* item : {"cmdFind", "cmdReplace"}) {
            form.Get<ui::Menu>(item).UserChoose();
            const char* name = std::string(item) == "cmdFind" ? FindFormName : ReplaceFormName;
            ui::Form* dialog = ui::App().FindForm(name);
            ASSERT_NE(dialog, nullptr);
            Settle();
            EXPECT_EQ(dialog->Get<ui::TextBox>("txtFind").text(), "PRINT");
            EXPECT_TRUE(qt_backend->Screenshot(*dialog, Picture(name)));
        }
        ui::App().UnloadAll();
    }
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    fs::remove_all(folder);
}

TEST(CommandEditorQt, PrintPreviewShowsThePagesOneAndTwoAtATime) {
    const fs::path folder =
        fs::temp_directory_path() / ("wqedit_preview_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "long.cmd";
    {
        std::ofstream out(file);
        // 150 lines are more than one page holds, which gives the two-page view a second page to
        // show.
        for (int i = 1; i <= 150; ++i)
            out << "SERIES S" << i << " = S" << i << "(-1) * 1.02;\n";
    }
    ui::App().Reset();
    ui::App().SetBackend(qt_backend);
    {
        CommandEditor editor((folder / "WQEDIT32.INI").string());
        editor.RegisterForms();
        ui::Form& form = editor.Load(file.string());
        form.Show();
        Settle();
        int shots = 0;
        QTimer timer;
        timer.setInterval(20);
        // The preview is modal: UserChoose below does not return until it closes. The timer
        // therefore does the test's work from inside the preview's own event loop.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ui::Form* preview = ui::App().FindForm(dialogs::PrintPreviewFormName);
            // The form may exist before it is visible or has a native window. Returning here
            // leaves the timer running, so the next tick, 20 ms later, tries again.
            if (preview == nullptr || !preview->visible() || qt_backend->WindowId(*preview) == 0)
                return;
            // Stopped before Settle, which pumps events: another tick would otherwise enter this
            // callback a second time.
            timer.stop();
            Settle();
            shots += qt_backend->Screenshot(*preview, Picture("frmPrintPreview")) ? 1 : 0;
            qt_backend->SendClick(preview->Get("cmdTwoPage"));
            Settle();
            EXPECT_EQ(preview->Get("lblPage").caption, "Pages 1-2");
            shots += qt_backend->Screenshot(*preview, Picture("frmPrintPreview_two")) ? 1 : 0;
            // Closing the preview ends the modal loop and lets UserChoose return.
            qt_backend->SendClick(preview->Get("cmdClose"));
        });
        timer.start();
        form.Get<ui::Menu>("cmdPreview").UserChoose();
        // One count for each picture that was written, the single page and the page pair.
        EXPECT_EQ(shots, 2);
        ui::App().UnloadAll();
    }
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace quorin::utils

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_WQEDIT_QT_OUTPUT,
                                                   quorin::utils::qt_backend);
}
