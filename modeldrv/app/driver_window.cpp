// The main window: layout, menus, typed commands, the user menu, and the presenter's boxes.
// The dialogs' designs are in driver_dialogs.cpp.
#include "modeldrv/app/driver_window.h"
#include "modeldrv/app/form_layout.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/core/driver_contract.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

// Builds and runs the main window: layout, menus, typed commands, the user menu, output font and
// colours, and the calls through which other routines show messages, status and output. Controls
// are found by name on the form that main_form() returns, and output that arrives before that form
// exists is collected in output_. Load reads the register and options, builds the form and leaves
// the start-up model to the first Activate; the form's Unload saves the options and then calls
// on_exit. Menu items and toolbar buttons lead to the same session and dialog methods, and
// commands go through engine_.
extern char** environ;

namespace quorin::modeldrv {

using frontend::Trim;
using frontend::UpperCase;

namespace {

// Used by the design as well as by ArrangeMainWindow, so that the output box starts exactly where
// the toolbar ends.
constexpr int ToolbarHeight = 525;
constexpr int StatusBarHeight = 330;
// The part of the window's size that the menu bar takes; the frame and title bar lie outside.
constexpr int FrameWidth = 0;
constexpr int FrameHeight = 330;
constexpr ui::Color Blue = ui::Rgb(0, 0, 255);

using ui::AddMenu;

// The default of -1 is for an item that stands alone; the elements of the UserItem array are
// reached by their number, from 0 up.
ui::Menu& MenuOf(ui::Form& form, const std::string& name, int index = -1) {
    return form.Get<ui::Menu>(name, index);
}

// A box may come up while SetBusyCursor has the hourglass on, so the pointer is set back before
// the user has to answer. It is not turned into an hourglass again afterwards.
void ArrowCursor() {
    ui::App().SetMousePointer(ui::PointerDefault);
}

}  // namespace

// register_ is built from the member settings_file_, because the parameter has been moved from by
// then. The member must therefore be declared before register_, and register_ before session_,
// since members are built in the order of their declaration.
DriverWindow::DriverWindow(DriverEngine& engine, std::string settings_file)
    : engine_(engine),
      settings_file_(std::move(settings_file)),
      register_(settings_file_),
      session_(register_, engine_, *this) {}

DriverWindow::~DriverWindow() = default;

// Looked up at each call instead of being stored, so it gives null whenever the main window is not
// loaded. A caller must test for that unless it runs from an event of the window itself.
ui::Form* DriverWindow::main_form() const {
    return ui::App().FindForm(MainFormName);
}

// ---- the presenter

void DriverWindow::ShowInfo(const std::string& text, const std::string& title) {
    ArrowCursor();
    platform::ShowMessageBox(text, title, platform::BoxOk | platform::BoxIconInformation);
}

void DriverWindow::ShowWarning(const std::string& text, const std::string& title) {
    ArrowCursor();
    platform::ShowMessageBox(text, title, platform::BoxOk | platform::BoxIconWarning);
}

void DriverWindow::ShowError(const std::string& text, const std::string& title) {
    ArrowCursor();
    platform::ShowMessageBox(text, title, platform::BoxOk | platform::BoxIconError);
}

// Returns true for Yes alone; any other answer counts as No.
bool DriverWindow::AskYesNo(const std::string& prompt, const std::string& title) {
    ArrowCursor();
    return platform::ShowMessageBox(prompt, title,
                                    platform::BoxYesNo | platform::BoxIconQuestion) ==
           platform::AnswerYes;
}

// Without a main window the text is dropped, not kept for later.
void DriverWindow::ShowStatus(const std::string& text) {
    if (ui::Form* form = main_form()) form->Get<ui::Label>("lblStatus").caption = text;
}

// Replaces the whole output. The text goes into output_ even without a window, from where Load
// picks it up; caret 0 puts the start of the text in view.
void DriverWindow::SetOutputText(const std::string& text) {
    output_.text = text;
    output_.caret = 0;
    if (ui::Form* form = main_form()) {
        auto& box = form->Get<ui::TextBox>("txtOutput");
        box.SetText(text);
        box.SetSelStart(0);
    }
}

// The dialog answers through its tag, which is copied before the form is unloaded. An empty tag,
// left when no choice was made, counts as SimBankClose.
std::string DriverWindow::AskSimulationBank() {
    ui::Form& form = ui::App().LoadForm(SimBankFormName);
    form.Show(true);
    std::string answer = form.tag.empty() ? SimBankClose : form.tag;
    ui::App().Unload(form);
    return answer;
}

void DriverWindow::RefreshModelMenus(bool open) {
    if (ui::Form* form = main_form()) {
        for (const char* name : {"mnuOptions", "mnuForecast"})
            form->Get(name).SetEnabled(open);
        // A button follows the open system, as long as the tool it starts is there.
        const std::pair<const char*, const char*> buttons[] = {{"btn3dSolve", "mnuSolve"},
                                                               {"btn3dDisplay", "mnuDisplay"},
                                                               {"btn3dCompare", "mnuCompare"},
                                                               {"btn3dChange", "mnuChange"}};
        // With a system open but mnuCompare disabled, btn3dCompare stays off; with no system open,
        // all four are off.
        for (const auto& [button, item] : buttons)
            form->Get(button).SetEnabled(open && form->Get(item).enabled());
    }
    // The user menu comes from the open system's own settings file, so opening or closing a system
    // means reading it again.
    LoadUserMenu();
}

// Returns the index the dialog stored in chosen_index_. It is reset to -1 first, because otherwise
// a dialog closed without a choice would return the previous one.
int DriverWindow::ChooseModelSystem() {
    for_editing = false;
    chosen_index_ = -1;
    ui::Form& form = ui::App().LoadForm(OpenModelFormName);
    form.Show(true);
    if (form.loaded()) ui::App().Unload(form);
    return chosen_index_;
}

void DriverWindow::SetBusyCursor(bool busy) {
    ui::App().SetMousePointer(busy ? ui::PointerHourglass : ui::PointerDefault);
}

void DriverWindow::Beep() {
    ui::App().backend().Beep();
}

// ---- hooks

void DriverWindow::WriteOutput(const std::string& text) {
    // The empty command marks output that no typed command or menu item asked for.
    WriteCommandOutput("", text);
}

// The label lies inside pnlOutput, which ArrangeMainWindow hides in a narrow window. Showing the
// label here makes it seen only when there is room for the panel too.
void DriverWindow::ShowLargeOutputLabel(bool show) {
    if (ui::Form* form = main_form()) form->Get("lblOutput").visible = show;
}

std::string DriverWindow::HandleHook(const std::string& request) {
    return HandleHookRequest(request, *this);
}

// ---- the main window's routines

void DriverWindow::WriteCommandOutput(const std::string& command, const std::string& output) {
    ui::Form* form = main_form();
    if (form == nullptr) {
        // The qualified name is needed: inside the class the plain name finds this method and not
        // the free function. Without a window the text gathers in output_ until Load shows it.
        modeldrv::WriteCommandOutput(output_, command, output);
        return;
    }
    auto& box = form->Get<ui::TextBox>("txtOutput");
    // While the window exists, its box holds the text that counts: it is read back first,
    // extended, and written again with the caret that the free function worked out.
    output_.text = box.text();
    modeldrv::WriteCommandOutput(output_, command, output);
    box.SetText(output_.text);
    box.SetSelStart(static_cast<int>(output_.caret));
}

// Writes to the tip label only while tips are on. That also holds for the empty text that clears
// it, so switching tips off has to clear the label separately.
void DriverWindow::ShowTip(const std::string& text) {
    if (ui::Form* form = main_form()) {
        if (options_.TipsOn) form->Get<ui::Label>("lblTips").caption = text;
    }
}

// Works out the whole layout from the form's size and the view options; it runs at start-up, on
// Resize and after the toolbar or status bar is switched. A minimised window is left alone, as its
// size says nothing about the layout to restore.
void DriverWindow::ArrangeMainWindow() {
    ui::Form* form = main_form();
    if (form == nullptr || form->window_state() == ui::WindowMinimized) return;
    auto& input = form->Get("txtInput");
    auto& output_panel = form->Get("pnlOutput");
    // With the input box at 2550 and 2325 wide, the panel appears once the form is wider than
    // 5875. At 8280 it is placed at 7370, so it keeps its distance from the right edge.
    if (form->width() > input.left + input.width + 1000) {
        output_panel.left = form->width() - 910;
        output_panel.visible = true;
    } else {
        output_panel.visible = false;
    }
    auto& toolbar = form->Get("pnlToolbar");
    auto& status = form->Get("pnlStatusBar");
    toolbar.visible = options_.ToolOn;
    status.visible = options_.StatOn;
    const int inner_width = std::max(0, form->width() - FrameWidth);
    // For a form 5220 high this gives 4890: the status bar goes to 4560, and the output box is
    // 4035 high with both bars shown. The max calls here and below keep a very small window from
    // producing negative sizes.
    const int inner_height = std::max(0, form->height() - FrameHeight);
    toolbar.width = inner_width;
    status.width = inner_width;
    status.top = inner_height - StatusBarHeight;
    form->Get("lblStatus").width = std::max(0, inner_width - 240);
    auto& box = form->Get("txtOutput");
    box.left = 0;
    box.top = options_.ToolOn ? ToolbarHeight : 0;
    box.width = inner_width;
    box.height = std::max(0, inner_height - (options_.ToolOn ? ToolbarHeight : 0) -
                                 (options_.StatOn ? StatusBarHeight : 0));
    // The back end is told once, after the last position is set, so it can draw the finished
    // layout.
    ui::App().backend().FormChanged(*form);
}

// CmdsOn governs the command box and a group of menu items together. While it is off, the tips and
// bars cannot be switched from the View menu, but their own options stay in force.
void DriverWindow::ApplyAdvancedView() {
    ui::Form* form = main_form();
    if (form == nullptr) return;
    for (const char* name : {"mnuAutoStart", "mnuEditSep1", "mnuEditor", "mnuObey", "mnuGoalSearch",
                             "mnuViewTips", "mnuViewToolbar", "mnuViewStatus", "txtInput"})
        form->Get(name).visible = options_.CmdsOn;
    // Each time the commands are shown, recall starts with an empty history.
    if (options_.CmdsOn) history_.Clear();
}

// Brings back the look that ChooseFont and ChooseColor wrote to the OutputFont section, with a
// fallback for each key that is absent.
void DriverWindow::ApplyOutputFont() {
    ui::Form* form = main_form();
    if (form == nullptr) return;
    auto& box = form->Get("txtOutput");
    // The not_found result is ignored, because the fallback already covers a missing key.
    auto read = [this](const char* key, const std::string& fallback) {
        int not_found = 0;
        return frontend::IniReadString(settings_file_, "OutputFont", key, fallback, not_found);
    };
    // Each value is handed to the box as text; a value the box refuses is skipped.
    const std::pair<const char*, std::pair<const char*, std::string>> keys[] = {
        {"FontName", {"FontName", "Monospace"}},    {"FontSize", {"FontSize", "9"}},
        {"FontBold", {"FontBold", "False"}},        {"FontItalic", {"FontItalic", "0"}},
        {"FontUnderline", {"FontUnderline", "0"}},  {"FontStrike", {"FontStrikethru", "0"}},
        {"ForeColor", {"ForeColor", "&H80000008"}}, {"BackColor", {"BackColor", "&H80000005"}},
    };
    // key is the name in the settings file and target.first the property of the box; they differ
    // for FontStrike, which sets FontStrikethru. The try stands inside the loop, so one refused
    // value does not stop those after it.
    for (const auto& [key, target] : keys) {
        try {
            std::string value = read(key, target.second);
            // Flags may be stored as numbers: a FontItalic without an entry reads "0" and is
            // passed on as "False", while "-1" becomes "True". "True" and "False" themselves go
            // through unchanged.
            if (value == "0" || value == "-1") value = value == "0" ? "False" : "True";
            box.Set(target.first, value);
        } catch (const std::exception&) {
        }
    }
}

// An open system brings its own user menu; otherwise the program's settings file supplies it.
// LoadUserMenu and RunUserMenuItem both ask here, so the command of item k is looked up where its
// caption came from.
std::string DriverWindow::UserMenuSettingsFile() const {
    if (session_.current().IsOpen) return ModelSettingsPath(session_.current().Id);
    return settings_file_;
}

// Rebuilds the user menu from the settings file. Element 0 is the placeholder that WireMenus
// creates and is never unloaded; the real items are numbered from 1, and user_items_ counts them
// so that the next call can remove exactly those.
void DriverWindow::LoadUserMenu() {
    ui::Form* form = main_form();
    if (form == nullptr) return;
    for (int i = user_items_; i >= 1; --i)
        form->UnloadElement("UserItem", i);
    user_items_ = 0;
    auto& placeholder = MenuOf(*form, "UserItem", 0);
    // Shown during the rebuild, so that the menu is not left without a visible item; it is hidden
    // again below once there is a real one.
    placeholder.visible = true;
    for (const std::string& caption : LoadUserMenuItems(UserMenuSettingsFile())) {
        ++user_items_;
        auto& item = static_cast<ui::Menu&>(form->LoadElement("UserItem", user_items_));
        item.caption = caption;
        item.visible = true;
        item.SetEnabled(true);
        // A copy for the handler to keep. Reading user_items_ at click time would give the last
        // number for each item; with three captions the handlers must run 1, 2 and 3.
        const int k = user_items_;
        item.events.Click = [this, k] { RunUserMenuItem(k); };
    }
    auto& menu = MenuOf(*form, "mnuUser");
    // Two separate states: the menu can be opened only if it has items, while its visibility
    // follows the user's option alone.
    menu.SetEnabled(user_items_ > 0);
    placeholder.visible = user_items_ == 0;
    menu.visible = options_.UserMenuOn;
    form->Get("mnuUserDesign").visible = options_.UserMenuOn;
    form->Get("mnuEditSep2").visible = options_.UserMenuOn;
    ui::App().backend().FormChanged(*form);
}

// Runs the command stored for item k, counted from 1 as in LoadUserMenu. The click is ignored
// while the engine is still busy with another command.
void DriverWindow::RunUserMenuItem(int k) {
    if (engine_.Busy()) return;
    const std::string command = UserMenuCommand(UserMenuSettingsFile(), k);
    if (command.empty()) {
        ShowInfo("User Menu Command Failed", ProgramTitle);
        return;
    }
    const exchange_outcome_type outcome = engine_.Execute(command);
    if (outcome.Failed()) ShowInfo("User Menu Command Failed", ProgramTitle);
    // Written after a failure too, so that the engine's reply can be read beside the message.
    WriteCommandOutput(command, outcome.output);
}

// Runs the trimmed text of the command box; blank input just beeps and does not reach the history.
// The text is left in the box afterwards.
void DriverWindow::RunTypedCommand() {
    ui::Form* form = main_form();
    if (form == nullptr) return;
    auto& input = form->Get<ui::TextBox>("txtInput");
    const std::string command = Trim(input.text());
    if (command.empty()) {
        Beep();
        return;
    }
    // Added before the command runs, so that one that fails can still be recalled and corrected.
    // The output below is written without testing the outcome.
    history_.Add(command);
    const exchange_outcome_type outcome = engine_.ExecuteLogged(command);
    WriteCommandOutput(command, outcome.output);
}

// Called whenever a top-level menu opens, so that its commands start from the same folder even if
// the working directory has changed since. An unknown start folder or a failed chdir leaves the
// directory as it is.
void DriverWindow::RestoreStartFolder() const {
    if (!start_folder.empty()) (void)::chdir(start_folder.c_str());
}

// Runs a command for its success alone: true means it failed, and its output is discarded.
bool DriverWindow::Failed(const std::string& command) {
    return engine_.Execute(command).Failed();
}

// ---- start-up

ui::Form& DriverWindow::Load(const std::string& command_line, const std::string& program_folder) {
    // Prepares the window without showing it. The register and options are read before the form is
    // built, because the layout and menu routines that follow depend on them; opening the start-up
    // model is left to the first Activate.
    command_line_ = command_line;
    // A folder that is already set is kept. If getcwd fails, the name stays empty and
    // RestoreStartFolder does nothing.
    if (start_folder.empty()) {
        char here[4096];
        if (::getcwd(here, sizeof here) != nullptr) start_folder = here;
    }
    // Comes after start_folder is settled, since the banks are looked for there.
    for (const char* bank : {"MYSIM.BNK", "DPLIST.BNK", "CHLIST.BNK"})
        EraseBadBank(start_folder, bank, *this);
    session_.LoadRegister();
    options_ = ReadDriverOptions(settings_file_);
    mail_available = CheckMailAvailable();
    ui::Form& form = ui::App().LoadForm(MainFormName);
    // What the connection wrote before the window existed is its first output.
    const output_box_type early = output_;
    SetOutputText(early.text);
    ApplyOutputFont();
    LoadUserMenu();
    ApplyAdvancedView();
    // Blank until FileMenuOpened puts in the real caption the first time the File menu is opened.
    MenuOf(form, "mnuLast").caption = std::string(70, ' ');
    WriteClientLocation(settings_file_, program_folder);
    ArrangeMainWindow();
    // Tells the Activate handler that the start-up model is still to be opened, now that the
    // window has been filled and laid out.
    start_pending_ = true;
    return form;
}

// Ties each form name to the method that designs it. This must run before the first LoadForm of
// such a name, and the lambdas hold this, so the window has to outlive any later load. A new
// dialog needs its entry here.
void DriverWindow::RegisterForms() {
    ui::App().RegisterForm(MainFormName, [this](ui::Form& form) { DesignMainForm(form); });
    ui::App().RegisterForm(OpenModelFormName, [this](ui::Form& form) { DesignOpenModel(form); });
    ui::App().RegisterForm(SimBankFormName, [this](ui::Form& form) { DesignSimBank(form); });
    ui::App().RegisterForm(ObeyFormName, [this](ui::Form& form) { DesignObey(form); });
    ui::App().RegisterForm(UserMenuDesignFormName,
                           [this](ui::Form& form) { DesignUserMenuDesign(form); });
    ui::App().RegisterForm(SorryFormName, [this](ui::Form& form) { DesignSorry(form); });
    ui::App().RegisterForm(SolveFormName, [this](ui::Form& form) { DesignSolve(form); });
    ui::App().RegisterForm(HistResdFormName, [this](ui::Form& form) { DesignHistResd(form); });
    ui::App().RegisterForm(SolveOptionsFormName,
                           [this](ui::Form& form) { DesignSolveOptions(form); });
    ui::App().RegisterForm(GoalFormName, [this](ui::Form& form) { DesignGoal(form); });
    ui::App().RegisterForm(ModelInfoFormName, [this](ui::Form& form) { DesignModelInfo(form); });
    ui::App().RegisterForm(OptionsFormName, [this](ui::Form& form) { DesignOptions(form); });
    // Include and exclude share one design; the flag tells it which way it switches the equations.
    ui::App().RegisterForm(IncludeFormName,
                           [this](ui::Form& form) { DesignEquationSwitch(form, true); });
    ui::App().RegisterForm(ExcludeFormName,
                           [this](ui::Form& form) { DesignEquationSwitch(form, false); });
    ui::App().RegisterForm(SelectEquationsFormName,
                           [this](ui::Form& form) { DesignSelectEquations(form); });
    ui::App().RegisterForm(SaveForecastFormName,
                           [this](ui::Form& form) { DesignSaveForecast(form); });
    ui::App().RegisterForm(SelectSingleFormName,
                           [this](ui::Form& form) { DesignSelectSingle(form); });
    ui::App().RegisterForm(PanelsFormName, [this](ui::Form& form) { DesignPanels(form); });
    ui::App().RegisterForm(DisplayToolFormName,
                           [this](ui::Form& form) { DesignDisplayTool(form); });
    ui::App().RegisterForm(DisplaySeriesFormName,
                           [this](ui::Form& form) { DesignDisplaySeries(form); });
    ui::App().RegisterForm(CompareSeriesFormName,
                           [this](ui::Form& form) { DesignCompareSeries(form); });
    ui::App().RegisterForm(ChangeToolFormName, [this](ui::Form& form) { DesignChangeTool(form); });
    ui::App().RegisterForm(ChangeSeriesFormName,
                           [this](ui::Form& form) { DesignChangeSeries(form); });
    ui::App().RegisterForm(SelectChangeFormName,
                           [this](ui::Form& form) { DesignSelectChange(form); });
    ui::App().RegisterForm(IndexFormName, [this](ui::Form& form) { DesignIndex(form); });
    ui::App().RegisterForm(SelectSeriesFormName,
                           [this](ui::Form& form) { DesignSelectSeries(form); });
    ui::App().RegisterForm(EditGraphFormName, [this](ui::Form& form) { DesignEditGraph(form); });
    ui::App().RegisterForm(LargeViewFormName, [this](ui::Form& form) { DesignLargeView(form); });
    ui::App().RegisterForm(ExcelFormName, [this](ui::Form& form) { DesignExcel(form); });
    ui::App().RegisterForm(GeneralOptionsFormName,
                           [this](ui::Form& form) { DesignGeneralOptions(form); });
    ui::App().RegisterForm(SearchFormName, [this](ui::Form& form) { DesignSearch(form); });
}

// Places the controls under the names by which the other methods look them up, so a name changed
// here must be changed there as well. The positions are starting values that ArrangeMainWindow
// replaces for the toolbar, status bar and output box.
void DriverWindow::DesignMainForm(ui::Form& form) {
    form.caption = ProgramTitle;
    form.Resize(8280, 5220);
    form.left = 1500;
    form.top = 1000;

    auto& toolbar =
        Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlToolbar", 0, 0, 8160, ToolbarHeight);
    toolbar.bevel_outer = 2;
    struct button_type {
        const char* name;
        const char* caption;
        int left;
        const char* tip;
    };
    // The name also serves as the key of the picture, and RefreshModelMenus and WireMenus find the
    // buttons by it. The left edges step by 390: a width of 360 and a gap of 30.
    const button_type buttons[] = {
        {"btn3dOpen", "Op", 60, "Open Model System"},
        {"btn3dSolve", "So", 450, "Solve"},
        {"btn3dDisplay", "Di", 840, "Display Series"},
        {"btn3dCompare", "Co", 1230, "Compare Solution & Baseline"},
        {"btn3dChange", "Ch", 1620, "Change Series"},
        {"btn3dHelp", "?", 2010, "Model Driver Help"},
    };
    for (const button_type& b : buttons) {
        auto& button = Place<ui::CommandButton>(form, ui::ControlKind::Command3D, b.name, b.left,
                                                90, 360, 330, &toolbar);
        button.caption = b.caption;
        button.picture = b.name;
        // Copied into the handler, which outlives both the table and the loop variable.
        const std::string tip = b.tip;
        button.events.MouseMove = [this, tip](int, int, int, int) { ShowTip(tip); };
    }
    auto& input = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtInput", 2550, 90, 2325,
                                     330, &toolbar);
    input.events.MouseMove = [this](int, int, int, int) { ShowTip("QUORIN Command Input"); };
    // Selects the whole text, so that typing replaces the command that RunTypedCommand left in the
    // box.
    input.events.GotFocus = [&input] {
        input.SetSelStart(0);
        input.SetSelLength(static_cast<int>(input.text().size()));
    };
    // Return runs the command, Escape empties the box and resets the place in the history. Setting
    // the code to 0 in both cases keeps the key from being handled any further.
    input.events.KeyPress = [this, &input](int& ascii) {
        if (ascii == ui::KeyReturn) {
            ascii = 0;
            RunTypedCommand();
        } else if (ascii == ui::KeyEscape) {
            ascii = 0;
            input.SetText("");
            history_.ResetPosition();
        }
    };
    input.events.KeyDown = [this, &input](int& key, int shift) {
        // Only the up and down arrows without Shift recall commands; other keys pass through to
        // the box.
        if ((key != ui::KeyUp && key != ui::KeyDown) || (shift & ui::ShiftKey) != 0) return;
        const bool older = key == ui::KeyUp;
        key = 0;
        // Pending events are worked off before the recalled text goes in. If the history has
        // nothing further in that direction, the box keeps its text.
        ui::App().DoEvents();
        ui::App().DoEvents();
        std::string shown;
        if (older ? history_.RecallOlder(shown) : history_.RecallNewer(shown)) input.SetText(shown);
    };
    auto& tips =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblTips", 5010, 150, 2295, 255, &toolbar);
    tips.fore_color = Blue;
    tips.alignment = 2;
    auto& output_panel =
        Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlOutput", 7300, 90, 675, 345, &toolbar);
    // Panel and label have separate switches: ArrangeMainWindow shows the panel when there is
    // room, ShowLargeOutputLabel shows the label when it is asked to. Both have to be on before
    // the label can be seen and clicked.
    output_panel.visible = false;
    auto& output_label = Place<ui::Label>(form, ui::ControlKind::Label, "lblOutput", 45, 45, 585,
                                          255, &output_panel);
    output_label.caption = "Output";
    output_label.fore_color = Blue;
    output_label.alignment = 2;
    output_label.visible = false;
    output_label.events.MouseMove = [this](int, int, int, int) { ShowTip("Large Output"); };
    output_label.events.Click = [this] { ShowLargeView(); };

    auto& output = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtOutput", 0, ToolbarHeight,
                                      8160, 3675);
    output.multi_line = true;
    output.back_color = ui::SystemWindow;
    output.fore_color = ui::SystemWindowText;
    // Read-only to the keyboard: every typed character is dropped.
    output.events.KeyPress = [](int& ascii) { ascii = 0; };
    output.events.MouseMove = [this](int, int, int, int) { ShowTip("QUORIN Command Output"); };

    auto& status = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlStatusBar", 0, 4200, 8160,
                                    StatusBarHeight);
    status.events.MouseMove = [this](int, int, int, int) { ShowTip("Status Bar"); };
    auto& status_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblStatus", 120, 45, 7900, 255, &status);
    status_label.caption = "Ready...";

    // Moving onto the bare form, or the bare toolbar below, clears the tip of the control the
    // mouse has just left.
    form.events.MouseMove = [this](int, int, int, int) { ShowTip(""); };
    toolbar.events.MouseMove = [this](int, int, int, int) { ShowTip(""); };
    form.events.Resize = [this] { ArrangeMainWindow(); };
    // Opens the start-up model at the first activation only. The flag is cleared before the events
    // are worked off, because another Activate among them would otherwise open the model a second
    // time.
    form.events.Activate = [this] {
        if (!start_pending_) return;
        start_pending_ = false;
        ui::App().DoEvents();
        ui::App().DoEvents();
        session_.OpenStartupModel(command_line_);
    };
    // An open system has to be closed first. If CloseModelSystem returns false, the unload is
    // cancelled and the window stays.
    form.events.QueryUnload = [this](bool& cancel, int) {
        if (session_.current().IsOpen && !session_.CloseModelSystem()) cancel = true;
    };
    // Runs once the close is certain. on_exit comes last, so the settings are already written when
    // the program's own exit work begins.
    form.events.Unload = [this](bool&) {
        SaveDriverOptions(settings_file_, options_);
        excel_.ReleaseExcel();
        SaveAutoStartFlag(settings_file_, auto_start);
        if (on_exit) on_exit();
    };
    WireMenus(form);
}

// Builds the menus and connects their clicks. An item has to be added before clicked is used on
// it, since it is looked up by name. A click on a top-level menu means that it is being opened,
// which is where folder, check marks and enabled states are brought up to date.
void DriverWindow::WireMenus(ui::Form& form) {
    auto clicked = [&form](const std::string& name, std::function<void()> action, int index = -1) {
        MenuOf(form, name, index).events.Click = std::move(action);
    };
    // File
    AddMenu(form, "mnuFile", "&File");
    AddMenu(form, "mnuOpen", "&Open Model...", "mnuFile", "^O");
    AddMenu(form, "mnuClose", "&Close Model", "mnuFile");
    AddMenu(form, "mnuFileSep1", "-", "mnuFile");
    AddMenu(form, "mnuInfo", "&Model Information...", "mnuFile", "^M");
    AddMenu(form, "mnuFileSep2", "-", "mnuFile");
    AddMenu(form, "mnuAutoStart", "&Auto Start", "mnuFile");
    AddMenu(form, "mnuFileSep3", "-", "mnuFile");
    AddMenu(form, "mnuLast", "Last Model", "mnuFile");
    AddMenu(form, "mnuFileSep4", "-", "mnuFile");
    AddMenu(form, "mnuExit", "E&xit", "mnuFile");
    clicked("mnuFile", [this] { FileMenuOpened(); });
    clicked("mnuOpen", [this] { session_.OpenModelCommand(); });
    clicked("mnuClose", [this] { session_.CloseModelSystem(); });
    // Changes the flag in memory; the settings file gets it when the form unloads.
    clicked("mnuAutoStart", [this, &form] {
        auto_start = !auto_start;
        MenuOf(form, "mnuAutoStart").checked = auto_start;
    });
    clicked("mnuLast", [this] { session_.LastModelCommand(); });
    clicked("mnuExit", [&form] { form.Unload(); });

    // Edit
    AddMenu(form, "mnuEdit", "&Edit");
    AddMenu(form, "mnuCopy", "&Copy", "mnuEdit", "^C");
    AddMenu(form, "mnuSelectAll", "&Select All", "mnuEdit");
    AddMenu(form, "mnuEditSep1", "-", "mnuEdit");
    AddMenu(form, "mnuEditor", "&QUORIN Editor...", "mnuEdit");
    AddMenu(form, "mnuObey", "&Obey...", "mnuEdit");
    AddMenu(form, "mnuEditSep2", "-", "mnuEdit");
    AddMenu(form, "mnuUserDesign", "&User Menu Design...", "mnuEdit");
    clicked("mnuEdit", [this] { EditMenuOpened(); });
    clicked("mnuCopy", [this, &form] {
        auto& box = form.Get<ui::TextBox>("txtOutput");
        ui::TheClipboard().Clear();
        ui::TheClipboard().SetText(box.sel_text());
        ShowInfo("Copy to Clipboard completed", ProgramTitle);
    });
    clicked("mnuSelectAll", [&form] {
        auto& box = form.Get<ui::TextBox>("txtOutput");
        box.SetSelStart(0);
        box.SetSelLength(static_cast<int>(box.text().size()));
    });
    clicked("mnuEditor", [this] { StartEditor(); });
    clicked("mnuObey", [this] { ShowObeyDialog(); });
    clicked("mnuUserDesign", [this] { ShowUserMenuDesign(); });

    // Options: the session and solve options come with their dialogs.
    AddMenu(form, "mnuOptions", "&Options").SetEnabled(false);
    AddMenu(form, "mnuSessionOptions", "Set S&ession Options...", "mnuOptions");
    AddMenu(form, "mnuSolveOptions", "Set &Solve Options...", "mnuOptions");
    AddMenu(form, "mnuDefaults", "Set Default &Options", "mnuOptions");
    clicked("mnuOptions", [this] { RestoreStartFolder(); });
    clicked("mnuDefaults", [this] { SetDefaults(); });

    // Forecast: the tools of the later dialogs stay disabled until they exist.
    AddMenu(form, "mnuForecast", "Fore&cast").SetEnabled(false);
    AddMenu(form, "mnuSolve", "&Solve...", "mnuForecast");
    AddMenu(form, "mnuGoalSearch", "&Goal Search...", "mnuForecast");
    AddMenu(form, "mnuSaveForecast", "S&ave Forecast...", "mnuForecast");
    AddMenu(form, "mnuForecastSep1", "-", "mnuForecast");
    AddMenu(form, "mnuDisplay", "&Display Series...", "mnuForecast");
    AddMenu(form, "mnuCompare", "&Compare Series...", "mnuForecast");
    AddMenu(form, "mnuChange", "C&hange Series...", "mnuForecast");
    AddMenu(form, "mnuDifference", "Difference &File...", "mnuForecast");
    AddMenu(form, "mnuReset", "&Reset Changes...", "mnuForecast");
    AddMenu(form, "mnuForecastSep2", "-", "mnuForecast");
    AddMenu(form, "mnuExclude", "&Exclude...", "mnuForecast");
    AddMenu(form, "mnuInclude", "&Include...", "mnuForecast");
    clicked("mnuForecast", [this] { RestoreStartFolder(); });
    clicked("mnuDifference", [this] { DifferenceFile(); });
    clicked("mnuReset", [this] { ResetChanges(); });
    clicked("mnuSolve", [this] { ShowSolveDialog(); });
    clicked("mnuDisplay", [this] { ShowDisplayTool(); });
    clicked("mnuCompare", [this] { ShowCompareTool(); });
    clicked("mnuChange", [this] { ShowChangeTool(); });
    clicked("mnuSolveOptions", [this] { ShowSolveOptionsDialog(); });
    clicked("mnuGoalSearch", [this] { ShowGoalDialog(); });
    clicked("mnuInfo", [this] { ShowModelInfoDialog(); });
    clicked("mnuSessionOptions", [this] { ShowSessionOptionsDialog(); });
    clicked("mnuExclude", [this] { ShowEquationSwitchDialog(false); });
    clicked("mnuInclude", [this] { ShowEquationSwitchDialog(true); });
    clicked("mnuSaveForecast", [this] { ShowSaveForecastDialog(); });

    // User
    auto& user = AddMenu(form, "mnuUser", "&User");
    // Stays hidden and disabled until LoadUserMenu has read the option and the items.
    user.visible = false;
    user.SetEnabled(false);
    // The index 0 makes this the first element of an array, the placeholder from which
    // LoadUserMenu adds elements 1 and up.
    AddMenu(form, "UserItem", "", "mnuUser", "", 0);
    clicked("mnuUser", [this] { RestoreStartFolder(); });

    // View
    AddMenu(form, "mnuView", "&View");
    AddMenu(form, "mnuViewTips", "&Tool Tips", "mnuView");
    AddMenu(form, "mnuViewToolbar", "T&oolbar", "mnuView");
    AddMenu(form, "mnuViewStatus", "&Status Bar", "mnuView");
    AddMenu(form, "mnuViewUser", "&User Menu", "mnuView");
    AddMenu(form, "mnuViewAdvanced", "&Advanced", "mnuView");
    AddMenu(form, "mnuViewSep1", "-", "mnuView");
    AddMenu(form, "mnuColor", "&Color...", "mnuView");
    AddMenu(form, "mnuFont", "&Font...", "mnuView");
    clicked("mnuView", [this] { ViewMenuOpened(); });
    // Once the flag is off, ShowTip no longer touches the label, so the last tip must be cleared
    // here.
    clicked("mnuViewTips", [this] {
        ToggleView(options_.TipsOn, "mnuViewTips");
        if (!options_.TipsOn) main_form()->Get<ui::Label>("lblTips").caption.clear();
    });
    clicked("mnuViewToolbar", [this] {
        ToggleView(options_.ToolOn, "mnuViewToolbar");
        ArrangeMainWindow();
    });
    clicked("mnuViewStatus", [this] {
        ToggleView(options_.StatOn, "mnuViewStatus");
        ArrangeMainWindow();
    });
    // LoadUserMenu applies the option as well as the items, so one call is enough after the
    // switch.
    clicked("mnuViewUser", [this] {
        ToggleView(options_.UserMenuOn, "mnuViewUser");
        LoadUserMenu();
    });
    clicked("mnuViewAdvanced", [this] {
        ToggleView(options_.CmdsOn, "mnuViewAdvanced");
        ApplyAdvancedView();
    });
    clicked("mnuColor", [this] { ChooseColor(); });
    clicked("mnuFont", [this] { ChooseFont(); });

    // Help
    AddMenu(form, "mnuHelp", "&Help");
    AddMenu(form, "mnuContents", "&Contents", "mnuHelp", "{F1}");
    AddMenu(form, "mnuHowTo", "&How To", "mnuHelp");
    AddMenu(form, "mnuSearch", "&Search For Help On...", "mnuHelp");
    AddMenu(form, "mnuReference", "QUORIN &Reference", "mnuHelp");
    AddMenu(form, "mnuModelHelp", "Model-Specific Help", "mnuHelp").SetEnabled(false);
    AddMenu(form, "mnuHelpSep1", "-", "mnuHelp");
    AddMenu(form, "mnuAbout", "&About...", "mnuHelp");
    clicked("mnuHelp", [this] { HelpMenuOpened(); });
    clicked("mnuContents", [this] { ShowHelpFile("simdrive.html", 0); });
    clicked("mnuHowTo", [this] { ShowHelpFile("simdrive.html", 200); });
    clicked("mnuSearch", [this] { ShowHelpFile("simdrive.html", 0); });
    clicked("mnuReference", [this] { ShowHelpFile("quorin.html", 0); });
    // The name is put together at the click, so it follows the system open at that moment: a
    // ModelBank of "demo" leads to DEMO.html.
    clicked("mnuModelHelp",
            [this] { ShowHelpFile(UpperCase(Trim(session_.current().ModelBank)) + ".html", 0); });
    clicked("mnuAbout", [this] {
        ShowInfo(std::string(ProgramTitle) + "\r\nQuorin 2.30",
                 std::string("About ") + ProgramTitle);
    });

    // The toolbar runs the menu commands.
    auto button = [this, &form](const char* name, std::function<void()> action) {
        auto& b = form.Get<ui::CommandButton>(name);
        // Resets the status line before the action runs, so that text left by an earlier command
        // does not stay beside the new one.
        b.events.Click = [this, action = std::move(action)] {
            ShowStatus("Ready...");
            action();
        };
    };
    button("btn3dOpen", [this] { session_.OpenModelCommand(); });
    button("btn3dSolve", [this] { ShowSolveDialog(); });
    button("btn3dDisplay", [this] { ShowDisplayTool(); });
    button("btn3dCompare", [this] { ShowCompareTool(); });
    // Tips are off while help opens and the waiting events are worked off, so mouse moves among
    // them do not write to the tip label. The user's setting is put back afterwards.
    button("btn3dHelp", [this] {
        const bool tips = options_.TipsOn;
        options_.TipsOn = false;
        ShowHelpFile("simdrive.html", 0);
        ui::App().DoEvents();
        ui::App().DoEvents();
        options_.TipsOn = tips;
    });
    // Solve, display, compare and change come with their tools.
    for (const char* name : {"btn3dSolve", "btn3dDisplay", "btn3dCompare", "btn3dChange"})
        form.Get(name).SetEnabled(false);
}

// Brings the File menu up to date as it opens. The form is used without a null test, which holds
// because the call comes from a menu of that very form; the other MenuOpened methods rely on the
// same.
void DriverWindow::FileMenuOpened() {
    RestoreStartFolder();
    ui::Form& form = *main_form();
    MenuOf(form, "mnuClose").SetEnabled(session_.current().IsOpen);
    MenuOf(form, "mnuAutoStart").checked = auto_start;
    bool enabled = false;
    auto& last = MenuOf(form, "mnuLast");
    // LastModelCaption returns the text and sets enabled through its argument, so it must be
    // called before the state is applied.
    last.caption = session_.LastModelCaption(enabled);
    last.SetEnabled(enabled);
}

void DriverWindow::EditMenuOpened() {
    RestoreStartFolder();
    ui::Form& form = *main_form();
    auto& box = form.Get<ui::TextBox>("txtOutput");
    // Copy needs a selection, Select All just some text to select.
    MenuOf(form, "mnuCopy").SetEnabled(box.sel_length() > 0);
    MenuOf(form, "mnuSelectAll").SetEnabled(!box.text().empty());
}

// WireMenus sets no check marks, so they are taken from options_ at each opening. That also covers
// options read from the settings file at start-up.
void DriverWindow::ViewMenuOpened() {
    RestoreStartFolder();
    ui::Form& form = *main_form();
    MenuOf(form, "mnuViewTips").checked = options_.TipsOn;
    MenuOf(form, "mnuViewToolbar").checked = options_.ToolOn;
    MenuOf(form, "mnuViewStatus").checked = options_.StatOn;
    MenuOf(form, "mnuViewUser").checked = options_.UserMenuOn;
    MenuOf(form, "mnuViewAdvanced").checked = options_.CmdsOn;
}

// Names the help entry after the open system, so a ModelBank of "demo" shows as "DEMO Help".
// Without an open system the entry goes back to its general caption and is disabled.
void DriverWindow::HelpMenuOpened() {
    RestoreStartFolder();
    auto& item = MenuOf(*main_form(), "mnuModelHelp");
    if (session_.current().IsOpen) {
        item.caption = UpperCase(Trim(session_.current().ModelBank)) + " Help";
        item.SetEnabled(true);
    } else {
        item.caption = "Model-Specific Help";
        item.SetEnabled(false);
    }
}

// flag refers to a member of options_, so the change counts at once and is saved with the other
// options on exit. Making it visible in the window is left to the caller.
void DriverWindow::ToggleView(bool& flag, const char* item) {
    flag = !flag;
    MenuOf(*main_form(), item).checked = flag;
}

void DriverWindow::StartEditor() {
    const std::string folder = frontend::AppFolder();
    // The two parts are joined as they stand, so the slash between them has to come with one of
    // them.
    const std::string program = folder + EditorProgram;
    struct stat st {};
    // Tested before the start, so that a missing editor, or a folder of that name, gets a message
    // that tells where it was looked for.
    if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::string shown = UpperCase(Trim(folder));
        // Drops slashes at the end: "/OPT/QUORIN/" is shown as "/OPT/QUORIN". The size test keeps
        // a lone "/" from becoming empty.
        while (shown.size() > 1 && shown.back() == '/')
            shown.pop_back();
        ShowError("WQEDIT32.EXE does not reside in " + shown, ProgramTitle);
        return;
    }
    // The argument list takes non-const pointers, hence a copy of the path that can be written to.
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    // Returns as soon as the editor is started, so the window stays usable. A failure comes back
    // as the error number itself, which is why strerror gets this value and not errno.
    const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0)
        ShowError(std::string(std::strerror(error)) + "\r\n" + std::to_string(error), ProgramTitle);
}

// Sets the background of the output box and stores it for ApplyOutputFont to read at the next
// start. The number is written in decimal, while the fallback there has the &H form, so the box's
// Set is given either kind.
void DriverWindow::ChooseColor() {
    ui::Form& form = *main_form();
    auto& box = form.Get("txtOutput");
    ui::CommonDialog dialog;
    // A cancel is then reported by cancelled() and needs no try block here.
    dialog.cancel_error = false;
    dialog.color = box.back_color;
    dialog.ShowColor();
    if (dialog.cancelled()) return;
    box.back_color = dialog.color;
    frontend::IniWriteString(settings_file_, "OutputFont", "BackColor",
                             std::to_string(dialog.color));
    ui::App().backend().FormChanged(form);
}

// Sets font and text colour together, starting from the present ones. The keys written below must
// match those ApplyOutputFont reads, or the choice is lost at the next start.
void DriverWindow::ChooseFont() {
    ui::Form& form = *main_form();
    auto& box = form.Get("txtOutput");
    ui::CommonDialog dialog;
    dialog.font = box.font;
    dialog.color = box.fore_color;
    dialog.flags = ui::FontScreenFonts | ui::FontEffects;
    dialog.ShowFont();
    if (dialog.cancelled()) return;
    box.font = dialog.font;
    box.fore_color = dialog.color;
    auto write = [this](const char* key, const std::string& value) {
        frontend::IniWriteString(settings_file_, "OutputFont", key, value);
    };
    // Writes the flags as words, which ApplyOutputFont passes to the box unchanged.
    auto flag = [](bool on) { return std::string(on ? "True" : "False"); };
    write("FontName", dialog.font.name);
    // Read back from the box as text, so this has to come after the new font has been assigned to
    // it.
    write("FontSize", box.Get("FontSize"));
    write("FontBold", flag(dialog.font.bold));
    write("FontItalic", flag(dialog.font.italic));
    write("FontUnderline", flag(dialog.font.underline));
    write("FontStrike", flag(dialog.font.strikethrough));
    write("ForeColor", std::to_string(dialog.color));
    ui::App().backend().FormChanged(form);
}

// The help file is set before the topic is opened, as the context number refers to that file. If
// LocateFile returns an empty path, nothing is opened.
void DriverWindow::ShowHelpFile(const std::string& name, int context) {
    const std::string path = frontend::LocateFile(name, ProgramTitle);
    if (path.empty()) return;
    ui::SetHelpFile(path);
    ui::ShowHelp(context);
}

// The status line shows the step until the message box has been closed, and then goes back to
// "Ready...".
void DriverWindow::SetDefaults() {
    ShowStatus("Set Defaults...");
    if (Failed(DefaultsCommand)) {
        ShowInfo("Problem Setting Defaults", ProgramTitle);
    } else {
        ShowInfo("Defaults Set", ProgramTitle);
    }
    ShowStatus("Ready...");
}

// Runs three commands in order: set-up, difference and shutdown. Without a successful set-up
// neither of the others is run; after it the shutdown is run whether or not the difference step
// failed.
void DriverWindow::DifferenceFile() {
    ShowStatus("Difference File...");
    if (Failed(ChangeSetupCommand)) {
        ShowInfo("Difference Setup Problem", ProgramTitle);
        return;
    }
    if (Failed(DifferenceCommand)) {
        ShowInfo("Differences Failed", ProgramTitle);
    } else {
        std::string cancelled;
        engine_.ReadGlobal("#CHANGE_CANCEL", cancelled);
        // The command can succeed while the global reads "0" after trimming; the success message
        // is then left out and the shutdown follows directly.
        if (Trim(cancelled) != "0") ShowInfo("Difference File Created Successfully!", ProgramTitle);
    }
    if (Failed(DifferenceShutdownCommand)) ShowInfo("Differences Shutdown Problem", ProgramTitle);
    ShowStatus("Ready...");
}

// Only a failure brings up a box; success shows in the status line alone.
void DriverWindow::ResetChanges() {
    ShowStatus("Reset Changes...");
    if (Failed(ChangeResetCommand)) ShowInfo("Change Reset Failed", ProgramTitle);
    ShowStatus("Ready...");
}

}  // namespace quorin::modeldrv
