// What every command dialog of the library shares: its template as data (the controls with
// their ids, captions and text limits, placed by one layout rule), the modal run with its
// result, placement, help, the output dialog, and the four services borrowed from
// libzolt32d.so, loaded for each use.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "client/srvlink.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"

namespace quorin::dialogs {

// Where the layout puts a control: the left column (a field, with its caption as a label
// above it unless it is a check box or a label itself), the right column of buttons, or the
// full width under both (the output pane).
enum class column { Field, Button, Pane };

enum control_flags : unsigned {
    NoFlags = 0,
    DefaultButton = 1,  // Enter presses it
    CancelButton = 2,   // Escape presses it
    DropDownList = 4,   // a combo box whose text is one of its items
    EditableCombo = 8,  // a combo box with a text of its own
    SortedList = 16,
    MultiSelect = 32,  // Shift and Ctrl extend the choice
    MultiLine = 64,    // a text edit where Enter starts a new line
    Hidden = 128,
};

struct control_row {
    int id = 0;
    ui::ControlKind kind = ui::ControlKind::Label;
    const char* name = "";
    const char* caption = "";
    int limit = 0;  // the longest text the user can type, 0 for none
    int lines = 1;  // height in text lines
    column place = column::Field;
    unsigned flags = NoFlags;
};

// Rows shared by several templates joined with a template's own.
template <std::size_t... N>
constexpr std::array<control_row, (N + ...)> JoinRows(const std::array<control_row, N>&... parts) {
    std::array<control_row, (N + ...)> all{};
    std::size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + static_cast<std::ptrdiff_t>(at)),
      at += N),
     ...);
    return all;
}

struct dialog_template {
    int number;
    const char* form;  // the form's name, for scripts
    const char* caption;
    int help_context;  // 0: no help
    std::span<const control_row> controls;
};

// The id of a control of a form made from a template (its tag), 0 for others.
int ControlId(const ui::Control& control);

// Top-left corner that centres a window of w by h on a screen of W by H, kept on the screen.
struct position {
    int x = 0, y = 0;
};
position CentreDialog(int screen_width, int screen_height, int width, int height);

inline constexpr const char* HelpFileName = "ZOLTLIB.HLP";
// The help file's name in a buffer of `capacity`: empty below 12.
std::string CopyHelpFileName(std::size_t capacity);

// The library's dialog colour when the caller's style asks for grey dialogs.
inline constexpr ui::Color DialogGrey = ui::Rgb(192, 192, 192);

// One opening of a dialog: its form built from the template, the common buttons wired
// ("&Close" ends with OK, Cancel with 1, "&Help" asks for the context).
class command_dialog {
  public:
    command_dialog(const dialog_template& design, SrvHandle** handle);
    virtual ~command_dialog();
    command_dialog(const command_dialog&) = delete;
    command_dialog& operator=(const command_dialog&) = delete;

    // Runs the dialog modally: 0 when it ended with OK, else 1 (also when its filling was
    // refused or anything was raised).
    int Run();

  protected:
    // The dialog's own filling; false refuses to open (the dialog has shown why).
    virtual bool Initialise() { return true; }

    ui::Form& form() { return *form_; }
    SrvHandle** handle() const { return handle_; }
    ui::Control& Get(const char* name) { return form_->Get(name); }
    ui::TextBox& Edit(const char* name) { return form_->Get<ui::TextBox>(name); }
    ui::ComboBox& Combo(const char* name) { return form_->Get<ui::ComboBox>(name); }
    ui::ListBox& List(const char* name) { return form_->Get<ui::ListBox>(name); }
    std::string Text(const char* name);
    void SetText(const char* name, const std::string& text);
    bool Checked(const char* name);
    void SetChecked(const char* name, bool on);
    // The focus on an edit with its text selected.
    void FocusEdit(const char* name);
    void OnClick(const char* name, std::function<void()> action);
    // The chosen item's text of a list or combo box, empty when none.
    std::string Chosen(const char* name);

    void EndOk();
    void EndCancel();
    // Runs a command with the pane's text as prefix and shows the result in the pane.
    bool RunIntoPane(const char* pane, const std::string& command, bool keep_pane,
                     bool small_output = true);
    // Runs a command without echo into nothing; the outcome.
    struct ran {
        bool failed = true;
        std::string output;
    };
    ran RunCommand(const std::string& command, bool echo = true, bool small_output = true);
    // Beep and the output dialog with a title.
    void ShowFailure(const std::string& title, const std::string& output);
    // Fills a list or combo box with items.
    void Fill(const char* name, const std::vector<std::string>& items);
    // The "&Files..." button: the open or save dialog; the chosen path into the edit.
    void BrowseInto(const char* edit, bool save, const char* extension, const char* filter);
    // The "&Index..." button: PickFromIndex into the edit.
    void IndexInto(const char* edit, int mode, bool multiple, const char* type,
                   std::size_t capacity);

  private:
    const dialog_template& design_;
    SrvHandle** handle_;
    ui::Form* form_ = nullptr;
};

// Builds the form of a template (a stale one of that name is unloaded first).
ui::Form& BuildDialog(const dialog_template& design);

// The output dialog: the title as caption, the text in a fixed-pitch read-only pane, OK.
inline constexpr const char* OutputForm = "OutputDialog";
void ShowOutput(const std::string& title, const std::string& text);

// ---- services borrowed from libzolt32d.so (loaded for each use; missing: the result 1)

inline constexpr const char* BorrowedLibrary = "libzolt32d.so";
// The chosen names, ","-separated, and 0; else 1.
int PickFromIndex(SrvHandle** handle, int mode, bool multiple, const std::string& type,
                  std::size_t capacity, std::string& names);
int ShowSeriesEditor(SrvHandle** handle, const std::string& series, const std::string& columns,
                     const std::string& caption, bool edit);
// 0 and the path as the engine sees it; else 1 and the path unchanged.
int MapNetFile(SrvHandle** handle, const std::string& path, std::string& mapped);
int ReadDialogStyle();

}  // namespace quorin::dialogs
