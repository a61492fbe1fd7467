// ZoltDde's window; see dde_window.h.
#include "utils/zoltdde/dde_window.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"
#include "utils/zoltdde/dde_exchange.h"

namespace quorin::utils {

namespace {

// Builds a small window around one text box and runs a DDE exchange through that box.
// RegisterForms must come before Load, since it ties the form's name to Design, which creates the
// controls and sets the form_ pointer that Execute and the Close button use. The interactive run
// reaches RunDdeExchange through Execute, which also reports on the status line; RunSilently calls
// it directly on a window it never shows.
constexpr int FormWidth = 5100;
constexpr int FormHeight = 3780;
constexpr int FixedSingle = 1;
constexpr ui::Color StatusBlue = 0xFF0000;  // 0xBBGGRR

}  // namespace

DdeWindow::DdeWindow(std::string folder) : folder_(std::move(folder)) {}

void DdeWindow::RegisterForms() {
    // The callback holds this object's address, and so do the button handlers set in Design, so
    // the DdeWindow must outlive their use.
    ui::App().RegisterForm(DdeFormName, [this](ui::Form& form) { Design(form); });
}

ui::Form& DdeWindow::Load() {
    ui::Form& form = ui::App().LoadForm(DdeFormName);
    // Centred across the screen, a quarter of the free height from the top.
    form.left = (form.app().screen_width() - form.width()) / 2;
    form.top = (form.app().screen_height() - form.height()) / 4;
    return form;
}

void DdeWindow::Design(ui::Form& form) {
    form_ = &form;
    form.caption = "Quorin DDE Interface";
    form.border_style = FixedSingle;
    form.Resize(FormWidth, FormHeight);

    auto& status = form.Add<ui::Label>(ui::ControlKind::Label, "lblStatus");
    status.caption = "Ready";
    status.alignment = 2;
    status.fore_color = StatusBlue;
    status.font.name = "MS Sans Serif";
    status.font.size = 13.5;
    status.left = 120;
    status.top = 120;
    status.width = 4740;
    status.height = 390;

    auto& text = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtDDE");
    text.multi_line = true;
    text.left = 120;
    text.top = 600;
    text.width = 4740;
    text.height = 2040;
    // The box only carries the link: what is typed is dropped.
    text.events.KeyPress = [](int& ascii) { ascii = 0; };

    auto& execute = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnExecute");
    execute.caption = "&Execute";
    execute.left = 840;
    execute.top = 2820;
    execute.width = 1335;
    execute.height = 420;
    execute.SetDefault(true);
    execute.events.Click = [this] { Execute(); };

    auto& close = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnClose");
    close.caption = "&Close";
    close.left = 2805;
    close.top = 2820;
    close.width = 1335;
    close.height = 420;
    close.SetCancel(true);
    close.events.Click = [this] { form_->Unload(); };
}

bool DdeWindow::Execute() {
    ui::Control& status = form_->Get("lblStatus");
    status.caption = "Performing DDE";
    // The exchange runs inside this call, so the backend hears of the new caption first; otherwise
    // the window could keep its old status until the exchange is over.
    form_->app().backend().FormChanged(*form_);
    const bool written = RunDdeExchange(form_->Get<ui::TextBox>("txtDDE"), folder_);
    status.caption = written ? "DDE completed" : "DDE failed";
    form_->app().backend().FormChanged(*form_);
    return written;
}

bool IsInteractiveRun(const std::string& command_line) {
    std::string word = command_line;
    // With nothing but blanks the search gives npos, which min cuts to the word's size, so the
    // whole word goes.
    word.erase(0, std::min(word.size(), word.find_first_not_of(' ')));
    // On an empty word npos + 1 wraps to 0 and erases nothing; for "-S  " the last match is at 1
    // and erasing starts at 2.
    word.erase(word.find_last_not_of(' ') + 1);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The whole line is compared, so " -S " counts as interactive but "-s x" does not.
    return word == "-s";
}

bool RunSilently(const std::string& folder) {
    DdeWindow window(folder);
    window.RegisterForms();
    ui::Form& form = window.Load();
    const bool written = RunDdeExchange(form.Get<ui::TextBox>("txtDDE"), folder);
    form.Unload();
    return written;
}

}  // namespace quorin::utils
