// The equation dialogs in real windows: the Qt backend on an X server of the test's own
// (xvfb-run) against a real engine. Every window is shown as the program shows it and saved as
// a PNG; in the builder a right click on a term opens the Functions menu, and the key of
// "Natural Logarithmic Diffe&rence" applies DLOG to the term.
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
#include "frontend/dialogs/equations/equation_dialogs.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "frontend/session/execute_loop.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::frontend::dialogs {
namespace {

using testing::qt_backend;

class EquationDialogsQtTest : public testing::EngineDialogsQtTest {
  protected:
    std::string PictureFolder() const override { return QUORIN_EQUATIONS_QT_OUTPUT; }
    void RegisterDialogs(DialogEnvironment& env) override {
        RegisterEquationDialogs(env);
        EquationState() = EquationDialogState{};
    }
};

TEST_F(EquationDialogsQtTest, EveryWindowAndDlogFromTheFunctionsMenu) {
    for (const char* command :
         {"SET FREQUENCY QUARTERLY;", "SET PERIOD 1980Q1 1982Q4;",
          "SERIES CONS = 10,11,12,13,14,15,16,17,18,19,20,21;",
          "SERIES INC = 12,13,15,15,17,18,18,20,21,23,22,25;",
          "SERIES R = 5,4,6,5,7,6,5,4,6,5,7,8;",
          "EQUATION <AUTOFIT=NO> E1 'Consumption' CONS = INC FROM 0 TO 1, R AR FROM 1 TO 1;",
          "FIT;", "SET EQUATION EQNNAME E1;", "METRIC <AUTOFIT NO> M1 'Instruments' = INC, R;",
          "SET METRIC NAME M1;"})
        Engine(command);

    // The builder of each kind, modeless; the OLS one opens on the current equation.
    const struct {
        int kind;
        const char* png;
    } kinds[] = {{KindOls, "EquationDlg_ols"},
                 {KindNonlinear, "EquationDlg_nonlinear"},
                 {KindTwoStage, "EquationDlg_twostage"}};
    for (const auto& k : kinds) {
        ShowEquationBuilder(k.kind);
        ui::Form* builder = ui::App().FindForm(EquationFormName);
        ASSERT_NE(builder, nullptr);
        Snap(*builder, k.png);
    }
    ui::Form& builder = *ui::App().FindForm(EquationFormName);
    builder.Get<ui::TabStrip>("tbEquation").SetTab(1);
    qt_backend->FormChanged(builder);
    Snap(builder, "EquationDlg_twostage_advanced");
    ui::App().Unload(builder);

    // A right click on a term, then the menu's key R: DLOG.
    ShowEquationBuilder(KindOls);
    ui::Form& ols = *ui::App().FindForm(EquationFormName);
    EXPECT_EQ(ols.Get<ui::Spread>("grdInd").GetText(1, 1), "INC FROM 0 TO 1");
    auto popup_timer = std::make_shared<QTimer>();
    popup_timer->setInterval(20);
    auto chose = std::make_shared<bool>(false);
    QObject::connect(popup_timer.get(), &QTimer::timeout, [chose, &ols, this] {
        QWidget* popup = QApplication::activePopupWidget();
        if (*chose || popup == nullptr) return;
        *chose = true;
        qt_backend->Settle();
        qt_backend->SendKey(ols, 'R');
    });
    popup_timer->start();
    Snap(ols, "EquationDlg_ols_loaded");
    qt_backend->SendCellClick(ols.Get("grdInd"), 1, 1, ui::RightButton);
    ASSERT_TRUE(PumpUntil(
        [&] { return ols.Get<ui::Spread>("grdInd").GetText(1, 1) != "INC FROM 0 TO 1"; }));
    EXPECT_TRUE(*chose);
    EXPECT_EQ(ols.Get<ui::Spread>("grdInd").GetText(1, 1), "DLOG(INC)");
    Snap(ols, "EquationDlg_dlog_applied");
    popup_timer->stop();
    ui::App().Unload(ols);

    ui::Form& engran = ui::App().LoadForm(EngranFormName);
    engran.Show();
    Snap(engran, "Engran");
    for (int tab = 1; tab < 4; ++tab) {
        engran.Get<ui::TabStrip>("tbEngran").SetTab(tab);
        qt_backend->FormChanged(engran);
        Snap(engran, "Engran_tab" + std::to_string(tab));
    }
    ui::App().Unload(engran);

    // The modal windows, each as its menu item shows it.
    const struct {
        const char* form;
        const char* png;
    } modal[] = {{LagsFormName, "Lags"},
                 {IdentityFormName, "Identity"},
                 {RestrictFormName, "Restrict"},
                 {ImposeFormName, "Impose"},
                 {MetricFormName, "Metric"},
                 {EqnShowFormName, "EqnShow"},
                 {EqnTestFormName, "EqnTest"},
                 {PredictFormName, "Predict"},
                 {FitFormName, "Fit"}};
    for (const auto& m : modal) {
        WhenShown(m.form, m.png);
        ui::Form& form = ui::App().LoadForm(m.form);
        if (std::string(m.form) == LagsFormName) form.tag = "INC FROM 1 TO 4 DEGREE=2 NEAR";
        form.Show(true);
        ui::App().Unload(form);
    }
    EXPECT_EQ(pictures_saved_, 19);
}

}  // namespace
}  // namespace quorin::frontend::dialogs

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_EQUATIONS_QT_OUTPUT,
                                                   quorin::frontend::dialogs::testing::qt_backend);
}
