// The command console (the Commands window), the keys it and the user tools window pass on to
// the main window, and the two dialogs of the Tools menu that run a command file (Obey) and
// record the user's input (InputRec).
#include <algorithm>

#include "frontend/main/form_appearance.h"
#include "frontend/main/main_forms.h"
#include "frontend/main/main_window.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace {

// Builds three forms in code and ties them to the main window. The Design functions lay out the
// controls and store their event handlers, lambdas that keep references to the main window, the
// form and its controls; RegisterConsoleForms has to hand them to the application before LoadForm
// can use the form names. Enter in the console sends the caret's line to MainWindow::Execute,
// while AddCommandHistory appends text to the same box from the other side. The flag commands_on
// is shared by both directions: opening and unloading the console keep it in step with the menus
// and the stored profile setting.
constexpr int KeyAlt = 18;
constexpr int KeyF5 = 116;
constexpr int KeyF6 = 117;
constexpr int KeyF10 = 121;
constexpr int KeyInsert = 45;

template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr) {
    auto& control = form.Add<T>(kind, name, -1, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

// The size is fixed at 1215 by 375, so the callers place a column of buttons by stepping the top
// by 450 (120, 570, 1020, 1470), which leaves a gap of 75.
ui::CommandButton& Button(ui::Form& form, const std::string& name, const std::string& caption,
                          int left, int top) {
    auto& b =
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, left, top, 1215, 375);
    b.caption = caption;
    return b;
}

// The main window takes the focus and its menu bar opens, as F10 or a lone Alt opens it.
void OpenMainMenuBar(MainWindow& main) {
    ui::Form* f = main.form();
    if (f == nullptr) return;
    f->Activate();
    // The cast gives null when the control is no menu, and then the main window just keeps the
    // focus.
    if (auto* file = dynamic_cast<ui::Menu*>(f->Find("mnuFile")))
        f->app().backend().OpenMenu(*f, *file);
}

// Flags that one key event leaves for a later one. The handlers of the form and of the text box
// share one instance.
struct console_state_type {
    // Set when Alt goes down and cleared when another key is released, so it is still set at Alt's
    // own release if nothing else was released in between.
    bool alt_pending = false;
    bool f10_pending = false;
    // Set by the key press that pastes too much and answered with a warning at the next key
    // release.
    bool paste_over = false;
};

void DesignCommands(MainWindow& main, ui::Form& form) {
    form.caption = "QUORIN Commands";
    // Lets the form's key handlers see a key before the text box gets it, so that a key passed on
    // to the main window can be cancelled for the box.
    form.key_preview = true;
    form.help_context_id = 16400;
    // Below the main window's design place, so that a first start shows both whole.
    form.left = 600;
    form.top = 8400;
    form.Resize(7200, 2400);
    // The box overlaps the form's edges by 10: from -10 it runs 7220 wide to 7210, past the form's
    // 7200. The Resize handler keeps to the same rule.
    auto& text =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtCommands", -10, -10, 7220, 2420);
    text.multi_line = true;
    text.max_length = static_cast<int>(CommandsTextLimit);
    // The handlers hold copies of this pointer, which keeps the flags alive after this function
    // has returned. A plain local captured by reference would dangle.
    auto state = std::make_shared<console_state_type>();

    form.events.Load = [&form, &text, state] {
        RestoreWindowPosition(form, "CommandsPosition", ProfileFileName);
        // A failure to apply the stored text box settings is swallowed, so the window still opens
        // with what the design gave it.
        try {
            ApplyTextBoxSettings(text, "Command");
        } catch (const std::exception&) {
        }
        *state = console_state_type{};
    };
    form.events.Resize = [&form, &text] {
        // Minimized, the window gets the short caption and the layout is left out, so the box
        // keeps its last proper size. The full caption comes back with the next ordinary resize.
        if (form.window_state() == ui::WindowMinimized) {
            form.caption = "Commands";
            return;
        }
        form.caption = "QUORIN Commands";
        text.height = form.height() + 10;
        text.width = form.width() + 20;
    };
    form.events.Unload = [&main, &form](bool&) {
        SaveWindowPosition(form, "CommandsPosition", ProfileFileName);
        // The position is saved at each unload, but the rest runs just while the flag is still on.
        // If it was cleared beforehand, the menus and the stored setting are left as they are.
        if (!main.commands_on) return;
        // With the flag off, AddCommandHistory returns at once instead of loading the form again.
        main.commands_on = false;
        if (ui::Form* f = main.form()) {
            f->Get<ui::Menu>("mnuViewCommands").checked = false;
            f->Get("mnuWindowCommands").SetEnabled(false);
        }
        IniWriteInt(ProfileFileName, "WindowSet", "CommandsOn", 0);
    };
    form.events.KeyDown = [&main, state](int& key, int shift) {
        if (key == KeyAlt) state->alt_pending = true;
        if (key == KeyF10) state->f10_pending = true;
        // Setting the key to 0 cancels it here once the main window has taken it. For Alt+V the
        // View menu opens and the console receives nothing.
        if (main.ForwardToolWindowKey(key, shift)) key = 0;
    };
    form.events.KeyUp = [&main, state](int& key, int shift) {
        // Releasing another key spoils a pending Alt or F10. In Alt+V with V released first, V
        // clears alt_pending, so the later release of Alt does not open the menu bar as a lone Alt
        // would.
        if (key != KeyAlt) state->alt_pending = false;
        if (key != KeyF10) state->f10_pending = false;
        const bool f10 = key == KeyF10 && state->f10_pending && (shift & ui::AltKey) == 0;
        const bool alt = key == KeyAlt && state->alt_pending && (shift & ui::CtrlKey) == 0;
        if (f10 || alt) {
            // Both flags are cleared before the focus moves to the main window, so nothing stays
            // pending for when the console is used again.
            state->alt_pending = state->f10_pending = false;
            key = 0;
            OpenMainMenuBar(main);
        }
    };
    text.events.KeyDown = [&text, state](int& key, int shift) {
        const bool paste =
            (key == KeyInsert && shift == ui::ShiftKey) || (key == 'V' && shift == ui::CtrlKey);
        // The sum has to exceed the limit by at least one character, so a paste that fills the
        // console exactly raises no warning. The key is not cancelled here; the excess is just
        // noted for KeyUp.
        if (paste)
            state->paste_over =
                text.text().size() + ui::TheClipboard().GetText().size() >= CommandsTextLimit + 1;
    };
    text.events.KeyUp = [&form, state](int&, int) {
        if (!state->paste_over) return;
        // Cleared before the message box opens. Ctrl+V releases two keys, and the second release
        // must not warn again.
        state->paste_over = false;
        ui::Beep();
        platform::ShowMessageBox("Too much Command Window text.  Cannot Paste Clipboard contents.",
                                 form.caption, platform::BoxOk | platform::BoxIconWarning);
    };
    text.events.KeyPress = [&main, &form, &text](int& ascii) {
        // This check stands before the one for Enter, so in a full console Enter runs no command
        // either. Backspace stays usable as the way to make room from the keyboard.
        if (text.text().size() >= CommandsTypingLimit && ascii != ui::KeyBack) {
            ui::Beep();
            platform::ShowMessageBox(
                "Too much Command Window text. Reduce amount of text in the window.", form.caption,
                platform::BoxOk | platform::BoxIconWarning);
            ascii = 0;
            return;
        }
        if (ascii != ui::KeyReturn) return;
        const std::string& all = text.text();
        const std::size_t caret = std::min<std::size_t>(text.sel_start(), all.size());
        // The search starts one before the caret, so a caret at the very start of a line finds the
        // break in front of it and not an earlier one. Caret 0 is taken apart because caret - 1
        // would wrap around to a huge unsigned value.
        const std::size_t lf = caret == 0 ? std::string::npos : all.rfind('\n', caret - 1);
        const std::size_t start = lf == std::string::npos ? 0 : lf + 1;
        const std::size_t cr = all.find('\r', caret);
        const std::size_t end = cr == std::string::npos ? all.size() : cr;
        // The line is copied since all refers to the box's own text, which may change while the
        // command runs. Example: in "A;\r\nB;" with the caret at 5, the line feed is at 3, start
        // is 4, no carriage return follows, end is 6 and the line is "B;".
        const std::string line = all.substr(start, end - start);
        // On the last line the caret goes to the end and Enter is left in place, so the line break
        // is put in after the whole line even if the caret stood in its middle.
        if (cr == std::string::npos || all.find('\n', caret) == std::string::npos) {
            text.SetSelStart(static_cast<int>(all.size()));
        } else {
            // On an earlier line the caret moves behind the next break and Enter is cancelled,
            // otherwise a blank line would be inserted there.
            const std::size_t next = all.find('\n', caret);
            text.SetSelStart(static_cast<int>(next + 1));
            ascii = 0;
        }
        bool failed = false;
        // The line already stands in the box, so the history is switched off; without that flag
        // AddCommandHistory could append it a second time.
        main.Execute(line, ExecuteNoHistory | ExecuteNoOutput | ExecuteRefresh, failed);
    };
}

// ---- Obey

void DesignObey(MainWindow& main, ui::Form& form) {
    form.caption = "Obey Command File";
    form.border_style = 3;
    form.Resize(6000, 2700);
    auto& label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblFileName", 120, 150, 1200, 285);
    label.caption = "&File Name:";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtFileName", 1380, 120, 3000, 315);
    auto& target_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblTarget", 120, 570, 1200, 285);
    target_label.caption = "&Target:";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtTarget", 1380, 540, 3000, 315);
    auto& echo =
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkEcho", 120, 1000, 2800, 285);
    echo.caption = "&Echo File Commands";
    auto& save =
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkSaveOpts", 120, 1350, 2800, 285);
    save.caption = "Save Command &Option";
    auto& minimise =
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkMin", 120, 1700, 2800, 285);
    minimise.caption = "&Minimize on Use";
    auto& ok = Button(form, "btnOK", "OK", 4620, 120);
    auto& cancel = Button(form, "btnCancel", "Cancel", 4620, 570);
    auto& files = Button(form, "btnFiles", "&Files...", 4620, 1020);
    auto& general = Button(form, "btnGenOptions", " &General...", 4620, 1470);
    form.SetDefaultButton(&ok);
    form.SetCancelButton(&cancel);

    form.events.Load = [&main, &form, &echo] {
        InitFormAppearance(form);
        form.help_context_id = 4300;
        const std::string setting = GetOptionSetting(main.session(), "Obey");
        // The first of the fields parted by semicolons decides: a nonzero number ticks the box,
        // while 0 or text without a leading number clears it. An empty setting leaves the box as
        // designed.
        if (!setting.empty())
            echo.SetValue(std::atoi(NthField(1, setting, ';').c_str()) != 0 ? 1 : 0);
    };
    files.events.Click = [&form] {
        ui::CommonDialog dialog;
        dialog.flags = ui::FileHideReadOnly;
        dialog.dialog_title = "Obey File";
        dialog.filter = "Command Files (*.CMD)|*.cmd|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.ShowOpen();
        // A cancelled file dialog leaves the typed name alone; the focus returns to the name box
        // in both cases.
        if (!dialog.cancelled() && !dialog.file_name.empty())
            form.Get<ui::TextBox>("txtFileName").SetText(dialog.file_name);
        form.SetFocus(form.Get("txtFileName"));
    };
    general.events.Click = [] {
        // Without a registered design the button does nothing.
        if (ui::App().HasDesign("SetGenOptions")) ui::App().LoadForm("SetGenOptions").Show(true);
    };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    ok.events.Click = [&main, &form, &echo, &save, &minimise] {
        auto& name_box = form.Get<ui::TextBox>("txtFileName");
        if (name_box.text().empty()) {
            platform::ShowMessageBox("Enter File Name to Obey.", form.caption,
                                     platform::BoxOk | platform::BoxIconWarning);
            form.SetFocus(name_box);
            return;
        }
        // Starts as an explicit choice in both directions, so an unticked box asks for no echo
        // instead of leaving it to the stored setting.
        std::string echo_text = echo.value() == 1 ? "Echo" : "Echo No";
        bool failed = false;
        if (save.value() == 1) {
            main.Execute("Set Obey " + echo_text + ";", 0, failed);
            if (failed) {
                platform::ShowMessageBox("Could not Set Obey Options.", form.caption,
                                         platform::BoxOk | platform::BoxIconWarning);
            } else {
                // Once saved, the choice need not be repeated in the Obey command itself. If
                // saving failed, the text stays and applies to this one run, which goes ahead
                // anyway.
                echo_text.clear();
                save.SetValue(0);
            }
        }
        // Has to be read before the form unloads, since the Unload handler clears the option
        // slots.
        const std::string block = BuildOptionBlock(echo_text, main.option_slots);
        const std::string target = form.Get<ui::TextBox>("txtTarget").text();
        // The leading space belongs to the optional part, so an empty target adds nothing between
        // the file name and the semicolon.
        const std::string target_text = target.empty() ? "" : " Target " + target;
        ui::Form* main_form = main.form();
        const bool minimised = minimise.value() == 1;
        if (minimised) {
            if (main_form != nullptr) main_form->SetWindowState(ui::WindowMinimized);
            // The dialog stays loaded while the file runs but is moved out of sight: a top of 1200
            // becomes -1200, and the height shrinks to 0.
            form.top = -form.top;
            form.Resize(form.width(), 0);
        }
        const std::string command =
            "Obey" + block + " " +
            MapPathForServer(name_box.text(), IsWindowsServer(main.session())) + target_text + ";";
        const std::string out = main.Execute(command, 0, failed);
        if (failed) {
            // Long output is cut to its last 400 characters: of 1000 the text from position 600 is
            // shown. Shorter output is shown whole.
            const std::string tail = out.size() > 400 ? out.substr(out.size() - 400) : out;
            platform::ShowMessageBox(tail + "\r\nError occurred Obeying Command File.",
                                     form.caption, platform::BoxOk | platform::BoxIconWarning);
        } else {
            platform::ShowMessageBox("Obey command completed.", form.caption,
                                     platform::BoxOk | platform::BoxIconInformation);
        }
        if (minimised && main_form != nullptr) main_form->SetWindowState(ui::WindowNormal);
        // Runs after success and after failure, and comes last because the form and its controls
        // are not to be used once unloaded.
        ui::App().Unload(form);
    };
    form.events.Unload = [&main](bool&) {
        // Clears the options however the dialog was closed, so that those chosen for one Obey are
        // not carried into a later command.
        main.ClearCommandOptions();
        if (main.session().connected) main.RefreshStatusPanels();
    };
}

// ---- InputRec

void DesignInputRec(MainWindow& main, ui::Form& form) {
    form.caption = "Start Input Recording";
    form.border_style = 3;
    form.Resize(6000, 1900);
    auto& label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblFileName", 120, 150, 1200, 285);
    label.caption = "&File Name:";
    auto& name =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtFileName", 1380, 120, 3000, 315);
    auto& append =
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkAppend", 120, 650, 3200, 285);
    append.caption = "&Append To Existing File";
    auto& ok = Button(form, "btnOK", "OK", 4620, 120);
    auto& cancel = Button(form, "btnCancel", "Cancel", 4620, 570);
    auto& files = Button(form, "btnFiles", " &Files...", 4620, 1020);
    form.SetDefaultButton(&ok);
    form.SetCancelButton(&cancel);
    form.events.Load = [&form, &name] {
        InitFormAppearance(form);
        form.help_context_id = 10600;
        name.SetText("offline.cmd");
    };
    files.events.Click = [&name] {
        ui::CommonDialog dialog;
        dialog.flags = ui::FileHideReadOnly;
        dialog.dialog_title = "Select Output Listing File";
        dialog.filter = "Command Files (*.CMD)|*.cmd|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.ShowOpen();
        if (!dialog.cancelled() && !dialog.file_name.empty()) name.SetText(dialog.file_name);
    };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    ok.events.Click = [&main, &form, &name, &append] {
        std::string file = Trim(name.text());
        // The trimmed name is written back before the test, so a name of blanks shows up as empty
        // and the dialog stays open.
        name.SetText(file);
        if (file.empty()) {
            platform::ShowMessageBox("Please specify a filename.", form.caption,
                                     platform::BoxOk | platform::BoxIconWarning);
            return;
        }
        // A name without a dot gets the extension, so "daily" becomes "daily.cmd"; one with a dot
        // is used as typed.
        if (file.find('.') == std::string::npos) file += ".cmd";
        // For daily.cmd with Append unticked this gives "SET SAVEFILE SAVE YES APPEND NO CAPTURE
        // INPUT FILENAME daily.cmd EJECT NO MESSAGE NO ERRORS NO MUTE YES;".
        const std::string command =
            std::string("SET SAVEFILE ") +
            (append.value() == 1 ? "SAVE YES APPEND YES " : "SAVE YES APPEND NO ") +
            "CAPTURE INPUT FILENAME " + file + " EJECT NO" + " MESSAGE NO ERRORS NO MUTE YES" + ";";
        bool failed = false;
        main.Execute(command, 0, failed);
        // Unlike Obey, a failure keeps the dialog open, so that another name can be tried.
        if (failed) {
            platform::ShowMessageBox("Could not Start Input Recording.", form.caption,
                                     platform::BoxOk | platform::BoxIconWarning);
            return;
        }
        ui::App().Unload(form);
    };
}

}  // namespace

// The lambdas hold the main window by reference, so it has to outlive the application's use of
// these forms.
void RegisterConsoleForms(MainWindow& main) {
    ui::Application& app = ui::App();
    app.RegisterForm(CommandsFormName, [&main](ui::Form& f) { DesignCommands(main, f); });
    app.RegisterForm(ObeyFormName, [&main](ui::Form& f) { DesignObey(main, f); });
    app.RegisterForm(InputRecFormName, [&main](ui::Form& f) { DesignInputRec(main, f); });
}

// ---- the hooks and keys of the console

void MainWindow::AddCommandHistory(const std::string& text) {
    if (!commands_on) return;
    ui::Form& commands = ui::App().LoadForm(CommandsFormName);
    auto& box = commands.Get<ui::TextBox>("txtCommands");
    // The text goes in whole or not at all. The comparison is strict, so a sum equal to the limit
    // is refused too.
    if (box.text().size() + text.size() < CommandsTextLimit) {
        box.SetText(box.text() + text);
        // The caret is set behind the new text, so that typing goes on after it.
        box.SetSelStart(static_cast<int>(box.text().size()));
    } else {
        ui::Beep();
        platform::ShowMessageBox(
            "Too much Command Window text.  Reduce amount of text in the window.",
            "QUORIN Commands", platform::BoxOk | platform::BoxIconWarning);
    }
}

namespace {

// Shows a tool window that is on without taking the focus from the window that has it.
void ShowWithoutActivating(const char* name) {
    ui::Form* current = ui::App().FindForm(name);
    // A minimized window counts as shown and is not brought up.
    if (current != nullptr && current->loaded() &&
        (current->visible() || current->window_state() == ui::WindowMinimized))
        return;
    // Read before Show, which may make the tool window the active form.
    ui::Form* previous = ui::App().active_form();
    ui::Form& form = ui::App().LoadForm(name);
    form.Show();
    if (previous != nullptr && previous != &form && previous->visible()) previous->Activate();
}

}  // namespace

void MainWindow::ShowCommandsWindow() {
    if (commands_on) ShowWithoutActivating(CommandsFormName);
}

// Like ShowCommandsWindow it obeys its flag without changing it, and it also needs a registered
// design.
void MainWindow::ShowUserToolsWindow() {
    if (user_tools_on && ui::App().HasDesign(UserToolsFormName))
        ShowWithoutActivating(UserToolsFormName);
}

// Switches the console on and, unlike ShowCommandsWindow, brings it up from a minimized state and
// leaves the focus with it.
void MainWindow::OpenCommandsWindow(int key) {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    commands_on = true;
    f->Get<ui::Menu>("mnuViewCommands").checked = true;
    f->Get("mnuWindowCommands").SetEnabled(true);
    ui::Form& commands = ui::App().LoadForm(CommandsFormName);
    commands.SetWindowState(ui::WindowNormal);
    commands.Show();
    IniWriteInt(ProfileFileName, "WindowSet", "CommandsOn", -1);
    // A printable key that led here is carried over as the first text: 112 becomes "p". Other
    // codes open the console without text. The flag must be on by now, or AddCommandHistory would
    // drop the character.
    if (key >= 32 && key <= 126) AddCommandHistory(std::string(1, static_cast<char>(key)));
}

// Returns true when the main window took the key; the caller then has to cancel it. False leaves
// the key to the window it was pressed in.
bool MainWindow::ForwardToolWindowKey(int key, int shift) {
    ui::Form* f = this->form();
    if (f == nullptr) return false;
    if (shift == 0 && ((key == KeyF5 && commands_on) || (key == KeyF6 && user_tools_on))) {
        f->Activate();
        f->SendKey(key, 0, 0);
        return true;
    }
    if (key >= 32 && key <= 126 && (shift & ui::AltKey) != 0 && (shift & ui::CtrlKey) == 0) {
        // Letters are compared as capitals: 'd' is 100, less 32 gives 68, 'D'.
        const char letter = static_cast<char>(key >= 'a' && key <= 'z' ? key - 32 : key);
        bool pass = std::string("FEVWH").find(letter) != std::string::npos;
        // These letters are passed on just while a session is connected; those of the first group
        // need none. So Alt+V works before connecting and Alt+D does not.
        if (!pass && std::string("ODRCT").find(letter) != std::string::npos)
            pass = session_.connected;
        if (!pass && letter == 'U') pass = user_menu_on && f->Get("mnuUser").enabled();
        if (!pass) return false;
        // The main window is activated first, so that the menu opens in the window that has the
        // focus.
        f->Activate();
        f->SendKey(letter, ui::AltKey, 0);
        return true;
    }
    return false;
}

}  // namespace quorin::frontend
