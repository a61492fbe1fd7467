// The main window and the start-up and settings behind it, driven headless with a real
// engine: a first start and a start from the settings a previous run wrote, damaged settings,
// recent files, the menus' enabling rules, the bars, the parts trees, the About box and
// closing while connected.
#include "graph/editor/main_window.h"

#include <sys/stat.h>

#include <filesystem>

#include "client/wait_box.h"
#include "graph/editor/chart_test_util.h"
#include "graph/editor/connection_dialogs.h"
#include "graph/editor/dialogs/colour_names.h"
#include "graph/editor/format_bar_window.h"
#include "graph/editor/format_bars.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/part_table.h"
#include "graph/editor/selection.h"
#include "graph/editor/zoom_move_dialogs.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"

namespace quorin::chart {
namespace {

namespace fs = std::filesystem;
using testing::ChartSessionTest;

// Reads one key back from the settings file with an empty default, so a missing key and an empty
// value both come back as "". A test must close the main window before it asks for values that the
// closing writes.
std::string Setting(const char* section, const char* key) {
    std::string value;
    frontend::ProfileReadString(section, key, "", value, 300, SettingsFile);
    return value;
}

// Replaces the whole settings file, so a test calls it before Start. The stream is a temporary
// that closes at the end of the statement, which hands the text to the file before the return, and
// binary mode keeps the \r\n of the test texts as written.
void WriteSettingsFile(const std::string& text) {
    std::ofstream(frontend::ResolveProfilePath(SettingsFile), std::ios::binary) << text;
}

// Fixture for tests with no graph open. The engine connection comes from ChartSessionTest, while
// the state and the window are made by Start and not by SetUp, so that a test can first write
// settings or the profile. CloseMain ends a run and may be followed by another Start.
class MainWindowTest : public ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // An ASSERT_ that fails in the base SetUp leaves only that function, so this check is
        // needed before connection_ is used.
        if (HasFatalFailure()) return;
        // Start-up loads a command window of its own.
        connection_->SetSpooler(nullptr);
        // The connection lets go of both pointers before spooler_ is destroyed, so that it keeps
        // none to a freed object.
        connection_->SetNotifyee(nullptr);
        spooler_.reset();
    }
    void TearDown() override {
        // The window goes first, as closing it still uses the connection that the base fixture
        // tears down.
        CloseMain();
        ChartSessionTest::TearDown();
    }

    // A fresh state and main window, loaded as the program does.
    void Start() {
        CloseMain();
        state_ = std::make_unique<ChartexState>();
        // The state borrows the connection, which the fixture owns. It is set before the window is
        // built, since loading connects at once when the profile asks for it.
        state_->connection = connection_.get();
        main_ = std::make_unique<MainWindow>(*state_);
        ASSERT_TRUE(main_->Load());
        ASSERT_NE(state_->sessionHandle, 0u);
    }
    // Does nothing when there is no window, so it can be called at any point of a test. The order
    // is connection, form, window object, state: the MainWindow was built on a reference to the
    // state and so must go before it.
    void CloseMain() {
        if (!main_) return;
        // Disconnecting first keeps the unloading from asking whether the server should be
        // stopped, a box that would need a queued answer.
        if (connection_ && connection_->IsConnected()) connection_->Disconnect(true);
        if (main_->form() != nullptr && main_->form()->loaded()) ui::App().Unload(*main_->form());
        main_.reset();
        state_.reset();
        // Unloaded forms stay in memory until they are collected; doing it here keeps the forms of
        // one run out of the next.
        ui::App().CollectUnloaded();
    }
    ui::Form& Main() { return *main_->form(); }
    // Index -1 names a menu that stands alone; 0 and up pick an element of a menu array such as
    // mnuRecentFile.
    ui::Menu& Item(const std::string& name, int index = -1) {
        return Main().Get<ui::Menu>(name, index);
    }
    // The text of the command window that start-up loaded into the state, not of the fixture's
    // spooler_, which SetUp destroyed.
    std::string Spooled() const {
        return state_->spooler->form().Get<ui::TextBox>("txtResult").text();
    }

    // Declared before main_ and so destroyed after it, as the window refers to the state.
    std::unique_ptr<ChartexState> state_;
    std::unique_ptr<MainWindow> main_;
};

TEST_F(MainWindowTest, FirstStartShowsEveryBarAndTakesTheDefaults) {
    Start();
    EXPECT_EQ(Main().caption, "Quorin Graph");
    EXPECT_EQ(Main().help_context_id, 72);
    const EditorSettings& s = state_->settings;
    EXPECT_TRUE(s.AutoRetrieve);
    EXPECT_EQ(s.GraphWindowState, 2);
    EXPECT_EQ(s.Zoom, 1.0);
    EXPECT_EQ(s.Quality, 80);
    EXPECT_EQ(state_->untitledCount, 0);
    // A bar's visibility and its menu's check mark are separate values that must agree, so both
    // are looked at for each pair.
    for (const auto& [bar, menu] : {std::pair{"pnlText", "mnuViewTextToolbar"},
                                    {"pnlGeometry", "mnuViewGeometryToolbar"},
                                    {"picParts", "mnuViewPartsSidebar"},
                                    {"pnlMessage", "mnuViewMessageBar"}}) {
        EXPECT_TRUE(Main().Get(bar).visible) << bar;
        EXPECT_TRUE(Item(menu).checked) << menu;
    }
    // The item follows the Circles setting, which is off here; the next start from saved settings
    // turns Circles on and finds the item shown.
    EXPECT_FALSE(Item("mnuFormatFrillOval").visible);
    EXPECT_FALSE(state_->screenFonts.empty());
    EXPECT_FALSE(state_->fontTableNames[0].empty());
    EXPECT_FALSE(connection_->IsConnected()) << "no automatic connect was asked for";
}

// The fixture's Start leaves state_->graphs unset, which is what makes this a program with no
// graph open.
TEST_F(MainWindowTest, WithNoGraphOpenTheGraphMenusAreHiddenAndTheirItemsDisabled) {
    Start();
    for (const char* menu : {"mnuEdit", "mnuFormat", "mnuWindow"})
        EXPECT_FALSE(Item(menu).visible) << menu;
    for (const char* item :
         {"mnuFileClose", "mnuFileSave", "mnuFileSaveAs", "mnuFileRetrieveData",
          "mnuFileSavePicture", "mnuFileSavePictureAs", "mnuFilePrint", "mnuViewZoom"})
        EXPECT_FALSE(Item(item).enabled()) << item;
    EXPECT_TRUE(Item("mnuSessionConnect").enabled());
    for (const char* item : {"mnuSessionDisconnect", "mnuSessionCommand"})
        EXPECT_FALSE(Item(item).enabled()) << item;

    // Connecting swaps the enabled state of Connect and Disconnect and frees Command. It also
    // sends a first query, whose echo behind the "==> " mark appears in the command window.
    driver_->ChooseMenu(Main(), "mnuSessionConnect");
    EXPECT_TRUE(connection_->IsConnected());
    EXPECT_FALSE(Item("mnuSessionConnect").enabled());
    EXPECT_TRUE(Item("mnuSessionDisconnect").enabled());
    EXPECT_TRUE(Item("mnuSessionCommand").enabled());
    EXPECT_NE(Spooled().find("==> Q QUORIN;"), std::string::npos);
    EXPECT_FALSE(Item("mnuFileRetrieveData").enabled()) << "no graph is open";
}

// Starts from a written file, changes one bar and the window state, closes, and reads the file
// again. Zoom is a percentage in the file and a factor in the program, so 150 becomes 1.5 and is
// written as 150 again.
TEST_F(MainWindowTest, SettingsOfAPreviousRunAreReadAndWrittenBack) {
    WriteSettingsFile(
        "[DeskTop]\r\nGeometryBar=0\r\nTextBar=5\r\nPartsBar=1\r\nMessageBar=0\r\n"
        "Zoom=150\r\nLeft=300\r\nTop=450\r\nWidth=9000\r\nHeight=6000\r\n"
        "[Options]\r\nAutoRetrieve=0\r\nLegendMouseMove=1\r\nTemplate=c:\\graphs\\base.gra\r\n"
        "[Compatibility]\r\nCircles=1\r\n[JPEG]\r\nQuality=55\r\n"
        "[Recent Files]\r\n1=a.gra\r\n2=b.gra\r\n3=\r\n4=old four.gra\r\n");
    Start();
    const EditorSettings& s = state_->settings;
    EXPECT_FALSE(s.GeometryBar);
    EXPECT_TRUE(s.TextBar);
    EXPECT_FALSE(s.MessageBar);
    EXPECT_EQ(s.Zoom, 1.5);
    EXPECT_FALSE(s.AutoRetrieve);
    EXPECT_TRUE(s.LegendMouseMove);
    EXPECT_TRUE(s.Circles);
    EXPECT_EQ(s.Quality, 55);
    EXPECT_EQ(s.Template, "c:\\graphs\\base.gra");
    EXPECT_EQ(Main().left, 300);
    EXPECT_EQ(Main().width(), 9000);
    EXPECT_FALSE(Main().Get("pnlGeometry").visible);
    EXPECT_FALSE(Item("mnuViewGeometryToolbar").checked);
    EXPECT_TRUE(Item("mnuFormatFrillOval").visible);
    // File keys count from 1 and menu elements from 0, so key 1 is element 0. Element 2 is hidden
    // because key 3 is empty.
    EXPECT_EQ(Item("mnuRecentFile", 0).caption, "&1 a.gra");
    EXPECT_TRUE(Item("mnuRecentFile", 1).visible);
    EXPECT_FALSE(Item("mnuRecentFile", 2).visible);

    // MessageBar=0 hid the bar at the start, so one choice of its menu item shows it, and the new
    // value must reach the file at closing.
    driver_->ChooseMenu(Main(), "mnuViewMessageBar");
    EXPECT_TRUE(Main().Get("pnlMessage").visible);
    EXPECT_TRUE(Item("mnuViewMessageBar").checked);
    // Maximised before closing, so that the file must get window state 2 together with the place
    // from before, Left 300 and Width 9000.
    Main().SetWindowState(ui::WindowMaximized);
    // The settings are written when the form unloads, so the checks of the file can only follow
    // this call.
    CloseMain();
    EXPECT_EQ(Setting("DeskTop", "TextBar"), "-1") << "a flag of 5 is written back as -1";
    EXPECT_EQ(Setting("DeskTop", "GeometryBar"), "0");
    EXPECT_EQ(Setting("DeskTop", "MessageBar"), "-1");
    EXPECT_EQ(Setting("DeskTop", "Zoom"), "150");
    EXPECT_EQ(Setting("DeskTop", "WindowState"), "2");
    EXPECT_EQ(Setting("DeskTop", "Left"), "300") << "the last normal place is kept";
    EXPECT_EQ(Setting("DeskTop", "Width"), "9000");
    EXPECT_EQ(Setting("Options", "AutoRetrieve"), "0");
    EXPECT_EQ(Setting("Recent Files", "4"), "old four.gra") << "keys past the first empty stay";
    EXPECT_EQ(Setting("Compatibility", "Circles"), "1") << "never written, kept as it was";
}

TEST_F(MainWindowTest, StartUpConnectsWhenTheProfileAsksForIt) {
    frontend::ProfileWriteString("Login", "AutoStart", "1", frontend::ProfileFileName);
    MakeConnection();
    // MakeConnection runs after SetUp, so the detaching done there is repeated before Start loads
    // its own command window.
    connection_->SetSpooler(nullptr);
    connection_->SetNotifyee(nullptr);
    spooler_.reset();
    Start();
    EXPECT_TRUE(connection_->IsConnected());
    EXPECT_NE(Spooled().find("==> Q QUORIN;"), std::string::npos);
    EXPECT_FALSE(Item("mnuSessionConnect").enabled());
    EXPECT_TRUE(Item("mnuSessionCommand").enabled());
}

// A damaged value falls back to the default of its own key without touching its neighbours: "abc",
// an empty width, and "12x", which is not read as 12.
TEST_F(MainWindowTest, DamagedSettingsLinesAreSkippedNotFatal) {
    // The blank after \xff ends the hex escape; with "binary" directly behind it, the b would be
    // read as one more hex digit.
    WriteSettingsFile(
        "garbage without a section\r\n\x01\x02\xff binary\r\n[DeskTop]\r\nZoom=abc\r\n"
        "Width=\r\nHeight=12x\r\nno equals sign here\r\nTextBar=0\r\n[Options\r\n"
        "AutoRetrieve=0\r\n");
    Start();
    EXPECT_EQ(state_->settings.Zoom, 1.0);
    EXPECT_EQ(state_->settings.Width, 10740);
    EXPECT_EQ(state_->settings.Height, 6060);
    EXPECT_FALSE(state_->settings.TextBar) << "the good lines still count";
    CloseMain();
    EXPECT_EQ(Setting("DeskTop", "Zoom"), "100");

    // A settings file that cannot be read at all: the defaults, and no box.
    const std::string path = frontend::ResolveProfilePath(SettingsFile);
    fs::remove(path);
    // A directory in the file's place cannot be opened as a file whatever rights the test runs
    // with, which a change of permissions would not ensure for root.
    fs::create_directory(path);
    Start();
    EXPECT_TRUE(state_->settings.TextBar);
    EXPECT_TRUE(driver_->boxes().empty());
    CloseMain();
    fs::remove(path);
}

// The path is looked up without regard to case or outer blanks, an equal entry is dropped, and the
// path goes to the head exactly as given. Opening "e" on a, b, c, d pushes d out, while opening
// "c" only reorders the four.
TEST(RecentFiles, OpeningAPathMovesItToTheHead) {
    struct recent_case {
        const char* what;
        std::array<std::string, 4> before;
        std::string opened;
        std::array<std::string, 4> after;
    };
    const recent_case cases[] = {
        {"third again", {"a", "b", "c", "d"}, "c", {"c", "a", "b", "d"}},
        {"a fifth file", {"a", "b", "c", "d"}, "e", {"e", "a", "b", "c"}},
        {"case and blanks", {"a", "b", "c", "d"}, " C ", {" C ", "a", "b", "d"}},
        {"the head again", {"a", "b", "", ""}, "A", {"A", "b", "", ""}},
    };
    for (const recent_case& c : cases) {
        ChartexState state;
        state.recentFiles = c.before;
        addRecentFile(state, c.opened);
        EXPECT_EQ(state.recentFiles, c.after) << c.what;
    }
}

// A key is the part, then group and series raised by one, so that 0 can stand for "none" (-1).
// Part 42 with group 0 and series 4 gives "_42_1_5_", and group 0 stays distinct from no group.
TEST(PartKeys, KeysCarryPartGroupAndSeriesFromOne) {
    struct key_case {
        int part, group, series;
        const char* key;
    };
    const key_case cases[] = {
        {23, -1, -1, "_23_0_0_"}, {28, 2, -1, "_28_3_0_"}, {42, 0, 4, "_42_1_5_"}};
    for (const key_case& c : cases) {
        EXPECT_EQ(partKey(c.part, c.group, c.series), c.key);
        // Starting at 0 and not -1 means that a parse which left group or series untouched would
        // fail the cases that expect -1.
        int part = 0, group = 0, series = 0;
        parsePartKey(c.key, part, group, series);
        EXPECT_EQ(part, c.part);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(series, c.series);
    }
}

// Tree indexes start at 1 and are not handed out again: after tree 1 is destroyed the next one
// made is 3.
TEST_F(MainWindowTest, PartsTreesKeepTheirIndexesAndFollowTheCirclesSetting) {
    Start();
    EXPECT_EQ(main_->createPartsTree(0), 1);
    EXPECT_EQ(main_->createPartsTree(1), 2);
    auto& first = Main().Get<ui::TreeView>("treeParts", 1);
    EXPECT_FALSE(first.HasNode(partKey(30))) << "circles are off";
    EXPECT_EQ(first.Children(partKey(0)).front(), partKey(40));
    EXPECT_TRUE(first.Node(partKey(5)).expanded);
    // A new tree stays hidden until activatePartsTree names it.
    EXPECT_FALSE(first.visible);
    main_->activatePartsTree(1);
    EXPECT_TRUE(first.visible);
    main_->selectTreePart(2, -1, -1, -1);
    EXPECT_EQ(first.selected(), partKey(0)) << "part 2 shows as the graph";
    main_->selectTreePart(28, -1, -1, 4);
    EXPECT_EQ(first.selected(), partKey(0)) << "a node that is not there changes nothing";
    main_->destroyPartsTree(1);
    // 0 stands for no active tree, an index that createPartsTree did not give to a tree here.
    EXPECT_EQ(main_->active_tree(), 0);
    EXPECT_EQ(main_->tree_count(), 2);
    EXPECT_EQ(main_->createPartsTree(2), 3);
}

// The two callbacks are replaced by recorders, so the test sees when the field commits and when it
// asks for a restore, without needing a graph. Text set by code is no edit; typed keys are.
TEST_F(MainWindowTest, TextSizeCommitsOnEnterAndRestoresOnEscOnlyAfterAnEdit) {
    Start();
    std::vector<std::string> applied;
    int restored = 0;
    main_->applyBarField = [&](const std::string& field) { applied.push_back(field); };
    main_->showPartStyle = [&] { ++restored; };
    Main().Show();
    auto& size = Main().Get<ui::TextBox>("txtTextSize");
    size.SetEnabled(true);
    size.SetText("40");  // with no graph open the bars start empty
    driver_->Focus(size);
    driver_->Keys(Main(), "{ESC}");
    EXPECT_EQ(restored, 0) << "no edit: Esc only selects the text";
    // Both characters of "40" are selected, so the "12" typed next replaces them.
    EXPECT_EQ(size.sel_length(), 2);
    driver_->Keys(Main(), "12");
    driver_->Keys(Main(), "{ESC}");
    EXPECT_EQ(restored, 1);
    driver_->Keys(Main(), "14{ENTER}");
    EXPECT_EQ(applied, std::vector<std::string>{"txtTextSize"});
    driver_->Keys(Main(), "{ENTER}");
    EXPECT_EQ(applied.size(), 1u) << "nothing edited since";
}

// Cut, Copy and Delete depend on the text field being enabled; Paste needs text on the clipboard
// as well. Undo stays disabled in the three cases.
TEST_F(MainWindowTest, EditMenuFollowsTheTextFieldAndTheClipboard) {
    Start();
    struct edit_case {
        bool field_enabled;
        bool text_on_clipboard;
        bool cut, paste;
    };
    const edit_case cases[] = {
        {false, true, false, false}, {true, true, true, true}, {true, false, true, false}};
    for (const edit_case& c : cases) {
        Main().Get("txtTextString").SetEnabled(c.field_enabled);
        // Cleared each time, since the third case puts a picture where the second left text, and
        // leftover text would enable Paste.
        ui::TheClipboard().Clear();
        if (c.text_on_clipboard)
            ui::TheClipboard().SetText("pasted");
        else
            ui::TheClipboard().SetData(ui::ClipPng, "PNG picture bytes");
        // The items are brought up to date by the Click of the top menu, so without it they would
        // keep the state of the case before.
        Item("mnuEdit").events.Click();
        EXPECT_EQ(Item("mnuEditCut").enabled(), c.cut);
        EXPECT_EQ(Item("mnuEditCopy").enabled(), c.cut);
        EXPECT_EQ(Item("mnuEditDelete").enabled(), c.cut);
        EXPECT_EQ(Item("mnuEditPaste").enabled(), c.paste) << "a picture is no text";
        EXPECT_FALSE(Item("mnuEditUndo").enabled());
    }
}

TEST_F(MainWindowTest, AboutBoxShowsTheVersionAndMemory) {
    Start();
    std::string caption, panel;
    // Registered before the menu is chosen, because showing a modal form does not return until it
    // closes. The texts are copied out inside, while the form is still there.
    driver_->OnModal(AboutFormName, [&](ui::Form& about) {
        caption = about.caption;
        panel = about.Get("pnlMemory").caption;
        driver_->Click(about.Get("btnOK"));
    });
    driver_->ChooseMenu(Main(), "mnuHelpAbout");
    EXPECT_EQ(caption, "About Quorin Graph");
    // rfind with position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(panel.rfind("Version 3.50\n", 0), 0u) << panel;
    EXPECT_NE(panel.find(".EXE - "), std::string::npos) << panel;
    EXPECT_NE(panel.find("\nTotal memory "), std::string::npos) << panel;
    EXPECT_EQ(panel.back(), '%') << panel;
}

TEST_F(MainWindowTest, ClosingWhileConnectedDisconnectsFirstAndStaysWhenRefused) {
    Start();
    driver_->ChooseMenu(Main(), "mnuSessionConnect");
    ASSERT_TRUE(connection_->IsConnected());
    // The engine must be stopped; the user says No: the window stays.
    driver_->AnswerBox(platform::AnswerNo, "Stop the server and disconnect?");
    // The answer was queued beforehand, since the box is raised and answered inside Close.
    driver_->Close(Main());
    EXPECT_TRUE(Main().loaded());
    EXPECT_TRUE(connection_->IsConnected());
    driver_->AnswerBox(platform::AnswerYes, "Stop the server and disconnect?");
    driver_->ChooseMenu(Main(), "mnuFileExit");
    EXPECT_FALSE(connection_->IsConnected());
    // The state belongs to the fixture, so it can still be asked after the window has unloaded.
    EXPECT_EQ(state_->main, nullptr) << "unloaded";
    EXPECT_EQ(state_->sessionHandle, 0u) << "the renderer session ended";
    EXPECT_NE(testing::ReadWhole(frontend::ResolveProfilePath(SettingsFile)).find("[DeskTop]"),
              std::string::npos);
}

TEST_F(MainWindowTest, HelpButtonsOpenTheirTopicsOfTheProgramsHelp) {
    Start();
    std::vector<std::pair<std::string, int>> asked;
    // The recorder holds a reference to asked, a local, so the previous service must be back
    // before the test ends.
    ui::HelpService previous = ui::SetHelpService(
        [&](const std::string& file, int context) { asked.emplace_back(file, context); });
    driver_->ChooseMenu(Main(), "mnuSessionConnect");
    driver_->OnModal(SpoolerFormName, [&](ui::Form& form) {
        driver_->Click(form.Get("btnHelp"));
        driver_->Click(form.Get("btnCancel"));
    });
    driver_->ChooseMenu(Main(), "mnuSessionCommand");
    driver_->OnModal(ConnectionDialogName, [&](ui::Form& form) {
        driver_->Click(form.Get("btnHelp"));
        driver_->Click(form.Get("btnCancel"));
    });
    driver_->ChooseMenu(Main(), "mnuSessionProperties");
    ui::SetHelpService(previous);
    // An ASSERT_, because the lines after it index two entries.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].second, 77);
    EXPECT_EQ(asked[1].second, 81);
    EXPECT_NE(asked[0].first.find("Chartex.Hlp"), std::string::npos) << asked[0].first;
}

TEST_F(MainWindowTest, SessionCommandsLeaveNoUnloadedFormsBehind) {
    Start();
    driver_->ChooseMenu(Main(), "mnuSessionConnect");
    // The wait clock runs a second a pump, so that the command's wait shows the wait dialog.
    client::SetWaitClock([this] { return driver_->now(); }, 1);
    // Each idle turn moves the driver's clock on by a second, and the wait clock reads that clock,
    // so the dialog's appearance depends on turns and not on real seconds.
    driver_->OnIdle([this] {
        driver_->Advance(1000);
        return false;
    });
    driver_->OnModal(SpoolerFormName, [&](ui::Form& form) {
        // A command the link waits for: the wait dialog is made, and unloaded at its end.
        form.Get<ui::ComboBox>("cboCommand").SetText("SYSTEM 'sleep 0.5';");
        driver_->Click(form.Get("btnExecute"));
        EXPECT_GE(ui::App().unloaded_count(), 1u) << "the wait dialog waits to be freed";
        driver_->Click(form.Get("btnCancel"));
    });
    driver_->ChooseMenu(Main(), "mnuSessionCommand");
    // The clock function captured this, so it is taken out before the fixture goes.
    client::SetWaitClock({}, 0);
    EXPECT_EQ(ui::App().unloaded_count(), 0u);
}

TEST_F(MainWindowTest, CommandWindowOpensFromTheSessionMenu) {
    Start();
    driver_->ChooseMenu(Main(), "mnuSessionConnect");
    driver_->OnModal(SpoolerFormName, [&](ui::Form& form) {
        form.Get<ui::ComboBox>("cboCommand").SetText("TELL 'from the menu';");
        driver_->Click(form.Get("btnExecute"));
        driver_->Click(form.Get("btnCancel"));
    });
    driver_->ChooseMenu(Main(), "mnuSessionCommand");
    // The text is read after the window was cancelled: the echoed command comes first, then its
    // output on a line of its own.
    EXPECT_NE(Spooled().find("==> TELL 'from the menu';\r\nfrom the menu"), std::string::npos);
}

}  // namespace
}  // namespace quorin::chart

namespace quorin::chart {
namespace {

// Fixture for tests with a graph open. Its Start hides the base one and puts an OpenGraphs into
// the state before the window loads, after which the tests expect a current graph without opening
// a file.
class FormatBarsWindowTest : public MainWindowTest {
  protected:
    void TearDown() override {
        graphs_.reset();
        // A plain pointer to what graphs_ owned, cleared before the base TearDown unloads the
        // window, which could otherwise follow it into freed memory.
        if (state_) state_->graphs = nullptr;
        MainWindowTest::TearDown();
    }
    // The program as chartapp makes it: the open graphs known before the main window loads.
    void Start() {
        CloseMain();
        state_ = std::make_unique<ChartexState>();
        state_->connection = connection_.get();
        graphs_ = std::make_unique<OpenGraphs>(*state_);
        state_->graphs = graphs_.get();
        main_ = std::make_unique<MainWindow>(*state_);
        ASSERT_TRUE(main_->Load());
        Main().Show();
    }
    // Dereferences without a check, so a current graph must exist before the call.
    OpenGraphType& Graph() { return *state_->graphs->currentGraph(); }
    // The part is stored first, the part states are computed from the graph's values, and the
    // refresh comes last as it shows the result. A test that changes Spec by hand calls this
    // afterwards to bring the change into the bars.
    void SelectPart(int part) {
        state_->selectedPart = part;
        computePartStates(Graph().Spec, state_->selectedGroup, state_->partStates);
        refreshSelection(*state_->graphs, refAll);
    }
    ui::ComboBox& Combo(const char* name) { return Main().Get<ui::ComboBox>(name); }
    bool Enabled(const char* name) { return Main().Get(name).enabled(); }

    std::unique_ptr<OpenGraphs> graphs_;
};

TEST_F(FormatBarsWindowTest, SelectingAPartEnablesItsControlsAndShowsItsStyle) {
    Start();
    ASSERT_NE(state_->graphs->currentGraph(), nullptr);
    Graph().Spec.titles.title.text = "Output";
    Graph().Spec.titles.title.justify = True;
    SelectPart(23);
    EXPECT_TRUE(Enabled("cboTextFont"));
    EXPECT_TRUE(Enabled("txtTextString"));
    EXPECT_FALSE(Enabled("cboEdgeStyle"));
    EXPECT_FALSE(Enabled("cboFaceForeground"));
    EXPECT_EQ(Main().Get<ui::TextBox>("txtTextString").text(), "Output");
    EXPECT_TRUE(Main().Get<ui::CommandButton>("optTextCenter").value());
    EXPECT_FALSE(Main().Get<ui::CommandButton>("optTextLeft").value());
    // The title's colour is shown in the last row, under its own name. In the test of the bar
    // controls, choosing that last row brings up the colour dialog.
    EXPECT_EQ(Combo("cboTextColor").list_index(), Combo("cboTextColor").list_count() - 1);
    EXPECT_EQ(Combo("cboTextColor").List(Combo("cboTextColor").list_index()),
              nameColor(Graph().Spec.titles.title.color));

    // The bounding box: no text, its edge and face shown.
    Graph().Spec.boxEdgePattern = 2;
    SelectPart(2);
    EXPECT_FALSE(Enabled("cboTextFont"));
    EXPECT_FALSE(Enabled("txtTextString"));
    EXPECT_TRUE(Enabled("cboEdgeStyle"));
    // The rows of the list depend on the selection mask, so the row for pattern 2 is computed and
    // not written as a fixed number.
    EXPECT_EQ(Combo("cboEdgeStyle").list_index(),
              barListIndex(BarList::EdgeStyle, selectionMask(*state_), 2));
    EXPECT_EQ(Combo("cboShadowStyle").list_index(), -1);
}

TEST_F(FormatBarsWindowTest, BarControlsWriteTheSelectedPartAndMarkTheGraphChanged) {
    Start();
    ASSERT_NE(state_->graphs->currentGraph(), nullptr);
    SelectPart(2);
    // Cleared by hand, so that the later check can only be met by the choice made in the bar.
    Graph().IsDirty = False;
    const std::int32_t mask = selectionMask(*state_);
    const int solid = barListIndex(BarList::EdgeStyle, mask, 1);
    driver_->Choose(Combo("cboEdgeStyle"), solid);
    EXPECT_EQ(Graph().Spec.boxEdgePattern, 1);
    EXPECT_NE(Graph().IsDirty, False);

    // A face colour through "Select..." and the colour dialog.
    driver_->AnswerColor(0x00FF00);
    driver_->Choose(Combo("cboFaceForeground"), Combo("cboFaceForeground").list_count() - 1);
    EXPECT_EQ(Graph().Spec.boxFaceColor, 0x00FF00);
    EXPECT_EQ(Combo("cboFaceForeground").List(Combo("cboFaceForeground").list_index()), "X-Green");
    EXPECT_EQ(Main().Get("picFaceForeground").back_color, 0x00FF00u);

    // A cancelled colour dialog changes nothing.
    const GraphSpecType before = Graph().Spec;
    driver_->CancelDialog();
    driver_->Choose(Combo("cboEdgeColor"), Combo("cboEdgeColor").list_count() - 1);
    EXPECT_TRUE(Graph().Spec == before);

    // The title's text through the text field and OK; Cancel shows the stored text again.
    SelectPart(23);
    auto& text = Main().Get<ui::TextBox>("txtTextString");
    driver_->Focus(text);
    driver_->Type(text, "Prices{ENTER}");
    EXPECT_EQ(Graph().Spec.titles.title.text, "Prices");
    driver_->Type(text, "X");
    driver_->Click(Main().Get("btnTextStringCancel"));
    EXPECT_EQ(text.text(), "Prices");
    EXPECT_EQ(Graph().Spec.titles.title.text, "Prices");

    // The locked button leaves the graph unchanged.
    SelectPart(1);
    // The button flips a setting of the program, LegendMouseMove, and not a value of the graph, so
    // the cleared mark must stay cleared.
    Graph().IsDirty = False;
    const bool movable = state_->settings.LegendMouseMove;
    driver_->Click(Main().Get("chkLocked"));
    EXPECT_NE(state_->settings.LegendMouseMove, movable);
    EXPECT_EQ(Graph().IsDirty, False);
}

}  // namespace
}  // namespace quorin::chart

namespace quorin::chart {
namespace {

TEST_F(FormatBarsWindowTest, DefaultColourAndFontModifiers) {
    Start();
    ASSERT_NE(state_->graphs->currentGraph(), nullptr);
    // "Default" for the left Y grid's colour: not set, the combo stays on "Default", the
    // swatch shows the all-grids colour.
    Graph().Spec.data.leftYGrid.color = {True, 0x0000FF};
    Graph().Spec.data.allGrids.color = 0x00FF00;
    SelectPart(37);
    // Asserted first, as choosing row 0 means "Default" only if this holds.
    ASSERT_EQ(Combo("cboEdgeColor").List(0), "Default");
    driver_->Choose(Combo("cboEdgeColor"), 0);
    EXPECT_EQ(Graph().Spec.data.leftYGrid.color.present, False);
    EXPECT_EQ(Combo("cboEdgeColor").list_index(), 0);
    EXPECT_EQ(Main().Get("picEdgeColor").back_color, 0x00FF00u);
}

TEST_F(FormatBarsWindowTest, FontModifiersOffKeepsTheStyleButtonsDisabled) {
    CloseMain();
    state_ = std::make_unique<ChartexState>();
    state_->connection = connection_.get();
    graphs_ = std::make_unique<OpenGraphs>(*state_);
    state_->graphs = graphs_.get();
    main_ = std::make_unique<MainWindow>(*state_);
    ASSERT_TRUE(main_->Load());
    // Changed after loading, since the start-up reads the settings and would replace it. The lists
    // are then filled again so that the bars take the new value.
    state_->settings.FontModifiers = false;
    main_->formatBars()->fillToolbarLists();
    for (int part : {0, 1, 23, 27}) {
        SelectPart(part);
        for (const char* name : {"chkTextBold", "chkTextItalic", "chkTextUnderline"})
            EXPECT_FALSE(Enabled(name)) << part << " " << name;
    }
}

TEST_F(FormatBarsWindowTest, ZoomDialogSetsTheWindowsZoomAndTheDefault) {
    Start();
    ASSERT_GE(state_->currentWindow, 0);
    const int window = state_->currentWindow;
    graphs_->setZoom(window, 1.5f);
    // The window's zoom of 1.5 and the default of 1.0 differ on purpose, which leaves the default
    // box free in the dialog.
    state_->settings.Zoom = 1.0;
    const int width = graphs_->windows[window].Window->Get("picGraph").width;
    driver_->OnModal(ZoomFormName, [&](ui::Form& zoom) {
        // 150% is no preset: no option chosen, Apply disabled, the default box free.
        EXPECT_EQ(zoom.Get<ui::TextBox>("txtPercent").text(), "150%");
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(zoom.Get<ui::OptionButton>("optZoom", i).value());
        EXPECT_FALSE(zoom.Get("btnApply").enabled());
        EXPECT_TRUE(zoom.Get("chkDefault").enabled());
        // The options stand for 200%, 100% and 75%, in this order.
        driver_->Click(zoom.Get("optZoom", 2));
        EXPECT_EQ(zoom.Get<ui::TextBox>("txtPercent").text(), "75%");
        EXPECT_TRUE(zoom.Get("btnApply").enabled());
        // The spin button stops at 0%.
        zoom.Get<ui::TextBox>("txtPercent").SetText("1%");
        EXPECT_FALSE(zoom.Get<ui::OptionButton>("optZoom", 2).value());
        // Two steps down from 1%: the second must not take the field below 0%.
        driver_->Spin(zoom.Get<ui::SpinButton>("spinSize"), false);
        driver_->Spin(zoom.Get<ui::SpinButton>("spinSize"), false);
        EXPECT_EQ(zoom.Get<ui::TextBox>("txtPercent").text(), "0%");
        // 0% is refused and nothing applied.
        driver_->AnswerBox(1, "Value must be greater than 0.");
        driver_->Click(zoom.Get("btnApply"));
        EXPECT_FLOAT_EQ(graphs_->windows[window].zoomFactor, 1.5f);
        zoom.Get<ui::TextBox>("txtPercent").SetText("200%");
        // With the box ticked, Apply sets the window's zoom and the default together. Both are
        // then 2.0, so the box has nothing left to do and is disabled.
        driver_->Click(zoom.Get("chkDefault"));
        driver_->Click(zoom.Get("btnApply"));
        EXPECT_EQ(zoom.Get("btnCancel").caption, "Close");
        EXPECT_FALSE(zoom.Get("chkDefault").enabled());
        driver_->Click(zoom.Get("btnCancel"));
    });
    driver_->ChooseMenu(Main(), "mnuViewZoom");
    EXPECT_FLOAT_EQ(graphs_->windows[window].zoomFactor, 2.0f) << "Close keeps what was applied";
    EXPECT_DOUBLE_EQ(state_->settings.Zoom, 2.0);
    EXPECT_GT(graphs_->windows[window].Window->Get("picGraph").width, width);
    EXPECT_FALSE(ui::App().FindForm(ZoomFormName));

    // Opened again at the default zoom: the box is checked and disabled until a change.
    driver_->OnModal(ZoomFormName, [&](ui::Form& zoom) {
        EXPECT_EQ(zoom.Get<ui::TextBox>("txtPercent").text(), "200%");
        EXPECT_TRUE(zoom.Get<ui::OptionButton>("optZoom", 0).value());
        EXPECT_FALSE(zoom.Get("chkDefault").enabled());
        // A zoom other than the default frees the box, which keeps its tick, so OK moves the
        // default from 2.0 to 1.0 along with the window.
        driver_->Click(zoom.Get("optZoom", 1));
        EXPECT_TRUE(zoom.Get("chkDefault").enabled());
        driver_->Click(zoom.Get("btnOK"));
    });
    driver_->ChooseMenu(Main(), "mnuViewZoom");
    EXPECT_FLOAT_EQ(graphs_->windows[window].zoomFactor, 1.0f);
    EXPECT_DOUBLE_EQ(state_->settings.Zoom, 1.0) << "the default box stayed checked";
}

// GetTargetIndex runs the dialog and returns the row chosen, counted from 0, or -1 for Cancel and
// the close box. Choosing row 2, "Right", and double-clicking gives 2.
TEST_F(FormatBarsWindowTest, MoveDialogReportsTheChosenGroup) {
    Start();
    struct Case {
        const char* name;
        std::function<void(ui::Form&)> act;
        int expected;
    };
    const Case cases[] = {
        {"OK untouched gives the first entry", [&](ui::Form& f) { driver_->Click(f.Get("btnOK")); },
         0},
        {"a double click chooses",
         [&](ui::Form& f) {
             driver_->Choose(f.Get("lstGroup"), 2);
             driver_->DoubleClick(f.Get("lstGroup"));
         },
         2},
        {"Cancel", [&](ui::Form& f) { driver_->Click(f.Get("btnCancel")); }, -1},
        {"the close box acts as Cancel", [&](ui::Form& f) { driver_->Close(f); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that no earlier choice carries over.
        MoveSeriesDialog move;
        move.SeriesName("GDP");
        move.SourceGroupName("Lines");
        for (const char* group : {"Bars", "Stacked", "Right"})
            move.AddTargetGroupName(group);
        EXPECT_EQ(move.form().Get("lblTxtExpression").caption, "GDP");
        driver_->OnModal(MoveFormName, c.act);
        EXPECT_EQ(move.GetTargetIndex(), c.expected);
        EXPECT_TRUE(move.form().loaded()) << "hidden, not unloaded";
    }
}

}  // namespace
}  // namespace quorin::chart
