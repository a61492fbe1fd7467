// The proxy form's settings reach the light automation object's web requests: a proxy that
// asks for credentials (the test web service in its proxy mode) lets the request through with
// what the form stored, without asking the user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addin/fastfetch/login_forms.h"
#include "lite/http_channel.h"
#include "lite/web_test_service.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"

namespace addin::test {
namespace {

namespace ui = quorin::ui;

TEST(ProxyForm, RequestThroughTheAuthenticatingProxySucceeds) {
    lite::test::WebTestFolder folder("addin_proxy");
    lite::test::WebTestService service(
        folder.path() / "service",
        {"--mode", "proxy", "--proxy-user", "pu", "--proxy-password", "pp"});
    ASSERT_GT(service.port(), 0);
    std::vector<std::string> said;
    lite::SetWebMessagePresenter([&](const std::string& text) { said.push_back(text); });
    int prompts = 0;
    lite::SetProxyLoginPrompt([&](lite::ProxyCredentials&) { return ++prompts, false; });

    ui::UiDriver driver;
    driver.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    driver.OnModal(kProxyFormName, [&](ui::Form& form) {
        driver.Click(form.Get("chkProxy"));
        form.Get<ui::TextBox>("txtProxyURL").SetText(service.host());
        form.Get<ui::TextBox>("txtUsername").SetText("pu");
        form.Get<ui::TextBox>("txtPassword").SetText("pp");
        driver.Click(form.Get("btnOK"));
    });
    ShowProxyForm();
    EXPECT_EQ(folder.SettingsText().find("=pp"), std::string::npos);

    lite::HttpChannel channel("FASTFETCH2", "service.example:80", false);
    EXPECT_TRUE(channel.Get("/echo?text=hello"));
    EXPECT_EQ(prompts, 0);
    for (const std::string& text : said)
        EXPECT_EQ(text.find("pp"), std::string::npos) << text;
    lite::SetProxyLoginPrompt({});
    lite::SetWebMessagePresenter({});
}

}  // namespace
}  // namespace addin::test
