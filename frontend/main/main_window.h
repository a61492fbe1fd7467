// The main window WQuorin of the front end: its start-up, first show and shut-down, its menus
// in the connected and disconnected states, the output window, the status panels, the toolbar,
// the layout and the user menus; and the SessionHost bodies through which the session reaches
// them. Owns the session, the toolbar model and the window flags of the run; the forms belong
// to the forms run time.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frontend/dialogs/custom/custom_forms.h"
#include "frontend/dialogs/options/option_forms.h"
#include "frontend/main/toolbar_model.h"
#include "frontend/session/server_session.h"
#include "frontend/session/text_routines.h"

namespace quorin::ui {
class Form;
class Control;
class TextBox;
}  // namespace quorin::ui

namespace quorin::frontend::dialogs {
struct DialogEnvironment;
}

namespace quorin::frontend {

inline constexpr const char* MainFormName = "WQuorin";
inline constexpr const char* MainCaption = "QUORIN Windows";
inline constexpr const char* ProgramVersion = "5.4.1";
inline constexpr const char* CommandsFormName = "Commands";
inline constexpr const char* UserToolsFormName = "UserTools";
inline constexpr const char* LogoFormName = "frmLogo";
inline constexpr const char* AboutFormName = "frmAbout";
inline constexpr const char* LargeViewFormName = "frmLargeView";
inline constexpr const char* CustomErrorFormName = "CustomErrorBox";
inline constexpr const char* ObeyFormName = "Obey";
inline constexpr const char* InputRecFormName = "InputRec";
inline constexpr int UserMenuCount = 15;
inline constexpr int UserMenuItems = 20;

class MainWindow : public SessionHost {
  public:
    // `argv_line` is the program's command line after its name (for "/S").
    explicit MainWindow(std::string command_line = "");
    ~MainWindow() override;

    // Registers every form design of the program with the forms run time.
    void RegisterForms();
    // Loads WQuorin, which starts the program (and shows it); the form, or null when the
    // start ended the program.
    ui::Form* Start();

    ServerSession& session() { return session_; }
    toolbar_type& toolbar() { return toolbar_; }
    ui::Form* form() const;
    const std::string& profile_path() const { return profile_path_; }

    // ---- the hooks
    void LoadLoginSettings(ServerSession& session) override;
    void OnConnected(ServerSession& session) override;
    void WriteOutput(const std::string& text) override;
    void EchoOutput(ServerSession& session, const std::string& text) override;
    void AddCommandHistory(const std::string& text) override;
    void ShowLargeOutputLabel(bool show) override;
    void RefreshStatusPanels() override;
    std::string HandleHookRequest(const std::string&) override { return ""; }
    void AfterDisconnect() override;
    void ShowCommandsWindow() override;
    void ShowUserToolsWindow() override;
    void ClearCommandOptions() override;
    void CloseCommLinks(ServerSession& session) override;

    // ---- commands
    // Every command the window sends: the dialog words applied, then ExecuteCommand.
    std::string Execute(const std::string& command, int flags, bool& failed);
    void EnableSessionMenus();
    void ShowCurrentFrequency();
    // The status panels and the bank open dialog as the option dialogs reach them.
    options::StatusPanels OptionPanels();
    void ShowCurrentPeriod();
    void ShowPrimaryBank();
    void LoadUserMenus();
    void CreateUserMenuItems();
    void LayoutWindow();
    void DispatchToolbar(const std::string& key);
    void OpenCommandsWindow(int key);
    bool ForwardToolWindowKey(int key, int shift);
    void PrintOutput();
    void OpenLargeView();
    void ShowBankOpenDialog(bool show_options);
    void ShowBankCloseDialog();
    void ShowBankClearDialog();
    void ShowAboutBox(ui::Form& caller);
    void LoadWindowSettings();
    void StopRecording();
    void ChooseMenu(const std::string& name, int index = -1);
    // ---- the conversation server (service "Wquor32", topic "system")
    // An execute text of another program: "senddata" requests, else an engine command run as
    // if typed. True accepts the request.
    bool LinkExecute(const std::string& text);
    // Fetches and shapes the series of a "senddata" request and puts the table on the
    // clipboard; a warning box otherwise. True when the data went to the clipboard.
    bool SendDataRequest(const std::string& text);

    // ---- window flags
    bool commands_on = true;
    bool user_tools_on = false;
    bool user_menu_on = false;
    bool first_show_pending = true;
    bool logo_pending = true;
    bool open_banks = false;
    bool graph_use_border = true, graph_use_color = true, graph_thick_lines = true;
    CommandOptionSlots option_slots;

  private:
    void RegisterCommandDialogs();
    void RegisterSeriesEditor(dialogs::DialogEnvironment& env);
    void DesignMainForm(ui::Form& form);
    void DesignMenus(ui::Form& form);
    void DesignStatusBar(ui::Form& form);
    void Load(ui::Form& form);
    void FirstShow();
    void QueryUnload(bool& cancel);
    void Unload();
    void AutoConnect();
    void Connect();
    void SetMenuEnabled(const char* name, bool on);
    void RefreshPanelsWithHourglass();
    void UserMenuClick(int menu, int item);
    void EditMenuOpened();
    void FileMenuOpened();
    void EditCut();
    void EditCopy();
    void EditPaste();
    void ToggleToolbar();
    void ToggleCommandsWindow();
    void ToggleUserToolsWindow();
    void ToggleUserMenu();
    void ChooseColour(bool commands);
    void ChooseFont(bool commands);
    void ShowDialog(const std::string& form, bool modal);
    void RunSupportWord(const std::string& word);
    ui::TextBox* ActiveTextBox() const;
    bool IsRunning() const;
    void ServeConversations();

    std::string command_line_;
    std::string profile_path_;
    // The start ended the program (another copy runs, or the client link would not start).
    bool end_now_ = false;
    bool second_copy_ = false;
    ServerSession session_;
    // What the command dialogs borrow: the session, Execute, the option slots, the selector.
    std::unique_ptr<dialogs::DialogEnvironment> dialog_env_;
    // The option dialogs opened from the Options menu send to the engine: no slots.
    options::OptionDialogMode option_mode_;
    toolbar_type toolbar_;
    // ---- customisation: the panels, Store and Restore, user menus, toolbar and user tools
    void RegisterCustomForms();
    // At start: the older user menu moved, the menu table read.
    void LoadCustomisation();
    dialogs::CustomPorts custom_ports_;
    dialogs::user_menu_table user_menus_;
    std::unique_ptr<dialogs::ToolbarEditor> toolbar_editor_;
};

// The single-instance lock: true when this is the only copy of the program for this user.
// The lock lives in the user's runtime folder and is held until the process ends.
bool AcquireSingleInstance(const std::string& name);
void ReleaseSingleInstance();
// The menu item a toolbar key runs ("" for a key that runs none; "Close" runs the bank close
// dialog of its own).
std::string ToolbarMenuName(const std::string& key);
// Whether "/S" appears anywhere in the command line, in any case.
bool HasOpenBanksSwitch(const std::string& command_line);
// "Version …", the program file's date, total memory and memory load, separated by LF; or
// "No memory information".
std::string AboutMemoryText(const std::string& meminfo_path = "/proc/meminfo");
std::string ExeDateText();
// The help file's full path as LocateFile finds it; the bare name when it is not found.
std::string GetHelpFile(const std::string& name);

}  // namespace quorin::frontend
