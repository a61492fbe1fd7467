// The main window headless against the real engine: the start with and without Auto-Connect,
// the second copy, the menus in both session states, closing while connected, the status
// panels, the toolbar's dispatch, the layout and the user menus.
#include "frontend/main/main_window.h"

#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <utility>

#include "frontend/main/main_test_util.h"
#include "frontend/main/menu_table.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_test_util.h"
#include "platform/ui/clipboard.h"

namespace quorin::frontend {
namespace {

using testing::MainWindowTest;

// Runs in three stages whose order matters: another program's session connects first, so that an
// attachment exists to be found; AutoStart is then stored as on; only then does the window start.
// No handler is registered for the connection form, because a start that attaches by itself must
// not bring it up.
TEST_F(MainWindowTest, AutoConnectWithAStoredAttachmentShowsNoForm) {
    // A session of another program stores its attachment; the main window attaches to it.
    other_.program = fixture::Engine;
    other_.folder = folder_.string();
    other_.windows_login = true;
    frontend::testing::RecordingHost other_host;
    other_.hooks = &other_host;
    ASSERT_TRUE(ConnectToServer(other_));
    // "-1" is the stored form of true, the same value that toggling Auto-Connect in the File menu
    // writes. It has to be in the profile before Start, which decides between attaching and
    // showing the connection form.
    Profile("Login", "AutoStart", "-1");
    LetLogoGo();
    ui::Form* form = Start();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(logo_seen_);
    ASSERT_TRUE(main_->session().connected);
    // Being connected is not enough here: the session has to be an attachment to the one already
    // running, which is why both this check and the output text below are needed.
    EXPECT_TRUE(IsAttachedSession(main_->session()));
    EXPECT_NE(Output().find("Connect to existing session"), std::string::npos) << Output();
    EXPECT_EQ(ui::App().FindForm(ConnectFormName), nullptr);
    EXPECT_TRUE(MenuItem("mnuFileAutoConnect").checked);
    EXPECT_FALSE(main_->first_show_pending);
    EXPECT_TRUE(Commands().visible()) << "the Commands window is on by default";
    // The host is a local of this test while other_ belongs to the fixture and lives longer, so
    // the pointer is taken back before the host goes out of scope.
    other_.hooks = nullptr;
}

// Shows the start as a sequence on the driver's clock: the logo appears at 0 and the form at 5000.
// The handler notes the time at which the form comes up, so both a form shown too early and one
// shown twice change the recorded list.
TEST_F(MainWindowTest, WithoutAutoConnectTheConnectionFormFollowsTheLogo) {
    std::vector<std::string> order;
    LetLogoGo();
    // Registered before Start because the form is modal and comes up inside that call. Unless the
    // handler clicks a button that ends the form, Start has no way to go on.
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
    // An flock lock belongs to the open file description, not to the process. The program's own
    // open of the same file therefore conflicts with this one although both happen in one process,
    // and the descriptor must stay open until the start has been refused.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // A marker value: a refused copy that saved its window position on the way out would overwrite
    // 1234, and the last check would see it.
    Profile("WindowPosition", "Left", "1234");
    driver_->AnswerBox(platform::AnswerOk, "Multiple Clients Not Allowed");
    EXPECT_EQ(Start(), nullptr);
    ASSERT_EQ(driver_->boxes().size(), 1u);
    EXPECT_EQ(driver_->boxes()[0].title, "QUORIN Windows");
    // Either state is accepted: the main form may never have been created, or it may still be
    // known to the application without being loaded. What must not be there is a loaded main
    // window.
    EXPECT_EQ(
        ui::App().FindForm(MainFormName) == nullptr || !ui::App().FindForm(MainFormName)->loaded(),
        true);
    EXPECT_EQ(Stored("WindowPosition", "Left"), "1234") << "the first copy's settings stay";
    ::close(fd);
}

// The counterpart of the second-copy test: the lock file has the same name and is locked in the
// same way, and only its folder differs. The start must succeed, so the folder has to be part of
// what identifies a running copy.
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

// One menu item with its expected flags, first without a session and then with one. The table
// fills these by position, so the order enabled, visible, checked must be kept in both halves:
// mnuFileConnect reads true, true, false when disconnected and false, true, false when connected.
struct menu_state_case {
    const char* menu;
    bool enabled_off, visible_off, checked_off;
    bool enabled_on, visible_on, checked_on;
};

// Walks the same table twice in one run of the program, so that the second pass also proves that
// connecting updates the items already shown. An item's flag is its own: mnuSetPeriod counts as
// enabled in the disconnected pass even though mnuOptions is disabled there.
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
        {"mnuSetPeriod", true, true, false, true, true, false},
        {"mnuSetReport", true, true, false, true, true, false},
        {"mnuData", false, true, false, true, true, false},
        {"mnuDataFastFetch", true, true, false, true, true, false},
        {"mnuTransferExcelExport", true, true, false, true, true, false},
        {"mnuTransferExcelImport", true, true, false, true, true, false},
        {"mnuBankOpen", true, true, false, true, true, false},
        {"mnuSeriesEdit", true, true, false, true, true, false},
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
    // With AutoStart off the start shows the connection form, and cancelling it gives the
    // disconnected state that the first pass needs. It also leaves mnuFileAutoConnect unchecked,
    // as its row expects.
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
    // The form comes up a second time, now from the menu, and this time it is accepted. The
    // handler must be in place before the menu is chosen because the form is modal.
    driver_->OnModal(ConnectFormName, [&](ui::Form& form) { driver_->Click(form.Get("cmdOK")); });
    driver_->ChooseMenu(Main(), "mnuFileConnect");
    ASSERT_TRUE(main_->session().connected);
    // Toggled before the second pass, since the checked_on value of mnuFileAutoConnect is true
    // only after this choice. Connecting alone does not check the item.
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

// Tries both answers to the same question. No must leave window, session and engine working, which
// the TELL proves by a round trip; Yes must end the session and remove the main form. The first
// close goes through the window and the second through the menu, so both ways have to ask.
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

namespace quorin::frontend {
namespace {

TEST_F(MainWindowTest, OptionsSetReportChangesTheEnginesPageLength) {
    ASSERT_NE(StartConnected(), nullptr);
    driver_->OnModal(options::SetReportFormName, [&](ui::Form& form) {
        auto& length = form.Get<ui::TextBox>("txtLength");
        driver_->Focus(length);
        // Selects the whole of the old length so that the typed digits replace it. Without the
        // selection, 40 would be inserted into the existing number and a different length would
        // reach the engine.
        length.SetSelStart(0);
        length.SetSelLength(static_cast<int>(length.text().size()));
        driver_->Keys(form, "40");
        driver_->Click(form.Get("cmdOK"));
    });
    driver_->ChooseMenu(Main(), "mnuSetReport");
    const ui::Form* dialog = ui::App().FindForm(options::SetReportFormName);
    EXPECT_TRUE(dialog == nullptr || !dialog->loaded()) << "unloaded after OK";
    // Asks the engine for its setting instead of looking at the dialog, so the test fails if OK
    // merely closes the form. The reply is a list separated by semicolons, and only the field
    // holding the length is compared.
    EXPECT_EQ(NthField(2, GetOptionSetting(main_->session(), "Report"), ';'), "40");
}

TEST_F(MainWindowTest, SeriesMenuRunsARebaseThroughTheClientJob) {
    ASSERT_NE(StartConnected(), nullptr);
    // The values are chosen so that the rebase is easy to follow: with 2000 as the base its value
    // 50 becomes 100, a factor of 2, so 50, 100, 150, 200 turn into 100, 200, 300, 400.
    Run("SET FREQUENCY ANNUAL; SET PERIOD 2000 2003; SERIES P = 50, 100, 150, 200;",
        ExecuteRefresh);
    driver_->OnModal("Rebase", [&](ui::Form& form) {
        form.Get<ui::TextBox>("txtNames").SetText("p");
        form.Get<ui::TextBox>("txtPeriodStart").SetText("2000");
        driver_->Click(form.Get("btnOK"));
    });
    driver_->ChooseMenu(Main(), "mnuSeriesRebase");
    std::int32_t frequency = 0, first = 0, last = 0;
    std::int16_t first_index = 0, last_index = 0, count = 0, status = 0;
    // Reads the series back from the engine as tab-separated text. The variables for frequency,
    // dates, indexes, count and status are there because the call fills them in; only the returned
    // text is checked.
    EXPECT_EQ(ServerCompute(main_->session(), "P", "NA", 0, 0, 0, 0, frequency, first, last,
                            first_index, last_index, count, status),
              "100\t200\t300\t400\r\n");
}

// Both menu entries open the same form, frmV11, so the form's name cannot tell them apart.
// Caption, help number and the visibility of the monthly frame show whether the chosen entry set
// it up for its own variant.
TEST_F(MainWindowTest, SeasonalMenuEntriesShowTheMonthlyAndQuarterlyForms) {
    ASSERT_NE(StartConnected(), nullptr);
    struct entry {
        const char* menu;
        const char* caption;
        int help;
        bool monthly_frame;
    };
    const entry entries[] = {
        {"mnuSeriesV11Monthly", "Monthly V11 Seasonal Adjustment", 7300, true},
        {"mnuSeriesV11Quarterly", "Quarterly V11 Seasonal Adjustment", 7200, false},
    };
    for (const entry& e : entries) {
        // The expectations inside the handler run only if the form appears. This flag, fresh for
        // each entry, makes a menu item that opens nothing fail instead of passing unnoticed.
        bool shown = false;
        driver_->OnModal("frmV11", [&](ui::Form& form) {
            shown = true;
            EXPECT_EQ(form.caption, e.caption);
            EXPECT_EQ(form.help_context_id, e.help);
            EXPECT_EQ(form.Get("fraMonthly").visible, e.monthly_frame);
            driver_->Click(form.Get("btnCancel"));
        });
        driver_->ChooseMenu(Main(), e.menu);
        EXPECT_TRUE(shown) << e.menu;
    }
}

// Each command is sent with ExecuteRefresh and then the matching panel is read. The last command
// leaves the flag out: the engine is annual by then while the panel still says QUARTERLY, so the
// panels follow the flag and not the engine by themselves.
TEST_F(MainWindowTest, StatusPanelsFollowFrequencyPeriodAndBank) {
    ASSERT_NE(StartConnected(), nullptr);
    Run("SET FREQUENCY QUARTERLY;", ExecuteRefresh);
    EXPECT_EQ(Caption("lblFrequency"), "QUARTERLY");
    Run("SET PERIOD 1990Q1 1995Q4;", ExecuteRefresh);
    EXPECT_EQ(Caption("lblFirstPer"), "1990Q1");
    EXPECT_EQ(Caption("lblLastPer"), "1995Q4");
    Run("OPEN BANKB;", ExecuteRefresh);
    EXPECT_EQ(Caption("pnlPriBank"), " Primary: work") << "an opened bank goes behind";
    // A plain OPEN left work as the primary bank; the PRIMARY option puts the new bank in front,
    // and only this changes the panel. The caption shows the name in lower case although the
    // command gives it in capitals.
    Run("OPEN <PRIMARY> BANKC;", ExecuteRefresh);
    EXPECT_EQ(Caption("pnlPriBank"), " Primary: bankc") << Output();
    EXPECT_TRUE(Main().Get("pnlPriBank").enabled());
    // Without the refresh flag the panels stay as they were.
    Run("SET FREQUENCY ANNUAL;");
    EXPECT_EQ(Caption("lblFrequency"), "QUARTERLY");
}

TEST_F(MainWindowTest, StatusPanelsShowQuestionMarksWhenTheQueriesFail) {
    LetLogoGo();
    driver_->OnModal(ConnectFormName,
                     [&](ui::Form& form) { driver_->Click(form.Get("cmdCancel")); });
    ASSERT_NE(Start(), nullptr);
    main_->RefreshStatusPanels();
    EXPECT_EQ(Caption("lblFrequency"), "??");
    EXPECT_EQ(Caption("lblFirstPer"), "??");
    EXPECT_EQ(Caption("lblLastPer"), "??");
    EXPECT_EQ(Caption("pnlPriBank"), " Primary: ??");
}

// Guards the link between two tables: each toolbar key is turned into a menu name, and the main
// window must own an item of that name. A toolbar item added without its menu entry fails here
// with its key in the message.
TEST_F(MainWindowTest, EveryToolbarItemRunsAMenuCommandOfTheWindow) {
    LetLogoGo();
    driver_->OnModal(ConnectFormName,
                     [&](ui::Form& form) { driver_->Click(form.Get("cmdCancel")); });
    ASSERT_NE(Start(), nullptr);
    for (int i = 0; i < ToolbarItemCount; ++i) {
        const std::string key = ToolbarItems()[i].name;
        // Close is left out because the lookup is not what is tested for it;
        // ToolbarKeysRunTheirCommands dispatches it and checks the message it gives.
        if (key == "Close") continue;
        const std::string menu = ToolbarMenuName(key);
        ASSERT_FALSE(menu.empty()) << key;
        EXPECT_NE(Main().Find(menu), nullptr) << key << " runs " << menu;
    }
    EXPECT_EQ(ToolbarMenuName("Bogus"), "");
}

// One toolbar key and what pressing it must cause. A null pointer means that the point is not
// checked, so a row with two nulls only requires the dispatch to return, unless the loop treats
// its key separately as it does Series and Close.
struct toolbar_run_case {
    const char* key;
    const char* modal_form;  // the dialog it shows, cancelled here
    const char* output;      // what the output window shows afterwards
};

TEST_F(MainWindowTest, ToolbarKeysRunTheirCommands) {
    ASSERT_NE(StartConnected(), nullptr);
    const toolbar_run_case cases[] = {
        {"FastFetch", nullptr, "SUPPORT:FFDIALOG"},
        {"ExcelExport", nullptr, "SUPPORT:EXCELEXPORT"},
        {"ExportTable", nullptr, "SUPPORT:EXPTABLEDIALOG"},
        {"HTMLIndex", nullptr, "SUPPORT:HTMINDEXDIALOG"},
        {"StopRecord", nullptr, " => SET SAVEFILE OFFLINE NO;"},
        {"Obey", ObeyFormName, nullptr},
        {"Record", InputRecFormName, nullptr},
        {"Series", nullptr, nullptr},
        {"Close", nullptr, nullptr},
        {"Bogus", nullptr, nullptr},
    };
    for (const toolbar_run_case& c : cases) {
        bool shown = false;
        if (c.modal_form != nullptr)
            driver_->OnModal(c.modal_form, [&](ui::Form& form) {
                shown = true;
                driver_->Click(form.Get("btnCancel"));
            });
        // Series opens the series editor, which asks for its names at once.
        bool editor_shown = false;
        // One dispatch brings up two modal windows, the editor and its question for names, so both
        // handlers must be registered beforehand. Cancelling the names does not end the editor,
        // which has its own button to close it.
        if (std::string(c.key) == "Series") {
            driver_->OnModal("SeriesNames",
                             [&](ui::Form& form) { driver_->Click(form.Get("btnCancel")); });
            driver_->OnModal("SeriesEdit", [&](ui::Form& form) {
                editor_shown = true;
                // Only the first six characters are compared, the length of ANNUAL, because the
                // caption may go on after the frequency.
                EXPECT_EQ(form.Get("pnlFreqPer").caption.substr(0, 6), "ANNUAL");
                driver_->Click(form.Get("btnClose"));
            });
        }
        // With no bank to close, Close only says so.
        if (std::string(c.key) == "Close")
            driver_->AnswerBox(platform::AnswerOk, "No Closeable Banks are open.");
        main_->DispatchToolbar(c.key);
        if (c.modal_form != nullptr) {
            EXPECT_TRUE(shown) << c.key;
        }
        if (std::string(c.key) == "Series") {
            EXPECT_TRUE(editor_shown);
        }
        if (c.output != nullptr) {
            EXPECT_NE(Output().find(c.output), std::string::npos) << c.key;
        }
    }
    // Run after the loop, as it changes the state of the window: the console is on by default, so
    // a single dispatch must turn it off.
    main_->DispatchToolbar("Commands");
    EXPECT_FALSE(main_->commands_on) << "Commands switches the console off";
}

// Data > Bank > Open/Close: the window with the database tab after a start with "/S", the
// plain one otherwise, both with their General button.
TEST_F(MainWindowTest, TheOpenBanksSwitchChoosesTheWindowWithTheDatabaseTab) {
    ASSERT_NE(StartConnected(), nullptr);
    for (const bool switched : {false, true}) {
        // Set directly on the running window, so both variants can be tried in one session without
        // starting the program twice. The choice of window is therefore made when the menu item
        // runs, not once at the start.
        main_->open_banks = switched;
        const std::string expected = switched ? "OpenBnks" : "BankOpn1";
        bool shown = false;
        driver_->OnModal(expected, [&](ui::Form& form) {
            shown = true;
            EXPECT_TRUE(form.Get("btnGenOptions").visible);
            driver_->Click(form.Get("btnCancel"));
        });
        main_->ChooseMenu("mnuBankOpen");
        EXPECT_TRUE(shown) << expected;
    }
}

// The Data menu's editors open as modal windows.
TEST_F(MainWindowTest, DataMenuOpensTheListAndFunctionEditors) {
    ASSERT_NE(StartConnected(), nullptr);
    const std::pair<const char*, const char*> cases[] = {{"mnuDataList", "ListEdit"},
                                                         {"mnuDataFunction", "FunctionEdit"}};
    for (const auto& [menu, form_name] : cases) {
        // Reset for each editor, so that the first one having opened cannot stand in for the
        // second.
        bool shown = false;
        driver_->OnModal(form_name, [&](ui::Form& form) {
            shown = true;
            driver_->Click(form.Get("btnCancel"));
        });
        main_->ChooseMenu(menu);
        EXPECT_TRUE(shown) << menu;
    }
}

TEST_F(MainWindowTest, ToolbarShowsOnlyConnectUntilASessionIsOpen) {
    LetLogoGo();
    driver_->OnModal(ConnectFormName,
                     [&](ui::Form& form) { driver_->Click(form.Get("cmdCancel")); });
    ASSERT_NE(Start(), nullptr);
    // Index 0 of the control array is the template and real buttons start at 1, which is why the
    // loop runs from 1 up to and including ToolbarItemCount. The single visible button must sit
    // where the template is, with no gap left for the hidden ones.
    const ui::Control& tmpl = Main().Get("imgToolbar", 0);
    for (int i = 1; i <= ToolbarItemCount; ++i)
        EXPECT_EQ(Main().Get("imgToolbar", i).visible, i == 1) << i;
    EXPECT_EQ(Main().Get("imgToolbar", 1).left, tmpl.left);
    // Raises the event directly on the button, without a real pointer. The help text reaches the
    // status panel with a trailing space, which is part of the expected caption.
    Main().Get("imgToolbar", 1).events.MouseMove(0, 0, 5, 5);
    EXPECT_EQ(Caption("pnlStatusHelp"), "Connect ");
}

// Takes the layout through a wide window, a narrow one and one without its toolbar. The reference
// to the output box stays in use throughout, so each check reads the position that the latest
// layout gave it.
TEST_F(MainWindowTest, LayoutFollowsTheWindowAndTheToolbar) {
    ASSERT_NE(StartConnected(), nullptr);
    ui::Form& main = Main();
    main.Resize(12000, 8000);
    const ui::Control& output = main.Get("txtOutput");
    EXPECT_EQ(output.top, main.Get("pnlToolBar").height);
    EXPECT_EQ(output.width, 12000);
    // The bank panel follows the toolbar with a gap of 10 units, so changing the toolbar's width
    // must move the panel too.
    EXPECT_EQ(main.Get("pnlPriBank").left, main.Get("pnlToolBar").width + 10);
    EXPECT_TRUE(main.Get("pnlStatusHelp").visible);
    main.Resize(4000, 8000);
    EXPECT_FALSE(main.Get("pnlStatusHelp").visible) << "narrower than the status panels";
    EXPECT_EQ(main.Get("pnlStatusHelp").width, 0);
    // The toolbar is on by default, so one choice switches it off. The status panels go with it,
    // the output moves up from below the toolbar to 0, and the new state is stored at once and not
    // only when the program ends.
    driver_->ChooseMenu(main, "mnuViewToolbar");
    EXPECT_EQ(output.top, 0) << "without the toolbar the output starts at the top";
    EXPECT_FALSE(main.Get("pnlPriBank").visible);
    EXPECT_EQ(Stored("WindowSet", "ToolbarOn"), "0");
}

// Menu n comes from the section MENUn, where ITEMm is the caption and CMNDm the command of entry
// m. All of it is written before the start. MENU0 has entries 0 and 1 and so hides entry 2, while
// MENU1 has no section and stays hidden as a whole.
TEST_F(MainWindowTest, UserMenusComeFromTheProfileAndRunTheirCommands) {
    Profile("UserMenu", "UserMenuOn", "-1");
    Profile("MENU0", "Label", "Mine");
    Profile("MENU0", "ITEM0", "Greet");
    Profile("MENU0", "CMND0", "TELL 'from the menu';");
    Profile("MENU0", "ITEM1", "Broken");
    Profile("MENU0", "CMND1", "NOSUCHCOMMAND 1;");
    // A menu whose first item is empty stays hidden whatever follows.
    Profile("MENU3", "ITEM1", "Later");
    Profile("MENU3", "CMND1", "TELL 'never';");
    ASSERT_NE(StartConnected(), nullptr);
    EXPECT_TRUE(MenuItem("mnuUser").visible);
    EXPECT_TRUE(MenuItem("mnuUser").enabled());
    EXPECT_EQ(MenuItem("UserMenu0").caption, "Mine");
    EXPECT_FALSE(MenuItem("UserMenu3").visible);
    EXPECT_FALSE(MenuItem("UserMenu1").visible);
    EXPECT_EQ(MenuItem("Menu0Item", 0).caption, "Greet");
    EXPECT_FALSE(MenuItem("Menu0Item", 2).visible);
    driver_->ChooseMenu(Main(), "Menu0Item", 0);
    EXPECT_NE(Output().find("from the menu"), std::string::npos) << Output();
    EXPECT_NE(CommandsText().text().find("TELL 'from the menu';"), std::string::npos)
        << "flags 12 record the command";
    // The second entry holds a command the engine rejects. The answer has to be queued before the
    // choice, since the failure is reported in a message box while the command runs.
    driver_->AnswerBox(platform::AnswerOk, "User Menu Command failed.");
    driver_->ChooseMenu(Main(), "Menu0Item", 1);
    EXPECT_EQ(driver_->boxes().back().title, "QUORIN Windows");
}

// The entry has a caption but no CMND0, so there is nothing to run. Switching the user menus on in
// the profile is not enough to enable the top menu.
TEST_F(MainWindowTest, UserMenusWithoutCommandsLeaveTheUserMenuDisabled) {
    Profile("UserMenu", "UserMenuOn", "-1");
    Profile("MENU2", "ITEM0", "Caption only");
    ASSERT_NE(StartConnected(), nullptr);
    EXPECT_FALSE(MenuItem("mnuUser").enabled());
}

TEST_F(MainWindowTest, AboutBoxNamesTheProgramAndItsMemory) {
    ASSERT_NE(StartConnected(), nullptr);
    std::string memory;
    driver_->OnModal(AboutFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "About QUORIN Windows");
        // The text is copied out while the dialog is open, because the form is gone once the menu
        // choice returns, as the last check confirms.
        memory = form.Get("pnlMemory").caption;
        driver_->Click(form.Get("btnOK"));
    });
    driver_->ChooseMenu(Main(), "mnuHelpAbout");
    // The first 14 characters are the whole version line with its line break: 13 for the text and
    // one for the break. A longer version number would need a new length here as well as a new
    // text.
    EXPECT_EQ(memory.substr(0, 14), "Version 5.4.1\n") << memory;
    EXPECT_NE(memory.find("\nTotal memory "), std::string::npos);
    EXPECT_EQ(ui::App().FindForm(AboutFormName), nullptr);
}

// A made-up meminfo file and the end that the resulting text must have. Only the end is compared
// because the text may begin with lines that do not depend on the file.
struct meminfo_case {
    const char* text;
    const char* expect_end;
};

// The load is worked out from MemAvailable, not MemFree: 1000 in total with 250 available leaves
// 750 in use, or 75%, whereas the 10 free would give 99%. A file lacking MemAvailable, an empty
// file and a missing one all give the same plain message.
TEST_F(MainWindowTest, AboutMemoryTextFromMeminfo) {
    const meminfo_case cases[] = {
        {"MemTotal: 1000 kB\nMemFree: 10 kB\nMemAvailable: 250 kB\n",
         "\nTotal memory 1000 KB\nMemory load 75%"},
        {"MemTotal: 1000 kB\n", "No memory information"},
        {"", "No memory information"},
    };
    for (const meminfo_case& c : cases) {
        const std::string path = (folder_ / "meminfo").string();
        // The stream is a temporary, so it is closed and its text written out at the end of this
        // statement, before AboutMemoryText opens the file. Truncating keeps one case's lines out
        // of the next.
        std::ofstream(path, std::ios::trunc) << c.text;
        const std::string text = AboutMemoryText(path);
        const std::string end = c.expect_end;
        // Must stop the test and not just report: the sizes are unsigned, so a text shorter than
        // the expected end would make the subtraction wrap and substr throw.
        ASSERT_GE(text.size(), end.size()) << c.text;
        EXPECT_EQ(text.substr(text.size() - end.size()), end) << c.text;
    }
    EXPECT_EQ(AboutMemoryText((folder_ / "none").string()), "No memory information");
}

struct switch_case {
    const char* line;
    bool open_banks;
};

// The switch counts wherever a slash is directly followed by s or S, even inside a word as in
// ab/Sc. The order matters, so S/ does not count, and neither does another letter after the slash.
TEST_F(MainWindowTest, TheOpenBanksSwitchIsFoundAnywhereInAnyCase) {
    const switch_case cases[] = {{"/S", true}, {"x /s y", true}, {"ab/Sc", true},
                                 {"", false},  {"/T", false},    {"S/", false}};
    for (const switch_case& c : cases)
        EXPECT_EQ(HasOpenBanksSwitch(c.line), c.open_banks) << c.line;
}

TEST_F(MainWindowTest, AProfileWithoutCommandsOnOpensTheConsole) {
    ASSERT_NE(StartConnected(), nullptr);
    EXPECT_TRUE(main_->commands_on);
    EXPECT_TRUE(MenuItem("mnuViewCommands").checked);
    EXPECT_TRUE(MenuItem("mnuWindowCommands").enabled());
    ASSERT_NE(ui::App().FindForm(CommandsFormName), nullptr);
    EXPECT_TRUE(Commands().visible());
}

}  // namespace
}  // namespace quorin::frontend

namespace quorin::frontend {
namespace {

// Follows one text through cut, paste and copy. Cutting the first 4 characters leaves the space in
// front of the quote, and pasting at 0 restores the text exactly, so the copy afterwards can use
// positions in the original string.
TEST_F(MainWindowTest, EditMenuCutsCopiesAndPastesTheActiveTextBox) {
    ASSERT_NE(StartConnected(), nullptr);
    // The menu works on the main window's active control.
    ui::TextBox& box = Main().Get<ui::TextBox>("txtOutput");
    box.SetText("TELL 'cut me';");
    driver_->Focus(box);
    box.SetSelStart(0);
    box.SetSelLength(4);
    ui::TheClipboard().Clear();
    // Clicking the Edit menu is what brings the enabled flags of its items up to date with
    // selection and clipboard. It is repeated after each change below, because the flags would
    // otherwise still describe the earlier state.
    driver_->Click(MenuItem("mnuEdit"));
    EXPECT_TRUE(MenuItem("mnuEditCut").enabled());
    EXPECT_TRUE(MenuItem("mnuEditCopy").enabled());
    EXPECT_FALSE(MenuItem("mnuEditPaste").enabled()) << "nothing to paste yet";
    driver_->ChooseMenu(Main(), "mnuEditCut");
    EXPECT_EQ(box.text(), " 'cut me';");
    EXPECT_EQ(ui::TheClipboard().GetText(), "TELL");
    driver_->Click(MenuItem("mnuEdit"));
    EXPECT_TRUE(MenuItem("mnuEditPaste").enabled());
    EXPECT_FALSE(MenuItem("mnuEditCut").enabled()) << "the selection went with the cut";
    box.SetSelStart(0);
    driver_->ChooseMenu(Main(), "mnuEditPaste");
    EXPECT_EQ(box.text(), "TELL 'cut me';");
    // In TELL 'cut me'; the quote is at position 5, counting from 0, so 6 with length 3 selects
    // cut. Copying also drops the selection, which the last check holds on to.
    box.SetSelStart(6);
    box.SetSelLength(3);
    driver_->Click(MenuItem("mnuEdit"));
    driver_->ChooseMenu(Main(), "mnuEditCopy");
    EXPECT_EQ(ui::TheClipboard().GetText(), "cut");
    EXPECT_EQ(box.sel_length(), 0);
}

// The box holds 23000 characters and the clipboard 1001, so the paste would make 24001. It must be
// refused as a whole, with one beep and one message, and not cut down to the part that would still
// fit.
TEST_F(MainWindowTest, PastingIntoANearlyFullOutputWindowIsRefused) {
    ASSERT_NE(StartConnected(), nullptr);
    Main().Get<ui::TextBox>("txtOutput").SetText(std::string(23000, 'o'));
    ui::TheClipboard().SetText(std::string(1001, 'p'));
    ui::TextBox& box = Main().Get<ui::TextBox>("txtOutput");
    driver_->Focus(box);
    driver_->AnswerBox(platform::AnswerOk,
                       "Too much Output Window text.  Cannot Paste Clipboard contents.");
    driver_->ChooseMenu(Main(), "mnuEditPaste");
    EXPECT_EQ(box.text().size(), 23000u);
    EXPECT_EQ(driver_->beeps(), 1);
}

TEST_F(MainWindowTest, OutputColourAndFontAreAppliedAndKept) {
    ASSERT_NE(StartConnected(), nullptr);
    driver_->AnswerColor(ui::Rgb(10, 20, 30));
    driver_->ChooseMenu(Main(), "mnuViewOutputColor");
    EXPECT_EQ(Main().Get("txtOutput").back_color, ui::Rgb(10, 20, 30));
    // Colours are stored as the packed number in decimal, while fonts below are split into one key
    // for each property, with True as the text of a set flag.
    EXPECT_EQ(Stored("WindowSet", "OutputBackColor"), std::to_string(ui::Rgb(10, 20, 30)));
    ui::Font font;
    font.name = "Courier New";
    font.size = 11;
    font.italic = true;
    driver_->AnswerFont(font, ui::Rgb(0, 0, 128));
    driver_->ChooseMenu(Main(), "mnuViewOutputFont");
    EXPECT_EQ(Main().Get("txtOutput").font.name, "Courier New");
    EXPECT_EQ(Stored("WindowSet", "OutputFontSize"), "11");
    EXPECT_EQ(Stored("WindowSet", "OutputFontItalic"), "True");
    // A name of one space stands for a font that cannot be used. The message must come before
    // anything is applied, so the face chosen earlier remains.
    ui::Font invalid;
    invalid.name = " ";
    driver_->AnswerFont(invalid);
    driver_->AnswerBox(platform::AnswerOk, "Font is invalid.");
    driver_->ChooseMenu(Main(), "mnuViewOutputFont");
    EXPECT_EQ(Main().Get("txtOutput").font.name, "Courier New") << "nothing more changes";
    // The next start reads them back; a value that cannot be applied is passed over.
    ui::App().UnloadAll();
    ui::App().CollectUnloaded();
    Profile("WindowSet", "OutputFontSize", "large");
    // Nothing is compared after this call: the check is that reading a size of large comes back
    // without an exception.
    main_->LoadWindowSettings();
}

// Mixes good and bad values to show that one unreadable key does not spoil the others. The size
// big leaves 8.25 and the weight maybe leaves bold off, while name, italic and both colours are
// still applied. Colours may be given in hexadecimal with &H or in decimal.
TEST_F(MainWindowTest, WindowSettingsAreReadKeyByKey) {
    Profile("WindowSet", "OutputBackColor", "&H00FF00");
    Profile("WindowSet", "OutputFontName", "Courier New");
    Profile("WindowSet", "OutputFontSize", "big");
    Profile("WindowSet", "OutputFontBold", "maybe");
    Profile("WindowSet", "OutputFontItalic", "-1");
    Profile("WindowSet", "OutputForeColor", "255");
    ASSERT_NE(StartConnected(), nullptr);
    const ui::Control& output = Main().Get("txtOutput");
    EXPECT_EQ(output.back_color, 0x00FF00u);
    EXPECT_EQ(output.font.name, "Courier New");
    EXPECT_EQ(output.font.size, 8.25) << "a size that is no number leaves the design's";
    EXPECT_FALSE(output.font.bold);
    EXPECT_TRUE(output.font.italic);
    EXPECT_EQ(output.fore_color, 255u);
}

// Exit closes the console along with the main window, which must not be mistaken for the user
// switching it off; a stored 0 would keep it hidden at the next start. Its position must be saved
// all the same.
TEST_F(MainWindowTest, EndingTheProgramKeepsTheConsoleSwitchedOn) {
    ASSERT_NE(StartConnected(), nullptr);
    driver_->AnswerBox(platform::AnswerYes, "Disconnect from the QUORIN Session?");
    driver_->ChooseMenu(Main(), "mnuFileExit");
    EXPECT_NE(Stored("WindowSet", "CommandsOn"), "0")
        << "closing with the program is not switching the window off";
    EXPECT_NE(Stored("CommandsPosition", "Left"), "");
}

TEST_F(MainWindowTest, EveryOtherMenuItemWaitsForItsDialogOrRuns) {
    // Items not in the state table: usable in both states when they act by themselves or their
    // dialog is part of the program, disabled while the dialog is not.
    LetLogoGo();
    driver_->OnModal(ConnectFormName,
                     [&](ui::Form& form) { driver_->Click(form.Get("cmdCancel")); });
    ASSERT_NE(Start(), nullptr);
    int count = 0;
    const menu_row_type* rows = MenuRows(count);
    for (int r = 0; r < count; ++r) {
        const std::string target = rows[r].target;
        // Rows with no target or one starting with SUPPORT: name no form, so asking for a design
        // would say nothing about them. For the remaining rows an item is enabled exactly when the
        // application has a design of that name.
        if (target.empty() || target.rfind("SUPPORT:", 0) == 0) continue;
        EXPECT_EQ(MenuItem(rows[r].name).enabled(), ui::App().HasDesign(target)) << rows[r].name;
    }
    EXPECT_TRUE(MenuItem("mnuToolsObey").enabled());
    EXPECT_TRUE(MenuItem("mnuFileSessionInfo").enabled());
    for (const char* item : {"mnuBankCopy", "mnuBankBackup", "mnuBankRename", "mnuBankDelete",
                             "mnuBankCount", "mnuBankDisplay", "mnuTransferDump"})
        EXPECT_TRUE(MenuItem(item).enabled()) << item;
}

// Clear and the toolbar's Close show their own windows, and only while a bank can be cleared or
// closed; the selector's request is the program's one for every Index... button.
TEST_F(MainWindowTest, ClearAndCloseShowTheirWindowsOnlyWithBanksToOfferThem) {
    ASSERT_NE(StartConnected(), nullptr);
    // The same toolbar key is used twice: first with no bank to close, where it only gives this
    // message, and again after MYBANK is open, where it shows its window.
    driver_->AnswerBox(platform::AnswerOk, "No Closeable Banks are open.");
    main_->DispatchToolbar("Close");
    Run("OPEN MYBANK;");
    std::string shown;
    for (const char* form : {"BankClear", "BankClose"})
        driver_->OnModal(form, [&shown](ui::Form& f) {
            // Each window adds its name as it opens, so the final string checks three things at
            // once: both appeared, each only once, and Clear came before Close. Unloading the form
            // ends its modal run.
            shown += f.name() + " ";
            ui::App().Unload(f);
        });
    main_->ChooseMenu("mnuBankClear");
    main_->DispatchToolbar("Close");
    EXPECT_EQ(shown, "BankClear BankClose ");
}

}  // namespace
}  // namespace quorin::frontend

namespace quorin::frontend {
namespace {

TEST_F(MainWindowTest, AJapaneseLocaleGivesTheWindowsTheirFonts) {
    // Set before the start because the fonts are chosen while the windows load; changing the
    // variable later would leave the main window as designed.
    setenv("LANG", "ja_JP.UTF-8", 1);
    ASSERT_NE(StartConnected(), nullptr);
    EXPECT_EQ(Main().font.name, "MS PGothic");
    EXPECT_EQ(Main().font.charset, 128);
    EXPECT_GE(Main().font.size, 9);
    const ui::Font& output = Main().Get("txtOutput").font;
    EXPECT_EQ(output.name, "System") << "the output window's default face";
    EXPECT_TRUE(output.bold);
    // The dialog is checked separately since it is loaded long after the main window. The text box
    // takes the locale's face while the label beside it does not, so the change depends on the
    // kind of control.
    driver_->OnModal(InputRecFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.Get("txtFileName").font.name, "MS PGothic");
        EXPECT_NE(form.Get("lblFileName").font.name, "MS PGothic") << "labels keep theirs";
        driver_->Click(form.Get("btnCancel"));
    });
    driver_->ChooseMenu(Main(), "mnuToolsStartRecording");
}

}  // namespace
}  // namespace quorin::frontend

namespace quorin::frontend {
namespace {

// Puts nonsense into each kind of setting at once and then runs a command to prove that the
// program works. Flags that cannot be read count as off for the user menu and the model driver,
// and neither a blank caption nor a section for menu 99 disturbs the start.
TEST_F(MainWindowTest, GarbledWindowFlagsAndMenusLeaveTheProgramUsable) {
    Profile("UserMenu", "UserMenuOn", "yes please");
    Profile("UserMenu", "MODELDRIVER", "?");
    Profile("WindowSet", "Toolbar", ",,Open,,Nothing,");
    Profile("WindowSet", "ToolbarOn", "maybe");
    Profile("MENU0", "ITEM0", "   ");
    Profile("MENU0", "CMND0", "TELL 'x';");
    Profile("MENU99", "ITEM0", "Beyond");
    ASSERT_NE(StartConnected(), nullptr);
    EXPECT_FALSE(MenuItem("mnuUser").visible);
    EXPECT_FALSE(MenuItem("mnuToolsModelDriver").visible);
    // The empty entries and the unknown Nothing are dropped before positions are given out, so
    // Open gets 1 even though two commas stand before it. The stored list itself is left as it
    // was, as the last check shows.
    EXPECT_EQ(main_->toolbar().items.VALUE("Open"), 1) << "the one item of the list";
    EXPECT_EQ(Run("TELL 'still usable';"), "still usable\r\n");
    EXPECT_EQ(Stored("WindowSet", "Toolbar"), ",,Open,,Nothing,") << "nothing stored is lost";
}

}  // namespace
}  // namespace quorin::frontend
