// The engine session of the tables program and its session window.
#include "tables/app/tables_session.h"

#include <functional>
#include <string>
#include <utility>

#include "frontend/main/form_appearance.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::tables {
namespace {

using ui::AddMenu;

// Opens one engine session through the command dialog library, keeps what it reports, and builds a
// small window whose menu and pictures run the library's dialogs. StartTablesSession fills
// session_ and the flags; the window's handlers read session_ when they run, so the window copes
// with a session that is not open. RegisterForms hands over the designer under the name that the
// show and close methods look up, so it comes before showing. EndTablesSession closes the window
// before it gives the session record back.
constexpr ui::Color StatusBlue = 0xFF0000;  // blue in the forms' BGR order

}  // namespace

TablesSession::~TablesSession() {
    EndTablesSession();
}

bool TablesSession::StartTablesSession(const std::string& appName) {
    app_name_ = appName;
    ConnectType* session = nullptr;
    // The record arrives in a local first, so a refusal leaves session_ as it was. The name stays
    // in app_name_ even then.
    if (DoStartUp(1, app_name_.c_str(), &session) != 0) {
        // A refused start may still hand back a record; it is the library's to free.
        if (session != nullptr) DoCleanUp(&session);
        return false;
    }
    session_ = session;
    const int type = GetServerType(session_);
    // Type 6, for example, gives false here and true below. The two sets do not overlap, and a
    // type outside 0 to 8 leaves both flags false.
    shares_files_ = type == 0 || type == 4 || type == 8;
    lf_engine_ = (type >= 1 && type <= 3) || (type >= 5 && type <= 7);
    // The library's answer reads the other way round: zero means attached.
    attached_ = IsAttached(session_) == 0;
    return true;
}

void TablesSession::EndTablesSession() {
    // The window goes first because its handlers pass session_ to the library.
    CloseSessionWindow();
    if (session_ != nullptr) DoCleanUp(&session_);
    session_ = nullptr;
}

void TablesSession::RegisterForms() {
    // The callback holds this, so the object has to outlive the use of the form.
    ui::App().RegisterForm(SessionFormName, [this](ui::Form& form) { DesignSessionWindow(form); });
}

void TablesSession::ShowSessionWindow() {
    ui::Form& form = ui::App().LoadForm(SessionFormName);
    form.Show();
    form.SetWindowState(ui::WindowNormal);
}

void TablesSession::ShowSessionWindowMinimized() {
    ui::Form& form = ui::App().LoadForm(SessionFormName);
    form.Show();
    form.SetWindowState(ui::WindowMinimized);
}

void TablesSession::CloseSessionWindow() {
    if (ui::Form* form = ui::App().FindForm(SessionFormName); form != nullptr && form->loaded())
        form->Unload();
}

void TablesSession::DesignSessionWindow(ui::Form& form) {
    form.caption = "QUORIN";
    form.border_style = 1;
    // The inner height holds the menu bar, the pictures and the status line.
    form.Resize(5745, 1215);
    form.font.name = "MS Sans Serif";
    form.font.size = 8.25;
    form.font.bold = true;

    auto& status = form.Add<ui::Label>(ui::ControlKind::Label, "lblStatus");
    status.left = 0;
    status.top = 570;
    // Read after Resize, so that the line spans the new width.
    status.width = form.width();
    status.height = 255;
    status.alignment = 2;
    status.fore_color = StatusBlue;
    status.back_color = ui::SystemButtonFace;
    // Handlers keep copies of this after the method has returned; the captured reference leads to
    // the label in the form, not to a local.
    auto show = [&status](std::string text) { status.caption = std::move(text); };

    struct Command {
        const char* picture;
        const char* face;  // the picture: a short word
        const char* menu;
        const char* caption;
        const char* parent;
        const char* shortcut;
        const char* status;
        std::function<void()> action;
    };
    // Wraps a library call so that session_ is looked up at the click and not at design time.
    // Without a session the click does nothing.
    const auto with = [this](std::int16_t (*call)(ConnectType*)) {
        return [this, call] {
            if (session_ != nullptr) call(session_);
        };
    };
    // The order here is the order of both the pictures and the menu items. An entry without an
    // action ends up disabled, except Auto Start, which the loop wires by its name.
    const Command commands[] = {
        {"picOpen", "Op", "cmdOpenBanks", "&Open Banks...", "mnuFile", "^O", "Open Banks",
         with(DoOpenBanks)},
        {"picClose", "Cl", "cmdCloseBanks", "&Close Banks...", "mnuFile", "", "Close Banks",
         with(DoCloseBanks)},
        {"picClear", "Cb", "cmdClearBank", "Clear &Bank...", "mnuFile", "", "Clear Bank",
         with(DoClearBank)},
        {"picAutoStart", "AS", "cmdAutoStart", "&Auto Start", "mnuFile", "", "", nullptr},
        {"picCommands", "Cm", "cmdCommands", "&Commands...", "mnuTasks", "{F4}", "Commands",
         nullptr},
        {"picOptions", "Ot", "cmdOptions", "&Options...", "mnuTasks", "{F9}", "Options", nullptr},
        {"picSeries", "Se", "cmdEditSeries", "Edit &Series...", "mnuData", "", "Edit Series",
         nullptr},
        {"picList", "Li", "cmdEditList", "Edit &List...", "mnuData", "", "Edit List", nullptr},
        {"picReceive", "Rc", "cmdReceive", "&Receive Series...", "mnuData", "", "Receive Series",
         nullptr},
        {"picReference", "?", "cmdReference", "&Reference", "mnuHelp", "{F1}", "Reference",
         [] { DoHelp(1); }},
    };
    AddMenu(form, "mnuFile", "&File");
    AddMenu(form, "mnuTasks", "&Tasks");
    AddMenu(form, "mnuData", "&Data");
    AddMenu(form, "mnuHelp", "&Help");
    int left = 60;
    for (const Command& c : commands) {
        auto& item = AddMenu(form, c.menu, c.caption, c.parent, c.shortcut);
        auto& picture = form.Add<ui::CommandButton>(ui::ControlKind::Command3D, c.picture);
        picture.left = left;
        picture.top = 45;
        picture.width = picture.height = 480;
        picture.back_color = ui::SystemButtonFace;
        picture.caption = c.face;
        // Ten pictures start at 60 and step by 570, so the last begins at 5190 and ends at 5670,
        // inside the width of 5745.
        left += 570;
        const std::string tip = c.status;
        if (std::string(c.menu) == "cmdAutoStart") {
            picture.events.MouseMove = [&form, show](int, int, int, int) {
                show(form.Get<ui::Menu>("cmdAutoStart").checked ? "Set Auto Start Off"
                                                                : "Set Auto Start On");
            };
            // The mark takes the value the library returns instead of being flipped here, so it
            // shows the setting that resulted.
            item.events.Click = [this, &form] {
                if (session_ == nullptr) return;
                form.Get<ui::Menu>("cmdAutoStart").checked = PutAutoStart(session_) != 0;
            };
        } else {
            picture.events.MouseMove = [show, tip](int, int, int, int) { show(tip); };
            // The editors and the console of the library come with its dialogs.
            if (c.action)
                item.events.Click = c.action;
            else
                item.SetEnabled(false);
        }
        // Copied after the branch above has settled the item's state.
        picture.SetEnabled(item.enabled());
        // Going through the menu item gives picture and menu the same handler.
        picture.events.Click = [&item] { item.UserChoose(); };
        if (std::string(c.menu) == "cmdClearBank" || std::string(c.menu) == "cmdAutoStart" ||
            std::string(c.menu) == "cmdEditList") {
            AddMenu(form, std::string(c.menu) + "Sep", "-", c.parent);
        }
        // Added after the separator, so Exit stands below it. It unloads the window and leaves the
        // session open.
        if (std::string(c.menu) == "cmdAutoStart")
            AddMenu(form, "cmdExit", "E&xit", "mnuFile").events.Click = [&form] { form.Unload(); };
        if (std::string(c.menu) == "cmdReference") {
            AddMenu(form, "cmdHelpSep", "-", "mnuHelp");
            AddMenu(form, "cmdAbout", "&About...", "mnuHelp").events.Click = [] {
                platform::ShowMessageBox("QUORIN Tables\r\nTables 2.3", "About QUORIN Tables",
                                         platform::BoxIconInformation);
            };
        }
    }
    form.events.Load = [this, &form] {
        StyleDialog(form);
        form.Get<ui::Menu>("cmdAutoStart").checked = session_ != nullptr && GetAutoStart(session_);
    };
    form.events.Activate = [show] { show(""); };
    form.events.MouseMove = [show](int, int, int, int) { show(""); };
    status.events.MouseMove = [show](int, int, int, int) { show(""); };
}

void StyleDialog(ui::Form& form) {
    frontend::InitFormAppearance(form);
}

}  // namespace quorin::tables
