// The customisation windows: the panels window of the transfer dialogs, Store and Restore of
// the engine's option settings, the user menu design dialog, the toolbar's Customize dialog,
// the user tools window and the user tool design dialog. The main window lends them what they
// need of it through `CustomPorts`, filled once at start-up and kept for the run.
#pragma once

#include <functional>
#include <string>

#include "frontend/dialogs/custom/user_menus.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"

namespace quorin::ui {
class Form;
}

namespace quorin::frontend::dialogs {

inline constexpr const char* PanelsFormName = "frmPanels";
inline constexpr const char* StoreFormName = "Store";
inline constexpr const char* RestoreFormName = "frmRestore";
inline constexpr const char* UserMenuFormName = "UserMenu";
inline constexpr const char* CustomFormName = "frmCustom";
inline constexpr const char* ToolsWindowFormName = "UserTools";
inline constexpr const char* UserToolDesignFormName = "UserToolDesign";

inline constexpr int UserToolCount = 10;
// The flags the windows send their commands with (the execute loop's bits).
inline constexpr int UserMenuTestFlags = 15;
inline constexpr int UserToolFlags = 12;
inline constexpr int UserToolTestFlags = 14;

// Runs one command through the session: its output; `failed` when the engine refused it.
using CustomRun = std::function<std::string(const std::string& command, int flags, bool& failed)>;

// What the Customize dialog reads and changes of the main window's toolbar. Items are counted
// 1 … Count() in the collection's order; a position of 0 is "not on the toolbar".
class ToolbarEditor {
  public:
    virtual ~ToolbarEditor() = default;
    virtual int Count() const = 0;
    virtual std::string Name(int item) const = 0;
    virtual std::string Caption(int item) const = 0;
    virtual int Position(int item) const = 0;
    virtual void SetPosition(int item, int position) = 0;
    virtual ui::Picture ItemPicture(int item) const = 0;
    // The toolbar list and the visible flag as WQUORIN.INI keeps them.
    virtual std::string List() const = 0;
    virtual bool Visible() const = 0;
    // The list becomes the toolbar list and gives every item its position.
    virtual void UseList(const std::string& list) = 0;
    virtual void UseDefaults() = 0;
    virtual void ClearPositions() = 0;
    // The list and flag written to the profile; the main window lays the toolbar out again.
    virtual void Save(const std::string& list, bool visible) = 0;
};

struct CustomPorts {
    CustomRun run;
    // The front end's profile (WQUORIN.INI).
    std::string profile;
    // Whether the engine runs where file names are written the Windows way (the path mapping),
    // and a class of the engine's option settings as GetOptionSetting answers it.
    std::function<bool()> windows_engine;
    std::function<std::string(const std::string& word)> option_setting;
    // The common form set-up every window gets when it loads; none leaves the design as it is.
    std::function<void(ui::Form&)> init_appearance;
    // The command options the General Options dialog collects for Store, and that dialog.
    const CommandOptionSlots* command_slots = nullptr;
    std::function<void()> general_options;
    std::function<void()> clear_command_options;

    // The panels window works for this dialog and its command title; the caller sets both
    // before it shows the window.
    ui::Form* panels_caller = nullptr;
    std::string panels_command;

    // The user menus: the table the program keeps, the main window's user-menu-on flag, and
    // what the main window does once the table was saved (rebuild its menus).
    user_menu_table* menus = nullptr;
    std::function<bool()> user_menu_on;
    std::function<void()> user_menus_saved;

    // The toolbar; none disables the Customize dialog's changes.
    ToolbarEditor* toolbar = nullptr;

    // The user tools: the main window's user-tools-on flag, what it does when the tools window
    // closes while counted as shown, a key sent on to the main window (F10 to its menu bar),
    // and a key the command window's forwarding takes (true: passed on, swallowed here).
    std::function<bool()> user_tools_on;
    std::function<void()> tools_window_closed;
    std::function<void()> main_menu_key;
    std::function<bool(int key_code, int shift)> forward_key;
    // What the main window does after the design dialog returned its tag ("NoTools", "OK").
    std::function<void(const std::string& tag, bool tools_on)> tools_designed;

    void InitAppearance(ui::Form& form) const {
        if (init_appearance) init_appearance(form);
    }
    std::string Run(const std::string& command, int flags, bool& failed) const;
};

// Registers every window of this file with the forms run time; `ports` stays with the caller.
void RegisterCustomForms(CustomPorts& ports);
void RegisterPanelsForm(CustomPorts& ports);
void RegisterStoreRestoreForms(CustomPorts& ports);
void RegisterUserMenuForm(CustomPorts& ports);
void RegisterToolbarCustomForm(CustomPorts& ports);
void RegisterUserToolForms(CustomPorts& ports);

// Shows the panels window modally for a dialog with the command title; unloads it after.
void ShowPanels(CustomPorts& ports, ui::Form& caller, const std::string& command);

// [UserTool] TOOLi split at its first ",": false for a value of one character or less.
bool ReadUserTool(const std::string& value, std::string& icon, std::string& command);

}  // namespace quorin::frontend::dialogs
