/*
 * Checks the user's set-up and shows the answers as a table in a modal form. Small probes read
 * versions, web answers and proxy variables; one routine gathers them into a facts record, a
 * second turns that record into rows without touching the system, and the form routine paints the
 * rows into its grid. The web checks and the proxy row draw on the add-in's INI settings. While
 * the checks run, the shared presenter for web messages is replaced by a silent one and put back
 * afterwards.
 */
#include "addin/fastfetch/about_form.h"

#include <cstdlib>

#include "addin/common/general.h"
#include "addin/fastfetch/library.h"
#include "addin/fastfetch/lite_calls.h"
#include "lite/http_channel.h"
#include "lite/lite_settings.h"
#include "lite/password_scrambler.h"
#include "platform/com/registry.h"
#include "platform/inet/curl_library.h"
#include "platform/ui/control.h"
#include "platform/ui/grid.h"
#include "platform/ui/ui_app.h"

namespace addin {

namespace ui = quorin::ui;
namespace com = quorin::com;

namespace {

constexpr const char* kAboutSection = "About";
// The link check's login and the vendor's page: settings, with these defaults.
constexpr const char* kDefaultLinkUser = "plaid";
constexpr const char* kDefaultLinkPassword = "plaid";
constexpr const char* kDefaultSite = "www.veltran.com";

// Tries the name as given, then in capitals, since proxy variables are met in both spellings; a
// variable set to nothing counts as unset.
std::string Environment(const char* name) {
    for (const std::string& variant : {std::string(name), UpperCase(name)})
        if (const char* value = std::getenv(variant.c_str()); value != nullptr && *value != 0)
            return value;
    return "";
}

bool Contains(const std::string& page, const std::string& text) {
    return UpperCase(page).find(UpperCase(text)) != std::string::npos;
}

std::string Setting(const char* key, const char* fallback) {
    return ReadIniString(kAboutSection, key, fallback, kLiteSettingsFile);
}

}  // namespace

// Zero covers three cases: no running program, an answer that is no object, and a version text
// that does not start with a number. "10.0" gives 10.
double ExcelVersion() {
    const com::CallResult running = com::GetObject("Excel.Application");
    if (!running.ok() || running.value.Target().type() != com::VarType::Object) return 0;
    const std::string text = CallText(running.value.Target().object(), "Version");
    char* end = nullptr;
    const double version = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? 0 : version;
}

double InternetVersion() {
    return inet::curlVersionNumber();
}

// Yields 2 or 1, so bits 4 and 8 stay clear. With http_proxy set the result is 2, but a no_proxy
// of "*" exempts every host and turns it back to 1; "localhost" there leaves it at 2.
std::int32_t ConnectionFlags() {
    const bool proxy = !Environment("http_proxy").empty() || !Environment("https_proxy").empty();
    const bool bypass_all = Trim(Environment("no_proxy")) == "*";
    return proxy && !bypass_all ? 2 : 1;
}

bool IsDirectConnection(std::int32_t flags) {
    return (flags & 1) != 0;
}
bool IsProxyConnection(std::int32_t flags) {
    return (flags & 2) != 0;
}
bool IsAutoConfigScript(std::int32_t flags) {
    return (flags & 4) != 0;
}
bool IsAutoDetect(std::int32_t flags) {
    return (flags & 8) != 0;
}

// Two things must hold, a successful request and the expected text in the page, so an unrelated
// page sent in its place does not pass. The user name is read first because the password is
// unprotected with it.
bool SecureLinkCheck() {
    const lite::RemoteSettings remote = lite::ReadRemoteSettings();
    const std::string user = Setting("LinkUser", kDefaultLinkUser);
    const std::string password =
        lite::UnprotectPassword(Setting("LinkPassword", kDefaultLinkPassword), user);
    lite::HttpChannel channel("FASTFETCH2", remote.server, true);
    channel.SetLogin(user, password);
    return channel.Get(remote.path + remote.link) &&
           Contains(channel.Reply(), "ZLQ QUORIN LINK PROCESSOR");
}

bool SiteCheck() {
    lite::HttpChannel channel("FASTFETCH2", Setting("Site", kDefaultSite), false);
    return channel.Get("/") && Contains(channel.Reply(), "Veltran");
}

AboutFacts GatherAboutFacts() {
    // The checks talk to the web quietly: their answer is the table.
    const auto presenter = lite::SetWebMessagePresenter([](const std::string&) {});
    AboutFacts facts;
    facts.excel = ExcelVersion();
    facts.internet = InternetVersion();
    facts.https = SecureLinkCheck();
    facts.http = SiteCheck();
    facts.flags = ConnectionFlags();
    facts.proxy_dialog = !ReadIniString("Proxy", "Proxy", "", kLiteSettingsFile).empty();
    // The saved presenter goes back before returning, or later web messages would stay silent too.
    lite::SetWebMessagePresenter(presenter);
    return facts;
}

// A version of 0, meaning unknown, falls under its limit and shows as "Update" in red, the same as
// one that is too old.
std::vector<AboutRow> AboutRows(const AboutFacts& f) {
    auto yes = [](bool on) { return std::string(on ? "Yes" : "No"); };
    std::vector<AboutRow> rows;
    rows.push_back({"Microsoft Excel", f.excel < 8 ? "Update" : "OK", f.excel < 8});
    rows.push_back(
        {"Microsoft Internet Explorer", f.internet < 1.2 ? "Update" : "OK", f.internet < 1.2});
    rows.push_back({"HTTPS (secure)", yes(f.https), !f.https});
    rows.push_back({"HTTP", yes(f.http), !f.http});
    rows.push_back({"Direct Internet connection", yes(IsDirectConnection(f.flags))});
    // The three branches add one row between them, which keeps the total at eight. The INI setting
    // outranks what the environment says.
    if (f.proxy_dialog)
        rows.push_back({"Use a proxy server (dialog)", "Yes"});
    else if (IsProxyConnection(f.flags))
        rows.push_back({"Use a proxy server (registry)", "Yes"});
    else
        rows.push_back({"Use a proxy server", "No"});
    rows.push_back({"Use automatic configuration script", yes(IsAutoConfigScript(f.flags))});
    rows.push_back({"Automatically detect settings", yes(IsAutoDetect(f.flags))});
    return rows;
}

void ShowAboutForm() {
    ui::Application& app = ui::App();
    // A form left from an earlier call is unloaded first, so that one form goes by this name.
    if (ui::Form* stale = app.FindForm(kAboutFormName)) app.Unload(*stale);
    ui::Form& form = app.NewForm(kAboutFormName);
    form.caption = "About FastFetch XLS";
    form.border_style = 3;
    form.Resize(6000, 5160);
    form.left = (app.screen_width() - form.width()) / 2;
    form.top = (app.screen_height() - form.height()) / 2;
    auto& logo = form.Add<ui::Label>(ui::ControlKind::Label, "picLogo");
    logo.caption = "QUORIN FastFetch";
    logo.font.size = 14;
    logo.font.bold = true;
    logo.left = 120, logo.top = 120, logo.width = 5640, logo.height = 495;
    auto& frame = form.Add(ui::ControlKind::Frame, "fraAbout");
    frame.left = 120, frame.top = 660, frame.width = 5640, frame.height = 3780;
    auto& about = form.Add<ui::Label>(ui::ControlKind::Label, "lblAbout", -1, &frame);
    about.left = 120, about.top = 240, about.width = 5400, about.height = 720;
    about.alignment = 2;
    about.font.name = "Arial";
    about.font.size = 12;
    about.font.bold = true;
    about.caption = "FastFetch XLS Version " +
                    ReadIniString("Options", "Version", "2.0", kLiteSettingsFile) +
                    " (11/19/2002)\r\nVeltran QUORIN data for spreadsheets";
    auto& grid = form.Add<ui::Grid>(ui::ControlKind::Grid, "Status", -1, &frame);
    grid.left = 120, grid.top = 1080, grid.width = 5400, grid.height = 2580;
    grid.SetCols(2);
    // One heading row and the eight from AboutRows; a row added there needs a larger number here.
    grid.SetRows(9);
    grid.SetFixedRows(1);
    grid.SetFixedCols(0);
    // Half the grid each, less its border, so no scroll bar shows.
    grid.SetColWidth(0, grid.width / 2 - 60);
    grid.SetColWidth(1, grid.width / 2 - 60);
    grid.SetTextMatrix(0, 0, "Item");
    grid.SetTextMatrix(0, 1, "Status");
    for (int c = 0; c < 2; ++c)
        grid.SetCellBackColor(0, c, ui::Rgb(245, 245, 220));
    // The checks run here, web requests included, while the form is built but not yet shown, so
    // slow answers delay its appearance.
    const std::vector<AboutRow> rows = AboutRows(GatherAboutFacts());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row 0 holds the headings, so rows[0] lands in grid row 1.
        const int r = static_cast<int>(i) + 1;
        grid.SetTextMatrix(r, 0, rows[i].item);
        grid.SetTextMatrix(r, 1, rows[i].state);
        // A state that needs the user's attention is written in red.
        if (rows[i].red) grid.SetCellForeColor(r, 1, ui::Rgb(255, 0, 0));
    }
    grid.SetRow(1);
    grid.SetCol(0);
    grid.SetColSel(1);
    auto& ok = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnOK");
    ok.caption = "OK";
    // The right edge, 4620 + 1140 = 5760, lines up with the frame's, 120 + 5640.
    ok.left = 4620, ok.top = 4560, ok.width = 1140, ok.height = 375;
    ok.SetDefault(true);
    ok.SetCancel(true);
    ok.events.Click = [&form] { form.Unload(); };
    form.Show(true);
    // After a click on OK the form is unloaded already, and the test avoids doing it twice.
    if (form.loaded()) app.Unload(form, ui::UnloadFromCode);
}

}  // namespace addin
