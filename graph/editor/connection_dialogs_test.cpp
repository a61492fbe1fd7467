// The connection dialog and the password dialog driven headless: the fields as the settings
// fill them and store them back, the changes that conflict with an open session, and the
// Connect button against the real engine.
#include "graph/editor/connection_dialogs.h"

#include "graph/editor/chart_test_util.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

using testing::ChartSessionTest;

// Drives the real dialogs without a screen. WithDialog registers a callback for the form's name
// and then opens the dialog through the connection, so the callback runs while the form is shown,
// plays the user by setting controls and clicking buttons, and has to close the form before the
// call can return. Checks inside the callback look at the controls, and those after it look at
// what reached the connection and the stored settings. The password dialog's test registers its
// callback directly, since that dialog is opened by AskSessionPassword and not by the connection.
class ConnectionDialogTest : public ChartSessionTest {
  protected:
    // Shows the dialog on the connection; `act` plays the user and must close it.
    void WithDialog(std::function<void(ui::Form&)> act) {
        // The callback has to be registered before ShowProperties, because that call shows the
        // dialog and would otherwise find nobody to answer it.
        driver_->OnModal(ConnectionDialogName, std::move(act));
        connection_->ShowProperties();
    }
    static ui::TextBox& Text(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }
    static ui::CheckBox& Check(ui::Form& form, const char* name) {
        return form.Get<ui::CheckBox>(name);
    }
};

TEST_F(ConnectionDialogTest, FieldsShowTheSettingsAndOkStoresThem) {
    connection_->SetTimeout(60);
    // The explicit length keeps the embedded NULs, which a plain literal would cut at "A=1". Two
    // entries of three characters plus a NUL each make 8, and the closing NUL makes 9.
    connection_->SetEnvVars(std::string("A=1\0B=2\0\0", 9));
    WithDialog([&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Connection Properties");
        EXPECT_TRUE(form.Get<ui::OptionButton>("optConnType", 0).value());
        EXPECT_EQ(Text(form, "txtTimeOut").text(), "60");
        EXPECT_EQ(Check(form, "chkDisableTimeout").value(), 0);
        EXPECT_EQ(Text(form, "txtEnvVars").text(), "A=1\r\nB=2");
        EXPECT_EQ(Check(form, "chkPromptPassword").value(), 1);
        EXPECT_FALSE(form.Get("chkServ32").visible);
        EXPECT_FALSE(form.Get("btnOK").enabled()) << "unchanged";
        EXPECT_EQ(form.Get("btnCancel").caption, "Close");

        Text(form, "txtEnvVars").SetText("X=1\r\nY=2\r\nZ=3");
        EXPECT_TRUE(form.Get("btnOK").enabled());
        EXPECT_EQ(form.Get("btnCancel").caption, "Cancel");
        // Typing a password clears the prompt box and blanks alone tick it again, so the password
        // field counts as empty when it holds nothing but blanks.
        Text(form, "txtPassword").SetText("secret");
        EXPECT_EQ(Check(form, "chkPromptPassword").value(), 0);
        Text(form, "txtPassword").SetText("  ");
        EXPECT_EQ(Check(form, "chkPromptPassword").value(), 1);
        Text(form, "txtHostName").SetText("far.example");
        // The text box still says 60 here. Ticking the box overrides it, which is why the timeout
        // read back below is 0.
        Check(form, "chkDisableTimeout").SetValue(1);
        driver_->Click(form.Get("btnOK"));
    });
    // Line breaks come back as NULs: three entries of 4 bytes are 12, and the closing NUL makes
    // 13.
    EXPECT_EQ(connection_->EnvVars(), std::string("X=1\0Y=2\0Z=3\0\0", 13));
    EXPECT_EQ(connection_->Password(), "") << "the prompt box was ticked";
    EXPECT_EQ(connection_->Timeout(), 0);
    EXPECT_EQ(connection_->Host(), "far.example");
    EXPECT_EQ(testing::Stored("UnixLogin", "HostName"), "far.example");
}

TEST_F(ConnectionDialogTest, TimeoutTextIsRoundedHalvesToEven) {
    struct timeout_case {
        const char* typed;
        int minutes;
    };
    // 7.5 and 6.5 tell the rounding rules apart: rounding halves up would turn 6.5 into 7, while
    // halves to even give 8 and 6. Empty text and text without a number both store 0.
    const timeout_case cases[] = {{"7.5", 8}, {"", 0}, {"6.5", 6}, {"12", 12}, {"abc", 0}};
    for (const timeout_case& c : cases) {
        WithDialog([&](ui::Form& form) {
            Text(form, "txtTimeOut").SetText(c.typed);
            // Setting the text unticks the box even when the dialog opened with it ticked, as it
            // does for "6.5", which follows the case that stored 0.
            EXPECT_EQ(Check(form, "chkDisableTimeout").value(), 0);
            driver_->Click(form.Get("btnOK"));
        });
        EXPECT_EQ(connection_->Timeout(), c.minutes) << c.typed;
    }
    // A timeout of 0 is displayed as an empty text with the disable box ticked, not as "0".
    connection_->SetTimeout(0);
    WithDialog([&](ui::Form& form) {
        EXPECT_EQ(Text(form, "txtTimeOut").text(), "");
        EXPECT_EQ(Check(form, "chkDisableTimeout").value(), 1);
        driver_->Click(form.Get("btnCancel"));
    });
}

TEST_F(ConnectionDialogTest, CloseStoresNothing) {
    WithDialog([&](ui::Form& form) {
        Text(form, "txtUserName").SetText("nobody");
        driver_->Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(connection_->User(), "");
}

TEST_F(ConnectionDialogTest, ChangesThatTouchTheOpenSessionAskFirst) {
    struct conflict_case {
        const char* what;
        std::function<void(ui::Form&)> change;
        int answer;  // 0: no question
        bool connected_after;
        bool dialog_open_after;
    };
    // Each row starts from an open local session. The rows cover a field of the other connection
    // type, a field common to both, a field of the type in use, and the type itself; the last two
    // raise the question.
    const conflict_case cases[] = {
        {"remote field, local session", [](ui::Form& f) { Text(f, "txtHostName").SetText("h"); }, 0,
         true, true},
        {"general field", [](ui::Form& f) { Check(f, "chkAuto").SetValue(1); }, 0, true, true},
        {"local field, cancelled", [](ui::Form& f) { Text(f, "txtLocalProgName").SetText("p"); },
         platform::AnswerCancel, true, false},
        {"type, accepted",
         [](ui::Form& f) { f.Get<ui::OptionButton>("optConnType", 1).SetValue(true); },
         platform::AnswerOk, false, true},
    };
    for (const conflict_case& c : cases) {
        // An accepted question ends the session, so the connection is made again whenever the
        // previous row left it closed.
        if (!connection_->IsConnected()) ConnectLocal();
        // The driver's list of boxes grows through the whole test, so each row compares against
        // the count at its own start.
        const std::size_t boxes = driver_->boxes().size();
        bool open_after = false;
        WithDialog([&](ui::Form& form) {
            // The answer must be waiting before the change is made, because the question comes up
            // while the control is being set.
            if (c.answer != 0) driver_->AnswerBox(c.answer, TerminateQuestion);
            c.change(form);
            // Answering Cancel to the question closes the dialog as well. The Cancel button is
            // therefore clicked only if the form is still visible.
            open_after = form.visible();
            if (open_after) driver_->Click(form.Get("btnCancel"));
        });
        EXPECT_EQ(driver_->boxes().size(), boxes + (c.answer != 0 ? 1u : 0u)) << c.what;
        EXPECT_EQ(connection_->IsConnected(), c.connected_after) << c.what;
        EXPECT_EQ(open_after, c.dialog_open_after) << c.what;
    }
}

TEST_F(ConnectionDialogTest, ConnectButtonConnectsAndTellsTheMainWindowToo) {
    WithDialog([&](ui::Form& form) {
        Check(form, "chkAuto").SetValue(1);
        driver_->Click(form.Get("btnConnect"));
        EXPECT_TRUE(connection_->IsConnected());
        EXPECT_EQ(form.Get("btnConnect").caption, "Dis&connect");
        EXPECT_EQ(form.Get("lblTxtStatus").caption, "Connected");
        // Connecting stores the edited fields first, so the tick in chkAuto is no longer a pending
        // change and OK goes grey.
        EXPECT_FALSE(form.Get("btnOK").enabled()) << "stored by the connect";
        EXPECT_EQ(form.Get("btnCancel").caption, "Close");
        driver_->Click(form.Get("btnConnect"));
        EXPECT_FALSE(connection_->IsConnected());
        EXPECT_EQ(form.Get("lblTxtStatus").caption, "Disconnected");
        driver_->Click(form.Get("btnCancel"));
    });
    // The main window's notifyee hears of both the connect and the disconnect made from the
    // dialog, in that order, and is still the connection's notifyee after the dialog has closed.
    EXPECT_EQ(notifyee_.told, (std::vector<bool>{true, false}));
    EXPECT_EQ(connection_->Notifyee(), &notifyee_);
    EXPECT_EQ(testing::Stored("Login", "AutoStart"), "1");
}

TEST_F(ConnectionDialogTest, BrowseReplacesTheLocalProgramOnlyWhenAFileIsChosen) {
    const std::string program = (folder_ / "engine.exe").string();
    std::ofstream(program) << "x";
    // The answers are used in order: the first Browse click is cancelled and the second gets the
    // file.
    driver_->CancelFileDialog();
    driver_->AnswerFile(program);
    WithDialog([&](ui::Form& form) {
        const std::string before = Text(form, "txtLocalProgName").text();
        driver_->Choose(form.Get("tabPages"), 1);
        driver_->Click(form.Get("btnBrowse"));
        EXPECT_EQ(Text(form, "txtLocalProgName").text(), before) << "cancelled";
        driver_->Click(form.Get("btnBrowse"));
        EXPECT_EQ(Text(form, "txtLocalProgName").text(), program);
        driver_->Click(form.Get("btnOK"));
    });
    // ASSERT stops the test here if a request is absent, since the next line indexes the list.
    ASSERT_EQ(driver_->file_requests().size(), 2u);
    EXPECT_EQ(driver_->file_requests()[0].title, "Browse");
    EXPECT_EQ(connection_->LocalProgram(), program);
}

TEST_F(ConnectionDialogTest, PasswordDialogClosedFromItsMenuCountsAsCancel) {
    driver_->OnModal(PasswordDialogName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Connect to Remote Quorin Server");
        form.Get<ui::TextBox>("txtPassword").SetText("typed");
        driver_->Close(form);
        // Closing from the menu leaves the form loaded. The typed text is still there, yet the
        // call below must report false.
        EXPECT_TRUE(form.loaded());
    });
    std::string password;
    EXPECT_FALSE(AskSessionPassword("me@there", password));
}

}  // namespace
}  // namespace quorin::chart
