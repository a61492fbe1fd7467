// frmPanels: saves, loads and deletes named panels of a transfer dialog in a panel file. It
// keeps no panel in memory: every act reads and writes the file itself.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "frontend/dialogs/custom/custom_forms.h"
#include "frontend/dialogs/custom/panel_controls.h"
#include "frontend/session/panel_values.h"
#include "frontend/session/profile_store.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_types.h"

namespace quorin::frontend::dialogs {

namespace {

// Set as the form's caption, and through it the title of the message boxes.
constexpr const char* Caption = "QUORIN Windows Panels";
// The section that holds "Version" and "Entries", the bar-separated list of panel names. Each
// panel has a further section under its own name, with "Command" and one key per tab index.
constexpr const char* PanelSection = "Panel";
// Compared with a panel's "Command": only panels of this dialog are tested for the old layout.
constexpr const char* ReceiveTitle = "Receive Objects";
// Where the old layout's moved controls wait while a panel loads: past every other control.
constexpr int EndOfTabOrder = 512;

// Adds a control to the form and sets its position, size and caption. The reference returned is to
// the form's own control, so it is good only while the form lives.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, const std::string& caption = "") {
    auto& control = form.Add<T>(kind, name);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    control.caption = caption;
    return control;
}

// The leading number of a text, 0 when there is none.
double NumberOf(const std::string& text) {
    // strtod stops at the first character that does not fit, so "1.0" and "1 x" both give 1 and
    // "abc" gives 0.
    return std::strtod(Trim(text).c_str(), nullptr);
}

// Panel and command names match without regard to case or outer spaces: " Mine" equals "MINE".
bool SameName(const std::string& a, const std::string& b) {
    return UpperCase(Trim(a)) == UpperCase(Trim(b));
}

// Splits the "Entries" value at its bars and trims each part. Empty parts are kept, so "A| B|"
// gives "A", "B" and "", and an empty text gives one empty name; callers that list or rewrite
// names drop the empty ones.
std::vector<std::string> EntryNames(const std::string& entries) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // "<=" lets the loop run once more when the text ends in a bar. After the last part, start is
    // size + 1 and the loop ends.
    while (start <= entries.size()) {
        std::size_t end = entries.find('|', start);
        if (end == std::string::npos) end = entries.size();
        names.push_back(Trim(entries.substr(start, end - start)));
        start = end + 1;
    }
    return names;
}

// The reverse of EntryNames for names that are not empty; no names give an empty text.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += '|';
        text += name;
    }
    return text;
}

// The actions behind the form's buttons and boxes. It holds no state beyond the two references:
// controls are looked up by name at each use, so the names must match those given in
// DesignPanelsForm.
class PanelsWindow {
  public:
    PanelsWindow(ui::Form& form, CustomPorts& ports) : form_(form), ports_(ports) {}

    void Warn(const std::string& text) const {
        platform::ShowMessageBox(text, form_.caption, platform::BoxOk | platform::BoxIconWarning);
    }
    // Works out the file afresh from the typed name and the hidden folder list, so a change to
    // either takes effect at the next action.
    std::string Path() const {
        return PanelPath(form_.Get<ui::TextBox>("txtPanelFile").text(),
                         form_.Get<ui::DirList>("lstDir").path());
    }
    std::string PanelName() const { return Trim(Panels().text()); }
    ui::ComboBox& Panels() const { return form_.Get<ui::ComboBox>("cmbPanels"); }
    void Message(const std::string& text) const { form_.Get("lblMsg").caption = text; }

    // Save, Load and Delete need both a file and a panel name. Blanks do not count, which spares
    // those methods a check for an empty name.
    void Reevaluate() const {
        const bool on = !Trim(form_.Get<ui::TextBox>("txtPanelFile").text()).empty() &&
                        !Trim(Panels().text()).empty();
        for (const char* name : {"cmdSave", "cmdLoad", "cmdDelete"})
            form_.Get(name).SetEnabled(on);
    }

    // True only for version 1. An absent version returns false without a message of its own,
    // leaving the caller to report it.
    bool CheckVersion(const std::string& file) const {
        const std::string version = ReadPanelValue(PanelSection, "Version", PanelAbsent, file);
        if (version == PanelAbsent) return false;
        if (NumberOf(version) == 1) return true;
        Warn("Panel file version is invalid.");
        return false;
    }

    // Refills the panel list from the file. The list is emptied first, so a missing or refused
    // file leaves no names of an earlier file on show.
    void Open() const {
        ui::ComboBox& panels = Panels();
        panels.Clear();
        panels.SetText("");
        const std::string file = Path();
        if (!FileExists(file)) {
            Message("");
            return;
        }
        if (!CheckVersion(file)) {
            Reevaluate();
            Warn("File is corrupt or not a panel file.");
            Message("File is corrupt or not a panel file");
            return;
        }
        for (const std::string& name :
             EntryNames(ReadPanelValue(PanelSection, "Entries", "", file)))
            if (!name.empty()) panels.AddItem(name);
        // Selecting the first name fills the name box, so the buttons can be enabled when the
        // caller runs Reevaluate.
        if (panels.list_count() > 0) panels.SetListIndex(0);
        Message("Panel file opened.");
    }

    // Writes the caller's controls under the typed panel name, creating the entry or, after a
    // question, replacing it.
    void Save() const {
        const std::string file = Path();
        const std::string name = PanelName();
        // The default "1" lets a file that does not exist yet pass; a higher version is left
        // untouched.
        if (NumberOf(ReadPanelValue(PanelSection, "Version", "1", file)) > 1) {
            Warn("Panel file exists with invalid version.");
            return;
        }
        const std::string entries = ReadPanelValue(PanelSection, "Entries", PanelAbsent, file);
        // With no "Entries" key the new panel becomes the whole list. Otherwise "A|B" and a new
        // "C" give "A|B|C", while saving "b" again leaves "A|B" as it is.
        std::string new_entries = name;
        if (entries != PanelAbsent) {
            bool listed = false;
            for (const std::string& entry : EntryNames(entries))
                listed = listed || SameName(entry, name);
            if (listed) {
                if (platform::ShowMessageBox("Overwrite existing panel?", form_.caption,
                                             platform::BoxYesNo | platform::BoxIconQuestion) !=
                    platform::AnswerYes)
                    return;
                // The old section goes first, so keys of controls the dialog no longer has do not
                // survive beside the new ones.
                ProfileDeleteSection(name, file);
                new_entries = entries;
            } else {
                new_entries = entries + "|" + name;
            }
        }
        ProfileWriteString(PanelSection, "Version", "1", file);
        ProfileWriteString(PanelSection, "Entries", new_entries, file);
        // Load compares this with the command of the dialog it was opened from and refuses a panel
        // saved from another one.
        ProfileWriteString(name, "Command", ports_.panels_command, file);
        if (ports_.panels_caller != nullptr) {
            for (ui::Control* control : ports_.panels_caller->Controls()) {
                // The tab index is the key, so a control without one cannot be saved. Load skips
                // by the same two tests; change both together.
                if (!PanelKeepsControl(*control) || control->tab_index() < 0) continue;
                ProfileWriteString(name, std::to_string(control->tab_index()),
                                   EncodePanelControl(*control), file);
            }
        }
        platform::ShowMessageBox(
            "Panel is saved as\r" + name + " in " + form_.Get<ui::TextBox>("txtPanelFile").text(),
            form_.caption, platform::BoxOk | platform::BoxIconInformation);
        // The list is read back from the file, so it shows what was stored there.
        Open();
        Reevaluate();
    }

    // The Receive Objects dialog before its grid moved kept the grid at 12 and the Receive
    // button at 13; its later controls sat two places earlier. The four controls are moved
    // so that every key finds the control it was saved from.
    struct old_layout {
        ui::Control* receive = nullptr;
        ui::Control* grid = nullptr;
        ui::Control* dictionary = nullptr;
        ui::Control* append = nullptr;
    };
    // First control with this tab index, or null when there is none; Matches accepts the null.
    static ui::Control* AtTabIndex(ui::Form& caller, int index) {
        for (ui::Control* control : caller.Controls())
            if (control->tab_index() == index) return control;
        return nullptr;
    }
    // A null caption accepts any caption, as needed for the grid, which is known by its kind
    // alone.
    static bool Matches(const ui::Control* control, ui::ControlKind kind, const char* caption) {
        return control != nullptr && control->kind() == kind &&
               (caption == nullptr || control->caption == caption);
    }
    // Finds the four controls at their present places and confirms each by kind and, but for the
    // grid, by exact caption, "&" included. A new caption or tab index in the Receive Objects
    // dialog makes this false, and old panels then load without the move. Change it together with
    // the numbers in Load.
    bool OldLayout(ui::Form& caller, old_layout& layout) const {
        layout.receive = AtTabIndex(caller, 12);
        layout.grid = AtTabIndex(caller, 13);
        layout.dictionary = AtTabIndex(caller, 15);
        layout.append = AtTabIndex(caller, 16);
        return Matches(layout.receive, ui::ControlKind::CommandButton, "&Receive") &&
               Matches(layout.grid, ui::ControlKind::Spread, nullptr) &&
               Matches(layout.dictionary, ui::ControlKind::CommandButton, "Data Dicti&onary...") &&
               Matches(layout.append, ui::ControlKind::Check3D, "Append Object&s");
    }

    // Checks the file, its version, the panel and its command before touching the caller, so a
    // refusal at this stage leaves the dialog as it was. The form closes only when every value was
    // applied.
    void Load() const {
        const std::string file = Path();
        const std::string name = PanelName();
        if (!FileExists(file)) {
            Warn("File not found.");
            return;
        }
        if (NumberOf(ReadPanelValue(PanelSection, "Version", "1", file)) > 1) {
            Warn("Panel file version is invalid.");
            return;
        }
        // Every saved panel has a "Command", so an absent one means that the section does not
        // exist.
        const std::string command = ReadPanelValue(name, "Command", PanelAbsent, file);
        if (command == PanelAbsent) {
            Warn("Named panel is not in the file");
            return;
        }
        if (!SameName(command, ports_.panels_command)) {
            Warn("Panel is invalid for this dialog.");
            return;
        }
        ui::Form* caller = ports_.panels_caller;
        if (caller == nullptr) return;
        old_layout layout;
        // Set only after all four moves, and the sole condition for moving the controls back.
        bool moved = false;
        if (SameName(command, ReceiveTitle) &&
            IsOldReceiveLayout(ReadPanelValue(name, "28", "", file),
                               ReadPanelValue(name, "30", "", file))) {
            try {
                if (OldLayout(*caller, layout)) {
                    // This must come before the loop below, which reads each key by the control's
                    // tab index at that moment: the grid now reads "12" and the receive button
                    // stands at 13.
                    layout.grid->SetTabIndex(12);
                    layout.receive->SetTabIndex(13);
                    layout.dictionary->SetTabIndex(EndOfTabOrder);
                    layout.append->SetTabIndex(EndOfTabOrder);
                    moved = true;
                }
            } catch (const ui::UiError&) {
                Warn("Cannot process panel version.");
            }
        }
        bool applied = true;
        // The control at tab index 7 receives key "7". A key missing from the panel arrives as
        // PanelAbsent and puts the control in its absent state instead of stopping the load.
        for (ui::Control* control : caller->Controls()) {
            if (control->tab_index() < 0 || !PanelKeepsControl(*control)) continue;
            const std::string value =
                ReadPanelValue(name, std::to_string(control->tab_index()), PanelAbsent, file);
            bool ok = false;
            try {
                // A UiError raised by the control counts as a refused value, so it too reaches the
                // tab order repair below.
                ok = ApplyPanelControl(*control, value);
            } catch (const ui::UiError&) {
                ok = false;
            }
            if (!ok) {
                // The first refused value ends the loop. Controls before it keep what they were
                // given.
                applied = false;
                break;
            }
        }
        // The dialog's own tab order comes back whatever the load did, so that a refused
        // value does not leave it in the old layout's order.
        if (moved) {
            try {
                // These are the places where OldLayout found the controls, set in rising order.
                layout.receive->SetTabIndex(12);
                layout.grid->SetTabIndex(13);
                layout.dictionary->SetTabIndex(15);
                layout.append->SetTabIndex(16);
            } catch (const ui::UiError&) {
                Warn("Cannot restore panel version.");
            }
        }
        // Reported after the tab order is back; the form stays open so that another panel can be
        // chosen.
        if (!applied) {
            Warn("Invalid entry in the file.");
            return;
        }
        form_.Unload();
    }

    // Asks first, naming the full path, then drops the name from "Entries" and removes the panel's
    // section.
    void Delete() const {
        const std::string file = Path();
        const std::string name = PanelName();
        if (platform::ShowMessageBox(
                "Remove panel \"" + name + "\" from " + UpperCase(file), form_.caption,
                platform::BoxYesNo | platform::BoxIconQuestion) != platform::AnswerYes)
            return;
        // Deleting "b" from "A|B||C" keeps "A" and "C", so the list becomes "A|C": the match
        // ignores case, and empty names go as well.
        std::vector<std::string> kept;
        for (const std::string& entry :
             EntryNames(ReadPanelValue(PanelSection, "Entries", "", file)))
            if (!entry.empty() && !SameName(entry, name)) kept.push_back(entry);
        ProfileWriteString(PanelSection, "Entries", JoinNames(kept), file);
        ProfileDeleteSection(name, file);
        Open();
        Reevaluate();
    }

    // Puts the chosen file in the text box, makes its folder the current one and opens it.
    void PickFile() const {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Open Panel File";
        dialog.filter = "Panel Files (*.pnl) |*.pnl|All Files (*.*)|*.*";
        dialog.flags = ui::FileMustExist;
        dialog.init_dir = form_.Get<ui::DirList>("lstDir").path();
        dialog.ShowOpen();
        // Cancelling leaves the file box, folder and list as they were.
        if (dialog.cancelled() || dialog.file_name.empty()) return;
        const std::string chosen = Trim(dialog.file_name);
        form_.Get<ui::TextBox>("txtPanelFile").SetText(chosen);
        // The folder is the part before the last slash: "/w/a/x.pnl" gives "/w/a". For "/x.pnl"
        // the slash is at 0 and that part would be empty, so "/" is used.
        const std::size_t slash = chosen.find_last_of('/');
        if (slash != std::string::npos)
            form_.Get<ui::DirList>("lstDir").SetPath(slash == 0 ? "/" : chosen.substr(0, slash));
        Open();
        Reevaluate();
    }

    // Enter in the file box, or the box losing the focus.
    void FileEntered() const {
        // An empty box is left alone, so merely passing through it does not clear the list.
        if (Trim(form_.Get<ui::TextBox>("txtPanelFile").text()).empty()) return;
        if (FileExists(Path())) {
            Open();
            Reevaluate();
            return;
        }
        // A name with no file behind it is a file yet to be made by Save, so this is no error and
        // the list simply starts empty.
        Message("New Panel File");
        Panels().Clear();
        Panels().SetText("");
        Reevaluate();
    }

  private:
    ui::Form& form_;
    // The caller and its command are read from here at each save or load, so ShowPanels can change
    // them without building a new window.
    CustomPorts& ports_;
};

// Builds the form's controls and ties their events to one PanelsWindow.
void DesignPanelsForm(ui::Form& form, CustomPorts& ports) {
    form.caption = Caption;
    form.border_style = 3;
    form.Resize(5520, 2760);
    // The handlers hold shared copies, which keep the window alive after this function returns. It
    // refers to the form and ports without owning them.
    auto window = std::make_shared<PanelsWindow>(form, ports);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblFile", 120, 150, 1200, 255, "Panel F&ile:");
    auto& file =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPanelFile", 1320, 120, 2640, 315);
    auto& files = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdFiles", 4080,
                                           90, 1275, 375, "&Files...");
    Place<ui::Label>(form, ui::ControlKind::Label, "lblName", 120, 630, 1200, 255, "Panel &Name:");
    auto& panels =
        Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbPanels", 1320, 600, 2640, 315);
    auto& save = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdSave", 120,
                                          1140, 1215, 375, "&Save");
    auto& load = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdLoad", 1440,
                                          1140, 1215, 375, "&Load");
    auto& remove = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdDelete", 2760,
                                            1140, 1215, 375, "&Delete");
    auto& close = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdClose", 4080,
                                           1140, 1275, 375, "Close");
    auto& message = Place<ui::Label>(form, ui::ControlKind::Label, "lblMsg", 120, 1740, 5235, 315);
    message.fore_color = 0x800000;
    auto& dir = Place<ui::DirList>(form, ui::ControlKind::DirList, "lstDir", 120, 2100, 1200, 300);
    // Never shown: it only holds the current folder for Path and PickFile.
    dir.visible = false;
    load.SetDefault(true);
    close.SetCancel(true);

    files.events.Click = [window] { window->PickFile(); };
    save.events.Click = [window] { window->Save(); };
    load.events.Click = [window] { window->Load(); };
    remove.events.Click = [window] { window->Delete(); };
    close.events.Click = [&form] { form.Unload(); };
    // A name can be typed or picked from the list, so each of these events checks the buttons
    // again.
    panels.events.Change = [window] { window->Reevaluate(); };
    panels.events.Click = [window] { window->Reevaluate(); };
    panels.events.KeyUp = [window](int&, int) { window->Reevaluate(); };
    panels.events.DblClick = [window] { window->Load(); };
    file.events.Change = [window] { window->Reevaluate(); };
    file.events.KeyPress = [window](int& ascii) {
        // Other keys pass unchanged; Enter opens the file and its code is then set to 0.
        if (ascii != '\r') return;
        window->FileEntered();
        ascii = 0;
    };
    // Without a default button while the file box has the focus, Enter reaches KeyPress above
    // instead of pressing Load. LostFocus makes Load the default again.
    file.events.GotFocus = [&form] { form.SetDefaultButton(nullptr); };
    file.events.LostFocus = [&form, &load, window] {
        form.SetDefaultButton(&load);
        window->FileEntered();
    };
    form.events.Load = [&form, &ports, &dir, window] {
        ports.InitAppearance(form);
        // With an error_code, current_path returns an empty path on failure instead of throwing.
        std::error_code error;
        dir.SetPath(std::filesystem::current_path(error).string());
        window->Reevaluate();
    };
}

}  // namespace

// The ports are captured by reference and used whenever the form is built, so they must outlive
// the registration.
void RegisterPanelsForm(CustomPorts& ports) {
    ui::App().RegisterForm(PanelsFormName,
                           [&ports](ui::Form& form) { DesignPanelsForm(form, ports); });
}

void ShowPanels(CustomPorts& ports, ui::Form& caller, const std::string& command) {
    // Save and Load work on this form and command, so both are set before the form is shown. The
    // caller must stay alive while the form is in use.
    ports.panels_caller = &caller;
    ports.panels_command = command;
    ui::App().LoadForm(PanelsFormName).Show(true);
    // A successful Load or Close has already unloaded the form, so it is looked up again rather
    // than reused.
    if (ui::Form* still = ui::App().FindForm(PanelsFormName)) ui::App().Unload(*still);
}

}  // namespace quorin::frontend::dialogs
