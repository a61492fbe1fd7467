// The driver's windows as real windows: the Qt backend on an X server of the test's own
// (xvfb-run). The flows of the headless tests run again over the scripted engine; each window
// is saved as a PNG when it shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/session/profile_store.h"
#include "gfx_lsan_suppressions.h"
#include "modeldrv/app/driver_window.h"
#include "modeldrv/core/driver_test_util.h"
#include "platform/com/registry.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// The display window's chart draws text: the font caches live until exit, as the window
// system's do.
extern "C" const char* __lsan_default_suppressions() {
    // Built once, on the first call, and kept for the life of the process, so the pointer handed
    // back stays valid after the return; a plain local would leave it dangling. The newline keeps
    // the last entry of the first list apart from the first entry of the second, since the
    // sanitizer reads one suppression per line.
    static const std::string both =
        std::string(kGfxLsanSuppressions) + "\n" + kUiQtLsanSuppressions;
    return both.c_str();
}

namespace quorin::modeldrv {
namespace {

// Null until main hands it to RunRealWindowTests. Being at namespace scope, it can be used in the
// tests' callbacks without a capture. SetUp passes the same backend to the forms run time for each
// test.
ui::QtBackend* qt_backend = nullptr;

std::string Picture(const std::string& name) {
    return std::string(QUORIN_SIMDRIVE_QT_OUTPUT) + "/" + name + ".png";
}

// Runs each test on a fresh forms run time, a scripted engine and a driver window of its own.
// Dialogs are modal, so a test first arms WhenShown for a dialog and only then makes the call that
// opens it; a timer fires inside the dialog's event loop, takes the picture and answers it. Each
// test ends by comparing pictures_saved_ with the number of pictures it expects, which also
// catches a dialog that never showed.
class DriverWindowQtTest : public testing::SettingsFolderTest {
  protected:
    void SetUp() override {
        SettingsFolderTest::SetUp();
        // The directory belongs to the whole process, and the Init commands below name "./", so it
        // is set before anything else. If it fails, SetUp stops here and the test body is skipped,
        // but TearDown still runs, with no timers and a null window_.
        ASSERT_EQ(::chdir((folder_ / "work").c_str()), 0);
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
        // The systems are registered before the window is built. The order matters to the test
        // that opens a system by clicking item 0 of the list.
        Register("MD1", "Macro Model", {{"Init", "OWNMOD ./ BASE;"}, {"ModelBank", "MACBANK"}});
        Register("MD2", "Trade Model", {{"Init", "OWNMOD ./ TRADE;"}});
        Register("MD3", "Klein Model I (annual, 1921-1941)", {{"Init", "OWNMOD ./ KLEIN;"}});
        // The present text is read back and extended, so that sections already in the file survive
        // the write. ITEM0 and CMND0 form one menu entry, ITEM1 and CMND1 the next; the
        // UserMenuDesign dialog is later expected to show ITEM0.
        WriteSettings(SettingsFileName,
                      ReadSettings(SettingsFileName) +
                          "[Options]\r\nUserMenuOn=-1\r\n[UserMenu]\r\nITEM0=&Baseline report\r\n"
                          "CMND0=REPORT BASE;\r\nITEM1=&Print GDP\r\nCMND1=PRINT GDP;\r\n");
        // The assignment replaces the engine's globals as a whole; the tests then insert what
        // their own dialogs read on top of these three.
        engine_.globals = {{"#32BIT", "YES"}, {"#MODBANK", "MACBANK"}, {"#MODFREQ", "Q"}};
        // The window keeps a reference to engine_, not a copy, so answers a test scripts later
        // still reach it. engine_ is declared before window_ and therefore outlives it.
        window_ = std::make_unique<DriverWindow>(engine_, settings_);
        // Forms are loaded by name from here on, so their designs have to be registered before the
        // first Load or LoadForm.
        window_->RegisterForms();
    }
    void TearDown() override {
        // Timers stop first, so that no tick looks up a form while the forms are being taken down.
        // The forms are unloaded while window_ still exists, because unloading the main window
        // runs the driver's own closing steps; only then are the window and the backend let go.
        for (auto& timer : timers_)
            timer->stop();
        ui::App().UnloadAll();
        window_.reset();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        SettingsFolderTest::TearDown();
    }

    // Once the form shows with its control `ready`, saves its picture and runs `act`.
    void WhenShown(const std::string& form_name, const std::string& ready, const std::string& png,
                   std::function<void(ui::Form&)> act) {
        // The timer is shared with timers_, which keeps it running after this method returns. The
        // callback doesn't capture it, so there is no ownership cycle.
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        // Held on the heap because the callback's own copies are const. It is set before `act`
        // runs: `act` may pump events or open a further modal dialog, and the ticks that arrive
        // meanwhile would otherwise run it again. The timer goes on ticking until TearDown, each
        // tick returning at this flag.
        auto done = std::make_shared<bool>(false);
        // The 30 seconds count from this call, not from the moment the form shows, so waits armed
        // together for dialogs that follow one another share the same start.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The capture copies the names and `act`: the parameters are references, often to
        // temporaries, that are gone by the first tick.
        QObject::connect(timer.get(), &QTimer::timeout, [=, this] {
            ui::Form* form = ui::App().FindForm(form_name);
            if (*done) return;
            // Past the deadline a visible form is hidden, which ends its modal loop, so the test
            // goes on with a recorded failure instead of hanging. A form that isn't visible
            // records nothing here; the count of pictures shows it was missed.
            if (std::chrono::steady_clock::now() > deadline && form != nullptr && form->visible()) {
                ADD_FAILURE() << form_name << " did not finish in time";
                *done = true;
                form->Hide();
                return;
            }
            // A form can be loaded before it is visible, and visible before it has a native
            // window. Either way this tick does nothing and the next one, 20 ms later, looks
            // again.
            if (form == nullptr || !form->visible() || qt_backend->WindowId(*form) == 0) return;
            // The named control has to be on screen too, else the picture could be taken of a
            // half-shown dialog and `act` could click a widget that isn't there yet.
            if (!qt_backend->WidgetShown(form->Get(ready))) return;
            *done = true;
            qt_backend->Settle();
            // Taken before `act`, so the picture shows the dialog as it loaded. A failed
            // screenshot adds 0 and surfaces in the test's final count.
            pictures_saved_ += qt_backend->Screenshot(*form, Picture(png)) ? 1 : 0;
            act(*form);
        });
        timer->start();
        timers_.push_back(timer);
    }
    ui::Form& ShowMain() {
        // The empty command line names no system to open, so tests that need one open it through
        // the dialog or fill in the session's current system by hand.
        ui::Form& form = window_->Load("", "/opt/quorin/bin");
        form.Show();
        form.Activate();
        for (int i = 0; i < 20; ++i)
            qt_backend->Pump();
        qt_backend->Settle();
        return form;
    }

    testing::ScriptedEngine engine_;
    std::unique_ptr<DriverWindow> window_;
    std::vector<std::shared_ptr<QTimer>> timers_;
    int pictures_saved_ = 0;
};

TEST_F(DriverWindowQtTest, MainWindowWithTheUserMenuAndAnOpenSystem) {
    ui::Form& form = ShowMain();
    EXPECT_EQ(qt_backend->WidgetText(form.Get("lblStatus")), "Ready...");
    // Armed before the click on btn3dOpen, which returns only when the dialog has closed; that is
    // why IsOpen can be checked straight after it.
    WhenShown(OpenModelFormName, "lstModels", "frmOpenModel", [](ui::Form& dialog) {
        qt_backend->SendItemClick(dialog.Get("lstModels"), 0);
        qt_backend->SendClick(dialog.Get("btnOK"));
    });
    qt_backend->SendClick(form.Get("btn3dOpen"));
    EXPECT_TRUE(window_->model_session().current().IsOpen);
    // Typed as a user would, through the window system.
    form.SetFocus(form.Get("txtInput"));
    qt_backend->Settle();
    // The text is sent to the form and lands in the control with the focus, so the focus has to be
    // on txtInput first. Return then runs the line, and the engine must receive it unchanged.
    qt_backend->SendText(form, "PRINT 'Gross Product';");
    qt_backend->SendKey(form, ui::KeyReturn);
    qt_backend->Settle();
    EXPECT_EQ(engine_.sent.back(), "PRINT 'Gross Product';");
    window_->ShowStatus("Solving");
    window_->ShowLargeOutputLabel(true);
    // The status and the label were set by direct calls, not by user input, so the backend is told
    // of the change and given time to repaint before the picture.
    ui::App().backend().FormChanged(form);
    for (int i = 0; i < 10; ++i)
        qt_backend->Pump();
    qt_backend->Settle();
    EXPECT_EQ(qt_backend->WidgetText(form.Get("lblStatus")), "Solving");
    EXPECT_TRUE(qt_backend->Screenshot(form, Picture("ModelDriver")));
    // Only the Open dialog went through WhenShown; the main window's picture is checked by itself
    // above and not counted.
    EXPECT_EQ(pictures_saved_, 1);
}

// Shows eleven dialogs in turn, each one modal and closed with Cancel so that its Show(true)
// returns. The globals are added in steps, just before the dialogs that read them at load.
TEST_F(DriverWindowQtTest, TheDialogsAsRealWindows) {
    ShowMain();
    WhenShown(SimBankFormName, "btnOK", "ChMysim",
              [](ui::Form& dialog) { qt_backend->SendClick(dialog.Get("btnCancel")); });
    EXPECT_EQ(window_->AskSimulationBank(), SimBankClose);
    WhenShown(ObeyFormName, "txtObey", "frmObey",
              [](ui::Form& dialog) { qt_backend->SendClick(dialog.Get("btnCancel")); });
    ui::App().LoadForm(ObeyFormName).Show(true);
    WhenShown(UserMenuDesignFormName, "lstItem", "UserMenuDesign", [](ui::Form& dialog) {
        EXPECT_EQ(qt_backend->WidgetText(dialog.Get("txtMenuItem")), "&Baseline report");
        qt_backend->SendClick(dialog.Get("btnCancel"));
    });
    ui::App().LoadForm(UserMenuDesignFormName).Show(true);
    engine_.globals.insert({{"#MODELS", "1"},
                            {"#MODEL1", "MACRO"},
                            {"#CHFFY", "2000"},
                            {"#CHFFP", "1"},
                            {"#CHLFY", "2009"},
                            {"#CHLFP", "4"},
                            {"#FCCALRES", "2"}});
    WhenShown(SolveFormName, "txtCHFF", "frmSolve", [](ui::Form& dialog) {
        // The year and the period are joined with a colon: #CHFFY 2000 and #CHFFP 1 give "2000:1".
        EXPECT_EQ(qt_backend->WidgetText(dialog.Get("txtCHFF")), "2000:1");
        qt_backend->SendClick(dialog.Get("btnCancel"));
    });
    ui::App().LoadForm(SolveFormName).Show(true);
    WhenShown(SaveForecastFormName, "txtBank", "SaveFcst",
              [](ui::Form& dialog) { qt_backend->SendClick(dialog.Get("btnCancel")); });
    ui::App().LoadForm(SaveForecastFormName).Show(true);
    WhenShown(HistResdFormName, "cmbYear", "HistResd", [](ui::Form& dialog) {
        EXPECT_EQ(qt_backend->WidgetText(dialog.Get("cmbYear")), "1997");
        qt_backend->SendClick(dialog.Get("btnCancel"));
    });
    ui::App().LoadForm(HistResdFormName).Show(true);
    // The form may still be loaded once Show has returned, so it is unloaded if found.
    if (ui::Form* shown = ui::App().FindForm(HistResdFormName)) ui::App().Unload(*shown);
    engine_.globals.insert({{"#ABSOLUTE", ".1"},
                            {"#ACCURACY", "4"},
                            {"#FLOOR", "2"},
                            {"#LIMIT", "25"},
                            {"#OMEGA", ".2"},
                            {"#COMMENTARY", "SOME"},
                            {"#MACBANK:MACRO.ENDOGENOUS", "C,I,Y"},
                            {"#MYSIM:MACRO.MONITOR", "Y"}});
    // No system is opened in this test, so the bank is set by hand. It has to match the bank in
    // the key #MACBANK:MACRO.ENDOGENOUS, as MACRO has to match #MODEL1.
    window_->model_session().current().ModelBank = "MACBANK";
    WhenShown(SolveOptionsFormName, "lstStochastic", "frmSolveOptions",
              [](ui::Form& dialog) { qt_backend->SendClick(dialog.Get("btnCancel")); });
    ui::App().LoadForm(SolveOptionsFormName).Show(true);
    WhenShown(GoalFormName, "txtSeries", "frmGoal",
              [](ui::Form& dialog) { qt_backend->SendClick(dialog.Get("btnCancel")); });
    ui::App().LoadForm(GoalFormName).Show(true);
    WhenShown(ExcludeFormName, "txtExclude", "frmExclude",
              [](ui::Form& dialog) { qt_backend->SendClick(dialog.Get("btnCancel")); });
    ui::App().LoadForm(ExcludeFormName).Show(true);
    WhenShown(ModelInfoFormName, "grdInfo", "frmModel",
              [](ui::Form& dialog) { qt_backend->SendClick(dialog.Get("btnCancel")); });
    ui::App().LoadForm(ModelInfoFormName).Show(true);
    engine_.globals.insert(
        {{"#MODFREQ", "Q"}, {"#DPDECI", "2"}, {"#BASEPATH", "/data/"}, {"#BASEBANK", "BASE"}});
    WhenShown(OptionsFormName, "txtBaseBank", "frmOptions",
              [](ui::Form& dialog) { qt_backend->SendClick(dialog.Get("btnCancel")); });
    ui::App().LoadForm(OptionsFormName).Show(true);
    EXPECT_EQ(pictures_saved_, 11);
}

TEST_F(DriverWindowQtTest, TheDisplayWindowsPagesAndThePickDialogs) {
    ShowMain();
    window_->model_session().current().Label = "Macro Model";
    engine_.globals.insert({{"#CHANNUAL", "1"}, {"#DPDECI", "1"}, {"#BASEBANK", "BASE"}});
    std::string table;
    // Twelve quarters, 2001 to 2003, as date, tab, first value, tab, second value. For k = 5 the
    // row is 200202, 112.0 (100 + 10 + 2) and 65.5.
    for (int k = 0; k < 12; ++k) {
        const int year = 2001 + k / 4;
        const int quarter = k % 4 + 1;
        table += std::to_string(year) + "0" + std::to_string(quarter) + "\t" +
                 std::to_string(100 + 2 * k + (k % 3)) + ".0\t" + std::to_string(60 + k) + ".5\r\n";
    }
    engine_.exports["WORK:MYSIM1.Q,WORK:MYSIM2.Q"] = table;
    // Both waits are armed before ShowDisplayTool, because the request dialog and the display
    // window follow each other inside that one call.
    WhenShown(DisplaySeriesFormName, "txtSeries", "frmDisplaySeries", [](ui::Form& request) {
        request.Get<ui::TextBox>("txtSeries").SetText("GDP,CONS");
        qt_backend->SendClick(request.Get("btnOK"));
    });
    WhenShown(DisplayToolFormName, "MyTable", "DisplayTool", [this](ui::Form& tool) {
        // Spread cells are addressed column first: this is column 1 of the heading row 0.
        EXPECT_EQ(tool.Get<ui::Spread>("MyTable").GetText(1, 0), "GDP");
        qt_backend->SendClick(tool.Get("btnToggle"));
        for (int i = 0; i < 10; ++i)
            qt_backend->Pump();
        qt_backend->Settle();
        pictures_saved_ += qt_backend->Screenshot(tool, Picture("DisplayTool_graph")) ? 1 : 0;
        // Edit Graph, both pages: 3-D bars with both grids and a left title.
        WhenShown(EditGraphFormName, "cmbGraphType", "EditGraph", [this](ui::Form& edit) {
            // Choosing entry 2 of the type list is what the check for bar3d relies on once OK has
            // applied the dialog to the chart.
            auto& types = edit.Get<ui::ComboBox>("cmbGraphType");
            types.UserChoose(2);
            edit.Get<ui::ComboBox>("cmbGridStyle").UserChoose(3);
            edit.Get<ui::TextBox>("txtLeftTitle").SetText("Billions");
            qt_backend->SendClick(edit.Get("btnMore"));
            for (int i = 0; i < 10; ++i)
                qt_backend->Pump();
            qt_backend->Settle();
            pictures_saved_ += qt_backend->Screenshot(edit, Picture("EditGraph_more")) ? 1 : 0;
            qt_backend->SendClick(edit.Get("btnOK"));
        });
        // Returns after Edit Graph has closed, since that dialog is modal over the tool, so the
        // chart already carries the new type below.
        qt_backend->SendClick(tool.Get("gpbGraphEdit"));
        for (int i = 0; i < 10; ++i)
            qt_backend->Pump();
        qt_backend->Settle();
        EXPECT_EQ(window_->display_chart().Kind(), chart::ChartKind::bar3d);
        pictures_saved_ +=
            qt_backend->Screenshot(tool, Picture("DisplayTool_graph_edited")) ? 1 : 0;
        qt_backend->SendClick(tool.Get("btnClose"));
    });
    window_->ShowDisplayTool();
    engine_.lists["_EXOGENOUS_"] = "G,TX,W2";
    engine_.index_texts["BASE:G.Q"] = "Government spending\\billions";
    WhenShown(SelectSingleFormName, "lstSeries", "frmSelectSingle",
              [](ui::Form& pick) { qt_backend->SendClick(pick.Get("btnCancel")); });
    EXPECT_EQ(window_->PickSingleSeries("_EXOGENOUS_"), "");
    // Loaded but never shown: the panel dialog only needs an owner. It is unloaded by hand
    // afterwards, as no button of its own closes it.
    ui::Form& goal = ui::App().LoadForm(GoalFormName);
    WhenShown(PanelsFormName, "txtPanelFile", "frmPanels",
              [](ui::Form& panels) { qt_backend->SendClick(panels.Get("btnClose")); });
    window_->ShowPanels(goal, "Model Driver Set Goal Options");
    ui::App().Unload(goal);
    const std::filesystem::path output = folder_ / "$LASTCMD.OUT";
    {
        // The inner block closes the stream, and so flushes it, before the viewer opens the file.
        // Line k = 1 reads " 1900:2   GDP 1003.25   CONS 601.50".
        std::ofstream out(output, std::ios::binary);
        for (int k = 1; k <= 2000; ++k)
            out << " " << 1900 + k / 4 << ":" << k % 4 + 1 << "   GDP " << 1000 + k * 3
                << ".25   CONS " << 600 + k << ".50\r\n";
    }
    engine_.last_output_path = output.string();
    // Must agree with the number of lines written above.
    engine_.last_output_lines = 2000;
    WhenShown(LargeViewFormName, "txtView", "frmLargeView", [](ui::Form& view) { view.Unload(); });
    window_->ShowLargeView();
    // Nine pictures: six from the request, the display tool and Edit Graph, then the single-series
    // list, the panels and the large view.
    EXPECT_EQ(pictures_saved_, 9);
}

TEST_F(DriverWindowQtTest, TheChangeToolsPagesAndItsDialogs) {
    ShowMain();
    window_->model_session().current().Label = "Macro Model";
    engine_.globals.insert({{"#BASEBANK", "BASE"},
                            {"#CHANNUAL", "1"},
                            {"#CHDECI", "2"},
                            {"#CHTRMETH", "PCH"},
                            {"#CHCHMETH", "INCREASE"},
                            {"#CHFDY", "2000"},
                            {"#CHFDP", "1"},
                            {"#CHLFY", "2003"},
                            {"#CHLFP", "4"},
                            {"#CHFFY", "2001"},
                            {"#CHFFP", "1"},
                            {"#OVERPER", "2"}});
    engine_.outputs["TELL '#_CHANGE_[0]';"] = "1";
    std::string base, solution, base_pch, solution_pch;
    // Sixteen quarters, 2000:1 to 2003:4, the span given by #CHFDY and #CHLFY. For k = 5 the level
    // is 100 + 12.5 + 2 = 114.5, so base gets "200102", a tab and "114.50", and solution gets
    // "119.50" without a date. Every level has three digits before the point, so six characters
    // leave two decimals. The first quarter of solution and of both percentage series is NA.
    for (int k = 0; k < 16; ++k) {
        const double level = 100 + 2.5 * k + (k % 3);
        base += std::to_string(2000 + k / 4) + "0" + std::to_string(k % 4 + 1) + "\t" +
                std::to_string(level).substr(0, 6) + "\r\n";
        solution += (k == 0 ? std::string("NA") : std::to_string(level + k).substr(0, 6)) + "\r\n";
        // Computed series come as one tab-separated line, unlike the exports' line per quarter,
        // and the last value has no tab after it.
        base_pch += (k == 0 ? std::string("NA") : "1.25") + std::string(k < 15 ? "\t" : "");
        solution_pch += (k == 0 ? std::string("NA") : "2.10") + std::string(k < 15 ? "\t" : "");
    }
    engine_.exports["BASE:GDP.Q"] = base;
    engine_.exports["MYSIM:GDP.Q"] = solution;
    engine_.exports["WORK:_CHANGE._TEMP"] = solution;
    engine_.computes["PCH(BASE:GDP.Q)"] = base_pch;
    engine_.computes["PCH(MYSIM:GDP.Q)"] = solution_pch;
    engine_.computes["PCH(WORK:_CHANGE._TEMP)"] = solution_pch;
    engine_.export_range = {102, 400, 415};
    engine_.bank_names["0 CHLISTS "] = "Q";
    engine_.bank_names["12 CHLISTS Q"] = "DEMAND";
    engine_.lists["_STOCHASTIC_"] = "CONS,GDP,INV";
    engine_.index_texts["BASE:GDP.Q"] = "Gross domestic product\\billions, 2000 prices";
    // The selection dialog's wait is armed inside this one, since btnIndex opens it from here.
    // That click returns once the selection is cancelled, and only then is the series typed and
    // accepted.
    WhenShown(ChangeSeriesFormName, "txtSeries", "frmChangeSeries", [this](ui::Form& dialog) {
        WhenShown(SelectChangeFormName, "lstSeries", "frmSelectChange",
                  [](ui::Form& pick) { qt_backend->SendClick(pick.Get("btnCancel")); });
        qt_backend->SendClick(dialog.Get("btnIndex"));
        dialog.Get<ui::TextBox>("txtSeries").SetText("gdp");
        qt_backend->SendClick(dialog.Get("btnOK"));
    });
    WhenShown(ChangeToolFormName, "MyGrid", "ChangeTool_table", [this](ui::Form& tool) {
        auto& grid = tool.Get<ui::Spread>("MyGrid");
        // The series was typed as "gdp"; the caption shows it in capitals.
        EXPECT_EQ(tool.caption, "Change Stochastic GDP");
        grid.SetText(5, 6, "5");
        grid.SetText(5, 9, "2.5");
        qt_backend->SendClick(tool.Get("btnChange"));
        // Entered after the Change click, so the picture that follows shows the grid with one
        // entry newer than that click.
        grid.SetText(5, 12, "7");
        for (int i = 0; i < 10; ++i)
            qt_backend->Pump();
        qt_backend->Settle();
        pictures_saved_ += qt_backend->Screenshot(tool, Picture("ChangeTool_changed")) ? 1 : 0;
        WhenShown(IndexFormName, "txtIndex", "frmIndex",
                  [](ui::Form& index) { qt_backend->SendClick(index.Get("btnOK")); });
        qt_backend->SendClick(tool.Get("gpbTableIndex"));
        qt_backend->SendClick(tool.Get("btnToggle"));
        for (int i = 0; i < 10; ++i)
            qt_backend->Pump();
        qt_backend->Settle();
        pictures_saved_ += qt_backend->Screenshot(tool, Picture("ChangeTool_graph")) ? 1 : 0;
        qt_backend->SendClick(tool.Get("btnToggle"));
        qt_backend->SendClick(tool.Get("btnReset"));
        qt_backend->SendClick(tool.Get("btnClose"));
    });
    window_->ShowChangeTool();
    EXPECT_EQ(engine_.sent.back(), "SET PERIOD   ;");
    // Searched for anywhere in the log, as only the last command's place is checked.
    EXPECT_NE(std::find(engine_.sent.begin(), engine_.sent.end(), "CHSERSTOP NO;"),
              engine_.sent.end());
    EXPECT_EQ(pictures_saved_, 6);
}

TEST_F(DriverWindowQtTest, TheLabelSearchWithItsResults) {
    ShowMain();
    engine_.globals.insert({{"#BASEBANK", "BASE"}});
    engine_.items[0] = "WORK,BASE,MYSIM";
    engine_.bank_names["0 BASE "] = "Q,A";
    engine_.bank_names["0 MYSIM "] = "Q";
    // The scripted outcome of the search: the list named at the end of the Search command. It
    // holds WREAL twice, once from each bank.
    engine_.lists["SEARCH.NULL"] = "BASE:WREAL.Q,BASE:WNOM.Q,MYSIM:WREAL.Q";
    engine_.index_texts["base:wreal.q"] = "wreal\\real wages\\deflated by the consumer prices";
    WhenShown(SearchFormName, "txtKey1", "Search", [this](ui::Form& search) {
        search.Get<ui::TextBox>("txtKey1").SetText("wages");
        search.Get<ui::TextBox>("txtKey2").SetText("Moody's");
        qt_backend->SendClick(search.Get("btnSearch"));
        for (int i = 0; i < 10; ++i)
            qt_backend->Pump();
        qt_backend->Settle();
        EXPECT_EQ(search.Get<ui::Spread>("Spread").max_rows(), 3);
        EXPECT_EQ(search.Get("pnlStatus").caption, "Search Results, 3 Objects");
        pictures_saved_ += qt_backend->Screenshot(search, Picture("Search_results")) ? 1 : 0;
        qt_backend->SendClick(search.Get("btnOK"));
    });
    // The names come back without bank and frequency and in lower case, and a series found in two
    // banks is listed twice: BASE:WREAL.Q and MYSIM:WREAL.Q both give "wreal".
    EXPECT_EQ(window_->ShowLabelSearch(), "wreal,wnom,wreal");
    // The two keys are joined with And, and the apostrophe in the second is written as ~' so that
    // it doesn't end the quoted text. Being the last command sent, it also shows that OK sends
    // nothing further.
    EXPECT_EQ(
        engine_.sent.back(),
        "Search <Data Document No Bank Version Maximum 100 Respect No> ($label > 'wages') And "
        "($label > 'Moody~'s') Series BASE:*.Q SEARCH.NULL;");
    EXPECT_EQ(pictures_saved_, 2);
}

// The Excel dialog over a display grid as a real window: a new workbook made, filled and
// saved, and the spreadsheet host's window showing it.
TEST_F(DriverWindowQtTest, TheExcelDialogWritesTheGridIntoANewWorkbook) {
    // Set before the library is registered, so that the registration uses a class file in the
    // test's own folder.
    setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
    std::string error;
    ASSERT_EQ(com::RegisterServerLibrary(QUORIN_EXCELHOST, false, &error), 0) << error;
    ui::Form& holder = ui::App().NewForm("frmGridHolder");
    auto& grid = holder.Add<ui::Spread>(ui::ControlKind::Spread, "MyTable", -1, nullptr);
    grid.SetMaxCols(2);
    grid.SetMaxRows(3);
    grid.SetText(1, 0, "GDP");
    grid.SetText(2, 0, "CONS");
    // Column 0 and row 0 carry the headings, outside the 2 by 3 cells set above. Row 1 becomes
    // 2001Q1, 101 and 61.
    for (int r = 1; r <= 3; ++r) {
        grid.SetText(0, r, "2001Q" + std::to_string(r));
        grid.SetText(1, r, std::to_string(100 + r));
        grid.SetText(2, r, std::to_string(60 + r));
    }
    const std::string file = (folder_ / "work" / "DRV.xls").string();
    // The completion box is answered as it shows.
    QTimer boxes;
    // The message box opens while the click on cmdOK is still being handled, so only a timer
    // running in its event loop can answer it. Ticks with no box on screen do nothing.
    boxes.setInterval(50);
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (QMessageBox* box = ui::testing::ShownMessageBox()) box->accept();
    });
    boxes.start();
    WhenShown(ExcelFormName, "cmbWorkbooks", "frmExcel_SimDrive", [&file](ui::Form& dialog) {
        EXPECT_EQ(qt_backend->WidgetText(dialog.Get("txtFile")), "(none)");
        dialog.Get<ui::TextBox>("txtFile").SetText(file);
        // The file named doesn't exist yet, so the dialog is told to create it.
        dialog.Get<ui::CheckBox>("chkCreate").SetValue(true);
        qt_backend->SendClick(dialog.Get("cmdOK"));
    });
    window_->ShowExcelDialog(grid);
    boxes.stop();
    EXPECT_TRUE(std::filesystem::exists(file));
    qt_backend->Settle();
    ui::Form* sheet = nullptr;
    // The serial in the workbook window's name isn't assumed; of the names 1 to 9, the last one
    // loaded and visible is taken.
    for (int serial = 1; serial < 10; ++serial)
        if (ui::Form* f = ui::App().FindForm("frmWorkbook" + std::to_string(serial));
            f != nullptr && f->loaded() && f->visible())
            sheet = f;
    ASSERT_NE(sheet, nullptr);
    for (int i = 0; i < 10; ++i)
        qt_backend->Pump();
    qt_backend->Settle();
    EXPECT_TRUE(qt_backend->Screenshot(*sheet, Picture("ExcelHost_SimDrive")));
    EXPECT_EQ(pictures_saved_, 1);
    // Released only after the picture, as the workbook's window belongs to the spreadsheet host,
    // and while QUORIN_CLASSES still names the test's class file.
    window_->excel_output().ReleaseExcel();
    unsetenv("QUORIN_CLASSES");
}

}  // namespace
}  // namespace quorin::modeldrv

int main(int argc, char** argv) {
    // Passes the folder for the pictures and the backend pointer the tests share; the result
    // becomes the exit code.
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_SIMDRIVE_QT_OUTPUT,
                                                   quorin::modeldrv::qt_backend);
}
