// The connection, password, working-folder, session-information and prompt forms, driven
// headless as a user would.
#include "frontend/session/connect_forms.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "frontend/session/profile_store.h"
#include "frontend/session/prompt_form.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;

// Runs the forms without a screen and checks both the session and the stored profile. A test first
// gives the driver a handler for a form name, then shows the form; the handler plays the user
// while the modal call is waiting, and the checks on results follow once it returns. Each test has
// its own temporary folder, profile and session, so the order of the tests does not matter.
class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/connect_forms_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The profile is kept under this folder, so it must be set before anything reads or writes
        // settings; each test thereby starts with the built-in defaults.
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        driver_ = std::make_unique<ui::UiDriver>();
        driver_->SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
        session_.message_title = "QUORIN Windows";
        RegisterConnectForms(session_);
    }
    void TearDown() override {
        // Forms go first, while the driver and the session their handlers refer to still exist;
        // the folder is removed last, and a failure to remove it is ignored.
        ui::App().UnloadAll();
        driver_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Stored(const char* section, const char* key) {
        int not_found = 0;
        return IniReadString(ProfileFileName, section, key, "<none>", not_found);
    }
    fs::path folder_;
    std::unique_ptr<ui::UiDriver> driver_;
    ServerSession session_;
};

TEST_F(FormsTest, ConnectFormSavesAHostLoginAndAsksThePassword) {
    // The handler must be in place before ShowConnectForms, because the modal call does not return
    // until the form is answered.
    driver_->OnModal(ConnectFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "QUORIN Connection");
        auto& windows_only = form.Get<ui::CheckBox>("chkWindowsOnly");
        EXPECT_TRUE(windows_only.visible);
        EXPECT_EQ(windows_only.value(), 0) << "host logins are offered by default";
        EXPECT_FALSE(form.Get("cmdFiles").enabled());
        EXPECT_TRUE(form.Get("txtHost").enabled());
        EXPECT_EQ(form.Get<ui::TextBox>("txtProgram").text(), "quorin");
        EXPECT_EQ(form.Get<ui::TextBox>("txtSpool").text(), "quorin.out");
        // Without a host the form stays, naming what is missing.
        driver_->AnswerBox(platform::AnswerOk, "Host Name is Required");
        driver_->Click(form.Get("cmdOK"));
        EXPECT_TRUE(form.visible());
        driver_->Type(form.Get("txtHost"), "calc.example");
        driver_->AnswerBox(platform::AnswerOk, "User Name is Required");
        driver_->Click(form.Get("cmdOK"));
        driver_->Type(form.Get("txtUser"), "ann");
        auto& timeout = form.Get<ui::TextBox>("txtTimeOut");
        // The box holds the default 60; clearing it first makes the typed keys the whole text, so
        // "9x99" ends as 999.
        timeout.SetText("");
        driver_->Type(timeout, "9x99");  // the letter is discarded
        EXPECT_EQ(timeout.text(), "999");
        driver_->Click(form.Get("cmdOK"));
    });
    driver_->OnModal(PasswordFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "\"calc.example\" Connection for \"ann\"");
        EXPECT_EQ(form.Get<ui::TextBox>("txtPassword").password_char, '*');
        driver_->Type(form.Get("txtPassword"), "open sesame");
        driver_->Click(form.Get("cmdOK"));
    });
    EXPECT_TRUE(ShowConnectForms(session_));
    EXPECT_FALSE(session_.windows_login);
    EXPECT_EQ(session_.host, "calc.example");
    EXPECT_EQ(session_.password, "open sesame");
    // The form accepts 999, and its OK handler cuts it to LongestTimeoutMinutes before both the
    // session and the profile get it.
    EXPECT_EQ(session_.timeout, 500) << "held to 500 minutes";
    EXPECT_EQ(session_.service, "quorin");
    EXPECT_EQ(Stored("UnixLogin", "HostName"), "calc.example");
    EXPECT_EQ(Stored("UnixLogin", "TimeOut"), "500");
    EXPECT_EQ(Stored("Login", "LocalServer"), "0");
    // The password stays in the session and is not written to the profile.
    EXPECT_EQ(Stored("UnixLogin", "Password"), "<none>");
}

TEST_F(FormsTest, TimeOutBoxAndIdleCheckFollowEachOther) {
    driver_->OnModal(ConnectFormName, [&](ui::Form& form) {
        // The click switches to the WindowsLogin section, so the program box changes to that
        // section's default and the host boxes are disabled.
        driver_->Click(form.Get("chkWindowsOnly"));
        EXPECT_TRUE(form.Get("cmdFiles").enabled());
        EXPECT_FALSE(form.Get("txtHost").enabled());
        EXPECT_EQ(form.Get<ui::TextBox>("txtProgram").text(), "c:\\wquor32\\squor32.exe");
        auto& idle = form.Get<ui::CheckBox>("chkIdle");
        auto& timeout = form.Get<ui::TextBox>("txtTimeOut");
        EXPECT_EQ(idle.value(), 1) << "the default of 60 minutes";
        // One change runs through two handlers: "007" reads back as "7", so Change unchecks the
        // idle box, and that box's Click disables the text box.
        timeout.SetText("007");
        EXPECT_EQ(idle.value(), 0) << "leading zeros are no plain number";
        EXPECT_FALSE(timeout.enabled());
        driver_->Click(idle);
        EXPECT_TRUE(timeout.enabled());
        EXPECT_EQ(timeout.text(), "") << "a text that is not its number is emptied";
        driver_->Type(timeout, "15");
        // The second click unchecks the box while 15 is still in the text, which shows that the
        // check box and not the text decides what OK stores.
        driver_->Click(idle);
        driver_->Click(form.Get("cmdOK"));
    });
    EXPECT_TRUE(ShowConnectForms(session_));
    EXPECT_EQ(session_.timeout, 0) << "an unchecked idle box stores no time-out";
    EXPECT_EQ(Stored("WindowsLogin", "TimeOut"), "0");
    // The profile holds a true setting as -1 and a false one as 0.
    EXPECT_EQ(Stored("Login", "LocalServer"), "-1");
}

TEST_F(FormsTest, LocalOnlyInstallationShowsTheShortFormAndCancelWritesNothing) {
    // This setting must be in the profile before the form loads, because Load reads it and then
    // hides the choice of login.
    IniWriteString(ProfileFileName, "Login", "LocalDaemon", "1");
    driver_->OnModal(ConnectFormName, [&](ui::Form& form) {
        EXPECT_FALSE(form.Get("chkWindowsOnly").visible);
        EXPECT_FALSE(form.Get("fraUnix").visible);
        EXPECT_EQ(form.height(), 2400);
        EXPECT_TRUE(form.Get("cmdDir").enabled());
        form.Get<ui::TextBox>("txtProgram").SetText("changed");
        driver_->Click(form.Get("cmdCancel"));
    });
    EXPECT_FALSE(ShowConnectForms(session_));
    EXPECT_EQ(Stored("WindowsLogin", "ProgramName"), "<none>");
    // Cancel does not undo this: loading the form had already set windows_login from the check
    // box.
    EXPECT_TRUE(session_.windows_login);
}

TEST_F(FormsTest, WorkDirFormFillsTheConnectionFormsFolder) {
    fs::create_directory(folder_ / "data");
    // A stored Windows login opens the form with the check box set; otherwise cmdDir would be
    // disabled and could not be clicked.
    IniWriteInt(ProfileFileName, "Login", "LocalServer", -1);
    IniWriteString(ProfileFileName, "WindowsLogin", "WorkDir", folder_.string());
    driver_->OnModal(ConnectFormName, [&](ui::Form& form) {
        // The folder form opens while frmConnect is still waiting, so its handler is registered
        // from inside the outer one, before the click that shows it.
        driver_->OnModal(WorkDirFormName, [&](ui::Form& dir) {
            EXPECT_EQ(dir.caption, "Working Directory");
            auto& list = dir.Get<ui::DirList>("dirFolders");
            EXPECT_EQ(list.path(), folder_.string());
            // Index 1 only highlights "data" without opening it, so OK must join the name to the
            // open path.
            list.list_index = 1;  // "config" then "data"
            driver_->Click(dir.Get("cmdOK"));
        });
        driver_->Click(form.Get("cmdDir"));
        // The folder form has already unloaded itself here; its choice is found in the text box of
        // frmConnect.
        EXPECT_EQ(form.Get<ui::TextBox>("txtWorkDir").text(), (folder_ / "data").string());
        driver_->Click(form.Get("cmdCancel"));
    });
    ShowConnectForms(session_);
}

TEST_F(FormsTest, ServerInfoShowsTheSessionAndSavesTheTimeOut) {
    struct marker_case {
        std::int16_t type;
        bool wide;
        const char* marker;
    };
    // The cases cover the fixed types, the added mark for a session without wide_real, and -1 as a
    // type the switch does not know.
    const marker_case markers[] = {{0, true, " [WIN]"},    {1, true, " [AIX]"},
                                   {2, true, " [SCO]"},    {3, false, " [SUN][SMALL]"},
                                   {8, true, " [WIN NT]"}, {-1, true, " [???]"}};
    for (const marker_case& c : markers) {
        session_.server_type = c.type;
        session_.wide_real = c.wide;
        EXPECT_EQ(ServerTypeMarker(session_), c.marker) << c.type;
    }
    // Type 1 makes this a Unix server, so the host name shows before the marker and the time-out
    // goes to the UnixLogin section. The session is not connected, so OK sends nothing to a
    // server.
    session_.server_type = 1;
    session_.connect_host = "calc.example";
    session_.user = "ann";
    session_.timeout = 60;
    driver_->OnModal(ServerInfoFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Session Information");
        EXPECT_EQ(form.Get<ui::Label>("lblHost").caption, "calc.example [AIX]");
        auto& box = form.Get<ui::TextBox>("txtTimeOut");
        EXPECT_EQ(box.text(), "60");
        box.SetText("");
        driver_->Type(box, "7a");
        EXPECT_EQ(box.text(), "7");
        // The one beep comes from the discarded letter; the digit is accepted silently.
        EXPECT_EQ(driver_->beeps(), 1);
        box.SetText("");
        driver_->Click(form.Get("cmdOK"));
    });
    ui::App().LoadForm(ServerInfoFormName).Show(true);
    EXPECT_EQ(Stored("UnixLogin", "TimeOut"), "60") << "an empty box is saved as 60";
    // The form unloads itself on OK, so it can no longer be found by name.
    EXPECT_EQ(ui::App().FindForm(ServerInfoFormName), nullptr);
}

TEST_F(FormsTest, PromptFormAnswersCancelsAndKeepsItsPlace) {
    driver_->OnModal(PromptFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::Label>("lblPromptString").caption, "How many?");
        EXPECT_FALSE(form.Get("fraAction").visible);
        driver_->Type(form.Get("txtAnswer"), "12");
        // The form is moved before OK so that its place can be looked up in the profile and
        // checked when the next prompt opens.
        form.left = 2345;
        driver_->Click(form.Get("cmdOK"));
    });
    EXPECT_EQ(ShowPromptForm("How many?"), "12");
    EXPECT_EQ(Stored("PromptBox", "Left"), "2345");
    driver_->OnModal(PromptFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.left, 2345);
        driver_->Type(form.Get("txtAnswer"), "no");
        driver_->Click(form.Get("cmdCancel"));
    });
    // Cancel returns an empty text although "no" had been typed.
    EXPECT_EQ(ShowPromptForm("Again?"), "");
    driver_->OnModal(PromptFormName, [&](ui::Form& form) { driver_->Close(form); });
    EXPECT_EQ(ShowPromptForm("Closed?"), "") << "closing the window is Cancel";
    // A prompt asking for an error action shows the form with another caption and a set of
    // choices; the one at index 2 comes back as the word CONTINUE.
    driver_->OnModal(PromptFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "QUORIN Error - See Output For Details");
        driver_->Click(form.Get("optAction", 2));
        driver_->Click(form.Get("cmdOK"));
    });
    EXPECT_EQ(ShowPromptForm(" error action (abort, suspend, continue): "), "CONTINUE");
}

}  // namespace
}  // namespace quorin::frontend
