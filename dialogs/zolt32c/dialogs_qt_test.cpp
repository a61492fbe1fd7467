// Each dialog of the library in a real window over a live engine: the Qt backend on an X
// server of the test's own (xvfb-run). Every dialog is opened once, its picture saved for
// review, and closed through the window system.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "dialogs/zolt32c/dialog_frame.h"
#include "dialogs/zolt32c/dialogs.h"
#include "dialogs/zolt32c/engine_link.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "ui_qt_lsan_suppressions.h"

// Draws the command dialogs in real Qt windows over one live engine session and ends each with a
// click sent through the window system. The fixture installs the backend and starts the session,
// the test body gives the engine data and a model so that no dialog refuses to open, and Shoot
// then opens the dialogs one after another. Each open call blocks in its modal loop, so the step
// that takes the picture and presses the button has to be scripted before it. The function here is
// the hook from which LeakSanitizer reads its suppressions.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::dialogs {
namespace {

// Starts null. main hands this variable to the runner, and SetUp and Shoot rely on it pointing to
// the backend by the time a test runs.
ui::QtBackend* qt_backend = nullptr;

std::string Picture(const std::string& name) {
    return std::string(QUORIN_ZOLT32C_QT_OUTPUT) + "/" + name;
}

class ZoltDialogsQtTest : public fixture::SrvLinkTest {
  protected:
    // The backend goes in before any form is built. If the session does not start, the ASSERT
    // leaves SetUp at once and GoogleTest skips the test body but still runs TearDown.
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        ui::App().SetBackend(qt_backend);
        ASSERT_EQ(StartLocal(&a_), 0);
        Greet(&a_);
    }
    // Reverse order of SetUp: the forms go while their backend is still installed, then the
    // backend is taken out, and the base fixture ends last.
    void TearDown() override {
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        fixture::SrvLinkTest::TearDown();
    }
    // A failed ASSERT leaves only this helper, so the test goes on with its next command and later
    // dialogs may fail as a consequence.
    void Run(const std::string& command) {
        const command_outcome r = ExecuteDialogCommand(&a_, command, "", true, true);
        ASSERT_FALSE(r.failed) << r.output.value_or("none");
    }
    // Opens a dialog, saves its picture once it is drawn and presses the button that ends it.
    // A box shown instead is noted as a failure and answered.
    void Shoot(const char* form_name, const char* button, const std::function<int()>& open) {
        // Both locals are written from the step by reference, which works because open() returns
        // only after the dialog has ended.
        bool saved = false;
        std::string box_text;
        // A step that returns false is not done yet and is tried again; true finishes it. The box
        // is looked for first, since a refusing dialog shows one and its form never appears.
        ui::testing::StepScript script({[&] {
            if (QMessageBox* box = ui::testing::ShownMessageBox()) {
                box_text = box->text().toStdString();
                QAbstractButton* b = box->buttons().first();
                // The click waits for the event loop, so the step has returned before the box
                // closes. Passing the button as context drops the call if the button is gone by
                // then.
                QTimer::singleShot(0, b, [b] { b->click(); });
                return true;
            }
            ui::Form* form = ui::testing::ShownForm(*qt_backend, form_name);
            if (form == nullptr) return false;
            qt_backend->Settle();
            saved = qt_backend->Screenshot(*form, Picture(std::string(form_name) + ".png"));
            ui::Control& end = form->Get(button);
            // Queued for the same reason as the box's click. The lambda refers to the form's own
            // control, so the form must still be open when the timer fires.
            QTimer::singleShot(0, [&end] { qt_backend->SendClick(end); });
            return true;
        }});
        // The result is ignored, because it is 0 or 1 depending on which button ends the dialog.
        open();
        EXPECT_TRUE(script.finished()) << form_name;
        EXPECT_TRUE(saved) << form_name;
        EXPECT_EQ(box_text, "") << form_name;
    }
};

TEST_F(ZoltDialogsQtTest, EveryDialogOverALiveEngine) {
    Run("Open <Auto No Primary No Protect No> \"us.bnk\";");
    // Ten values fill the ten years 1990 to 1999. For 1990, Y is 1 * 2 + 2 = 4 and Z is 4 + 2 = 6.
    Run("SET FREQUENCY ANNUAL; SET PERIOD 1990 1999;"
        " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10; SERIES G = 2, 1, 3, 5, 4, 6, 8, 7, 9, 10;"
        " SERIES Y = X * 2 + G; SERIES Z = Y + G;");
    Run("EQUATION E1 Y = X; EQUATION E2 Z = Y + G;");
    // The model names both equations, so they must exist first; it is then made the current model
    // and compiled, for the dialogs that work on a model.
    Run("Model <Auto No> M = E1,E2;");
    Run("Set Model Name M;");
    Run("Compile <Large No>;");
    SrvHandle** s = &a_;
    // Dialogs that stay open after their action end with btnClose, the others with btnCancel or
    // btnOK. No action button is pressed, so an entry leaves the session as it was for the next.
    const struct {
        const char* form;
        const char* button;
        std::function<int()> open;
    } dialogs[] = {
        {"OpenBanksDialog", "btnClose", [s] { return RunOpenBanks(s); }},
        {"CloseBanksDialog", "btnCancel", [s] { return RunCloseBanks(s); }},
        {"ClearBankDialog", "btnCancel", [s] { return RunClearBank(s); }},
        {"CountBanksDialog", "btnClose", [s] { return RunCountBanks(s); }},
        {"BackupBanksDialog", "btnClose", [s] { return RunBackupBanks(s); }},
        {"DumpObjectsDialog", "btnCancel", [s] { return RunDumpObjects(s); }},
        {"DeleteObjectsDialog", "btnCancel", [s] { return RunDeleteObjects(s); }},
        {"RenameObjectsDialog", "btnCancel", [s] { return RunRenameObjects(s); }},
        {"CopyObjectsDialog", "btnCancel", [s] { return RunCopyObjects(s); }},
        {"SaveListDialog", "btnCancel", [s] { return RunSaveList(s, "WORK:X.A,WORK:G"); }},
        {"EditObjectDialog", "btnClose", [s] { return RunEditObject(s, "Series"); }},
        {"ModelDialog", "btnClose", [s] { return RunModel(s); }},
        {"SetModelDialog", "btnCancel", [s] { return RunSetModel(s); }},
        {"ExcludeEquationsDialog", "btnCancel", [s] { return RunExcludeEquations(s); }},
        {"ChangeSeriesDialog", "btnClose", [s] { return RunChangeSeries(s); }},
        {"PredictEquationsDialog", "btnClose", [s] { return RunPredictEquations(s); }},
        {"CheckEquationsDialog", "btnClose", [s] { return RunCheckEquations(s); }},
        {"SetEquationDialog", "btnCancel", [s] { return RunSetEquation(s); }},
        {"CollapseSeriesDialog", "btnCancel", [s] { return RunCollapseSeries(s); }},
        {"SmoothSeriesDialog", "btnCancel", [s] { return RunSmoothSeries(s); }},
        {"InterpolateSeriesDialog", "btnCancel", [s] { return RunInterpolateSeries(s); }},
        {"SetPeriodDialog", "btnCancel", [s] { return RunSetPeriod(s); }},
        {OutputForm, "btnOK",
         [] {
             ShowOutput("Collapse Error", " => Collapse Q = M Average;\r\n ** Frequency error\r\n");
             return 0;
         }},
    };
    for (const auto& d : dialogs)
        Shoot(d.form, d.button, d.open);
    // Include needs an excluded equation.
    Run("Exclude E2;");
    // Kept out of the table because this dialog answers with a box instead of opening while
    // nothing is excluded, which Shoot would count as a failure.
    Shoot("IncludeEquationsDialog", "btnCancel", [s] { return RunIncludeEquations(s); });
}

}  // namespace
}  // namespace quorin::dialogs

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_ZOLT32C_QT_OUTPUT,
                                                   quorin::dialogs::qt_backend);
}
