// The series operation dialogs in real windows: the Qt backend on an X server of the test's own
// (xvfb-run) against a real engine. Every window is shown modally as its menu item shows it,
// with its settings loaded, and saved as a PNG; one job runs through a real window.
// The command dialogs' option slots are a member named "slots": Qt's keyword macros stay off.
#define QT_NO_KEYWORDS
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/srv_dialog_words.h"
#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/dialogs/common/dialog_qt_test_util.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/dialogs/series_ops/series_ops_dialogs.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::frontend::dialogs {
namespace {

using testing::qt_backend;

class SeriesOpsQtTest : public testing::EngineDialogsQtTest {
  protected:
    std::string PictureFolder() const override { return QUORIN_SERIESOPS_QT_OUTPUT; }
    void RegisterDialogs(DialogEnvironment& env) override { jobs_ = RegisterSeriesOpDialogs(env); }
    void ReleaseDialogs() override { jobs_.reset(); }

    std::shared_ptr<SeriesJobs> jobs_;
};

TEST_F(SeriesOpsQtTest, EveryWindowAsItsMenuItemShowsIt) {
    for (const char* command : {"SET FREQUENCY QUARTERLY;", "SET PERIOD 1980Q1 1982Q4;",
                                "SERIES X 'the level' = 3, 5, 4, 8, 7, 9, 12, 10, 13, 15, 14, 18;",
                                "SERIES G = X * 2;", "SET RANK DECREASE;"})
        Engine(command);
    const char* forms[] = {UpdateFormName,    TransformFormName,   MovingFormName,
                           ExpSmoothFormName, SmoothFormName,      ExtrapolateFormName,
                           RebaseFormName,    TruncateFormName,    GenerateFormName,
                           CollapseFormName,  InterpolateFormName, SpliceFormName,
                           RankFormName,      AnalyzeFormName,     MatrixFormName};
    for (const char* name : forms) {
        WhenShown(name, name);
        ui::Form& form = ui::App().LoadForm(name);
        form.Show(true);
        ui::App().Unload(form);
    }
    EXPECT_EQ(pictures_saved_, 15);

    // A job through a real window: the weighted moving average is stored.
    ui::Form& moving = ui::App().LoadForm(MovingFormName);
    moving.Show();
    moving.Get<ui::TextBox>("txtOldSeries").SetText("x");
    moving.Get<ui::TextBox>("txtNewSeries").SetText("mw");
    moving.Get<ui::TextBox>("txtPeriods").SetText("3");
    moving.Get<ui::CheckBox>("chkUseWeights").SetValue(1);
    qt_backend->FormChanged(moving);
    Snap(moving, "Moving_filled");
    moving.Get("btnOK").events.Click();
    EXPECT_EQ(jobs_->composed().back(), "Moving mw x 3 Yes;");
    std::int16_t count = 0, status = 0;
    EXPECT_NE(ServerEnumBank(session_, 2, "WORK", "", count, status).find("MW"), std::string::npos);
}

TEST_F(SeriesOpsQtTest, SeasonalWindowsInBothForms) {
    Engine("SET FREQUENCY MONTHLY;");
    WhenShown(V11FormName, "frmV11_monthly");
    ui::App().LoadForm(V11FormName).Show(true);
    ui::App().UnloadAll();
    WhenShown(V11FormName, "frmV11_quarterly");
    ui::Form& quarterly = ui::App().LoadForm(V11FormName);
    SetUpQuarterlyV11(quarterly);
    quarterly.Show(true);
    ui::App().UnloadAll();
    WhenShown(X12AFormName, X12AFormName);
    ui::App().LoadForm(X12AFormName).Show(true);
    EXPECT_EQ(pictures_saved_, 3);
}

}  // namespace
}  // namespace quorin::frontend::dialogs

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_SERIESOPS_QT_OUTPUT,
                                                   quorin::frontend::dialogs::testing::qt_backend);
}
