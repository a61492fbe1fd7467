// The about form's checks against the test web service: the secure link check sends its login
// (a setting of ZOLTLITE.INI) as the connection's authentication, never in the address; the
// table with a proxy in the environment and without, with the services answering and not.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "addin/fastfetch/about_form.h"
#include "lite/web_test_service.h"
#include "platform/ui/control.h"
#include "platform/ui/grid.h"
#include "platform/ui/headless.h"
#include "tests/support/spawned_service.h"

namespace addin::test {
namespace {

namespace fs = std::filesystem;
namespace ui = quorin::ui;

class AboutService : public quorin::test::SpawnedService {
  public:
    AboutService(const fs::path& folder, bool tls)
        : SpawnedService(QUORIN_WEBLINK_PYTHON, Arguments(folder, tls)), folder_(folder) {}
    fs::path ca() const { return folder_ / "ca.pem"; }
    std::vector<std::string> requests() const { return LogLines(folder_ / "requests.log"); }

  private:
    static std::vector<std::string> Arguments(const fs::path& folder, bool tls) {
        fs::create_directories(folder);
        std::vector<std::string> args = {QUORIN_WEBLINK_SERVER,
                                         "--dir",
                                         folder.string(),
                                         "--fixture",
                                         QUORIN_ABOUT_FIXTURE,
                                         "--user",
                                         "checker",
                                         "--password",
                                         "k3y"};
        if (tls) args.push_back("--tls");
        return args;
    }
    fs::path folder_;
};

std::vector<std::string> States(const std::vector<AboutRow>& rows) {
    std::vector<std::string> out;
    for (const AboutRow& r : rows)
        out.push_back(r.item + "=" + r.state + (r.red ? "!" : ""));
    return out;
}

TEST(AboutChecks, TableWithAndWithoutProxyAndService) {
    lite::test::WebTestFolder folder("addin_about");
    auto secure = std::make_unique<AboutService>(folder.path() / "secure", true);
    auto site = std::make_unique<AboutService>(folder.path() / "site", false);
    ASSERT_GT(secure->port(), 0);
    ASSERT_GT(site->port(), 0);
    ::setenv("SSL_CERT_FILE", secure->ca().c_str(), 1);
    folder.WriteSettings("[Remote]\nserver=" + secure->host() + "\n[About]\nSite=" + site->host() +
                         "\nLinkUser=checker\nLinkPassword=k3y\n");
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
        ::unsetenv(v);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);

    AboutFacts facts = GatherAboutFacts();
    EXPECT_GT(facts.internet, 1.2);
    EXPECT_EQ(States(AboutRows(facts)),
              (std::vector<std::string>{
                  "Microsoft Excel=Update!", "Microsoft Internet Explorer=OK", "HTTPS (secure)=Yes",
                  "HTTP=Yes", "Direct Internet connection=Yes", "Use a proxy server=No",
                  "Use automatic configuration script=No", "Automatically detect settings=No"}));
    // The login went as authentication: the address carries no credentials.
    const std::vector<std::string> lines = secure->requests();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("GET /ssl/FF2/link.asp HTTP"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("auth=ok"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("k3y"), std::string::npos) << lines[0];

    // A wrong login fails the check; a proxy in the environment shows as the registry's.
    folder.WriteSettings("[Remote]\nserver=" + secure->host() + "\n[About]\nSite=" + site->host() +
                         "\nLinkUser=checker\nLinkPassword=wrong\n");
    ::setenv("http_proxy", "http://proxy.example:3128", 1);
    facts = GatherAboutFacts();
    std::vector<std::string> states = States(AboutRows(facts));
    EXPECT_EQ(states[2], "HTTPS (secure)=No!");
    EXPECT_EQ(states[4], "Direct Internet connection=No");
    EXPECT_EQ(states[5], "Use a proxy server (registry)=Yes");
    ::unsetenv("http_proxy");

    // Services gone: both web checks fail; the proxy form's setting shows as the dialog's.
    secure.reset();
    site.reset();
    folder.WriteSettings(
        "[Proxy]\nProxy=127.0.0.1:9\n[Remote]\nserver=127.0.0.1:9\n"
        "[About]\nSite=127.0.0.1:9\n");
    states = States(AboutRows(GatherAboutFacts()));
    EXPECT_EQ(states[2], "HTTPS (secure)=No!");
    EXPECT_EQ(states[3], "HTTP=No!");
    EXPECT_EQ(states[5], "Use a proxy server (dialog)=Yes");

    // The form shows the table.
    ui::UiDriver driver;
    driver.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    driver.OnModal(kAboutFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "About FastFetch XLS");
        auto& grid = form.Get<ui::Grid>("Status");
        EXPECT_EQ(grid.TextMatrix(0, 1), "Status");
        EXPECT_EQ(grid.TextMatrix(4, 0), "HTTP");
        EXPECT_EQ(grid.TextMatrix(4, 1), "No");
        // A failing state is red, a passing one plain; the header row has its own background.
        EXPECT_EQ(grid.CellForeColor(4, 1), ui::Rgb(255, 0, 0));
        EXPECT_EQ(grid.CellForeColor(5, 1), ui::Grid::NoCellColor);
        EXPECT_EQ(grid.CellForeColor(4, 0), ui::Grid::NoCellColor);
        EXPECT_EQ(grid.CellBackColor(0, 0), ui::Rgb(245, 245, 220));
        EXPECT_EQ(grid.CellBackColor(0, 1), ui::Rgb(245, 245, 220));
        EXPECT_EQ(form.Get<ui::Label>("lblAbout").caption.rfind("FastFetch XLS Version 2.0", 0),
                  0u);
        driver.Click(form.Get("btnOK"));
    });
    ShowAboutForm();
    ::unsetenv("no_proxy");
}

}  // namespace
}  // namespace addin::test
