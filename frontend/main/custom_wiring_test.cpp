// The customisation windows from the main window's menus: the toolbar's Clear, Defaults, OK and
// Cancel through the real toolbar model and WQUORIN.INI, the older user menu moved at start and
// the menus rebuilt after the design dialog, and user tools designed and then run.
#include <gtest/gtest.h>

#include "frontend/dialogs/custom/custom_forms.h"
#include "frontend/main/main_test_util.h"

namespace quorin::frontend {
namespace {

using CustomWiringTest = testing::MainWindowTest;

// Keys a test needs are written to WQUORIN.INI before StartConnected, because the window reads
// them while it loads. A handler is registered with OnModal before the menu is chosen, since the
// dialog runs modal inside ChooseMenu and the checks that follow need it closed. Results are
// looked up both in the stored profile keys and in the running window, so a setting that is saved
// but not applied shows up, and so does the reverse.
TEST_F(CustomWiringTest, CustomizeToolbarWritesAndRestoresTheToolbarKeys) {
    Profile("WindowSet", "Toolbar", "Connect,Open,Index");
    ASSERT_NE(StartConnected(), nullptr);
    auto choose = [this](const std::function<void(ui::Form&)>& act) {
        driver_->OnModal(dialogs::CustomFormName, [&](ui::Form& form) {
            act(form);
            // A button's own handler may already have closed the form; hiding it only while it is
            // loaded and visible ends the modal show in the remaining case.
            if (form.loaded() && form.visible()) form.Hide();
        });
        driver_->ChooseMenu(Main(), "mnuToolsCustomize");
    };
    // Cancel after Clear: nothing written, the positions as they were.
    choose([this](ui::Form&) {
        driver_->Click(driver_->Find(dialogs::CustomFormName, "cmdClear"));
        driver_->Click(driver_->Find(dialogs::CustomFormName, "cmdCancel"));
    });
    EXPECT_EQ(Stored("WindowSet", "Toolbar"), "Connect,Open,Index");
    // Position 2 held Open in the starting list Connect,Open,Index, so finding it there shows that
    // the cancelled Clear did not reach the live toolbar.
    EXPECT_EQ(
        main_->toolbar().items.name(std::to_string(ToolbarItemAtPosition(main_->toolbar(), 2))),
        "Open");
    // Clear and OK: an empty list, the toolbar hidden by View.
    choose([this](ui::Form& form) {
        driver_->Click(driver_->Find(dialogs::CustomFormName, "cmdClear"));
        form.Get<ui::CheckBox>("chkView").SetValue(0);
        driver_->Click(driver_->Find(dialogs::CustomFormName, "cmdOK"));
    });
    EXPECT_EQ(Stored("WindowSet", "Toolbar"), "");
    EXPECT_EQ(Stored("WindowSet", "ToolbarOn"), "0");
    EXPECT_FALSE(Main().Get("pnlToolBar").visible);
    EXPECT_EQ(main_->toolbar().button_count, 0);
    // Defaults and OK: the default list, shown again.
    choose([this](ui::Form& form) {
        driver_->Click(driver_->Find(dialogs::CustomFormName, "cmdDefaults"));
        form.Get<ui::CheckBox>("chkView").SetValue(1);
        driver_->Click(driver_->Find(dialogs::CustomFormName, "cmdOK"));
    });
    EXPECT_EQ(Stored("WindowSet", "Toolbar"), DefaultToolbarList);
    EXPECT_EQ(Stored("WindowSet", "ToolbarOn"), "-1");
    EXPECT_TRUE(Main().Get("pnlToolBar").visible);
    EXPECT_EQ(main_->toolbar().button_count, 14);
}

TEST_F(CustomWiringTest, OldUserMenuMovesAtStartAndTheDesignRebuildsTheMenus) {
    // MENU0 is filled beforehand, so the old [UserMenu] entry has to land in MENU1, which is what
    // the checks after the start expect.
    Profile("MENU0", "ITEM0", "Used");
    Profile("MENU0", "CMND0", "TELL 'x';");
    Profile("UserMenu", "ITEM0", "Print");
    Profile("UserMenu", "CMND0", "PRINT X;");
    Profile("UserMenu", "UserMenuOn", "-1");
    ASSERT_NE(StartConnected(), nullptr);
    EXPECT_EQ(Stored("MENU1", "ITEM0"), "Print");
    EXPECT_EQ(Stored("UserMenu", "ITEM0"), "");
    EXPECT_TRUE(MenuItem("UserMenu1").visible);
    driver_->OnModal(dialogs::UserMenuFormName, [this](ui::Form& form) {
        // Index 1 picks the second menu, MENU1; its new text becomes the Label key and the caption
        // of UserMenu1.
        driver_->Choose(form.Get<ui::ComboBox>("cmbMenus"), 1);
        form.Get<ui::ComboBox>("cmbMenus").SetText("Printing");
        driver_->Click(driver_->Find(dialogs::UserMenuFormName, "cmdOK"));
    });
    driver_->ChooseMenu(Main(), "mnuToolsUserMenuDesign");
    EXPECT_EQ(Stored("MENU1", "Label"), "Printing");
    EXPECT_EQ(Stored("UserMenu", "LastMenu"), "1");
    EXPECT_EQ(MenuItem("UserMenu1").caption, "Printing");
}

TEST_F(CustomWiringTest, DesignedToolsShowInTheirWindowAndRunTheirCommand) {
    ASSERT_NE(StartConnected(), nullptr);
    const std::string icon = (folder_ / "tool.ico").string();
    std::ofstream(icon) << "icon";
    driver_->OnModal(dialogs::UserToolDesignFormName, [&](ui::Form& form) {
        form.Get<ui::TextBox>("txtCommand").SetText("SERIES <FREQ ANNUAL> TOOLSERIES = 1, 2;");
        // The answer is given before the click, so that it is ready when the icon button asks for
        // a file.
        driver_->AnswerFile(icon);
        driver_->Click(driver_->Find(dialogs::UserToolDesignFormName, "cmdIcon"));
        form.Get<ui::CheckBox>("chkToolsOn").SetValue(1);
        driver_->Click(driver_->Find(dialogs::UserToolDesignFormName, "cmdOK"));
    });
    driver_->ChooseMenu(Main(), "mnuToolsUserToolDesign");
    // The stored value is the icon path, a comma, then the command, which holds a comma of its
    // own.
    EXPECT_EQ(Stored("UserTool", "TOOL0"), icon + ",SERIES <FREQ ANNUAL> TOOLSERIES = 1, 2;");
    EXPECT_TRUE(MenuItem("mnuViewUserTools").enabled());
    ui::Form* tools = ui::App().FindForm(UserToolsFormName);
    ASSERT_NE(tools, nullptr);
    ASSERT_TRUE(tools->Get("btn3dTool", 0).enabled());
    EXPECT_FALSE(tools->Get("btn3dTool", 1).enabled());
    driver_->Click(tools->Get("btn3dTool", 0));
    EXPECT_NE(Output().find("TOOLSERIES"), std::string::npos) << Output();
    // Printing the series back proves that the engine holds its values, beyond the name appearing
    // in the output window.
    EXPECT_NE(Run("PRINT TOOLSERIES;").find("2"), std::string::npos);
}

}  // namespace
}  // namespace quorin::frontend
