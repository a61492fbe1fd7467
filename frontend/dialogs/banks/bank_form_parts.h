// The parts the bank dialogs' windows share: the pattern's life over one loading of a window
// (made at Load, ended at Unload so that general options never reach another dialog), the OK,
// Cancel and General... buttons, the object type list and its start, the Index... and Files...
// buttons. Each dialog lays out and wires the rest.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "frontend/dialogs/common/command_dialog.h"
#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::ui {
class CheckBox;
class ComboBox;
class CommandButton;
class Control;
class TextBox;
}  // namespace quorin::ui

namespace quorin::frontend::dialogs {

// The setup of a dialog's command: its word, its caption, whether it stops on a failed Set.
CommandDialogSetup DialogSetup(const std::string& command_word, const std::string& caption,
                               bool stops_on_set_failure = false);

// One window's share of the pattern, alive from its Load to its Unload.
class PatternForm {
  public:
    PatternForm(DialogEnvironment& env, CommandDialogSetup setup)
        : env_(env), setup_(std::move(setup)) {}
    DialogEnvironment& env() const { return env_; }
    const CommandDialogSetup& setup() const { return setup_; }
    void Begin();
    void End() { pattern_.reset(); }
    // K1 to K7 after the validations: the option text, the arguments, the Save Command
    // Options box (cleared after a successful Set). Unloads the window after success unless
    // `unload` is false (a window that stays for further runs); after a Set failure in a
    // dialog that stops then, the focus goes to the box.
    OkOutcome Ok(ui::Form& form, const std::string& option_text, const std::string& arguments,
                 bool unload = true);
    void ShowValidationError(ui::Form& form, const std::string& text, const char* focus) const;
    void ShowGeneralOptions() {
        if (pattern_) pattern_->ShowGeneralOptions();
    }

  private:
    DialogEnvironment& env_;
    CommandDialogSetup setup_;
    std::unique_ptr<CommandDialog> pattern_;
};

// btnOK (default), btnCancel (Escape) and, unless `general` is false, btnGenOptions, one under
// the other from (left, top). Cancel unloads the window; the pattern's life follows the form's.
std::shared_ptr<PatternForm> AddPatternButtons(ui::Form& form, DialogEnvironment& env,
                                               CommandDialogSetup setup, int left, int top,
                                               bool general = true);

// The sorted drop-down type list: the entry `all` first when given, the nine types, and
// "Version" when asked.
ui::ComboBox& AddTypeList(ui::Form& form, const std::string& name, int left, int top, int width,
                          const std::string& all, bool version = false);
// The start: on Series (kind 2, index 7) or on the all-entry (kind 30, index 0); the kind is set
// before the index, so the selection at load counts as no change.
void StartTypeList(ui::Form& form, const std::string& name, int& kind, bool on_series);
// The type word of the list's selection; "" for the all-entry.
std::string SelectedTypeWord(const ui::Form& form, const std::string& name);

// The common file-open dialog of a Files... button: the name goes into `box`, which gets the
// focus.
void ChooseFileInto(ui::Form& form, const std::string& box, long flags, const std::string& title,
                    const std::string& filter);

// ---- laying out a row

inline constexpr int LabelLeft = 120;
inline constexpr int BoxLeft = 2460;
inline constexpr int BoxWidth = 1980;

// A caption ("lbl" and the box's name without its prefix) and its box on one row.
ui::TextBox& LabelledBox(ui::Form& form, const std::string& name, const std::string& caption,
                         int top, int left = BoxLeft, int width = BoxWidth,
                         ui::Control* container = nullptr, int label_left = LabelLeft);
ui::CheckBox& Check(ui::Form& form, const std::string& name, const std::string& caption, int top,
                    int value, int left = LabelLeft, int width = 4300);
ui::CommandButton& IndexButton(ui::Form& form, int top, const std::string& caption = "&Index...",
                               const std::string& name = "btnIndex", int left = 4560,
                               ui::Control* container = nullptr);
// "Object &Type:" and the type list lstObjType.
void TypeRow(ui::Form& form, int top, const std::string& all, bool version = false);
// The tab order of the named controls that the form holds, in the order given.
void TabOrder(ui::Form& form, std::initializer_list<const char*> names);

// The text of a control's selection ("" for none).
std::string SelectedItem(const ui::Form& form, const std::string& list);
// The text of a text box.
std::string BoxText(const ui::Form& form, const std::string& box);
bool Checked(const ui::Form& form, const std::string& box);

}  // namespace quorin::frontend::dialogs
