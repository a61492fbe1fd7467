// The library's windows in real windows: the Qt backend on an X server of the test's own
// (xvfb-run). The Connect dialog with its information box, the "QUORIN Prompt" box and the
// error box of the plain style are shown, their pictures saved, and answered through the
// window system.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/zolt32d/commands_dialog.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/engine_dialogs.h"
#include "dialogs/zolt32d/index_dialog.h"
#include "dialogs/zolt32d/series_grid.h"
#include "dialogs/zolt32d/small_dialogs.h"
#include "dialogs/zolt32d/transfer_series.h"
#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "ui_qt_lsan_suppressions.h"

// Shows the library's dialogs as real Qt windows, answers them and saves their pictures. A dialog
// call blocks until its form closes, so each test first builds a StepScript, whose steps run from
// a timer meanwhile; a step returns false until its window is ready and true once it has acted.
// Steps must stand in the order in which the windows open, and they report through variables
// captured by reference, which the test checks after the dialog calls return. The fixture installs
// the backend that main passes to the test runner. The hook here gives LeakSanitizer its
// suppressions.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::dialogs {
namespace {

// Null until RunRealWindowTests, called from main, has set it; the fixture and all the steps below
// use it.
ui::QtBackend* qt_backend = nullptr;

// QUORIN_DIALOGS_QT_OUTPUT comes from the build and is the same folder that main passes to the
// runner.
std::string Picture(const std::string& name) {
    return std::string(QUORIN_DIALOGS_QT_OUTPUT) + "/" + name;
}

// A step that saves the box's picture, notes its title and text, and presses its first button.
std::function<bool()> AnswerShownBox(const std::string& picture, std::string& title,
                                     std::string& text) {
    // The picture name is copied because the step outlives this call; title and text are
    // references, so the caller's strings must live until the script is done.
    return [picture, &title, &text] {
        QMessageBox* box = ui::testing::ShownMessageBox();
        // No box yet: the step is tried again.
        if (box == nullptr) return false;
        title = box->windowTitle().toStdString();
        text = box->text().toStdString();
        // The picture is taken before the click, which closes the box.
        box->grab().save(QString::fromStdString(Picture(picture)));
        QAbstractButton* button = box->buttons().first();
        // The click waits for the event loop so that the step can return first. With the button as
        // context, Qt drops the call if the button is destroyed before then.
        QTimer::singleShot(0, button, [button] { button->click(); });
        return true;
    };
}

// Clicks after the current timer step has returned: a click that opens a modal box runs that
// box's loop, and a timer does not fire again inside its own call.
void ClickLater(ui::Control& control) {
    // Only a reference is kept, so the control must still exist when the timer fires.
    QTimer::singleShot(0, [&control] { qt_backend->SendClick(control); });
}

// Gives null while the form is not shown, which the steps take as a sign to wait.
ui::Form* ShownForm(const char* name) {
    return ui::testing::ShownForm(*qt_backend, name);
}

class DialogsQtTest : public testing::DialogsTest {
  protected:
    void SetUp() override {
        testing::DialogsTest::SetUp();
        // The backend is installed after the base set-up and before a test opens its first form.
        ui::App().SetBackend(qt_backend);
    }
    void TearDown() override {
        // Forms are unloaded while their backend is still installed, and only then is it taken
        // away.
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        testing::DialogsTest::TearDown();
    }
};

TEST_F(DialogsQtTest, TheConnectDialogRefusesAMissingProgramAndCancels) {
    // The login names a program that is not in the work folder, so OK must be refused.
    WriteLogin("BQUORIN", 0, 3, (work_ / "no-such-engine").string());
    std::string program_shown, timeout_shown, box_title, box_text;
    bool saved = false;
    ui::testing::StepScript script({
        [&] {
            ui::Form* form = ShownForm(ConnectForm);
            // The form may exist before its widgets are visible, so both are awaited; the null
            // test has to come first.
            if (form == nullptr || !qt_backend->WidgetShown(form->Get("btnOK"))) return false;
            qt_backend->Settle();
            program_shown = qt_backend->WidgetText(form->Get("txtProgram"));
            timeout_shown = qt_backend->WidgetText(form->Get("cboTimeout"));
            saved = qt_backend->Screenshot(*form, Picture("connect_dialog.png"));
            // OK opens the modal box that the next step answers, so the click must not run inside
            // this step.
            ClickLater(form->Get("btnOK"));
            return true;
        },
        AnswerShownBox("program_missing_box.png", box_title, box_text),
        [&] {
            ui::Form* form = ShownForm(ConnectForm);
            // Waits for the box to be gone as well, because the form cannot take Cancel while the
            // modal box is open above it.
            if (form == nullptr || ui::testing::ShownMessageBox() != nullptr) return false;
            ClickLater(form->Get("btnCancel"));
            return true;
        },
    });
    // Returns only after Cancel in the third step; the result 1 reports that no session was
    // started.
    EXPECT_EQ(DoStartUp(1, "BQUORIN", &session_), 1);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(saved);
    EXPECT_EQ(program_shown, (work_ / "no-such-engine").string());
    EXPECT_EQ(timeout_shown, "30 Minutes");
    EXPECT_EQ(box_title, "Information");
    EXPECT_EQ(box_text, "Program does not exist.");
}

TEST_F(DialogsQtTest, ThePromptBoxTakesWhatIsTyped) {
    // The first reply asks a question, which opens the prompt box; the second ends the command.
    testing::ScriptedEngine engine({{"", "Name of the bank?\\help", 1}, {"", "", 0}});
    ConnectType session;
    std::snprintf(session.AppName, sizeof session.AppName, "PROMPTS");
    std::string prompt_shown;
    bool saved = false;
    ui::testing::StepScript script({
        [&] {
            ui::Form* form = ShownForm(PromptForm);
            if (form == nullptr || !qt_backend->WidgetShown(form->Get("txtValue"))) return false;
            // The click gives the text field the focus before the characters are sent to the form.
            qt_backend->SendClick(form->Get("txtValue"));
            qt_backend->SendText(*form, "WORK");
            return true;
        },
        [&] {
            ui::Form* form = ShownForm(PromptForm);
            // The characters arrive through the window system, so this step waits until the field
            // shows them all before it presses OK.
            if (form == nullptr || qt_backend->WidgetText(form->Get("txtValue")) != "WORK")
                return false;
            prompt_shown = qt_backend->WidgetText(form->Get("lblPrompt"));
            saved = qt_backend->Screenshot(*form, Picture("prompt_box.png"));
            ClickLater(form->Get("btnOK"));
            return true;
        },
    });
    EXPECT_EQ(DoMuteCmd(&session, "ACCEPT;"), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(saved);
    // The label shows the prompt only up to the backslash; "\help" is left out.
    EXPECT_EQ(prompt_shown, "Name of the bank?");
    // The first command is ACCEPT; itself and the second is the typed answer. The size is asserted
    // because the next line reads element 1.
    ASSERT_EQ(engine.commands.size(), 2u);
    EXPECT_EQ(engine.commands[1], "WORK");
}

TEST_F(DialogsQtTest, TheLogoShowsAtAStartAndClosesItself) {
    WriteLogin("TABLES", 1);
    bool saved = false;
    // This step only takes the picture and presses nothing; DoStartUp has to return without any
    // help.
    ui::testing::StepScript script({[&] {
        ui::Form* form = ShownForm(LogoForm);
        if (form == nullptr || !qt_backend->WidgetShown(form->Get("lblProduct"))) return false;
        qt_backend->Settle();
        saved = qt_backend->Screenshot(*form, Picture("logo.png"));
        return true;
    }});
    ASSERT_EQ(DoStartUp(1, "TABLES", &session_), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(saved);
    // The logo form must be unloaded, not just hidden, by the time the start returns.
    EXPECT_EQ(ui::App().FindForm(LogoForm), nullptr);
}

TEST_F(DialogsQtTest, BoxesOfBothStyles) {
    std::string title0, text0, title1, text1;
    // The first step answers the plain error box and the second the 3-D information box, matching
    // the two calls below.
    ui::testing::StepScript script({AnswerShownBox("error_box_plain.png", title0, text0),
                                    AnswerShownBox("information_box_3d.png", title1, text1)});
    ErrorBox(false, "Cannot start server.");
    InfoBox(true, "List saved.");
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(title0, "Error");
    EXPECT_EQ(text0, "Cannot start server.");
    EXPECT_EQ(title1, "Information");
    EXPECT_EQ(text1, "List saved.");
}

// A step that waits for the form and the control `ready`, saves the form's picture and
// clicks `close`.
std::function<bool()> Shoot(const char* form_name, const char* ready, const std::string& picture,
                            const char* close, bool& saved,
                            std::function<void(ui::Form&)> before = nullptr) {
    // The names are copied into the step, but the flag is a reference and must outlive the script.
    return [=, &saved] {
        ui::Form* form = ShownForm(form_name);
        // Until the form and its control are up the step does nothing, so the preparation below is
        // run once and not at each try.
        if (form == nullptr || !qt_backend->WidgetShown(form->Get(ready))) return false;
        // The preparation is optional; an empty function is skipped.
        if (before) before(*form);
        qt_backend->Settle();
        saved = qt_backend->Screenshot(*form, Picture(picture));
        ClickLater(form->Get(close));
        return true;
    };
}

TEST_F(DialogsQtTest, TheSmallDialogsInRealWindows) {
    bool about = false, combo = false, list = false, text = false, file = false, status = false;
    // One step for each dialog call below, in the same order. Some forms are closed with OK and
    // others with Cancel.
    ui::testing::StepScript script({
        Shoot(AboutForm, "btnOK", "about.png", "btnOK", about),
        Shoot(ComboBoxForm, "btnOK", "combo_box.png", "btnOK", combo),
        Shoot(ListBoxForm, "btnOK", "list_box.png", "btnOK", list),
        Shoot(TextBoxForm, "txtText", "text_box.png", "btnCancel", text),
        Shoot(FileOpenForm, "txtName", "file_open.png", "btnCancel", file),
        Shoot(StatusForm, "btnOK", "status.png", "btnOK", status),
    });
    DoAbout(1, "Quorin Tables");
    std::int16_t index = 1;
    DoComboBox(1, "Choose a Frequency", "Annual,Quarterly,Monthly", &index);
    // OK without a new choice leaves the index as it was passed in, here 1 and below 0.
    EXPECT_EQ(index, 1);
    index = 0;
    DoListBox(1, "Choose a Bank", "WORK,HISTORY,FORECAST", &index);
    EXPECT_EQ(index, 0);
    char out[255] = {};
    // The text and file dialogs are closed with Cancel, which they report as 1.
    EXPECT_EQ(DoTextBox(1, "Series", "Series name:", out), 1);
    EXPECT_EQ(DoFileOpen(1, "", "Listing", "LST", out), 1);
    // The status dialog is given a session filled in by hand, so this test starts no engine.
    ConnectType s;
    s.Style = 1;
    std::snprintf(s.AppName, sizeof s.AppName, "TABLES");
    std::snprintf(s.ProgramName, sizeof s.ProgramName, "/usr/lib/quorin/squor32");
    std::snprintf(s.WorkDir, sizeof s.WorkDir, "/home/analyst/data");
    DoStatus(&s);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(about && combo && list && text && file && status);
}

TEST_F(DialogsQtTest, TheEngineDialogsInRealWindows) {
    StartEngine();
    // Defines the two series and the list MAIN that the index, list editor and grid steps below
    // rely on.
    ASSERT_EQ(DoMuteCmd(session_,
                        "SET FREQ Q; SET PERIOD 2001Q1 2002Q4;"
                        " SERIES GDP 'gross domestic product' = 100, 101, 103, 104, 106, 107, "
                        "109, 111;"
                        " SERIES CPI 'consumer price index' = 1, 1.01, 1.02, 1.04, 1.05, 1.05, "
                        "1.07, 1.08;"
                        " LIST MAIN = GDP,CPI;"),
              0);
    char reply[64] = {};
    ASSERT_EQ(DialogCmd(session_, "PRINT GDP, CPI;", sizeof reply, reply, 0), 0);
    bool view = false, commands = false, index = false, editor = false, grid = false, save = false;
    ui::testing::StepScript script({
        Shoot(ViewForm, "txtView", "view.png", "btnClose", view),
        Shoot(CommandsForm, "txtOutput", "commands.png", "btnClose", commands,
              [](ui::Form& form) {
                  // Both boxes are filled directly and nothing is executed; the picture shows a
                  // console as it looks in use.
                  form.Get<ui::TextBox>("txtCommand").SetText("PRINT GDP;");
                  form.Get<ui::TextBox>("txtOutput")
                      .SetText("\r\n => SERIES X = GDP * 2;\r\n\r\n => TELL 'ready';\r\nready\r\n");
              }),
        Shoot(IndexForm, "btnIndex", "index.png", "btnCancel", index,
              [](ui::Form& form) {
                  form.Get<ui::TextBox>("txtKeyword1").SetText("product");
                  // Calls the click handler directly inside the step, so its work is done before
                  // Shoot takes the picture.
                  form.Get("btnIndex").events.Click();
              }),
        Shoot(ListForm, "btnLoad", "list_editor.png", "btnClose", editor,
              [](ui::Form& form) {
                  // MAIN is the list defined at the start of the test.
                  form.Get<ui::TextBox>("txtName").SetText("MAIN");
                  form.Get("btnLoad").events.Click();
              }),
        Shoot(SeriesForm, "grdData", "series_grid.png", "btnClose", grid),
        Shoot(SaveSeriesForm, "txtName", "save_series.png", "btnCancel", save),
    });
    // The calls follow the order of the steps; each returns when its step has closed the form.
    DoView(session_, "");
    DoCommands(session_);
    char names[128] = {}, type[16] = {};
    std::int16_t count = 0;
    DoIndex(session_, 3, 1, "Series,List", sizeof names, names, type, &count);
    DoList(session_);
    // The third column is an expression worked out from GDP, not a stored series.
    DoSeries(session_, "GDP,CPI,pch(GDP)");
    // The array has as many values as the count of 3 passed with it.
    const double values[3] = {1, 2, 3};
    DoSaveSeries(session_, "", "", "pch(gdp)", 3, values);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(view && commands && index && editor && grid && save);
}

TEST_F(DialogsQtTest, TheTransferDialogOnEachOfItsPages) {
    StartEngine();
    int pictures = 0;
    ui::testing::StepScript script({[&] {
        ui::Form* form = ShownForm("TTransferDialog");
        if (form == nullptr || !qt_backend->WidgetShown(form->Get("txtFile"))) return false;
        form->Get<ui::TextBox>("txtFile").SetText((work_ / "shown.tsf").string());
        // One entry to a line, ended by CR LF: a series, a list marked with "#" and a third entry.
        form->Get<ui::TextBox>("txtSeries").SetText("GDP\r\n#MAIN\r\nCPI-100");
        form->Get<ui::TextBox>("txtBefore").SetText("SET FREQ Q;");
        // Saves while the form is open, after the file name and the fields have been set; the file
        // is read at the end of the test.
        form->Get("btnSave").events.Click();
        auto& pages = form->Get<ui::TabStrip>("tabPages");
        for (int page = 0; page < 7; ++page) {
            pages.SetTab(page);
            qt_backend->Settle();
            // Counts only the pictures that were really saved, so a failed one shows in the total
            // of 7.
            pictures += qt_backend->Screenshot(
                            *form, Picture("transfer_" + std::to_string(page + 1) + ".png"))
                            ? 1
                            : 0;
        }
        ClickLater(form->Get("btnClose"));
        return true;
    }});
    EXPECT_EQ(DoTransfer(session_), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(pictures, 7);
    // Entries are numbered from 1 in the file, so the second line of the series box becomes
    // Series2.
    EXPECT_NE(testing::ReadAll(work_ / "shown.tsf").find("Series2=#MAIN"), std::string::npos);
}

// A step that waits for the form, shows each of its pages in turn with a picture of each, and
// clicks `close`.
std::function<bool()> ShootPages(const char* form_name, const char* ready,
                                 const std::string& prefix, int pages, const char* close,
                                 int& saved, std::function<void(ui::Form&)> before = nullptr) {
    // The counter is shared by reference, so several of these steps can add to one total.
    return [=, &saved] {
        ui::Form* form = ShownForm(form_name);
        if (form == nullptr || !qt_backend->WidgetShown(form->Get(ready))) return false;
        // Runs before the first page is shown, so what it fills in can be seen in the pictures.
        if (before) before(*form);
        for (int page = 0; page < pages; ++page) {
            // A form with a single page is not asked for a tab strip, which it may not have.
            if (pages > 1) form->Get<ui::TabStrip>("tabPages").SetTab(page);
            qt_backend->Settle();
            saved += qt_backend->Screenshot(
                         *form, Picture(prefix + "_" + std::to_string(page + 1) + ".png"))
                         ? 1
                         : 0;
        }
        ClickLater(form->Get(close));
        return true;
    };
}

TEST_F(DialogsQtTest, TheEngineDialogsOnEachOfTheirPages) {
    StartEngine();
    // Prepares what the dialogs show: a fitted equation set as the current one, and a compiled
    // model with a stored solution. The calls below depend on it, so the test stops if it fails.
    ASSERT_EQ(DoMuteCmd(session_,
                        "SET FREQ A; SET PERIOD 2001 2010;"
                        " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10;"
                        " SERIES G = 2, 3, 5, 4, 6, 8, 7, 9, 11, 12;"
                        " SERIES Y = 2, 3, 5, 4, 6, 8, 7, 9, 11, 12;"
                        " SERIES Z = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10;"
                        " EQUATION<AUTOFIT OFF> EQ1 'Output' Y = X, G; FIT;"
                        " SET EQUATION EQNNAME EQ1;"
                        " EQUATION <CONSTANT NO> YID Y = (X + G);"
                        " EQUATION <CONSTANT NO> ZID Z = (Y * 2);"
                        " MODEL SMALL = YID, ZID; SET MODEL MODNAME SMALL; COMPILE;"
                        " SOLVE <SOLUTION SOL CHAT NONE>;"),
              0);
    int pictures = 0;
    ui::testing::StepScript script({
        ShootPages(EquationForm, "txtName", "equation", 3, "btnClose", pictures,
                   [](ui::Form& form) {
                       // Retrieves the equation prepared above before the pages are pictured.
                       form.Get("btnRetrieve").events.Click();
                       form.Get<ui::TabStrip>("tabPages").SetTab(0);
                   }),
        ShootPages(SolveForm, "txtModel", "solve", 5, "btnClose", pictures),
        ShootPages(CompareForm, "btnCompare", "compare_solution", 1, "btnClose", pictures),
        ShootPages(OptionsForm, "btnOK", "options", 4, "btnCancel", pictures),
        ShootPages(ReceiveForm, "btnReceive", "receive", 4, "btnClose", pictures,
                   [](ui::Form& form) {
                       auto& grid = form.Get<ui::Grid>("grdSeries");
                       EXPECT_EQ(grid.TextMatrix(0, 0), "Series");
                       // One heading row and 50 rows for entries.
                       EXPECT_EQ(grid.rows(), 51);
                       EXPECT_EQ(grid.fixed_rows(), 1);
                       // Row 0 is the heading, so entries start at row 1. The first has a second
                       // name beside it and the second has none.
                       grid.SetTextMatrix(1, 0, "GDP");
                       grid.SetTextMatrix(1, 1, "GDP2");
                       grid.SetTextMatrix(2, 0, "CPI");
                   }),
        ShootPages(MakeLinkForm, "txtServer", "make_link", 1, "btnCancel", pictures,
                   [](ui::Form& form) {
                       form.Get<ui::TextBox>("txtServer").SetText("data.example");
                       form.Get<ui::ComboBox>("cboUseProxy").UserChoose(0);
                   }),
    });
    EXPECT_EQ(DoEquation(session_), 0);
    EXPECT_EQ(DoSolve(session_), 0);
    EXPECT_EQ(DoSolCompare(session_), 0);
    EXPECT_EQ(DoOptions(session_), 0);
    EXPECT_EQ(DoReceive(session_), 0);
    // Cancel gives 1 here, while DoOptions, closed with Cancel too, gives 0.
    EXPECT_EQ(DoMakeLink(session_), 1);
    EXPECT_TRUE(script.finished());
    // The pages of the six forms in the order of the script, 18 pictures in all.
    EXPECT_EQ(pictures, 3 + 5 + 1 + 4 + 4 + 1);
}

TEST_F(DialogsQtTest, InEditModeAValueIsTypedIntoTheGrid) {
    StartEngine();
    // Three values for the years 2001 to 2003, so the grid has a cell to type over.
    ASSERT_EQ(DoMuteCmd(session_, "SET FREQ A; SET PERIOD 2001 2003; SERIES E = 1, 2, 3;"), 0);
    std::string typed;
    bool saved = false;
    ui::testing::StepScript script({
        [&] {
            ui::Form* form = ShownForm(SeriesForm);
            if (form == nullptr || !qt_backend->WidgetShown(form->Get("grdData"))) return false;
            auto& grid = form->Get<ui::Grid>("grdData");
            // The cell is chosen and the grid given the focus before the keys are sent, as they go
            // to whatever has the focus in the form.
            grid.SetRow(2);
            grid.SetCol(1);
            form->SetFocus(grid);
            qt_backend->Settle();
            qt_backend->SendText(*form, "42");
            return true;
        },
        [&] {
            ui::Form* form = ShownForm(SeriesForm);
            if (form == nullptr) return false;
            // Noted at each try, so that if the cell never reads "42" the check after the dialog
            // shows what was there last.
            typed = form->Get<ui::Grid>("grdData").TextMatrix(2, 1);
            // The typed keys may not have arrived yet, so the picture and the close wait for the
            // full text.
            if (typed != "42") return false;
            qt_backend->Settle();
            saved = qt_backend->Screenshot(*form, Picture("series_grid_edit.png"));
            ClickLater(form->Get("btnClose"));
            return true;
        },
    });
    DoEditSeries(session_, "E", "", "", 1);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(typed, "42");
    EXPECT_TRUE(saved);
}

}  // namespace
}  // namespace quorin::dialogs

int main(int argc, char** argv) {
    // The runner is given the pointer that the fixture and the steps use, together with the folder
    // the pictures go to; its result becomes the exit code.
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_DIALOGS_QT_OUTPUT,
                                                   quorin::dialogs::qt_backend);
}
