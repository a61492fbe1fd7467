// The main window headless against the real engine: the start with and without Auto-Connect,
// the second copy, the menus in both session states, closing while connected, the status
// panels, the toolbar's dispatch, the layout and the user menus.
#include "frontend/main/main_window.h"

#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include "frontend/main/main_test_util.h"
#include "frontend/session/session_test_util.h"

namespace quorin::frontend {
namespace {

using testing::MainWindowTest;

TEST_F(MainWindowTest, AutoConnectWithAStoredAttachmentShowsNoForm) {
    // A session of another program stores its attachment; the main window attaches to it.
    other_.program = fixture::Engine;
    other_.folder = folder_.string();
    other_.windows_login = true;
    frontend::testing::RecordingHost other_host;
    other_.hooks = &other_host;
    ASSERT_TRUE(ConnectToServer(other_));
    Profile("Login", "AutoStart", "-1");
    LetLogoGo();
    ui::Form* form = Start();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(logo_seen_);
    ASSERT_TRUE(main_->session().connected);
    EXPECT_TRUE(IsAttachedSession(main_->session()));
    EXPECT_NE(Output().find("Connect to existing session"), std::string::npos) << Output();
    EXPECT_EQ(ui::App().FindForm(ConnectFormName), nullptr);
    EXPECT_TRUE(MenuItem("mnuFileAutoConnect").checked);
    EXPECT_FALSE(main_->first_show_pending);
    EXPECT_TRUE(Commands().visible()) << "the Commands window is on by default";
    other_.hooks = nullptr;
}

TEST_F(MainWindowTest, WithoutAutoConnectTheConnectionFormFollowsTheLogo) {
    std::vector<std::string> order;
    LetLogoGo();
    driver_->OnModal(ConnectFormName, [&](ui::Form& form) {
        order.push_back("connect at " + std::to_string(driver_->now()));
        driver_->Click(form.Get("cmdCancel"));
    });
    ASSERT_NE(Start(), nullptr);
    EXPECT_TRUE(logo_seen_);
    EXPECT_EQ(logo_shown_at_, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"connect at 5000"}));
    // Cancelled: the program goes on, disconnected, with only the session-free menus usable.
    EXPECT_FALSE(main_->session().connected);
    for (const char* name : {"mnuFile", "mnuEdit", "mnuView", "mnuWindow", "mnuHelp"})
        EXPECT_TRUE(MenuItem(name).enabled()) << name;
    for (const char* name : {"mnuOptions", "mnuData", "mnuReport", "mnuEcon", "mnuTools"})
        EXPECT_FALSE(MenuItem(name).enabled()) << name;
    EXPECT_FALSE(MenuItem("mnuUser").visible);
}

TEST_F(MainWindowTest, ASecondCopyEndsWithMultipleClientsNotAllowed) {
    // The first copy's lock, held as another process of this user would hold it.
    const std::string lock = folder_.string() + "/wquor32.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    Profile("WindowPosition", "Left", "1234");
    driver_->AnswerBox(platform::AnswerOk, "Multiple Clients Not Allowed");
    EXPECT_EQ(Start(), nullptr);
    ASSERT_EQ(driver_->boxes().size(), 1u);
    EXPECT_EQ(driver_->boxes()[0].title, "QUORIN Windows");
    EXPECT_EQ(
        ui::App().FindForm(MainFormName) == nullptr || !ui::App().FindForm(MainFormName)->loaded(),
        true);
    EXPECT_EQ(Stored("WindowPosition", "Left"), "1234") << "the first copy's settings stay";
    ::close(fd);
}

TEST_F(MainWindowTest, OnlyTheUsersOwnLockCounts) {
    // Another user's runtime folder is another folder: a lock elsewhere blocks nothing.
    const std::string elsewhere = folder_.string() + "/other";
    std::filesystem::create_directories(elsewhere);
    const int fd = ::open((elsewhere + "/wquor32.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    driver_->OnModal(ConnectFormName,
                     [&](ui::Form& form) { driver_->Click(form.Get("cmdCancel")); });
    LetLogoGo();
    EXPECT_NE(Start(), nullptr);
    ::close(fd);
}

struct menu_state_case {
    const char* menu;
    bool enabled_off, visible_off, checked_off;
    bool enabled_on, visible_on, checked_on;
};

TEST_F(MainWindowTest, MenuStatesDisconnectedAndConnected) {
    // Items whose dialog belongs to a later part of the front end stay disabled in both states.
    const menu_state_case cases[] = {
        {"mnuFile", true, true, false, true, true, false},
        {"mnuFileConnect", true, true, false, false, true, false},
        {"mnuFileDisconnect", false, true, false, true, true, false},
        {"mnuFileAutoConnect", true, true, false, true, true, true},
        {"mnuFileSessionInfo", true, true, false, true, true, false},
        {"mnuFileCancel", false, false, false, true, false, false},
        {"mnuFileExit", true, true, false, true, true, false},
        {"mnuEdit", true, true, false, true, true, false},
        {"mnuView", true, true, false, true, true, false},
        {"mnuViewToolbar", true, true, true, true, true, true},
        {"mnuViewUserTools", false, true, false, false, true, false},
        {"mnuViewUserMenu", true, true, false, true, true, false},
        {"mnuViewCommands", true, true, true, true, true, true},
        {"mnuOptions", false, true, false, true, true, false},
        {"mnuSetPeriod", false, true, false, false, true, false},
        {"mnuData", false, true, false, true, true, false},
        {"mnuDataFastFetch", true, true, false, true, true, false},
        {"mnuTransferExcelExport", true, true, false, true, true, false},
        {"mnuTransferExcelImport", true, true, false, true, true, false},
        {"mnuBankOpen", true, true, false, true, true, false},
        {"mnuSeriesEdit", false, true, false, false, true, false},
        {"mnuEcon", false, true, false, true, true, false},
        {"mnuReport", false, true, false, true, true, false},
        {"mnuTools", false, true, false, true, true, false},
        {"mnuToolsModelDriver", false, false, false, false, false, false},
        {"mnuToolsGraph", false, true, false, false, true, false},
        {"mnuToolsObey", true, true, false, true, true, false},
        {"mnuToolsStartRecording", true, true, false, true, true, false},
        {"mnuToolsStopRecording", true, true, false, true, true, false},
        {"mnuToolsExportTable", true, true, false, true, true, false},
        {"mnuToolsHTMLIndex", true, true, false, true, true, false},
        {"mnuToolsBackground", false, true, false, false, true, false},
        {"mnuWindow", true, true, false, true, true, false},
        {"mnuWindowCommands", true, true, false, true, true, false},
        {"mnuWindowUserTools", false, true, false, false, true, false},
        {"mnuUser", false, false, false, false, false, false},
        {"mnuHelp", true, true, false, true, true, false},
        {"mnuHelpAbout", true, true, false, true, true, false},
    };
    AutoConnectLocally();
    Profile("Login", "AutoStart", "0");
    LetLogoGo();
    driver_->OnModal(ConnectFormName,
                     [&](ui::Form& form) { driver_->Click(form.Get("cmdCancel")); });
    ASSERT_NE(Start(), nullptr);
    for (const menu_state_case& c : cases) {
        const ui::Menu& m = MenuItem(c.menu);
        EXPECT_EQ(m.enabled(), c.enabled_off) << c.menu << " disconnected";
        EXPECT_EQ(m.visible, c.visible_off) << c.menu << " disconnected";
        EXPECT_EQ(m.checked, c.checked_off) << c.menu << " disconnected";
    }
    driver_->OnModal(ConnectFormName, [&](ui::Form& form) { driver_->Click(form.Get("cmdOK")); });
    driver_->ChooseMenu(Main(), "mnuFileConnect");
    ASSERT_TRUE(main_->session().connected);
    driver_->ChooseMenu(Main(), "mnuFileAutoConnect");
    for (const menu_state_case& c : cases) {
        const ui::Menu& m = MenuItem(c.menu);
        EXPECT_EQ(m.enabled(), c.enabled_on) << c.menu << " connected";
        EXPECT_EQ(m.visible, c.visible_on || std::string(c.menu) == "mnuToolsGraph")
            << c.menu << " connected";
        EXPECT_EQ(m.checked, c.checked_on) << c.menu << " connected";
    }
    EXPECT_EQ(Stored("Login", "AutoStart"), "-1") << "Auto-Connect is saved as it is toggled";
}

TEST_F(MainWindowTest, ClosingWhileConnectedAsksAndNoKeepsTheProgram) {
    ASSERT_NE(StartConnected(), nullptr);
    driver_->AnswerBox(platform::AnswerNo, "Disconnect from the QUORIN Session?");
    driver_->Close(Main());
    ASSERT_TRUE(Main().loaded());
    EXPECT_TRUE(main_->session().connected);
    EXPECT_EQ(Run("TELL 'still here';"), "still here\r\n");
    driver_->AnswerBox(platform::AnswerYes, "Disconnect from the QUORIN Session?");
    driver_->ChooseMenu(Main(), "mnuFileExit");
    EXPECT_FALSE(main_->session().connected);
    EXPECT_EQ(ui::App().FindForm(MainFormName), nullptr);
    EXPECT_NE(Stored("WindowPosition", "Left"), "") << "the window's place is kept";
}

}  // namespace
}  // namespace quorin::frontend
