// The estimation windows in real windows: Estimate, Pool, Var, ARIMA and AutoBJ shown as the
// main window shows them, each tab saved as a PNG; in Pool the AR list is filled from the
// keyboard (the arrow keys move through the list, Enter adds the lag).
// The command dialogs' option slots are a member named "slots": Qt's keyword macros stay off.
#define QT_NO_KEYWORDS
#include <gtest/gtest.h>

#include <string>

#include "frontend/dialogs/common/dialog_qt_test_util.h"
#include "frontend/dialogs/equations/equation_dialogs.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using testing::qt_backend;

class EstimationDialogsQtTest : public testing::EngineDialogsQtTest {
  protected:
    std::string PictureFolder() const override { return QUORIN_EQUATIONS_QT_OUTPUT; }
    void RegisterDialogs(DialogEnvironment& env) override {
        RegisterEquationDialogs(env);
        EquationState() = EquationDialogState{};
    }
    // The window shown modeless, then each tab of its strip saved.
    void SnapTabs(const char* form_name, const char* strip, const std::string& png) {
        ui::Form& form = ui::App().LoadForm(form_name);
        form.Show();
        auto& tabs = form.Get<ui::TabStrip>(strip);
        for (int tab = 0; tab < static_cast<int>(tabs.tabs.size()); ++tab) {
            qt_backend->SendItemClick(tabs, tab);
            ASSERT_TRUE(PumpUntil([&] { return tabs.tab() == tab; }));
            qt_backend->FormChanged(form);
            Snap(form, png + "_tab" + std::to_string(tab));
        }
    }
};

TEST_F(EstimationDialogsQtTest, EveryTabOfTheFiveWindowsAndThePoolArListByKeyboard) {
    for (const char* command :
         {"SET FREQUENCY QUARTERLY;", "SET PERIOD 1980Q1 1984Q4;",
          "SERIES GDP = 10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29;",
          "EQUATION <AUTOFIT=NO> E1 'Growth' GDP, AR FROM 1 TO 1;", "SET EQUATION EQNNAME E1;"})
        Engine(command);
    const struct {
        const char* form;
        const char* strip;
    } windows[] = {{EstimateFormName, "tbEstimate"},
                   {PoolFormName, "tbPool"},
                   {VarFormName, "tbVar"},
                   {ArimaFormName, "tbARIMA"},
                   {AutoBJFormName, "tbAutoBJ"}};
    int tabs = 0;
    for (const auto& w : windows) {
        SnapTabs(w.form, w.strip, w.form);
        tabs +=
            static_cast<int>(ui::App().FindForm(w.form)->Get<ui::TabStrip>(w.strip).tabs.size());
        if (std::string(w.form) != PoolFormName) ui::App().Unload(*ui::App().FindForm(w.form));
    }
    // ARIMA opened on the engine's current equation.
    ui::Form& arima = ui::App().LoadForm(ArimaFormName);
    arima.Show();
    EXPECT_EQ(Text(arima, "txtName"), "E1.NULL");
    EXPECT_EQ(Text(arima, "txtAR", 0), "1");
    ui::App().Unload(arima);

    // Pool's AR list from the keyboard: a click adds AR 2, two Downs move to AR 4 and add nothing,
    // Enter adds it.
    ui::Form& pool = *ui::App().FindForm(PoolFormName);
    auto& strip = pool.Get<ui::TabStrip>("tbPool");
    qt_backend->SendItemClick(strip, 0);
    ASSERT_TRUE(PumpUntil([&] { return strip.tab() == 0; }));
    auto& list = pool.Get<ui::ListBox>("lstAR");
    qt_backend->SendItemClick(list, 1);
    ASSERT_TRUE(PumpUntil([&] { return Text(pool, "txtAR") == "2"; }));
    qt_backend->SendKey(pool, ui::KeyDown);
    qt_backend->SendKey(pool, ui::KeyDown);
    ASSERT_TRUE(PumpUntil([&] { return list.list_index() == 3; }));
    EXPECT_EQ(Text(pool, "txtAR"), "2");
    qt_backend->SendKey(pool, ui::KeyReturn);
    ASSERT_TRUE(PumpUntil([&] { return Text(pool, "txtAR") == "2,4"; }));
    Snap(pool, "Pool_ar_keyboard");
    ui::App().Unload(pool);
    EXPECT_EQ(pictures_saved_, tabs + 1);
}

}  // namespace
}  // namespace quorin::frontend::dialogs
