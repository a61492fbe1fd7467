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

#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "ui_qt_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::dialogs {
namespace {

ui::QtBackend* qt_backend = nullptr;

std::string Picture(const std::string& name) {
    return std::string(QUORIN_DIALOGS_QT_OUTPUT) + "/" + name;
}

// Steps run in order from a timer inside the modal loops; each answers true when it is done.
class Script {
  public:
    explicit Script(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (next_ < steps_.size() && steps_[next_]()) ++next_;
        });
        timer_.start();
    }
    bool finished() const { return next_ == steps_.size(); }

  private:
    QTimer timer_;
    std::vector<std::function<bool()>> steps_;
    std::size_t next_ = 0;
};

// The message box on screen, if any.
QMessageBox* ShownBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

// A step that saves the box's picture, notes its title and text, and presses its first button.
std::function<bool()> AnswerShownBox(const std::string& picture, std::string& title,
                                     std::string& text) {
    return [picture, &title, &text] {
        QMessageBox* box = ShownBox();
        if (box == nullptr) return false;
        title = box->windowTitle().toStdString();
        text = box->text().toStdString();
        box->grab().save(QString::fromStdString(Picture(picture)));
        QAbstractButton* button = box->buttons().first();
        QTimer::singleShot(0, button, [button] { button->click(); });
        return true;
    };
}

// Clicks after the current timer step has returned: a click that opens a modal box runs that
// box's loop, and a timer does not fire again inside its own call.
void ClickLater(ui::Control& control) {
    QTimer::singleShot(0, [&control] { qt_backend->SendClick(control); });
}

ui::Form* ShownForm(const char* name) {
    ui::Form* form = ui::App().FindForm(name);
    if (form == nullptr || !form->visible() || qt_backend->WindowId(*form) == 0) return nullptr;
    return form;
}

class DialogsQtTest : public testing::DialogsTest {
  protected:
    void SetUp() override {
        testing::DialogsTest::SetUp();
        ui::App().SetBackend(qt_backend);
    }
    void TearDown() override {
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        testing::DialogsTest::TearDown();
    }
};

TEST_F(DialogsQtTest, TheConnectDialogRefusesAMissingProgramAndCancels) {
    WriteLogin("BQUORIN", 0, 3, (work_ / "no-such-engine").string());
    std::string program_shown, timeout_shown, box_title, box_text;
    bool saved = false;
    Script script({
        [&] {
            ui::Form* form = ShownForm(ConnectForm);
            if (form == nullptr || !qt_backend->WidgetShown(form->Get("btnOK"))) return false;
            qt_backend->Settle();
            program_shown = qt_backend->WidgetText(form->Get("txtProgram"));
            timeout_shown = qt_backend->WidgetText(form->Get("cboTimeout"));
            saved = qt_backend->Screenshot(*form, Picture("connect_dialog.png"));
            ClickLater(form->Get("btnOK"));
            return true;
        },
        AnswerShownBox("program_missing_box.png", box_title, box_text),
        [&] {
            ui::Form* form = ShownForm(ConnectForm);
            if (form == nullptr || ShownBox() != nullptr) return false;
            ClickLater(form->Get("btnCancel"));
            return true;
        },
    });
    EXPECT_EQ(DoStartUp(1, "BQUORIN", &session_), 1);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(saved);
    EXPECT_EQ(program_shown, (work_ / "no-such-engine").string());
    EXPECT_EQ(timeout_shown, "30 Minutes");
    EXPECT_EQ(box_title, "Information");
    EXPECT_EQ(box_text, "Program does not exist.");
}

TEST_F(DialogsQtTest, ThePromptBoxTakesWhatIsTyped) {
    testing::ScriptedEngine engine({{"", "Name of the bank?\\help", 1}, {"", "", 0}});
    ConnectType session;
    std::snprintf(session.AppName, sizeof session.AppName, "PROMPTS");
    std::string prompt_shown;
    bool saved = false;
    Script script({
        [&] {
            ui::Form* form = ShownForm(PromptForm);
            if (form == nullptr || !qt_backend->WidgetShown(form->Get("txtValue"))) return false;
            qt_backend->SendClick(form->Get("txtValue"));
            qt_backend->SendText(*form, "WORK");
            return true;
        },
        [&] {
            ui::Form* form = ShownForm(PromptForm);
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
    EXPECT_EQ(prompt_shown, "Name of the bank?");
    ASSERT_EQ(engine.commands.size(), 2u);
    EXPECT_EQ(engine.commands[1], "WORK");
}

TEST_F(DialogsQtTest, TheLogoShowsAtAStartAndClosesItself) {
    WriteLogin("TABLES", 1);
    bool saved = false;
    Script script({[&] {
        ui::Form* form = ShownForm(LogoForm);
        if (form == nullptr || !qt_backend->WidgetShown(form->Get("lblProduct"))) return false;
        qt_backend->Settle();
        saved = qt_backend->Screenshot(*form, Picture("logo.png"));
        return true;
    }});
    ASSERT_EQ(DoStartUp(1, "TABLES", &session_), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(saved);
    EXPECT_EQ(ui::App().FindForm(LogoForm), nullptr);
}

TEST_F(DialogsQtTest, BoxesOfBothStyles) {
    std::string title0, text0, title1, text1;
    Script script({AnswerShownBox("error_box_plain.png", title0, text0),
                   AnswerShownBox("information_box_3d.png", title1, text1)});
    ErrorBox(false, "Cannot start server.");
    InfoBox(true, "List saved.");
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(title0, "Error");
    EXPECT_EQ(text0, "Cannot start server.");
    EXPECT_EQ(title1, "Information");
    EXPECT_EQ(text1, "List saved.");
}

}  // namespace
}  // namespace quorin::dialogs

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_DIALOGS_QT_OUTPUT,
                                                   quorin::dialogs::qt_backend);
}
