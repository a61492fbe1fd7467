// The proxy login form on the headless driver: filled in with the stored user name, the
// password hidden; OK hands over what was typed, Cancel and closing hand over nothing; and
// as the channel's prompt, what worked is stored.
#include "lite/proxy_login_form.h"

#include <gtest/gtest.h>

#include "lite/http_channel.h"
#include "lite/password_scrambler.h"
#include "lite/web_test_service.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"

namespace lite {
namespace {

namespace ui = quorin::ui;

class ProxyLoginForm : public ::testing::Test {
  protected:
    void SetUp() override {
        // Turns a failure reported by the driver into a failure of the running test.
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    ui::UiDriver driver_;
};

TEST_F(ProxyLoginForm, OkCancelAndClose) {
    // The handler is registered before the form is shown, since ShowProxyLoginForm blocks until
    // the handler has clicked a button or closed the form. Each showing below gets its own
    // handler.
    driver_.OnModal(ProxyLoginFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Proxy Login");
        EXPECT_NE(form.Get("lblPrompt").caption.find("proxy.local:3128"), std::string::npos);
        EXPECT_EQ(static_cast<ui::TextBox&>(form.Get("txtUser")).text(), "pu");
        auto& password = static_cast<ui::TextBox&>(form.Get("txtPassword"));
        EXPECT_EQ(password.password_char, '*');
        // The credentials hold "old", yet the box starts empty: a stored password is not shown.
        EXPECT_EQ(password.text(), "");
        password.SetText("typed secret");
        driver_.Click(form.Get("btnOK"));
    });
    ProxyCredentials credentials{"pu", "old"};
    ASSERT_TRUE(ShowProxyLoginForm("proxy.local:3128", credentials));
    EXPECT_EQ(credentials.user, "pu");
    EXPECT_EQ(credentials.password, "typed secret");

    driver_.OnModal(ProxyLoginFormName, [&](ui::Form& form) {
        static_cast<ui::TextBox&>(form.Get("txtPassword")).SetText("x");
        driver_.Click(form.Get("btnCancel"));
    });
    EXPECT_FALSE(ShowProxyLoginForm("p", credentials));
    // The "x" typed before Cancel must not reach the credentials, which keep the value of the
    // first round.
    EXPECT_EQ(credentials.password, "typed secret");
    driver_.OnModal(ProxyLoginFormName, [&](ui::Form& form) { driver_.Close(form); });
    EXPECT_FALSE(ShowProxyLoginForm("p", credentials));
}

// Runs the whole path: the channel meets a proxy that wants a login, the installed prompt shows
// the form, and the password typed there ends up in the settings file.
TEST_F(ProxyLoginForm, AsTheChannelsPromptItStoresWhatWorked) {
    test::WebTestFolder folder("ProxyLoginForm");
    test::WebTestService service(folder.path() / "service", {"--mode", "proxy", "--proxy-user",
                                                             "pu", "--proxy-password", "pp"});
    ASSERT_GT(service.port(), 0);
    // The settings name the user but hold no password, so the form has to supply it.
    folder.WriteSettings("[Proxy]\nProxy=" + service.host() + "\nUsername=pu\n");
    // Cleared first because InstallProxyLoginForm keeps a prompt that is already installed.
    SetProxyLoginPrompt({});
    InstallProxyLoginForm();
    driver_.OnModal(ProxyLoginFormName, [&](ui::Form& form) {
        static_cast<ui::TextBox&>(form.Get("txtPassword")).SetText("pp");
        driver_.Click(form.Get("btnOK"));
    });
    SetWebMessagePresenter([](const std::string&) {});
    HttpChannel channel("FASTFETCH2", "service.example:80", false);
    EXPECT_TRUE(channel.Get("/echo?text=1"));
    // Presenter and prompt are process-wide, so both are emptied again for the tests that follow.
    SetWebMessagePresenter({});
    SetProxyLoginPrompt({});
    // The stored form is keyed by the user: for "pu" the key starts at "u", "p" becomes "N", and
    // the line reads "Password=[NN]".
    EXPECT_NE(folder.SettingsText().find("Password=" + ProtectPassword("pp", "pu")),
              std::string::npos);
}

}  // namespace
}  // namespace lite
