// The client commands' boxes and list forms in real windows: the Qt backend on an X server of
// the test's own (xvfb-run). Each window is answered as a user would (clicks and typing through
// the backend's window-system input) and saved as a PNG.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <sstream>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "invoke/client_commands.h"
#include "invoke/exp_table.h"
#include "invoke/htm_index_dialog.h"
#include "invoke/module_shell.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// Runs the client commands and two dialogs in real Qt windows, with scripted steps in place of a
// person. A test builds a StepScript, then makes the call that opens the modal window; while that
// call waits, the steps find the window, act on it and save its picture. Afterwards the test
// compares the assigned text or the return value and checks that the script finished. The tests
// share one backend pointer, which the call in main fills in and the fixture attaches to the app.
// Two tests differ: one starts and closes another program's window, the other paints stored pages
// without a form.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::invoke {
namespace {

// Null until main passes it to RunRealWindowTests; nothing else here sets it, and the tests use it
// without a check, so they have to be started through this main.
ui::QtBackend* qt_backend = nullptr;

std::string Picture(const std::string& name) {
    return std::string(QUORIN_INVOKE_QT_OUTPUT) + "/" + name;
}

// Clicks after the current timer step has returned.
void ClickLater(ui::Control& control) {
    // The timer holds a reference, so the control's form must stay loaded until the event loop
    // turns. Clicking inside the step could unload the form while the step is still using it.
    QTimer::singleShot(0, [&control] { qt_backend->SendClick(control); });
}

ui::Form* ShownForm(const char* name) {
    return ui::testing::ShownForm(*qt_backend, name);
}

// The commands sent to the engine.
struct RecordingSession : CommandSession {
    std::vector<std::string> executed;
    bool Execute(const std::string& command) override {
        executed.push_back(command);
        return true;
    }
    // The queries give fixed no-data answers. A series command tested here would need scripted
    // values first.
    std::int32_t PeriodCount() override { return 0; }
    bool ComputeValues(const std::string&, std::int32_t, std::vector<double>&) override {
        return false;
    }
    bool StoreSeries(const std::string&, const std::string&, const std::string&,
                     const std::vector<double>&) override {
        return false;
    }
    std::string FrequencyLetter() override { return ""; }
};

class ClientCommandsQtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
    }
    void TearDown() override {
        // Forms are unloaded while the backend that owns their windows is still attached;
        // detaching it first would leave them nothing to close through.
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
    }
    // The text the command assigned.
    std::string Assigned(const std::string& request) {
        // Cleared for each request, so the count below belongs to this request alone.
        session_.executed.clear();
        EXPECT_EQ(RunClientCommand(session_, request), kSilentAnswer);
        // A wrong count comes back as a text such as "(0 sent)", so the caller's comparison fails
        // and shows what happened.
        if (session_.executed.size() != 1)
            return "(" + std::to_string(session_.executed.size()) + " sent)";
        const std::string& sent = session_.executed[0];
        const std::string head = "ASSIGN <GLOBAL> WQUORIN String \"";
        if (sent.rfind(head, 0) != 0) return sent;
        // Drops the head and the closing quote and semicolon, two characters: a command ending in
        // String "NO"; gives NO. The engine's escapes stay in the text.
        return sent.substr(head.size(), sent.size() - head.size() - 2);
    }
    RecordingSession session_;
};

TEST_F(ClientCommandsQtTest, TheListFormsAnswerTheUsersChoice) {
    ui::testing::StepScript single(
        {[] {
             ui::Form* form = ShownForm("frmListBox");
             // The script is set up before the form exists, so this step returns false until the
             // list is on the screen.
             if (form == nullptr || !qt_backend->WidgetShown(form->Get("lstItems"))) return false;
             qt_backend->Settle();
             EXPECT_EQ(qt_backend->WidgetText(form->Get("lstItems")), "A");
             // Items count from 0, so 1 is "B(1,2)", whose comma inside the brackets does not
             // split the list.
             qt_backend->SendItemClick(form->Get("lstItems"), 1);
             return true;
         },
         [] {
             ui::Form* form = ShownForm("frmListBox");
             // The click travels through the window system and arrives later, so the step returns
             // false until the selection shows it.
             if (qt_backend->WidgetText(form->Get("lstItems")) != "B(1,2)") return false;
             qt_backend->Settle();
             EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmListBox.png")));
             ClickLater(form->Get("btnOK"));
             return true;
         }});
    EXPECT_EQ(Assigned("Command=LISTBOX List='A,B(1,2),C' Title='Choose a series'"), "B(1,2)");
    EXPECT_TRUE(single.finished());

    ui::testing::StepScript several(
        {[] {
             ui::Form* form = ShownForm("frmMultBox");
             if (form == nullptr || !qt_backend->WidgetShown(form->Get("lstItems"))) return false;
             qt_backend->SendItemClick(form->Get("lstItems"), 1);
             return true;
         },
         [] {
             // Ctrl held: the fourth item joins the second.
             ui::Form* form = ShownForm("frmMultBox");
             // This choice goes straight to the list control instead of through the window system;
             // the second argument, 2, stands for Ctrl. Index 3 is GOV, added to CONS at index 1,
             // which gives "CONS,GOV".
             form->Get<ui::ListBox>("lstItems").UserChoose(3, 2);
             return true;
         },
         [] {
             ui::Form* form = ShownForm("frmMultBox");
             qt_backend->Settle();
             EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmMultBox.png")));
             ClickLater(form->Get("btnOK"));
             return true;
         }});
    EXPECT_EQ(Assigned("Command=MULTBOX List=GDP,CONS,INV,GOV,EXP Title='Choose series'"),
              "CONS,GOV");
    EXPECT_TRUE(several.finished());

    ui::testing::StepScript closed({[] {
        ui::Form* form = ShownForm("frmListBox");
        if (form == nullptr) return false;
        // Closing the window without a button counts as no choice, and the command assigns an
        // empty text.
        qt_backend->SendClose(*form);
        return true;
    }});
    EXPECT_EQ(Assigned("Command=LISTBOX List=A,B"), "");
    EXPECT_TRUE(closed.finished());
}

TEST_F(ClientCommandsQtTest, TheInputAndMessageBoxesAnswerAsTheUserDid) {
    ui::testing::StepScript typing(
        {[] {
             ui::Form* form = ShownForm("frmInputBox");
             if (form == nullptr || !qt_backend->WidgetShown(form->Get("txtValue"))) return false;
             qt_backend->SendText(*form, "a \"quoted\"; text");
             return true;
         },
         [] {
             ui::Form* form = ShownForm("frmInputBox");
             qt_backend->Settle();
             EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmInputBox.png")));
             ClickLater(form->Get("btnOK"));
             return true;
         }});
    EXPECT_EQ(Assigned("Command=INPUTBOX Prompt='Name the series' Title='QUORIN Windows'"),
              "a ~\"quoted~\"; text");
    EXPECT_TRUE(typing.finished());

    ui::testing::StepScript answer({[] {
        // The message box is a plain QMessageBox and no named form, so it is looked up among the
        // application's visible top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr || !box->isVisible()) continue;
            box->grab().save(QString::fromStdString(Picture("msgbox_yes_no.png")));
            QAbstractButton* no = box->button(QMessageBox::No);
            if (no == nullptr) return false;
            // The click waits for the event loop so that this step returns before the box closes.
            // Passing the button as context drops the click if the button is gone by then.
            QTimer::singleShot(0, no, [no] { no->click(); });
            return true;
        }
        return false;
    }});
    // 36 is 32 + 4; the 4 asks for the Yes and No buttons, and No is the one clicked above.
    EXPECT_EQ(Assigned("Command=MSGBOX Text='Replace the series?' Buttons=36"), "NO");
    EXPECT_TRUE(answer.finished());
}

// Our test program registers its window; SHELLSTART starts it while the client's windows
// keep their events, and SHELLCLOSE closes it by part of its title.
TEST_F(ClientCommandsQtTest, AWindowOfOurProgramsIsStartedAndClosedByTitle) {
    // The process number keeps the service names of test runs at the same time apart.
    const std::string service = "invokeqt" + std::to_string(::getpid());
    session_.executed.clear();
    EXPECT_EQ(RunClientCommand(session_, "Command=SHELLSTART File=" + std::string(QUORIN_DDE_PEER) +
                                             " Arg='server " + service + "' Title='tables'"),
              kSilentAnswer);
    EXPECT_EQ(RunClientCommand(session_, "Command=SHELLCLOSE Title='QUORIN Tables'"),
              kSilentAnswer);
    // The list was cleared once before both requests, so it holds one status 0 from the start and
    // one from the close, in that order.
    const std::vector<std::string> want = {"ASSIGN <GLOBAL> WQUORIN DIRECT 0;",
                                           "ASSIGN <GLOBAL> WQUORIN DIRECT 0;"};
    EXPECT_EQ(session_.executed, want);
    // Closing takes effect in another process, so the test polls for up to 50 times 100 ms, about
    // 5 seconds, with events running.
    for (int i = 0; i < 50 && TitledWindowExists("QUORIN Tables"); ++i)
        PauseWithEvents(100);
    EXPECT_FALSE(TitledWindowExists("QUORIN Tables"));
}

// The export-table dialog on the engine's settings: the format chosen by the user follows
// into the export file's name and the options that apply to it.
TEST_F(ClientCommandsQtTest, TheExportTableDialogShowsItsOptionsAndCancels) {
    // The first port answers the format query with HTM and other queries with nothing; the second
    // accepts whatever command it gets.
    ExpTablePorts ports{[](const std::string& query) {
                            return query == "Current ExpTable Format" ? std::string("HTM")
                                                                      : std::string("");
                        },
                        [](const std::string&) { return true; }};
    ui::testing::StepScript steps(
        {[] {
             ui::Form* form = ShownForm(kExpTableForm);
             if (form == nullptr || !qt_backend->WidgetShown(form->Get("txtTable"))) return false;
             form->Get<ui::TextBox>("txtTable").SetText("sales.tbl");
             form->Get<ui::TextBox>("txtFile").SetText("sales.htm");
             form->Get<ui::TextBox>("txtBackground").SetText("paper.gif");
             return true;
         },
         [] {
             ui::Form* form = ShownForm(kExpTableForm);
             qt_backend->Settle();
             EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmExpTable.png")));
             // Index 2 is the CSV entry. The next step finds the ending of sales.htm changed to
             // sales.csv, with the name itself kept.
             form->Get<ui::ComboBox>("cboFormat").UserChoose(2);
             return true;
         },
         [] {
             ui::Form* form = ShownForm(kExpTableForm);
             EXPECT_EQ(form->Get<ui::TextBox>("txtFile").text(), "sales.csv");
             qt_backend->Settle();
             EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmExpTable_csv.png")));
             ClickLater(form->Get("cmdCancel"));
             return true;
         }});
    // The dialog was cancelled and the call still returns true, so true does not mean that a table
    // was exported.
    EXPECT_TRUE(ShowExpTableDialog(ports));
    EXPECT_TRUE(steps.finished());
}

// The HTML index dialog: a picture of each of its four tabs, then Close.
TEST_F(ClientCommandsQtTest, TheHtmlIndexDialogShowsEachTab) {
    std::vector<std::function<bool()>> script = {[] {
        ui::Form* form = ShownForm(kHtmIndexForm);
        if (form == nullptr || !qt_backend->WidgetShown(form->Get("txtIndex"))) return false;
        form->Get<ui::TextBox>("txtIndex")
            .SetText("Prices;prices.htm\r\nLabour\r\n  Wages;wages\r\n  Hours;hours\r\n");
        return true;
    }};
    const char* tabs[] = {"file", "options", "font", "buttons"};
    for (int tab = 0; tab < 4; ++tab) {
        // Switching and taking the picture are separate steps, so events can run in between and
        // the new tab is drawn. The tab number is captured by value because the loop goes on
        // before the steps run.
        script.push_back([tab] {
            ui::Form* form = ShownForm(kHtmIndexForm);
            form->Get<ui::TabStrip>("tabIndex").SetTab(tab);
            return true;
        });
        // The tab names are captured by reference; the array outlives the steps because the dialog
        // call below returns before the test body ends.
        script.push_back([tab, &tabs] {
            ui::Form* form = ShownForm(kHtmIndexForm);
            qt_backend->Settle();
            EXPECT_TRUE(qt_backend->Screenshot(
                *form, Picture(std::string("frmHtmIndex_") + tabs[tab] + ".png")));
            return true;
        });
    }
    script.push_back([] {
        // The text changed: closing asks whether to save it; the answer is No.
        ui::Form* form = ShownForm(kHtmIndexForm);
        ClickLater(form->Get("cmdClose"));
        return true;
    });
    script.push_back([] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr || !box->isVisible()) continue;
            QAbstractButton* no = box->button(QMessageBox::No);
            if (no == nullptr) return false;
            QTimer::singleShot(0, no, [no] { no->click(); });
            return true;
        }
        return false;
    });
    ui::testing::StepScript steps(std::move(script));
    EXPECT_TRUE(ShowHtmIndexDialog());
    EXPECT_TRUE(steps.finished());
}

// The golden pages of the HTML index drawn by Qt's rich-text engine, for a person to look at.
TEST_F(ClientCommandsQtTest, TheBuiltIndexPagesRenderAsHtml) {
    for (const char* page : {"simple/Index.htm", "drilldown/Index2.htm", "menu/Index1.htm"}) {
        std::ifstream in(std::string(QUORIN_HTML_INDEX_FIXTURES) + "/" + page, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // A missing page also reads as empty, so this stops the test before it paints a blank
        // picture.
        ASSERT_FALSE(bytes.str().empty()) << page;
        QTextDocument document;
        document.setHtml(QString::fromLatin1(bytes.str().c_str()));
        document.setTextWidth(520);
        // The image is 40 pixels wider and 20 higher than the laid-out text, whose height is known
        // once the width of 520 is set.
        QImage image(560, static_cast<int>(document.size().height()) + 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        document.drawContents(&painter);
        painter.end();
        std::string name = std::string("html_index_") + page;
        // The folder's slash would name a folder that need not exist: simple/Index.htm becomes
        // html_index_simple_Index.htm.png.
        name.replace(name.find('/'), 1, "_");
        EXPECT_TRUE(image.save(QString::fromStdString(Picture(name + ".png"))));
    }
}

}  // namespace
}  // namespace quorin::invoke

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_INVOKE_QT_OUTPUT,
                                                   quorin::invoke::qt_backend);
}
