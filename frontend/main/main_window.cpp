// WQuorin: design, start-up, menus, output window, status panels, toolbar, layout, user menus.
#include "frontend/main/main_window.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/banks/bank_dialogs.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/dialogs/equations/equation_dialogs.h"
#include "frontend/dialogs/models/model_dialogs.h"
#include "frontend/dialogs/models/result_forms.h"
#include "frontend/dialogs/reports/report_dialogs.h"
#include "frontend/dialogs/series_ops/series_ops_dialogs.h"
#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/editors/function_edit.h"
#include "frontend/editors/list_edit.h"
#include "frontend/editors/matrix_edit.h"
#include "frontend/editors/proc_edit.h"
#include "frontend/editors/series_edit.h"
#include "frontend/main/form_appearance.h"
#include "frontend/main/main_forms.h"
#include "frontend/main/menu_table.h"
#include "frontend/main/output_text.h"
#include "frontend/main/toolbar_pictures.h"
#include "frontend/session/connect_forms.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/prompt_form.h"
#include "frontend/session/send_data.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/dde/dde.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace {

namespace fs = std::filesystem;

// Builds the main window and ties it to the engine session, the profile and the dialogs.
// RegisterForms must come before Start, which loads the main form by name and so needs its design.
// Load ends by showing the form, and the first Resize of the visible form leads to FirstShow,
// where the logo appears and the connection is made. Commands from user menus, dialogs and other
// programs pass through Execute, while toolbar keys become menu choices through ChooseMenu, so an
// item's enabled state holds for both. Panels and menus follow the session through the hook
// methods.
constexpr int ToolbarHeight = 450;
constexpr int PriBankWidth = 2700;
constexpr int DisplayBarHeight = 360;
// LayoutWindow places the output box above this height, so a change here moves both.
constexpr int PeriodWidth = 3900;
// LayoutWindow keeps this panel at the right edge and gives what is left of the bar to the help
// text.
constexpr int LargeOutWidth = 900;

// Adds a control and sets its place in one call. With a container, positions count from the
// container's corner: pnlPeriod starts at 5810 in the status bar, yet its first label is placed at
// 60. An index other than -1 makes the control an element of an array, as with imgToolbar.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr, int index = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

// Toolbar key → the menu item whose command it runs.
const std::map<std::string, std::string>& ToolbarActions() {
    // Built at the first call and shared after that. A value must be the name of a menu item on
    // the main form, because ChooseMenu drops a name it cannot find without a message. The key
    // "Close" is not here, since DispatchToolbar handles it before looking in this map.
    static const std::map<std::string, std::string> actions = {
        {"Connect", "mnuFileConnect"},
        {"Disconnect", "mnuFileDisconnect"},
        {"PrintOutput", "mnuFilePrintOutput"},
        {"Exit", "mnuFileExit"},
        {"Cut", "mnuEditCut"},
        {"Copy", "mnuEditCopy"},
        {"Paste", "mnuEditPaste"},
        {"Commands", "mnuViewCommands"},
        {"SetSavefile", "mnuSetSavefile"},
        {"SetDisconnect", "mnuOptionsDisconnect"},
        {"Open", "mnuBankOpen"},
        {"Clear", "mnuBankClear"},
        {"Backup", "mnuBankBackup"},
        {"Index", "mnuBankIndex"},
        {"Search", "mnuBankSearch"},
        {"Count", "mnuBankCount"},
        {"Series", "mnuSeriesEdit"},
        {"Transform", "mnuSeriesTransform"},
        {"Generate", "mnuSeriesGenerate"},
        {"Update", "mnuSeriesUpdate"},
        {"Collapse", "mnuSeriesCollapse"},
        {"Interpolate", "mnuSeriesInterpolate"},
        {"Truncate", "mnuSeriesTruncate"},
        {"Analyze", "mnuSeriesAnalyze"},
        {"Rank", "mnuSeriesRank"},
        {"Matrix", "mnuMatrixEdit"},
        {"List", "mnuDataList"},
        {"Receive", "mnuTransferReceive"},
        {"ExcelExport", "mnuTransferExcelExport"},
        {"ExcelImport", "mnuTransferExcelImport"},
        {"Export", "mnuTransferExport"},
        {"Import", "mnuTransferImport"},
        {"Dump", "mnuTransferDump"},
        {"FastFetch", "mnuDataFastFetch"},
        {"OLS", "mnuEqnOLS"},
        {"ARIMA", "mnuEqnARIMA"},
        {"AUTOBJ", "mnuEqnAutoBJ"},
        {"VAR", "mnuEqnVAR"},
        {"Cointegration", "mnuEqnCointegration"},
        {"TSLS", "mnuEqnTwoSLS"},
        {"Nonlinear", "mnuEqnNonlinear"},
        {"Identity", "mnuEqnIdentity"},
        {"Residuals", "mnuEqnResiduals"},
        {"Print", "mnuReportPrint"},
        {"Tell", "mnuReportTell"},
        {"Graph", "mnuToolsGraph"},
        {"Tables", "mnuToolsTables"},
        {"SendData", "mnuToolsSendData"},
        {"Obey", "mnuToolsObey"},
        {"Procedure", "mnuToolsProcEdit"},
        {"Editor", "mnuToolsEditor"},
        {"Custom", "mnuToolsCustomize"},
        {"Record", "mnuToolsStartRecording"},
        {"StopRecord", "mnuToolsStopRecording"},
        {"ExportTable", "mnuToolsExportTable"},
        {"HTMLIndex", "mnuToolsHTMLIndex"},
        {"Help", "mnuHelpUsersGuide"},
    };
    return actions;
}

ui::Menu& MenuOf(ui::Form& form, const std::string& name, int index = -1) {
    return form.Get<ui::Menu>(name, index);
}

std::string ProgramFolder() {
    std::error_code error;
    // On Linux this link leads to the running program, so the folder is right whatever the working
    // directory is. If the link cannot be read the result is empty, and Load then stores an empty
    // ClientLocation.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? "" : exe.parent_path().string();
}

std::string ReadKey(const char* section, const char* key, const std::string& fallback,
                    bool& found) {
    // The profile routine reports a missing key through a number, which is turned round here into
    // found; the value is the fallback in that case.
    int not_found = 0;
    std::string value = IniReadString(ProfileFileName, section, key, fallback, not_found);
    found = not_found == 0;
    return value;
}

// A colour in decimal or "&H" hexadecimal text.
bool ParseColour(const std::string& text, ui::Color& colour) {
    // The colour is written only on success, so a caller can keep what it had when the text is
    // bad. Empty text makes stoll throw and ends as false.
    std::string t = Trim(text);
    try {
        std::size_t used = 0;
        long long value = 0;
        if (t.size() > 2 && (t.substr(0, 2) == "&H" || t.substr(0, 2) == "&h")) {
            std::string digits = t.substr(2);
            // A closing "&" is accepted: "&HFF&" leaves the digits "FF" and gives 255.
            if (!digits.empty() && digits.back() == '&') digits.pop_back();
            value = std::stoll(digits, &used, 16);
            // stoll stops at the first character it cannot use, so the count of used characters
            // must equal the length; "12px" uses 2 of 4 and is refused.
            if (used != digits.size()) return false;
        } else {
            value = std::stoll(t, &used, 10);
            if (used != t.size()) return false;
        }
        colour = static_cast<ui::Color>(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Knows four words in any case: TRUE and -1 for on, FALSE and 0 for off. Other text, "1" included,
// returns false and leaves flag as it was, so that the caller's present setting stays.
bool ParseFlag(const std::string& text, bool& flag) {
    const std::string t = UpperCase(Trim(text));
    if (t == "TRUE" || t == "-1") {
        flag = true;
        return true;
    }
    if (t == "FALSE" || t == "0") {
        flag = false;
        return true;
    }
    return false;
}

}  // namespace

// The session holds a plain pointer back to this window and does not own it, so the window must
// stay at one address for as long as the session is in use.
MainWindow::MainWindow(std::string command_line) : command_line_(std::move(command_line)) {
    session_.hooks = this;
    session_.message_title = MainCaption;
}

MainWindow::~MainWindow() {
    // The body runs before the members are destroyed, so the session no longer has a way to call
    // into a window that is going away.
    session_.hooks = nullptr;
}

ui::Form* MainWindow::form() const {
    // The form is looked up by name at each call and no pointer is kept, so callers have to allow
    // for null before the form is made and after it is gone.
    return ui::App().FindForm(MainFormName);
}

// The main form comes last on purpose. Its design asks whether each menu target already has a
// design and disables the item when it has none, so the dialogs have to be registered before that
// design runs.
void MainWindow::RegisterForms() {
    ui::Application& app = ui::App();
    RegisterConnectForms(session_);
    RegisterPromptForm();
    RegisterConsoleForms(*this);
    RegisterViewerForms(*this);
    // The same option slots are given to the option forms here and to the command dialogs in
    // RegisterCommandDialogs, so options set in one place are seen in the other.
    // ClearCommandOptions empties them for both.
    option_mode_.command_slots = &option_slots;
    option_mode_.panels = OptionPanels();
    option_mode_.init_form = InitFormAppearance;
    options::RegisterOptionForms(session_, option_mode_);
    RegisterCommandDialogs();
    RegisterCustomForms();
    app.RegisterForm(MainFormName, [this](ui::Form& f) { DesignMainForm(f); });
}

void MainWindow::RegisterCommandDialogs() {
    // The window owns the environment, and the functions put into it capture this window, so
    // neither may be used after the window has gone.
    dialog_env_ = std::make_unique<dialogs::DialogEnvironment>(session_);
    dialogs::DialogEnvironment& env = *dialog_env_;
    // Dialogs send their commands through Execute and so get the same word replacement and the
    // same meaning of failed as the window's own commands.
    env.ports.run = [this](const std::string& command, int flags, bool& failed) {
        return Execute(command, flags, failed);
    };
    env.ports.slots = &option_slots;
    env.ports.show_general_options = [](CommandOptionSlots&) {
        // The design is checked first, so the request does nothing where the general options form
        // is not registered.
        if (ui::App().HasDesign("SetGenOptions")) ui::App().LoadForm("SetGenOptions").Show(true);
    };
    env.ports.unload_general_options = [] {
        if (ui::Form* options = ui::App().FindForm("SetGenOptions")) ui::App().Unload(*options);
    };
    env.init_appearance = [](ui::Form& form) { InitFormAppearance(form); };
    env.write_output = [this](const std::string& text) { WriteOutput(text); };
    dialogs::RegisterSelectorForms(env);
    dialogs::RegisterBankDialogs(env);
    dialogs::RegisterReportDialogs(env);
    dialogs::RegisterEquationDialogs(env);
    dialogs::RegisterModelDialogs(env);
    // The profile path and the toolbar state are passed as functions because Load sets the path
    // later than this; a value copied now would stay as it is before the start.
    dialogs::RegisterResultWindows(
        env, {[this] { return profile_path_; }, [this] { return toolbar_.visible; }});
    dialogs::RegisterSeriesOpDialogs(env);
    RegisterSeriesEditor(env);
    dialogs::TransferPorts transfer;
    // The panel ports go back to this window, so a transfer dialog can have the frequency and
    // period labels refreshed without knowing the main form.
    transfer.show_panels = [this](ui::Form& caller, const std::string& title) {
        dialogs::ShowPanels(custom_ports_, caller, title);
    };
    transfer.show_current_frequency = [this] { ShowCurrentFrequency(); };
    transfer.show_current_period = [this] { ShowCurrentPeriod(); };
    transfer.read_last_output = [](std::string& text) { ReadLastOutput(text); };
    transfer.show_custom_error = [](const std::string& caption, std::string& output,
                                    const std::string& status) {
        ShowCustomError(caption, output, status);
    };
    dialogs::RegisterTransferDialogs(env, std::move(transfer));
    editors::RegisterProcedureEditor(env);
    editors::RegisterMatrixEditor(env, [this] { return toolbar_.visible; });
    editors::RegisterFunctionEditor(env);
    editors::RegisterListEditor(env);
}

void MainWindow::RegisterSeriesEditor(dialogs::DialogEnvironment& env) {
    // The editor reaches the status bar through these functions alone. Each looks the form up
    // again and does nothing, or gives empty text, when it is not there.
    editors::SeriesEditorPorts ports;
    // Writes the word it is given straight to the label, whereas ShowCurrentFrequency asks the
    // server. The editor can so show a frequency that is not the server's current one.
    ports.show_frequency = [this](const std::string& word) {
        if (ui::Form* f = form()) f->Get("lblFrequency").caption = word;
    };
    ports.show_period = [this](const std::string& first, const std::string& last) {
        if (ui::Form* f = form()) {
            f->Get("lblFirstPer").caption = first;
            f->Get("lblLastPer").caption = last;
        }
    };
    ports.frequency_label = [this] {
        ui::Form* f = form();
        return f != nullptr ? f->Get("lblFrequency").caption : std::string();
    };
    ports.show_current_period = [this] { ShowCurrentPeriod(); };
    ports.toolbar_visible = [this] { return toolbar_.visible; };
    // Read at the time of use, because Load fills the path after the editor has been registered.
    ports.graph_profile = [this] { return profile_path_; };
    editors::RegisterSeriesEditor(env, std::move(ports));
}

ui::Form* MainWindow::Start() {
    ui::Form& main = ui::App().LoadForm(MainFormName);
    // Load cannot refuse the form itself, so it leaves end_now_ set and the form is taken down
    // here. A null result tells the caller that the program must end, either because another copy
    // runs or because the server link did not start.
    if (end_now_) {
        if (main.loaded()) ui::App().Unload(main);
        return nullptr;
    }
    return main.loaded() ? &main : nullptr;
}

// ---- design

void MainWindow::DesignMainForm(ui::Form& form) {
    form.caption = MainCaption;
    form.icon = "wquor32";
    form.Resize(10800, 7200);
    form.left = 600;
    form.top = 600;
    form.key_preview = false;
    auto& bar =
        Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlToolBar", 0, 0, 7980, ToolbarHeight);
    // Element 0 is a hidden model and the tools are numbered from 1, so there is one picture more
    // than ToolbarItemCount. Their final places come later, when LayoutWindow refreshes the
    // toolbar.
    for (int i = 0; i <= ToolbarItemCount; ++i) {
        auto& picture = Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "imgToolbar",
                                              60 + 360 * (i == 0 ? 0 : 0), 45, 360, 360, &bar, i);
        // Keeps the pictures out of ApplyDbcsControlFonts, which skips a control that has no font.
        picture.has_font = false;
        if (i == 0) {
            picture.visible = false;
            picture.tag = "Blank";
            continue;
        }
        // The table counts from 0 and the pictures from 1, so picture 1 takes entry 0.
        const toolbar_item_type& item = ToolbarItems()[i - 1];
        picture.tag = std::string(item.name) + "," + item.caption;
        picture.tool_tip_text = item.caption;
        const ToolbarPicture drawn = DrawToolbarPicture(i);
        picture.SetPixels(drawn.width, drawn.height, drawn.pixels);
        // The key is looked up at the click instead of being stored here, and it then passes
        // through DispatchToolbar, which respects a disabled menu item.
        picture.events.Click = [this, i] {
            ui::Form* f = this->form();
            if (f != nullptr) DispatchToolbar(ToolbarItemName(toolbar_, *f, i));
        };
        picture.events.MouseMove = [this, i](int, int, int, int) {
            ui::Form* f = this->form();
            if (f != nullptr) ShowToolbarItemCaption(toolbar_, *f, f->Get("pnlStatusHelp"), i);
        };
    }
    auto& pri = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlPriBank", 7990, 0,
                                 PriBankWidth, ToolbarHeight);
    pri.caption = " Primary: ";
    pri.alignment = 0;
    pri.events.Click = [this] {
        ui::Form* f = this->form();
        // A disabled panel means either that there is no session or that the bank dialog is
        // already open, and in both cases the click is dropped.
        if (f == nullptr || !f->Get("pnlPriBank").enabled()) return;
        ChooseMenu("mnuBankOpen");
    };
    pri.events.MouseMove = [this](int, int, int, int) {
        if (ui::Form* f = this->form())
            f->Get("pnlStatusHelp").caption = " Displays the Current Primary Bank";
    };
    auto& output = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtOutput", 0, ToolbarHeight,
                                      10800, 6000);
    output.multi_line = true;
    // A key typed in the output box goes to the Commands window. It is cleared only after the
    // hand-over, since OpenCommandsWindow needs the character and the output box must not take it
    // as well.
    output.events.KeyPress = [this](int& ascii) {
        OpenCommandsWindow(ascii);
        ascii = 0;
    };
    output.events.Click = [this] {
        ShowUserToolsWindow();
        ShowCommandsWindow();
    };
    auto& dde = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "DDETalk", 0, 0, 100, 100);
    dde.visible = false;
    DesignStatusBar(form);
    DesignMenus(form);
    // Runs after DesignMenus, which has added the menu items by then.
    dialogs::WireEquationMenus(form);

    form.events.Load = [this, &form] { Load(form); };
    form.events.Resize = [this, &form] {
        LayoutWindow();
        // Resizes before the form is visible only lay it out. The first one after Show starts the
        // logo and the connection, with the layout already done.
        if (first_show_pending && form.visible()) FirstShow();
    };
    form.events.Activate = [this, &form] {
        // While a command runs or the first show is under way the tool windows are left alone;
        // FirstShow brings them up itself at its end.
        if (form.window_state() != ui::WindowMinimized && !first_show_pending && !session_.busy)
            RestoreToolWindows(session_);
    };
    form.events.KeyPress = [this](int& ascii) { OpenCommandsWindow(ascii); };
    // The question comes first, and the closing work runs only if the unload was not cancelled.
    // The other way round, a refused exit would leave a running window without its server link.
    form.events.Unload = [this](bool& cancel) {
        QueryUnload(cancel);
        if (!cancel) Unload();
    };
    form.events.MouseMove = [](int, int, int, int) {};
}

void MainWindow::DesignStatusBar(ui::Form& form) {
    auto& bar = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlDisplayBar", 0, 6840, 10800,
                                 DisplayBarHeight);
    auto& help =
        Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlStatusHelp", 0, 30, 5800, 300, &bar);
    help.caption = " F1 for Help";
    auto& period = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlPeriod", 5810, 30,
                                    PeriodWidth, 300, &bar);
    struct label_type {
        const char* name;
        const char* caption;
        int left, width;
    };
    // The labels must fit in PeriodWidth: the last one begins at 3100 and is 780 wide, so it ends
    // at 3880 of 3900.
    const label_type labels[] = {{"lblFrequency", "", 60, 1200},
                                 {"lblFrom", "From:", 1280, 540},
                                 {"lblFirstPer", "", 1820, 900},
                                 {"lblTo", " To:", 2740, 360},
                                 {"lblLastPer", "", 3100, 780}};
    for (const label_type& l : labels) {
        auto& label = Place<ui::Label>(form, ui::ControlKind::Label, l.name, l.left, 30, l.width,
                                       240, &period);
        label.caption = l.caption;
        // Goes through ChooseMenu like the panel itself, so the click has no effect while
        // mnuSetPeriod is disabled.
        label.events.Click = [this] { ChooseMenu("mnuSetPeriod"); };
        label.events.MouseMove = [this](int, int, int, int) {
            if (ui::Form* f = this->form())
                f->Get("pnlStatusHelp").caption = " Change Frequency/Period Settings";
        };
    }
    period.events.Click = [this] { ChooseMenu("mnuSetPeriod"); };
    auto& large = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlLargeOut", 9720, 30,
                                   LargeOutWidth, 300, &bar);
    auto& label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblLargeOut", 60, 30, 780, 240, &large);
    label.caption = "Output";
    label.visible = false;
    label.fore_color = ui::Rgb(0, 0, 255);
    label.events.Click = [this] { OpenLargeView(); };
    // These are the neutral surfaces. Moving onto one of them replaces the hint left behind by a
    // toolbar picture or a period label.
    for (const char* name : {"pnlToolBar", "pnlDisplayBar", "pnlStatusHelp", "pnlPeriod",
                             "pnlLargeOut", "lblLargeOut", "txtOutput"}) {
        form.Get(name).events.MouseMove = [this](int, int, int, int) {
            if (ui::Form* f = this->form()) f->Get("pnlStatusHelp").caption = " F1 for Help";
        };
    }
}

void MainWindow::DesignMenus(ui::Form& form) {
    int count = 0;
    const menu_row_type* rows = MenuRows(count);
    for (int r = 0; r < count; ++r) {
        const menu_row_type& row = rows[r];
        auto& menu = form.Add<ui::Menu>(ui::ControlKind::Menu, row.name);
        menu.parent = row.parent;
        menu.caption = row.caption;
        menu.shortcut = row.shortcut;
        // Copies of the texts are made because the click handlers capture them and run long after
        // this loop has ended.
        const std::string target = row.target;
        const std::string name = row.name;
        // Tests for the prefix at position 0. Such a row names a command, and the whole target,
        // prefix included, is sent to the engine.
        if (target.rfind("SUPPORT:", 0) == 0) {
            menu.events.Click = [this, target] { RunSupportWord(target); };
        } else if (!target.empty()) {
            // A dialog that is not part of this program yet: the item waits for it.
            if (!ui::App().HasDesign(target)) menu.SetEnabled(false);
            // The value is captured at design time, so each item keeps its own way of showing its
            // dialog.
            const bool modal = !row.modeless;
            menu.events.Click = [this, target, modal] { ShowDialog(target, modal); };
        }
    }
    // The user menus: 15 menus of 20 items, element 0 of each item array by design.
    for (int n = 0; n < UserMenuCount; ++n) {
        auto& menu = form.Add<ui::Menu>(ui::ControlKind::Menu, "UserMenu" + std::to_string(n));
        menu.parent = "mnuUser";
        menu.caption = "Menu " + std::to_string(n + 1);
        // This element is what CreateUserMenuItems loads the other 19 items of the menu from, so
        // it must exist before Load runs. The handler captures n and reads the command only when
        // clicked.
        auto& item =
            form.Add<ui::Menu>(ui::ControlKind::Menu, "Menu" + std::to_string(n) + "Item", 0);
        item.parent = menu.name();
        item.events.Click = [this, n] { UserMenuClick(n, 0); };
    }
    // Design states.
    MenuOf(form, "mnuUser").visible = false;
    MenuOf(form, "mnuToolsModelDriver").visible = false;
    MenuOf(form, "mnuFileCancel").visible = false;
    MenuOf(form, "mnuFileDisconnect").SetEnabled(false);
    MenuOf(form, "mnuViewUserTools").SetEnabled(false);
    MenuOf(form, "mnuViewToolbar").checked = true;
    MenuOf(form, "mnuViewCommands").checked = true;
    // The companion programs start from a later part of the front end.
    for (const char* name : {"mnuToolsModelDriver", "mnuToolsGraph", "mnuToolsTables",
                             "mnuToolsEditor", "mnuToolsBackground"})
        MenuOf(form, name).SetEnabled(false);

    // Replaces the handler that the table may have given an item, so these calls have to come
    // after the loop over the rows; mnuSeriesEdit, for one, gets its frequency check this way.
    auto on = [&form](const char* name, std::function<void()> action) {
        MenuOf(form, name).events.Click = std::move(action);
    };
    on("mnuFile", [this] { FileMenuOpened(); });
    on("mnuFileConnect", [this] { Connect(); });
    on("mnuFileDisconnect", [this] {
        ConfirmDisconnect(session_);
        RestoreToolWindows(session_);
    });
    // The check mark is the live state: FirstShow reads it to choose between AutoConnect and
    // Connect, and SaveAutoStart keeps it for the next start.
    on("mnuFileAutoConnect", [this] {
        ui::Menu& item = MenuOf(*this->form(), "mnuFileAutoConnect");
        item.checked = !item.checked;
        SaveAutoStart(item.checked);
    });
    on("mnuFilePrintOutput", [this] { PrintOutput(); });
    // Unloading the main form is the single way out, so leaving by the menu asks the same question
    // as closing the window.
    on("mnuFileExit", [this] {
        if (ui::Form* f = this->form()) ui::App().Unload(*f);
    });
    // One compare window serves both menus; its caption chooses the comparison.
    for (const auto& [item, caption] :
         {std::pair{"mnuEqnCompare", dialogs::CompareActPredCaption},
          std::pair{"mnuModelCompare", dialogs::CompareSoluCaption}}) {
        // The caption is copied into a string of the handler's own. It is set on the loaded form
        // before ShowDialog shows it, because the window takes its comparison from it.
        on(item, [this, caption = std::string(caption)] {
            if (!ui::App().HasDesign(dialogs::CompareToolFormName)) return;
            ui::App().LoadForm(dialogs::CompareToolFormName).caption = caption;
            ShowDialog(dialogs::CompareToolFormName, true);
        });
    }
    on("mnuEdit", [this] { EditMenuOpened(); });
    on("mnuEditCut", [this] { EditCut(); });
    on("mnuEditCopy", [this] { EditCopy(); });
    on("mnuEditPaste", [this] { EditPaste(); });
    on("mnuViewToolbar", [this] { ToggleToolbar(); });
    on("mnuViewCommands", [this] { ToggleCommandsWindow(); });
    on("mnuViewUserTools", [this] { ToggleUserToolsWindow(); });
    on("mnuViewUserMenu", [this] { ToggleUserMenu(); });
    on("mnuViewOutputColor", [this] { ChooseColour(false); });
    on("mnuViewCommandsColor", [this] { ChooseColour(true); });
    on("mnuViewOutputFont", [this] { ChooseFont(false); });
    on("mnuViewCommandsFont", [this] { ChooseFont(true); });
    on("mnuBankOpen", [this] {
        ui::Form* f = this->form();
        if (f == nullptr || !f->Get("pnlPriBank").enabled()) return;
        ShowBankOpenDialog(true);
    });
    on("mnuBankClear", [this] { ShowBankClearDialog(); });
    on("mnuToolsStopRecording", [this] { StopRecording(); });
    // The user tools are shown first and the Commands window last, so the chosen window is the one
    // shown on top; the next item does it the other way round.
    on("mnuWindowCommands", [this] {
        ShowUserToolsWindow();
        ui::Form& commands = ui::App().LoadForm(CommandsFormName);
        commands.SetWindowState(ui::WindowNormal);
        commands.Show();
    });
    on("mnuWindowUserTools", [this] {
        ShowCommandsWindow();
        if (ui::App().HasDesign(UserToolsFormName)) {
            ui::Form& tools = ui::App().LoadForm(UserToolsFormName);
            tools.SetWindowState(ui::WindowNormal);
            tools.Show();
        }
    });
    on("mnuHelpUsersGuide", [] {
        ui::SetHelpFile(GetHelpFile("WQUORIN6.Hlp"));
        ui::ShowHelp(0);
    });
    on("mnuHelpCommandReference", [] {
        ui::SetHelpFile(GetHelpFile("WQUORIN.HLP"));
        ui::ShowHelp(0);
    });
    // Opens whichever help file was set last, which after the start is the one that Load chose.
    on("mnuHelpHowTo", [] { ui::ShowHelp(0); });
    on("mnuHelpAbout", [this] {
        if (ui::Form* f = this->form()) ShowAboutBox(*f);
    });
    // The period dialog and the bank dialog are not opened twice: their panel is disabled
    // while they show.
    on("mnuSetPeriod", [this] {
        ui::Form* f = this->form();
        if (f == nullptr || !ui::App().HasDesign("SetPeriod")) return;
        ui::Control& panel = f->Get("pnlPeriod");
        // A second click while the dialog is open finds the panel disabled and stops here. The
        // panel is enabled again as soon as the modal show returns.
        if (!panel.enabled()) return;
        panel.SetEnabled(false);
        ShowDialog("SetPeriod", true);
        panel.SetEnabled(true);
    });
    on("mnuSeriesV11Quarterly", [] {
        if (!ui::App().HasDesign(dialogs::V11FormName)) return;
        // ShowDialog is not used because the quarterly setup has to happen between loading and
        // showing. Afterwards the form is looked up again, since it may have unloaded itself and
        // the old reference must not be used then.
        ui::Form& dialog = ui::App().LoadForm(dialogs::V11FormName);
        dialogs::SetUpQuarterlyV11(dialog);
        dialog.Show(true);
        if (ui::Form* still = ui::App().FindForm(dialogs::V11FormName);
            still && still->loaded() && !still->visible())
            ui::App().Unload(*still);
    });
    on("mnuSeriesEdit", [this] {
        std::int16_t status = 0;
        // The server is asked at each click because the frequency can change between clicks.
        // Trimming and upper case make the comparison independent of how the answer is written.
        if (UpperCase(Trim(ServerAssign(session_, "CURRENT FREQUENCY", status))) == "PERIODIC") {
            platform::ShowMessageBox(
                "Periodic frequency is not available in the Series Edit and Display facility.",
                "QUORIN", platform::BoxOk | platform::BoxIconInformation);
            return;
        }
        ShowDialog("SeriesEdit", true);
    });
}

// ---- start-up

void MainWindow::Load(ui::Form& form) {
    ApplyDbcsFonts(form);
    // Set before anything that could raise Resize or Activate, so their handlers know that the
    // start is still under way.
    first_show_pending = true;
    logo_pending = true;
    if (!AcquireSingleInstance("wquor32")) {
        platform::ShowMessageBox("Multiple Clients Not Allowed", form.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
        // Another copy owns the profile's window settings: this one leaves them alone.
        end_now_ = true;
        // Makes QueryUnload and Unload return at once, so closing this window neither asks about a
        // disconnection nor saves positions.
        second_copy_ = true;
        return;
    }
    form.help_context_id = 16500;
    // The toolbar must be set up before AfterDisconnect, which puts it and the menus into the
    // state without a session.
    InitToolbar(toolbar_, form);
    session_.connected = false;
    AfterDisconnect();
    const SrvResultCode started = StartServerLink();
    if (started != 0) {
        ShowCommError(session_, started);
        // The same two flags as for a second copy: Start takes the window down and its unload
        // handlers do no closing work, as nothing has been started yet that they would stop.
        end_now_ = true;
        second_copy_ = true;
        return;
    }
    profile_path_ = ResolveProfilePath(ProfileFileName);
    InitExecutor(session_);
    ServeConversations();
    // Set before the form is shown, because FirstShow relies on this check mark.
    MenuOf(form, "mnuFileAutoConnect").checked = ReadAutoStart() != 0;
    RestoreWindowPosition(form, "WindowPosition", ProfileFileName);
    LoadWindowSettings();
    // With no key stored the Commands window is on (-1), while the user tools and the user menu
    // are off (0). Any number other than 0 counts as on.
    commands_on = IniReadInt(ProfileFileName, "WindowSet", "CommandsOn", -1) != 0;
    user_tools_on = IniReadInt(ProfileFileName, "UserTool", "UserToolsOn", 0) != 0;
    user_menu_on = IniReadInt(ProfileFileName, "UserMenu", "UserMenuOn", 0) != 0;
    if (IniReadInt(ProfileFileName, "UserMenu", "MODELDRIVER", 0) != 0)
        MenuOf(form, "mnuToolsModelDriver").visible = true;
    form.Get("pnlPriBank").visible = toolbar_.visible;
    form.Get("pnlToolBar").visible = toolbar_.visible;
    MenuOf(form, "mnuViewToolbar").checked = toolbar_.visible;
    MenuOf(form, "mnuViewCommands").checked = commands_on;
    MenuOf(form, "mnuWindowCommands").SetEnabled(commands_on);
    MenuOf(form, "mnuViewUserTools").SetEnabled(user_tools_on);
    MenuOf(form, "mnuViewUserTools").checked = user_tools_on;
    MenuOf(form, "mnuWindowUserTools").SetEnabled(user_tools_on);
    // These three graph settings are on when the profile does not mention them.
    graph_use_border = IniReadInt(ProfileFileName, "GraphTool", "UseBorder", -1) != 0;
    graph_use_color = IniReadInt(ProfileFileName, "GraphTool", "UseColor", -1) != 0;
    graph_thick_lines = IniReadInt(ProfileFileName, "GraphTool", "UseThickLines", -1) != 0;
    ui::SetHelpFile(GetHelpFile("WQUORIN6.HLP"));
    IniWriteString(ProfileFileName, "WindowsLogin", "ClientLocation",
                   UpperCase(Trim(ProgramFolder())));
    // Has to run before LoadUserMenus, which skips an item that does not exist yet; without this
    // step only the first command of each menu would appear.
    CreateUserMenuItems();
    MenuOf(form, "mnuViewUserMenu").checked = user_menu_on;
    MenuOf(form, "mnuUser").SetEnabled(user_menu_on);
    MenuOf(form, "mnuUser").visible = user_menu_on;
    LoadCustomisation();
    LoadUserMenus();
    open_banks = HasOpenBanksSwitch(command_line_);
    // Last, because showing the form starts the first layout and, through it, the logo and the
    // connection, which need the settings read above.
    form.Show();
}

void MainWindow::FirstShow() {
    // Each step catches its own exceptions, so a logo that cannot be shown does not prevent the
    // connection, and a failed connection still lets the tool windows come up.
    auto step = [](const std::function<void()>& body) {
        try {
            body();
        } catch (const std::exception&) {
        }
    };
    step([this] {
        if (!logo_pending) return;
        // Cleared before the modal show, so that FirstShow, if it is entered again while the logo
        // is up, does not load it a second time.
        logo_pending = false;
        ui::App().LoadForm(LogoFormName).Show(true);
    });
    step([this] {
        ui::Form* f = this->form();
        if (f != nullptr && MenuOf(*f, "mnuFileAutoConnect").checked)
            AutoConnect();
        else
            Connect();
    });
    // Stands outside the steps and so is reached whatever they throw. Until then Resize and
    // Activate do not restore the tool windows, which keeps them away while the logo and the
    // connection dialogs are open.
    first_show_pending = false;
    step([this] { RestoreToolWindows(session_); });
}

void MainWindow::AutoConnect() {
    ConnectSequence(session_, [this] {
        // The password form is needed only when the session asks for a password and does not use
        // the Windows login; otherwise the sequence goes on at once.
        if (session_.password_prompt && !session_.windows_login) {
            ui::Form& password = ui::App().LoadForm(PasswordFormName);
            password.Show(true);
            // The answer is read from the tag before the form is unloaded. Anything but "OK", such
            // as a closed form, returns false to the connection sequence.
            const bool ok = password.tag == "OK";
            ui::App().Unload(password);
            return ok;
        }
        return true;
    });
}

void MainWindow::Connect() {
    RunConnectCommand(session_);
    // Either form may still be loaded after the command, so both are looked up and unloaded; the
    // next connection then begins with new ones.
    for (const char* name : {ConnectFormName, PasswordFormName})
        if (ui::Form* f = ui::App().FindForm(name)) ui::App().Unload(*f);
}

void MainWindow::QueryUnload(bool& cancel) {
    if (second_copy_) return;
    ConfirmDisconnect(session_);
    // A session that is still connected after the question means the disconnection did not happen,
    // so the window stays open.
    if (session_.connected) cancel = true;
}

void MainWindow::Unload() {
    if (second_copy_) return;
    // Other programs are cut off first, so no conversation can bring in a command once the server
    // link has been stopped.
    dde::Dde().RemoveTopic(DdeSystemTopic);
    dde::Dde().StopServer();
    StopServerLink();
    RemoveAllToolbarItems(toolbar_);
    // Positions are saved while the forms still exist. The two tool windows are saved only when
    // they are switched on, so one that is off keeps its last stored place.
    if (ui::Form* f = this->form()) SaveWindowPosition(*f, "WindowPosition", ProfileFileName);
    if (ui::Form* commands = ui::App().FindForm(CommandsFormName); commands && commands_on)
        SaveWindowPosition(*commands, "CommandsPosition", ProfileFileName);
    if (ui::Form* tools = ui::App().FindForm(UserToolsFormName); tools && user_tools_on)
        SaveWindowPosition(*tools, "ToolsPosition", ProfileFileName);
    ReleaseSingleInstance();
    // The other forms close with the program, without events of their own.
    for (ui::Form* other : ui::App().Forms()) {
        if (other->name() == MainFormName || !other->loaded()) continue;
        // Empty handlers mean that no form can cancel the unload or start work against a session
        // that has ended.
        other->events = ui::FormEvents{};
        ui::App().Unload(*other);
    }
}

// ---- hooks

void MainWindow::LoadLoginSettings(ServerSession& session) {
    ReadLoginProfile(session);
    // The title is set again after the profile has been read, and the form is handed over here
    // because it does not exist yet when the constructor runs.
    session.message_title = MainCaption;
    session.main_form = this->form();
}

void MainWindow::OnConnected(ServerSession& session) {
    EnableSessionMenus();
    ui::Form* f = this->form();
    // The menus are enabled in any case; the server type only decides whether the graph and tables
    // items become visible. They stay disabled from DesignMenus.
    if (f == nullptr || session.server_type == -1) return;
    MenuOf(*f, "mnuToolsGraph").visible = true;
    MenuOf(*f, "mnuToolsTables").visible = true;
}

void MainWindow::SetMenuEnabled(const char* name, bool on) {
    if (ui::Form* f = this->form())
        if (ui::Control* c = f->Find(name)) c->SetEnabled(on);
}

void MainWindow::EnableSessionMenus() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    // The list below matches the one in AfterDisconnect, so an item added to one belongs in the
    // other. The primary bank panel is the exception: ShowPrimaryBank enables it once the server
    // has been asked.
    SetMenuEnabled("mnuFileConnect", false);
    for (const char* name : {"mnuFileDisconnect", "mnuFileCancel", "mnuOptions", "mnuData",
                             "mnuReport", "mnuEcon", "mnuTools"})
        SetMenuEnabled(name, true);
    // Only a host login runs a background engine of its own.
    SetMenuEnabled("mnuToolsBackground", false);
    SetConnectedToolbar(toolbar_, *f);
    for (const char* name : {"lblFrequency", "lblFrom", "lblFirstPer", "lblTo", "lblLastPer"})
        SetMenuEnabled(name, true);
}

void MainWindow::AfterDisconnect() {
    // Called at the start as well as after a session, so it must work when no connection has ever
    // been made.
    ui::Form* f = this->form();
    if (f == nullptr) return;
    SetMenuEnabled("mnuFileConnect", true);
    for (const char* name : {"mnuFileDisconnect", "mnuFileCancel", "mnuOptions", "mnuData",
                             "mnuReport", "mnuEcon", "mnuTools"})
        SetMenuEnabled(name, false);
    SetDisconnectedToolbar(toolbar_, *f);
    for (const char* name :
         {"lblFrequency", "lblFrom", "lblFirstPer", "lblTo", "lblLastPer", "pnlPriBank"})
        SetMenuEnabled(name, false);
}

void MainWindow::WriteOutput(const std::string& text) {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    auto& output = f->Get<ui::TextBox>("txtOutput");
    try {
        output.SetText(AppendOutputText(output.text(), text));
        // Puts the caret behind the last character, so the newest output is in view, and then lets
        // the window repaint before the next command is sent.
        output.SetSelStart(static_cast<int>(output.text().size()));
        ui::DoEvents();
    } catch (const std::bad_alloc&) {
        platform::ShowMessageBox("Could not append command output:\r\nOut of memory", f->caption,
                                 platform::BoxOk | platform::BoxIconWarning);
    } catch (const ui::UiError& e) {
        platform::ShowMessageBox("Unexpected error #" + SignedNumberText(e.code()) +
                                     " occurred appending output: \r\n" + e.what(),
                                 f->caption, platform::BoxOk | platform::BoxIconWarning);
    }
}

void MainWindow::EchoOutput(ServerSession& session, const std::string& text) {
    // Only echo text ends with a line break added here; WriteOutput takes its text as it comes.
    if (session.echo) WriteOutput(text + "\r\n");
}

void MainWindow::ShowLargeOutputLabel(bool show) {
    if (ui::Form* f = this->form()) f->Get("lblLargeOut").visible = show;
}

void MainWindow::RefreshStatusPanels() {
    ShowCurrentFrequency();
    ShowCurrentPeriod();
    ShowPrimaryBank();
}

options::StatusPanels MainWindow::OptionPanels() {
    // One function serves the three captions. It reads the label at the moment of use and gives
    // empty text without a form.
    auto caption = [this](const char* panel) {
        ui::Form* f = this->form();
        return f != nullptr ? f->Get(panel).caption : std::string();
    };
    options::StatusPanels panels;
    panels.frequency = [caption] { return caption("lblFrequency"); };
    panels.first_period = [caption] { return caption("lblFirstPer"); };
    panels.last_period = [caption] { return caption("lblLastPer"); };
    panels.show_frequency = [this] { ShowCurrentFrequency(); };
    panels.show_period = [this] { ShowCurrentPeriod(); };
    // Passing false hides the options button, unlike the Bank menu, which passes true.
    panels.open_banks = [this] { ShowBankOpenDialog(false); };
    return panels;
}

void MainWindow::ShowCurrentFrequency() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    std::int16_t status = 0;
    const std::string value = ServerAssign(session_, "Current Frequency", status);
    f->Get("lblFrequency").caption = status != 0 ? "??" : value.substr(0, value.find(' '));
}

void MainWindow::ShowCurrentPeriod() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    std::int16_t status = 0;
    std::string value = ServerAssign(session_, "Current Period Start", status);
    f->Get("lblFirstPer").caption = status != 0 ? "??" : FourDigitYear(value);
    value = ServerAssign(session_, "Current Period End", status);
    f->Get("lblLastPer").caption = status != 0 ? "??" : FourDigitYear(value);
}

void MainWindow::ShowPrimaryBank() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    std::int16_t count = 0, first_is_user = 0, status = 0;
    const std::string list = ServerEnumItem(session_, 1, count, first_is_user, status);
    std::string name = "??";
    // Fields count from 1, so a first_is_user of 0 is raised to 1 and takes the first name in the
    // list.
    if (status == 0) name = Trim(NthField(std::max<int>(first_is_user, 1), list, ','));
    // Changes only the letters A to Z and leaves bytes of other characters as they are.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (status != 0) name = "??";
    ui::Control& panel = f->Get("pnlPriBank");
    // Enabled even if the request failed, so the user can open a bank from the panel or the menu.
    // Both refuse while the panel is disabled.
    panel.SetEnabled(true);
    panel.caption = " Primary: " + name;
}

void MainWindow::RefreshPanelsWithHourglass() {
    ShowHourglass();
    RefreshStatusPanels();
    ShowDefaultCursor();
}

void MainWindow::CloseCommLinks(ServerSession&) {
    // The session can call this before RegisterCommandDialogs has made the environment, so the
    // pointer is checked.
    if (dialog_env_) dialogs::CloseCommLinks(*dialog_env_);
}

void MainWindow::ClearCommandOptions() {
    // An options form that stayed loaded would still show the old choices after the slots are
    // emptied, so it is unloaded with them.
    option_slots.Clear();
    if (ui::Form* options = ui::App().FindForm("SetGenOptions")) ui::App().Unload(*options);
}

// ---- commands

std::string MainWindow::Execute(const std::string& command, int flags, bool& failed) {
    // The dialog words are replaced before the command is sent, and the caller's text is not
    // changed.
    std::string text = client::ApplyDialogWords(command);
    std::int16_t mode = 0;
    std::string answer = ExecuteCommand(session_, text, flags, mode);
    // Any mode other than 0 counts as a failure. The answer is returned in both cases, so a caller
    // can show the engine's text in its message, as UserMenuClick does.
    failed = mode != 0;
    return answer;
}

// ---- the conversation server

void MainWindow::ServeConversations() {
    dde::Hub& hub = dde::Dde();
    std::string error;
    // A server left from an earlier window of this process may sit in another runtime folder:
    // serve afresh. Without a server the program runs on; other programs find no "Wquor32".
    if (hub.serving()) hub.StopServer();
    if (!hub.StartServer(DdeServiceName, error)) return;
    // Only execute is served: requests, pokes and links are refused.
    dde::TopicHandlers system;
    // Conversations come in through LinkExecute, whose result tells the other program whether the
    // command was accepted.
    system.execute = [this](const std::string& text) { return LinkExecute(text); };
    hub.SetTopic(DdeSystemTopic, std::move(system));
}

bool MainWindow::LinkExecute(const std::string& command) {
    const std::string text = Trim(command);
    bool accepted = false;
    // Compares the start of the text without regard to case. A command shorter than the word gives
    // a shorter piece, which simply does not match.
    if (UpperCase(text.substr(0, std::string_view(SendDataWord).size())) ==
        UpperCase(SendDataWord)) {
        accepted = SendDataRequest(text);
    } else {
        bool failed = false;
        // The output window does not get the text of a command from another program, but the
        // status panels are refreshed, since the command may have changed the bank or the period.
        Execute(text, ExecuteNoOutput | ExecuteRefresh, failed);
        accepted = !failed;
    }
    ui::App().DoEvents();
    ui::App().DoEvents();
    return accepted;
}

bool MainWindow::SendDataRequest(const std::string& text) {
    const std::string caption = form() != nullptr ? form()->caption : MainCaption;
    SessionSendDataSource source(session_);
    const send_data_outcome out = RunSendData(text, source);
    // The clipboard is cleared only after this check, so a failed request leaves its contents as
    // they were.
    if (!out.success) {
        platform::ShowMessageBox(out.message, caption, platform::BoxOk | platform::BoxIconWarning);
        return false;
    }
    ui::TheClipboard().Clear();
    ui::TheClipboard().SetText(out.result);
    platform::ShowMessageBox("Use Edit Paste to retrieve the data", caption,
                             platform::BoxOk | platform::BoxIconInformation);
    return true;
}

void MainWindow::RunSupportWord(const std::string& word) {
    bool failed = false;
    Execute(word, ExecuteRefresh, failed);
}

bool MainWindow::IsRunning() const {
    // While this is true UserMenuClick does nothing, which keeps a second command from starting
    // inside a running one.
    return session_.busy;
}

void MainWindow::ShowDialog(const std::string& name, bool modal) {
    if (!ui::App().HasDesign(name)) return;
    ui::Form& dialog = ui::App().LoadForm(name);
    if (modal) {
        dialog.Show(true);
        // The dialog may have unloaded itself during the modal show, so it is looked up again by
        // name and the old reference is not used. One that is only hidden is unloaded, so its next
        // opening starts fresh; one that is visible again is left alone.
        if (ui::Form* still = ui::App().FindForm(name);
            still && still->loaded() && !still->visible())
            ui::App().Unload(*still);
    } else {
        // A modeless window may still be open and minimised, so its normal size is set before it
        // is shown.
        dialog.SetWindowState(ui::WindowNormal);
        dialog.Show();
    }
}

void MainWindow::ChooseMenu(const std::string& name, int index) {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    auto* menu = dynamic_cast<ui::Menu*>(f->Find(name, index));
    // An item that cannot be used stops here. Toolbar keys and panel clicks therefore cannot run a
    // command that the menu itself would refuse.
    if (menu == nullptr || !menu->EffectivelyEnabled()) return;
    menu->Raise("Click", menu->events.Click);
}

std::string ToolbarMenuName(const std::string& key) {
    const auto& actions = ToolbarActions();
    const auto it = actions.find(key);
    // An unknown key gives empty text, which DispatchToolbar takes as nothing to do.
    return it == actions.end() ? "" : it->second;
}

void MainWindow::DispatchToolbar(const std::string& key) {
    // The one key without an entry in the map: it opens the bank dialog directly.
    if (key == "Close") {
        ShowBankCloseDialog();
        return;
    }
    const std::string menu = ToolbarMenuName(key);
    if (!menu.empty()) ChooseMenu(menu);
}

void MainWindow::ShowBankOpenDialog(bool show_options) {
    // Without the database tab's window the plain one still opens banks.
    std::string name = open_banks ? "OpenBnks" : "BankOpn1";
    if (!ui::App().HasDesign(name)) name = "BankOpn1";
    if (!ui::App().HasDesign(name)) return;
    ui::Form* f = this->form();
    // Disabled for as long as the modal dialog shows, because mnuBankOpen tests this panel and
    // would otherwise open the dialog again.
    if (f != nullptr) f->Get("pnlPriBank").SetEnabled(false);
    ui::Form& dialog = ui::App().LoadForm(name);
    // Not every bank window needs to have this button, so it is looked up and skipped when absent.
    if (ui::Control* general = dialog.Find("btnGenOptions")) general->visible = show_options;
    dialog.Show(true);
    if (f != nullptr) f->Get("pnlPriBank").SetEnabled(true);
}

void MainWindow::ShowBankCloseDialog() {
    // If the dialog was not shown, nothing else brings the tool windows back, so it is done here.
    if (!dialogs::ShowWhenBanksListed(dialogs::BankCloseFormName)) RestoreToolWindows(session_);
}

void MainWindow::ShowBankClearDialog() {
    if (!dialogs::ShowWhenBanksListed(dialogs::BankClearFormName)) RestoreToolWindows(session_);
}

void MainWindow::StopRecording() {
    bool failed = false;
    const std::string out = Execute("SET SAVEFILE SAVE NO;", 0, failed);
    // The engine's answer is added to the message because the box is where the user learns why
    // recording goes on.
    if (failed)
        platform::ShowMessageBox("Cannot stop recording.\r\n" + out, "WQUORIN",
                                 platform::BoxOk | platform::BoxIconWarning);
}

// ---- user menus

void MainWindow::CreateUserMenuItems() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    for (int n = 0; n < UserMenuCount; ++n) {
        const std::string array = "Menu" + std::to_string(n) + "Item";
        // Starts at 1 because element 0 comes from the design. Items that already exist are
        // skipped, so calling this again adds nothing twice.
        for (int i = 1; i < UserMenuItems; ++i) {
            if (f->Find(array, i) != nullptr) continue;
            auto& item = static_cast<ui::Menu&>(f->LoadElement(array, i));
            // The parent is set by name for each new item, and the handler captures both numbers,
            // so UserMenuClick can find the item's tag again.
            item.parent = "UserMenu" + std::to_string(n);
            item.events.Click = [this, n, i] { UserMenuClick(n, i); };
        }
    }
}

void MainWindow::LoadUserMenus() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    // Everything is first put back to an empty state, because a section without ITEM0 is passed
    // over below; a menu deleted from the profile would otherwise keep its old items. The first
    // menu stays visible so that the user menu is never without an entry.
    auto& first = MenuOf(*f, "UserMenu0");
    first.SetEnabled(true);
    first.visible = true;
    auto& first_item = MenuOf(*f, "Menu0Item", 0);
    first_item.SetEnabled(true);
    first_item.visible = true;
    first_item.caption.clear();
    first_item.tag.clear();
    for (int i = 1; i < UserMenuItems; ++i)
        if (ui::Control* c = f->Find("Menu0Item", i)) c->visible = false;
    for (int n = 1; n < UserMenuCount; ++n) {
        auto& menu = MenuOf(*f, "UserMenu" + std::to_string(n));
        menu.SetEnabled(false);
        menu.visible = false;
    }
    bool any = false;
    for (int n = 0; n < UserMenuCount; ++n) {
        const std::string section = "MENU" + std::to_string(n);
        int not_found = 0;
        // ITEM0 decides for the whole menu: when it is empty the other items of that section are
        // not read.
        if (Trim(IniReadString(ProfileFileName, section, "ITEM0", "", not_found)).empty()) continue;
        auto& menu = MenuOf(*f, "UserMenu" + std::to_string(n));
        std::string label = Trim(IniReadString(ProfileFileName, section, "Label", "", not_found));
        // The fallback counts from 1, so a MENU1 section without a Label shows as "Menu 2".
        menu.caption = label.empty() ? "Menu " + std::to_string(n + 1) : label;
        menu.SetEnabled(true);
        menu.visible = true;
        for (int i = 0; i < UserMenuItems; ++i) {
            const std::string caption = Trim(
                IniReadString(ProfileFileName, section, "ITEM" + std::to_string(i), "", not_found));
            const std::string command = Trim(
                IniReadString(ProfileFileName, section, "CMND" + std::to_string(i), "", not_found));
            auto* item = dynamic_cast<ui::Menu*>(f->Find("Menu" + std::to_string(n) + "Item", i));
            if (item == nullptr) continue;
            // The command decides, not the caption: an item with a caption but no command is
            // emptied. In the first menu its visibility is not touched, because the reset above
            // has already hidden all but item 0.
            if (command.empty()) {
                item->caption.clear();
                item->tag.clear();
                if (n > 0) {
                    item->visible = false;
                    item->SetEnabled(false);
                }
            } else {
                item->caption = caption;
                // The command travels in the tag, from which UserMenuClick reads it, so changing
                // the profile takes effect only after the menus are loaded again.
                item->tag = command;
                item->visible = true;
                item->SetEnabled(true);
                any = true;
            }
        }
    }
    // One usable command in any of the menus is enough to enable the top item.
    MenuOf(*f, "mnuUser").SetEnabled(any);
}

void MainWindow::UserMenuClick(int menu, int item) {
    if (IsRunning()) return;
    ui::Form* f = this->form();
    if (f == nullptr) return;
    const std::string command = MenuOf(*f, "Menu" + std::to_string(menu) + "Item", item).tag;
    bool failed = false;
    // The output is kept out of the output window, so on failure the box has to carry it, and on
    // success only the refreshed panels show the effect.
    const std::string out = Execute(command, ExecuteNoOutput | ExecuteRefresh, failed);
    if (failed)
        platform::ShowMessageBox(out + "\r\nUser Menu Command failed.", f->caption,
                                 platform::BoxOk | platform::BoxIconWarning);
    RestoreToolWindows(session_);
}

// ---- layout

void MainWindow::LayoutWindow() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    // The parts are laid out independently: an exception in one leaves that part unfinished and
    // the others still get their places.
    auto step = [](const std::function<void()>& body) {
        try {
            body();
        } catch (const std::exception&) {
        }
    };
    // A minimised window has no useful size to lay out. The Commands window is hidden with it, and
    // RestoreToolWindows brings the tool windows back later.
    if (f->window_state() == ui::WindowMinimized) {
        if (ui::Form* commands = ui::App().FindForm(CommandsFormName);
            commands != nullptr && commands_on && commands->window_state() != ui::WindowMinimized)
            commands->Hide();
        return;
    }
    const int inner_width = f->width();
    // The menu bar takes its height from the form, so a form 7200 high leaves 6870 for the
    // controls.
    const int inner_height = f->height() - MenuBarHeight;
    ui::Control& bar = f->Get("pnlToolBar");
    ui::Control& pri = f->Get("pnlPriBank");
    if (toolbar_.visible) {
        step([&] {
            // With a width of 10800 and a bank panel of 2700 the toolbar gets 8090, the panel
            // starts at 8100, and 8030 is left for the pictures. The lower bound of 0 keeps a
            // narrow window from giving a negative width.
            const int w = std::max(0, inner_width - pri.width - 10);
            bar.left = 0;
            bar.top = 0;
            bar.width = w;
            pri.top = 0;
            pri.left = bar.left + w + 10;
            SetToolbarWidth(toolbar_, w - 60);
            // The width must be set first, since the pictures are placed by it.
            RefreshToolbar(toolbar_, *f);
        });
    }
    ui::Control& display = f->Get("pnlDisplayBar");
    ui::Control& help = f->Get("pnlStatusHelp");
    ui::Control& period = f->Get("pnlPeriod");
    ui::Control& large = f->Get("pnlLargeOut");
    step([&] {
        display.left = 0;
        display.width = inner_width;
        display.top = inner_height - display.height;
        // At a width of 10800 this gives 5980 for the help text; the period panel then starts at
        // 5990 and the output panel at 9900, which ends at the right edge. In a window too narrow
        // for all three the help panel is hidden.
        const int c = std::max(0, inner_width - large.width - period.width - 20);
        help.left = 0;
        help.width = c;
        help.visible = c > 0;
        period.left = c + 10;
        large.left = period.left + period.width + 10;
    });
    step([&] {
        ui::Control& output = f->Get("txtOutput");
        // A hidden toolbar gives its space to the output box. With the toolbar shown and a form
        // 7200 high, the box starts at 450 and is 6870 - 450 - 360 = 6060 high.
        const int top = toolbar_.visible ? bar.height : 0;
        output.left = 0;
        output.width = inner_width;
        output.top = top;
        output.height = std::max(0, inner_height - top - display.height);
    });
    if (!first_show_pending) step([this] { RestoreToolWindows(session_); });
}

// ---- Edit and File menus

ui::TextBox* MainWindow::ActiveTextBox() const {
    // Without an active form the main form is used. The result is null when the focus is on
    // something other than a text box, and the Edit commands then do nothing.
    ui::Form* active = ui::App().active_form();
    if (active == nullptr) active = this->form();
    if (active == nullptr) return nullptr;
    return dynamic_cast<ui::TextBox*>(active->active_control());
}

void MainWindow::EditMenuOpened() {
    // All three are switched off first, so they stay off when no text box is active.
    SetMenuEnabled("mnuEditCut", false);
    SetMenuEnabled("mnuEditCopy", false);
    SetMenuEnabled("mnuEditPaste", false);
    if (ui::TextBox* box = ActiveTextBox()) {
        SetMenuEnabled("mnuEditCut", box->sel_length() > 0);
        SetMenuEnabled("mnuEditCopy", box->sel_length() > 0);
        SetMenuEnabled("mnuEditPaste", ui::TheClipboard().HasFormat(ui::ClipText));
    }
}

void MainWindow::EditCut() {
    ui::TextBox* box = ActiveTextBox();
    if (box == nullptr) return;
    ui::TheClipboard().Clear();
    // The text goes to the clipboard before the selection is emptied; in the other order there
    // would be nothing left to copy.
    ui::TheClipboard().SetText(box->sel_text());
    box->SetSelText("");
    RestoreToolWindows(session_);
}

void MainWindow::EditCopy() {
    ui::TextBox* box = ActiveTextBox();
    if (box == nullptr) return;
    ui::TheClipboard().Clear();
    ui::TheClipboard().SetText(box->sel_text());
    // Copying drops the selection but leaves the text, unlike a cut.
    box->SetSelLength(0);
    RestoreToolWindows(session_);
}

void MainWindow::EditPaste() {
    ui::Form* f = this->form();
    ui::TextBox* box = ActiveTextBox();
    if (f == nullptr || box == nullptr) return;
    const std::string clip = ui::TheClipboard().GetText();
    const auto& output = f->Get<ui::TextBox>("txtOutput");
    // The sum has to stay below the limit; reaching it exactly already refuses the paste, with a
    // beep and a box.
    if (output.text().size() + clip.size() < OutputWindowLimit) {
        box->SetSelText(clip);
        RestoreToolWindows(session_);
    } else {
        ui::Beep();
        platform::ShowMessageBox("Too much Output Window text.  Cannot Paste Clipboard contents.",
                                 f->caption, platform::BoxOk | platform::BoxIconWarning);
    }
}

void MainWindow::FileMenuOpened() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    const auto& output = f->Get<ui::TextBox>("txtOutput");
    // Selected output can be printed at any time, so the log file is read only when nothing but
    // blanks is selected.
    if (!Trim(output.sel_text()).empty()) {
        SetMenuEnabled("mnuFilePrintOutput", true);
        return;
    }
    std::string head;
    // If the log cannot be read, the item keeps the state it had.
    if (!ReadFileHead(TempFilePath(LastCommandLog), head)) return;
    SetMenuEnabled("mnuFilePrintOutput", !Trim(head).empty());
}

// ---- View menu

void MainWindow::ToggleToolbar() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    toolbar_.visible = !toolbar_.visible;
    f->Get("pnlToolBar").visible = toolbar_.visible;
    f->Get("pnlPriBank").visible = toolbar_.visible;
    MenuOf(*f, "mnuViewToolbar").checked = toolbar_.visible;
    // Comes after the flag and the panels have changed, because the layout reads the flag to
    // decide how much height the output box gets.
    LayoutWindow();
    SaveToolbarSettings(toolbar_);
    RestoreToolWindows(session_);
}

void MainWindow::ToggleCommandsWindow() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    commands_on = !commands_on;
    MenuOf(*f, "mnuViewCommands").checked = commands_on;
    MenuOf(*f, "mnuWindowCommands").SetEnabled(commands_on);
    // Saved at once and not at the exit, in the form in which Load reads it back: -1 for on, 0 for
    // off.
    IniWriteInt(ProfileFileName, "WindowSet", "CommandsOn", commands_on ? -1 : 0);
    // During the start only the setting and the menu marks change; FirstShow brings up the tool
    // windows when it is done.
    if (first_show_pending) return;
    if (commands_on) {
        RestoreToolWindows(session_);
    } else if (ui::Form* commands = ui::App().FindForm(CommandsFormName)) {
        ui::App().Unload(*commands);
    }
}

void MainWindow::ToggleUserToolsWindow() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    user_tools_on = !user_tools_on;
    MenuOf(*f, "mnuViewUserTools").checked = user_tools_on;
    MenuOf(*f, "mnuWindowUserTools").SetEnabled(user_tools_on);
    IniWriteInt(ProfileFileName, "UserTool", "UserToolsOn", user_tools_on ? -1 : 0);
    if (user_tools_on) {
        // The setting is kept even if the tools window has no design, and only the showing is
        // skipped.
        if (ui::App().HasDesign(UserToolsFormName)) {
            ui::Form& tools = ui::App().LoadForm(UserToolsFormName);
            tools.SetWindowState(ui::WindowNormal);
            tools.Show();
        }
    } else if (ui::Form* tools = ui::App().FindForm(UserToolsFormName)) {
        ui::App().Unload(*tools);
    }
    RestoreToolWindows(session_);
}

void MainWindow::ToggleUserMenu() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    user_menu_on = !user_menu_on;
    MenuOf(*f, "mnuViewUserMenu").checked = user_menu_on;
    MenuOf(*f, "mnuUser").visible = user_menu_on;
    // Hiding also disables the top item, so its commands cannot be chosen while the user menu is
    // off.
    MenuOf(*f, "mnuUser").SetEnabled(user_menu_on);
    IniWriteInt(ProfileFileName, "UserMenu", "UserMenuOn", user_menu_on ? -1 : 0);
    RestoreToolWindows(session_);
}

void MainWindow::ChooseColour(bool commands) {
    ui::TextBox* box = nullptr;
    if (commands) {
        // The Commands window may not be loaded. The dialog then starts from the system colour,
        // and the choice is still saved, to be applied when the window's settings are next read.
        if (ui::Form* c = ui::App().FindForm(CommandsFormName))
            box = c->Find("txtCommands") ? &c->Get<ui::TextBox>("txtCommands") : nullptr;
    } else if (ui::Form* f = this->form()) {
        box = &f->Get<ui::TextBox>("txtOutput");
    }
    ui::CommonDialog dialog;
    dialog.color = box != nullptr ? box->back_color : ui::SystemWindow;
    dialog.flags = 1;
    dialog.ShowColor();
    if (dialog.cancelled()) return;
    if (box != nullptr) box->back_color = dialog.color;
    // Written as a decimal number, which ParseColour reads as well as the hexadecimal form.
    IniWriteString(ProfileFileName, "WindowSet", commands ? "CommandBackColor" : "OutputBackColor",
                   std::to_string(dialog.color));
    RestoreToolWindows(session_);
}

void MainWindow::ChooseFont(bool commands) {
    ui::TextBox* box = nullptr;
    if (commands) {
        if (ui::Form* c = ui::App().FindForm(CommandsFormName))
            box = c->Find("txtCommands") ? &c->Get<ui::TextBox>("txtCommands") : nullptr;
    } else if (ui::Form* f = this->form()) {
        box = &f->Get<ui::TextBox>("txtOutput");
    }
    ui::CommonDialog dialog;
    if (box != nullptr) {
        dialog.font = box->font;
        dialog.color = box->fore_color;
    }
    dialog.flags = 257;
    dialog.ShowFont();
    if (dialog.cancelled()) return;
    // Checked before anything is applied or saved, so an empty name or a size of 0 leaves both the
    // box and the profile unchanged.
    if (Trim(dialog.font.name).empty() || dialog.font.size <= 0) {
        platform::ShowMessageBox("Font is invalid.", MainCaption,
                                 platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    if (box != nullptr) {
        box->font = dialog.font;
        box->fore_color = dialog.color;
    }
    // These prefixes form the key names, and they must equal the ones given to
    // ApplyTextBoxSettings, or the saved font would not be found at the next start.
    const std::string p = commands ? "Command" : "Output";
    auto flag = [](bool on) { return std::string(on ? "True" : "False"); };
    char size[32];
    // The %g format keeps fractions and drops needless zeros: 8.25 is stored as "8.25" and 9 as
    // "9".
    std::snprintf(size, sizeof size, "%g", dialog.font.size);
    IniWriteString(ProfileFileName, "WindowSet", p + "FontName", dialog.font.name);
    IniWriteString(ProfileFileName, "WindowSet", p + "FontSize", size);
    IniWriteString(ProfileFileName, "WindowSet", p + "FontBold", flag(dialog.font.bold));
    IniWriteString(ProfileFileName, "WindowSet", p + "FontItalic", flag(dialog.font.italic));
    IniWriteString(ProfileFileName, "WindowSet", p + "FontUnderline", flag(dialog.font.underline));
    IniWriteString(ProfileFileName, "WindowSet", p + "FontStrike", flag(dialog.font.strikethrough));
    IniWriteString(ProfileFileName, "WindowSet", p + "ForeColor", std::to_string(dialog.color));
    RestoreToolWindows(session_);
}

// Applies a window's settings keys to a text box, key by key.
void ApplyTextBoxSettings(ui::TextBox& box, const std::string& prefix) {
    std::string default_name;
    double default_size = 9;
    bool default_bold = false;
    // The name and the bold setting depend on the locale, so they serve as fallbacks only where
    // the profile has no key of its own.
    DefaultOutputFont(default_name, default_size, default_bold);
    bool found = false;
    ui::Color colour = 0;
    // Each key stands alone: a value that cannot be read leaves that property of the box as it was
    // and does not stop the others.
    if (ParseColour(ReadKey("WindowSet", (prefix + "BackColor").c_str(), "&H80000005", found),
                    colour))
        box.back_color = colour;
    const std::string name =
        ReadKey("WindowSet", (prefix + "FontName").c_str(), default_name, found);
    if (!Trim(name).empty()) box.font.name = name;
    const std::string size = ReadKey("WindowSet", (prefix + "FontSize").c_str(), "9", found);
    try {
        // Text without a leading number makes stod throw, and a size of 0 or less is passed over;
        // in both cases the box keeps its size.
        const double points = std::stod(size);
        if (points > 0) box.font.size = points;
    } catch (const std::exception&) {
    }
    // One variable serves the four font flags, because its value is used only when ParseFlag has
    // just written it.
    bool flag = false;
    if (ParseFlag(ReadKey("WindowSet", (prefix + "FontBold").c_str(),
                          default_bold ? "True" : "False", found),
                  flag))
        box.font.bold = flag;
    if (ParseFlag(ReadKey("WindowSet", (prefix + "FontItalic").c_str(), "0", found), flag))
        box.font.italic = flag;
    if (ParseFlag(ReadKey("WindowSet", (prefix + "FontUnderline").c_str(), "0", found), flag))
        box.font.underline = flag;
    if (ParseFlag(ReadKey("WindowSet", (prefix + "FontStrike").c_str(), "0", found), flag))
        box.font.strikethrough = flag;
    if (ParseColour(ReadKey("WindowSet", (prefix + "ForeColor").c_str(), "&H80000008", found),
                    colour))
        box.fore_color = colour;
}

void MainWindow::LoadWindowSettings() {
    if (ui::Form* f = this->form())
        ApplyTextBoxSettings(f->Get<ui::TextBox>("txtOutput"), "Output");
}

// ---- the command line, the help file

bool HasOpenBanksSwitch(const std::string& command_line) {
    // Looks for the two characters anywhere in the line, in either case. Load keeps the result,
    // which makes ShowBankOpenDialog prefer OpenBnks to BankOpn1.
    return UpperCase(command_line).find("/S") != std::string::npos;
}

std::string GetHelpFile(const std::string& name) {
    // No help files come with the program yet: a missing one is not worth a box at each start.
    const std::string found = FindFileOnPath(name, false);
    // A file that is not found gives back the bare name, so callers can pass the result on without
    // a check.
    return found.empty() ? name : found;
}

}  // namespace quorin::frontend
