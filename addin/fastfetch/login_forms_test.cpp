// The proxy and login forms on the headless driver: what the proxy form stores in ZOLTLITE.INI
// (the password only scrambled, the file owner-only), what its load shows, and the login form's
// checks and answers.
#include "addin/fastfetch/login_forms.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "addin/common/general.h"
#include "addin/fastfetch/library.h"
#include "frontend/session/profile_store.h"
#include "lite/password_scrambler.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"

namespace addin {
namespace {

namespace ui = quorin::ui;
namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at a temporary folder for each test, so the settings file is resolved
// there and not in the user's own configuration; the folder is removed afterwards.
class LoginForms : public ::testing::Test {
  protected:
    void SetUp() override {
        // Failures reported by the driver become failures of the running test.
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
        // The process id keeps test processes running at the same time out of each other's folder.
        root_ = fs::temp_directory_path() / ("addin_login_" + std::to_string(::getpid()));
        fs::create_directories(root_);
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root_);
    }
    static std::string Proxy(const char* key) {
        return ReadIniString("Proxy", key, "<none>", kLiteSettingsFile);
    }
    static ui::TextBox& Box(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }
    ui::UiDriver driver_;
    fs::path root_;
};

// Three showings share one settings file, each starting from what the one before it stored: save
// with the proxy on, save with it off, then Cancel.
TEST_F(LoginForms, ProxyStoredScrambledAndShownAgain) {
    // A password kept in the clear by an older writer is shown as it is.
    WriteIniString("Proxy", "Username", "ann", kLiteSettingsFile);
    WriteIniString("Proxy", "Password", "plain", kLiteSettingsFile);
    // The handler is registered before ShowProxyForm, because that call is modal and returns only
    // when the form is done.
    driver_.OnModal(kProxyFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Proxy Server");
        EXPECT_EQ(Box(form, "txtPassword").text(), "plain");
        EXPECT_EQ(Box(form, "txtPassword").password_char, '*');
        // No "Proxy" entry exists yet, so the form opens unticked with its fields disabled.
        EXPECT_FALSE(form.Get("txtProxyURL").enabled());
        driver_.Click(form.Get("chkProxy"));
        EXPECT_TRUE(form.Get("txtProxyURL").enabled());
        // The answer has to be queued before the click, since the message box opens inside the
        // click's handler.
        driver_.AnswerBox(1, "Enter the Proxy Server");
        driver_.Click(form.Get("btnOK"));
        EXPECT_EQ(form.active_control(), &form.Get("txtProxyURL"));
        // The refused OK must not have written anything.
        EXPECT_EQ(Proxy("ProxyURL"), "<none>");
        // The surrounding blanks check the trimming: the stored address is expected without them.
        Box(form, "txtProxyURL").SetText(" http://127.0.0.1:3128 ");
        Box(form, "txtPassword").SetText("s3cret");
        driver_.Click(form.Get("btnOK"));
    });
    ShowProxyForm();
    EXPECT_EQ(Proxy("ProxyURL"), "http://127.0.0.1:3128");
    EXPECT_EQ(Proxy("Proxy"), "http://127.0.0.1:3128");
    // The user name box was left as loaded, so "ann" is the name the password was scrambled with.
    EXPECT_EQ(lite::UnprotectPassword(Proxy("Password"), "ann"), "s3cret");
    const std::string path = quorin::frontend::ResolveProfilePath(kLiteSettingsFile);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    EXPECT_EQ(text.str().find("s3cret"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Unticked: the server stays for the next time, the proxy in use is emptied; Cancel then
    // stores nothing.
    driver_.OnModal(kProxyFormName, [&](ui::Form& form) {
        // The password comes back readable from its scrambled form. The box is ticked this time
        // because "Proxy" was stored, so the click below unticks it.
        EXPECT_EQ(Box(form, "txtPassword").text(), "s3cret");
        driver_.Click(form.Get("chkProxy"));
        driver_.Click(form.Get("btnOK"));
    });
    ShowProxyForm();
    EXPECT_EQ(Proxy("ProxyURL"), "http://127.0.0.1:3128");
    EXPECT_EQ(Proxy("Proxy"), "<none>");
    driver_.OnModal(kProxyFormName, [&](ui::Form& form) {
        Box(form, "txtProxyURL").SetText("other");
        driver_.Click(form.Get("btnCancel"));
    });
    ShowProxyForm();
    EXPECT_EQ(Proxy("ProxyURL"), "http://127.0.0.1:3128");
}

// One showing goes through both refusals and then a good OK; a second is closed by its window.
TEST_F(LoginForms, LoginRefusesBlanksAndAnswersTrimmed) {
    driver_.OnModal(kLoginFormName, [&](ui::Form& form) {
        EXPECT_EQ(Box(form, "txtUser").text(), "ann");
        EXPECT_EQ(Box(form, "txtBilling").password_char, '*');
        // Each row fills the two boxes and names the expected message and the box that gets the
        // focus. In the second row the user name is good, so only the password is refused.
        const struct {
            const char *user, *password, *message, *focus;
        } refused[] = {{"  ", "pw", "Enter the user name", "txtUser"},
                       {"bob", "   ", "Enter the password", "txtPassword"}};
        for (const auto& r : refused) {
            Box(form, "txtUser").SetText(r.user);
            Box(form, "txtPassword").SetText(r.password);
            driver_.AnswerBox(1, r.message);
            driver_.Click(form.Get("btnOK"));
            EXPECT_EQ(form.active_control(), &form.Get(r.focus));
        }
        // The user box still holds "bob" from the last refused row, which is why the result below
        // starts with it.
        Box(form, "txtPassword").SetText(" pw ");
        // An empty billing text is accepted and replaces the "b1" passed in.
        Box(form, "txtBilling").SetText("");
        driver_.Click(form.Get("btnOK"));
    });
    std::string user = "ann", password, billing = "b1";
    ASSERT_TRUE(ShowLoginForm(user, password, billing));
    EXPECT_EQ(user + "|" + password + "|" + billing, "bob|pw|");

    // Closing the window goes through the form's QueryUnload handler and must answer like Cancel,
    // leaving the three strings with the values of the first showing.
    driver_.OnModal(kLoginFormName, [&](ui::Form& form) { driver_.Close(form); });
    EXPECT_FALSE(ShowLoginForm(user, password, billing));
    EXPECT_EQ(user + "|" + password + "|" + billing, "bob|pw|");
}

}  // namespace
}  // namespace addin
