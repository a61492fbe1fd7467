// The estimation windows from the main window: Econ > System's Estimate (modal) and Pool, and
// the toolbar keys VAR, ARIMA and AUTOBJ, which show their windows modeless and bring a
// minimised one back to its normal size.
#include <gtest/gtest.h>

#include <string>

#include "frontend/main/main_test_util.h"
#include "frontend/main/main_window.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {
namespace {

using testing::MainWindowTest;

TEST_F(MainWindowTest, EstimationWindowsOpenFromTheirMenusAndToolbarKeys) {
    ASSERT_NE(StartConnected(), nullptr);
    const struct {
        const char* key;
        const char* form;
    } keys[] = {{"VAR", "Var"}, {"ARIMA", "ARIMA"}, {"AUTOBJ", "AutoBJ"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        EXPECT_TRUE(MenuItem(ToolbarMenuName(k.key)).enabled());
        main_->DispatchToolbar(k.key);
        ui::Form* form = ui::App().FindForm(k.form);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->visible());
        form->SetWindowState(ui::WindowMinimized);
        main_->DispatchToolbar(k.key);
        EXPECT_EQ(form->window_state(), ui::WindowNormal);
        ui::App().Unload(*form);
    }
    driver_->ChooseMenu(Main(), "mnuSystemPool");
    ui::Form* pool = ui::App().FindForm("Pool");
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->visible());
    bool shown = false;
    driver_->OnModal("Estimate", [&](ui::Form& form) {
        shown = true;
        EXPECT_EQ(form.caption, "Estimate Equations");
        driver_->Click(form.Get("btnCancel"));
    });
    driver_->ChooseMenu(Main(), "mnuSystemEstimate");
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace quorin::frontend
