// The user tools: UserTools, the small window of ten tool buttons that each send their command
// text, and UserToolDesign, where each tool gets its icon and command. Both keep the tools in
// [UserTool] TOOLi as the icon path, "," and the command text.
#include <filesystem>
#include <memory>

#include "frontend/dialogs/custom/custom_forms.h"
#include "frontend/session/profile_store.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {

namespace {

// Builds two forms over the same profile keys: a window whose buttons run stored commands, and a
// dialog that edits them. Registration hands each form a design function, which creates the
// controls and attaches handlers; the Load handlers then fill the controls from the profile. The
// dialog keeps its edits in arrays until OK checks and writes them, then reports through a port.
// The handlers hold references to the form and the ports, so both must exist for as long as the
// handlers can run.
constexpr const char* ToolSection = "UserTool";
constexpr int KeyAlt = 18;
constexpr int KeyF10 = 121;
constexpr int ButtonSize = 480;

std::string ToolKey(int tool) {
    return "TOOL" + std::to_string(tool);
}

// Tools 0, 2, 4, 6, 8 in the upper row, 1, 3, 5, 7, 9 below.
void PlaceToolButtons(ui::Form& form, int left, int top) {
    // The index runs down each column before moving right: tool 5 has 5 / 2 = 2 and 5 % 2 = 1, so
    // it sits 960 from the left edge and 480 below the top one.
    for (int i = 0; i < UserToolCount; ++i) {
        auto& button = form.Add<ui::CommandButton>(ui::ControlKind::Command3D, "btn3dTool", i);
        button.left = left + (i / 2) * ButtonSize;
        button.top = top + (i % 2) * ButtonSize;
        button.width = ButtonSize;
        button.height = ButtonSize;
    }
}

// The buttons share one name and are told apart by their index.
ui::CommandButton& Tool(ui::Form& form, int i) {
    return form.Get<ui::CommandButton>("btn3dTool", i);
}

// Does nothing while the form is hidden or the control cannot take focus, so callers need not
// check first.
void Focus(ui::Form& form, ui::Control& control) {
    if (form.visible() && control.CanTakeFocus()) form.SetFocus(control);
}

// Only "/" counts as a separator; a path without one gives an empty folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// ---- the tools window

void DesignToolsWindow(ui::Form& form, CustomPorts& ports) {
    form.caption = "QUORIN User Tools";
    form.help_context_id = 16000;
    form.border_style = 1;
    form.key_preview = true;
    // The five columns and two rows of buttons plus a margin of 60 on every side: 2520 by 1080.
    form.Resize(5 * ButtonSize + 120, 2 * ButtonSize + 120);
    PlaceToolButtons(form, 60, 60);
    for (int i = 0; i < UserToolCount; ++i) {
        // The value is read again at every click, so a changed command takes effect without
        // loading the window again. Icons and the enabled state are set only in Load.
        Tool(form, i).events.Click = [&form, &ports, i] {
            int not_found = 0;
            const std::string value =
                IniReadString(ports.profile, ToolSection, ToolKey(i), "", not_found);
            if (not_found != 0) return;
            // Split at the first comma, so the command itself may contain commas.
            const std::size_t comma = value.find(',');
            if (comma == std::string::npos) {
                platform::ShowMessageBox("Could not retrieve user tool data.", "User Tool",
                                         platform::BoxOk | platform::BoxIconWarning);
                return;
            }
            bool failed = false;
            ports.Run(value.substr(comma + 1), UserToolFlags, failed);
        };
    }
    // Alt or F10 pressed and released alone opens the main window's menu bar.
    auto alone = std::make_shared<int>(0);
    form.events.KeyDown = [&ports, alone](int& key, int shift) {
        if (key == KeyAlt || key == KeyF10) {
            *alone = key;
            return;
        }
        *alone = 0;
        // A key that the port has taken is set to 0 so that it is not handled here a second time.
        if (ports.forward_key && ports.forward_key(key, shift)) key = 0;
    };
    form.events.KeyUp = [&ports, alone](int& key, int shift) {
        // Any release ends the wait. With Alt down, F10 down, Alt up, the stored key is F10, so
        // nothing opens, and the later release of F10 finds 0.
        const int pressed = std::exchange(*alone, 0);
        if (pressed == 0 || key != pressed) return;
        // Alt released with Ctrl held, or F10 released with Alt held, does not count as the key
        // alone.
        const bool menu_key = (key == KeyAlt && (shift & ui::CtrlKey) == 0) ||
                              (key == KeyF10 && (shift & ui::AltKey) == 0);
        if (menu_key && ports.main_menu_key) ports.main_menu_key();
    };
    form.events.Resize = [&form] {
        form.caption =
            form.window_state() == ui::WindowMinimized ? "User Tools" : "QUORIN User Tools";
    };
    form.events.Load = [&form, &ports] {
        ports.InitAppearance(form);
        RestoreWindowPosition(form, "ToolsPosition", ports.profile);
        for (int i = 0; i < UserToolCount; ++i) {
            int not_found = 0;
            const std::string value =
                IniReadString(ports.profile, ToolSection, ToolKey(i), "", not_found);
            std::string icon, command;
            ui::CommandButton& button = Tool(form, i);
            // An unused tool, stored as ",", is refused here and its button disabled. A value with
            // no comma is accepted as an icon only; its button stays enabled, and a click shows
            // the warning above.
            if (not_found != 0 || !ReadUserTool(value, icon, command)) {
                button.SetEnabled(false);
                continue;
            }
            button.picture = icon;
        }
    };
    form.events.Unload = [&form, &ports](bool&) {
        SaveWindowPosition(form, "ToolsPosition", ports.profile);
        // The setting is cleared and the port told only if the tools still count as on. If they
        // were already switched off before the window closes, only the position is saved.
        if (ports.user_tools_on && ports.user_tools_on()) {
            IniWriteInt(ports.profile, ToolSection, "UserToolsOn", 0);
            if (ports.tools_window_closed) ports.tools_window_closed();
        }
    };
}

// ---- the design dialog

class ToolDesign {
  public:
    ToolDesign(ui::Form& form, CustomPorts& ports) : form_(form), ports_(ports) {}

    ui::TextBox& Command() const { return form_.Get<ui::TextBox>("txtCommand"); }

    // Fills the arrays from the profile and shows tool 0. Both texts are emptied first, so a tool
    // whose key is missing ends up blank.
    void Load() {
        for (int i = 0; i < UserToolCount; ++i) {
            icons_[i].clear();
            commands_[i].clear();
            int not_found = 0;
            const std::string value =
                IniReadString(ports_.profile, ToolSection, ToolKey(i), "", not_found);
            if (not_found == 0) ReadUserTool(value, icons_[i], commands_[i]);
            Tool(form_, i).picture = icons_[i];
        }
        current_ = 0;
        Mark(0);
        // Marks the text as set by code, so that CommandEdited does not take it for typing.
        showing_ = true;
        Command().SetText(commands_[0]);
        showing_ = false;
        form_.Get<ui::CheckBox>("chkToolsOn")
            .SetValue(ports_.user_tools_on && ports_.user_tools_on() ? 1 : 0);
    }

    void Mark(int tool) {
        for (int i = 0; i < UserToolCount; ++i)
            Tool(form_, i).font.bold = i == tool;
        // The bold flags are set directly on the fonts, so the backend is told afterwards that the
        // form has changed.
        form_.app().backend().FormChanged(form_);
    }

    // Makes the focused tool the one that the command box, the icon picker and Reset work on.
    // current_ changes before the text does, so later typing is stored under the new tool. Making
    // cmdIcon the default button lets Enter on a tool open the icon picker.
    void ToolFocused(int tool) {
        current_ = tool;
        Mark(tool);
        showing_ = true;
        Command().SetText(commands_[tool]);
        showing_ = false;
        form_.SetDefaultButton(&form_.Get<ui::CommandButton>("cmdIcon"));
    }

    // Typing on a tool button carries on in the command box: the character is inserted there and
    // then cleared, so the button does not handle it too. Codes below the blank, such as Enter or
    // Backspace, are left to the button.
    void KeyOnTool(int& ascii) {
        if (ascii < ' ') return;
        Focus(form_, Command());
        Command().SetSelText(std::string(1, static_cast<char>(ascii)));
        ascii = 0;
    }

    // Keeps the array in step with each change, so moving to another tool loses nothing. The
    // profile is not touched until OK.
    void CommandEdited() {
        if (!showing_) commands_[current_] = Command().text();
    }

    void PickIcon() {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Select an Icon";
        dialog.filter = "Icons (*.ICO)|*.ico|All files (*.*)|*.*|";
        dialog.default_ext = "ICO";
        dialog.filter_index = 1;
        dialog.flags = ui::FileMustExist | ui::FileHideReadOnly;
        // The picker starts at the tool's present icon: "/icons/a.ico" gives the folder "/icons"
        // and the file name "a.ico".
        dialog.init_dir = FolderOf(icons_[current_]);
        dialog.file_name = std::filesystem::path(icons_[current_]).filename().string();
        dialog.ShowOpen();
        if (dialog.cancelled() || dialog.file_name.empty()) {
            Focus(form_, Tool(form_, current_));
            return;
        }
        icons_[current_] = dialog.file_name;
        Tool(form_, current_).picture = icons_[current_];
        // With the icon chosen, Enter now means OK, until a tool button gets the focus and
        // ToolFocused makes cmdIcon the default again.
        form_.SetDefaultButton(&form_.Get<ui::CommandButton>("cmdOK"));
        Focus(form_, Command());
    }

    // Empties the current tool in memory only. The array entry is cleared by hand because showing_
    // keeps CommandEdited from doing it.
    void Reset() {
        icons_[current_].clear();
        commands_[current_].clear();
        Tool(form_, current_).picture.clear();
        showing_ = true;
        Command().SetText("");
        showing_ = false;
        Focus(form_, Tool(form_, current_));
    }

    // Runs the text now in the box, not what the profile holds, and puts the focus back in the box
    // whatever the outcome.
    void Test() {
        const std::string command = NormalizeCommand(Command().text());
        if (Trim(command).empty()) {
            // Matches STOP anywhere in the text and in any case, so a longer word that contains it
            // is refused too.
            Info("No Command(s) to Test.");
        } else if (UpperCase(command).find("STOP") != std::string::npos) {
            // Testing must not end the session the front end runs on.
            Info("Cannot Test the \"Stop\" command.");
        } else {
            bool failed = false;
            const std::string out = ports_.Run(command, UserToolTestFlags, failed);
            if (failed) {
                ui::Beep();
                // The output serves as the error text, without its leading blanks; output of
                // blanks alone adds nothing to the message.
                const std::size_t start = out.find_first_not_of(' ');
                platform::ShowMessageBox("Error in Command(s).\r\n\r\n" +
                                             (start == std::string::npos ? "" : out.substr(start)),
                                         form_.caption, platform::BoxOk | platform::BoxIconWarning);
            } else {
                Info("Command(s) Executed without error.");
            }
        }
        Focus(form_, Command());
    }

    // Checks and writes the tools in order. At the first half-filled tool it returns with the
    // dialog still open, and the tools before it are already in the profile.
    void Ok() {
        // Stays "NoTools" unless at least one complete tool is written below.
        form_.tag = "NoTools";
        for (int i = 0; i < UserToolCount; ++i) {
            const std::string icon = Trim(icons_[i]);
            const std::string command = NormalizeCommand(commands_[i]);
            if (icon.empty() && Trim(command).empty()) {
                // The lone comma marks an unused tool: ReadUserTool refuses values of one
                // character or less.
                IniWriteString(ports_.profile, ToolSection, ToolKey(i), ",");
                continue;
            }
            if (icon.empty()) {
                ui::Beep();
                Error("Please select an Icon for this Tool Button.");
                Focus(form_, Tool(form_, i));
                return;
            }
            if (Trim(command).empty()) {
                ui::Beep();
                Error("Please enter Command(s) for this Tool Button.");
                // The order matters: focusing the tool first makes it current and shows its text,
                // so what is then typed in the command box belongs to this tool.
                Focus(form_, Tool(form_, i));
                Focus(form_, Command());
                return;
            }
            commands_[i] = command;
            IniWriteString(ports_.profile, ToolSection, ToolKey(i), icon + "," + command);
            form_.tag = "OK";
        }
        form_.Hide();
        // Called after hiding, and only from OK. The check box is not stored here; its state is
        // passed on to the port.
        if (ports_.tools_designed)
            ports_.tools_designed(form_.tag, form_.Get<ui::CheckBox>("chkToolsOn").value() != 0);
    }

  private:
    void Info(const std::string& text) const {
        platform::ShowMessageBox(text, form_.caption,
                                 platform::BoxOk | platform::BoxIconInformation);
    }
    void Error(const std::string& text) const {
        platform::ShowMessageBox(text, form_.caption, platform::BoxOk | platform::BoxIconError);
    }

    ui::Form& form_;
    CustomPorts& ports_;
    std::string icons_[UserToolCount];
    std::string commands_[UserToolCount];
    // The tool that edits apply to; it must stay a valid index into both arrays.
    int current_ = 0;
    // True only while code sets the command box.
    bool showing_ = false;
};

void DesignToolDesign(ui::Form& form, CustomPorts& ports) {
    form.caption = "User Tool Design";
    form.help_context_id = 15900;
    form.border_style = 3;
    form.Resize(5640, 3120);
    // The handlers below copy this pointer, which keeps the object alive after this function
    // returns.
    auto design = std::make_shared<ToolDesign>(form, ports);
    auto& label = form.Add<ui::Label>(ui::ControlKind::Label, "lblCommand");
    label.caption = "QUORIN &Command(s):";
    label.left = 120;
    label.top = 120;
    label.width = 2400;
    label.height = 255;
    auto& command = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtCommand");
    command.left = 120;
    command.top = 390;
    command.width = 5280;
    command.height = 315;
    PlaceToolButtons(form, 120, 900);
    struct button_type {
        const char* name;
        const char* caption;
        int left, top;
    };
    const button_type buttons[] = {{"cmdTest", "&Test", 2760, 900},
                                   {"cmdIcon", "&Icon...", 2760, 1380},
                                   {"cmdReset", "&Reset", 4080, 900},
                                   {"cmdOK", "OK", 2760, 2520},
                                   {"cmdCancel", "Cancel", 4080, 2520}};
    for (const button_type& b : buttons) {
        auto& button = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, b.name);
        button.caption = b.caption;
        button.left = b.left;
        button.top = b.top;
        button.width = 1215;
        button.height = 375;
    }
    auto& on = form.Add<ui::CheckBox>(ui::ControlKind::CheckBox, "chkToolsOn");
    on.caption = "&View User Tools";
    on.left = 2760;
    on.top = 1920;
    on.width = 2640;
    on.height = 315;
    form.Get<ui::CommandButton>("cmdOK").SetDefault(true);
    form.Get<ui::CommandButton>("cmdCancel").SetCancel(true);
    for (int i = 0; i < UserToolCount; ++i) {
        Tool(form, i).events.GotFocus = [design, i] { design->ToolFocused(i); };
        Tool(form, i).events.KeyPress = [design](int& ascii) { design->KeyOnTool(ascii); };
    }
    command.events.Change = [design] { design->CommandEdited(); };
    form.Get("cmdIcon").events.Click = [design] { design->PickIcon(); };
    form.Get("cmdReset").events.Click = [design] { design->Reset(); };
    form.Get("cmdTest").events.Click = [design] { design->Test(); };
    form.Get("cmdOK").events.Click = [design] { design->Ok(); };
    // Leaves the profile as it is and does not call tools_designed; the tag tells the caller how
    // the dialog ended.
    form.Get("cmdCancel").events.Click = [&form] {
        form.tag = "Cancel";
        form.Hide();
    };
    form.events.Load = [&form, &ports, design] {
        ports.InitAppearance(form);
        design->Load();
    };
}

}  // namespace

// Splits "a.ico,PRINT A,B;" into "a.ico" and "PRINT A,B;". Returns false only for an empty or
// one-character value; true does not mean both parts are filled, since ",PRINT A;" gives an empty
// icon.
bool ReadUserTool(const std::string& value, std::string& icon, std::string& command) {
    icon.clear();
    command.clear();
    if (value.size() <= 1) return false;
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) {
        icon = value;
        return true;
    }
    icon = value.substr(0, comma);
    command = value.substr(comma + 1);
    return true;
}

// The lambdas keep a reference to ports, so it must outlive the registrations and the forms made
// from them.
void RegisterUserToolForms(CustomPorts& ports) {
    ui::App().RegisterForm(ToolsWindowFormName,
                           [&ports](ui::Form& form) { DesignToolsWindow(form, ports); });
    ui::App().RegisterForm(UserToolDesignFormName,
                           [&ports](ui::Form& form) { DesignToolDesign(form, ports); });
}

}  // namespace quorin::frontend::dialogs
