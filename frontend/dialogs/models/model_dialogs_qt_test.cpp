// The model dialogs in real windows: the Qt backend on an X server of the test's own
// (xvfb-run) against a real engine with a small compiled model. Every window is shown as the
// program shows it and saved as a PNG.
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
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/models/model_dialogs.h"
#include "frontend/session/execute_loop.h"
#include "gfx_lsan_suppressions.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// The process-wide caches of Qt and of the fonts the result windows' charts draw with.
extern "C" const char* __lsan_default_suppressions() {
    static const std::string both = std::string(kUiQtLsanSuppressions) + kGfxLsanSuppressions;
    return both.c_str();
}

namespace quorin::frontend::dialogs {
namespace {

using testing::qt_backend;

class ModelDialogsQtTest : public testing::EngineDialogsQtTest {
  protected:
    std::string PictureFolder() const override { return QUORIN_MODELS_QT_OUTPUT; }
    void RegisterDialogs(DialogEnvironment& env) override { RegisterModelDialogs(env); }
};

TEST_F(ModelDialogsQtTest, EveryWindowWithAModelLoaded) {
    for (const char* command :
         {"SET FREQUENCY ANNUAL;", "SET PERIOD 2000 2005;", "SERIES G = 10, 11, 12, 13, 14, 15;",
          "SERIES I = 5, 5, 6, 6, 7, 7;", "SERIES Y = 60, 62, 64, 66, 68, 70;",
          "SERIES C = 45, 46, 47, 48, 49, 50;", "SERIES T = 12, 12, 13, 13, 14, 14;",
          "SET EQUATION AUTOFIT NO;", "EQUATION <CONSTANT NO> C C = (10 + 0.6 * (Y - T));",
          "EQUATION <CONSTANT NO> T T = (0.1 * Y + 0.0005 * Y * Y);",
          "EQUATION <CONSTANT NO> Y Y = (C + I + G);",
          "EQUATION <CONSTANT NO> I I = (2 + 0.1 * Y[-1]);",
          "MODEL <VERSION=V1 AUTO NO> SMALL 'Small model' = C, T, Y, I;",
          "SET MODEL MODNAME SMALL.V1;", "COMPILE;", "EXCLUDE I;",
          "SET GOAL G_SERIES Y G_TARGET Y G_LEVER C;"})
        Engine(command);

    const struct {
        const char* form;
        const char* png;
    } modal[] = {{SolveFormName, "Solve"},         {SolveConvergeFormName, "SolveConverge"},
                 {SolveGoalFormName, "SolveGoal"}, {ModelEditFormName, "ModelEdit"},
                 {ExogenizeFormName, "Exogenize"}, {EndogenizeFormName, "Endogenize"},
                 {CheckFormName, "Check"},         {TraceFormName, "Trace"}};
    for (const auto& m : modal) {
        WhenShown(m.form, m.png);
        ui::Form& form = ui::App().LoadForm(m.form);
        if (std::string(m.form) == SolveGoalFormName) SetText(form, "txtNewModel", "SMALL");
        if (std::string(m.form) == CheckFormName) SetText(form, "txtEquations", "c,y");
        if (std::string(m.form) == EndogenizeFormName) {
            auto& list = form.Get<ui::ListBox>("lstEqns");
            if (list.list_count() > 0) list.SetSelected(0, true);
        }
        form.Show(true);
        ui::App().Unload(form);
    }
    EXPECT_EQ(pictures_saved_, 8);
}

}  // namespace
}  // namespace quorin::frontend::dialogs

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_MODELS_QT_OUTPUT,
                                                   quorin::frontend::dialogs::testing::qt_backend);
}
