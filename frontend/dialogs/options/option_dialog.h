// What every option dialog shares: where its OK goes (the engine, or the option slots of the
// command dialog that opened it), the placing of its controls, and the check made after a SET
// that the engine's settings reply holds what was sent.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/session/server_session.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/form.h"

namespace quorin::frontend::options {

// What the frequency, period and general options dialogs read and refresh of the main window:
// its status panels and its bank open dialog. An empty function reads as empty, does nothing.
struct StatusPanels {
    std::function<std::string()> frequency, first_period, last_period;
    std::function<void()> show_frequency, show_period;
    std::function<void()> open_banks;
};

// Where the option dialogs' OK goes: the engine (no slots) or the slots of the command dialog
// that opened them. The General Options dialog sets `option_slots` to `command_slots` while
// it shows a class dialog and clears it after.
struct OptionDialogMode {
    CommandOptionSlots* option_slots = nullptr;
    // The slots of the command dialog the General Options dialog works for.
    CommandOptionSlots* command_slots = nullptr;
    StatusPanels panels;
    // The program's common set-up of a form's fonts and style, run first when a dialog loads.
    std::function<void(ui::Form&)> init_form;
    void InitForm(ui::Form& form) const {
        if (init_form) init_form(form);
    }
};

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

ui::Frame& AddFrame(ui::Form& form, const std::string& name, const char* caption, int left, int top,
                    int width, int height);
// The element of an option-button array that is selected; -1 when none is.
int Chosen(ui::Form& form, const std::string& name);
// Selects the element of that index; an index the array lacks changes nothing.
void Choose(ui::Form& form, const std::string& name, int index);
// A number box: digits and backspace only, and no digit beyond `digits` characters unless it
// replaces a selection. A refused key beeps.
void DigitsOnly(ui::TextBox& box, int digits);
// A status panel's caption, or empty when the program has none.
std::string PanelText(const std::function<std::string()>& panel);
// Refreshes a status panel when the program has one.
void RefreshPanel(const std::function<void()>& panel);

// A field of a settings reply that OK expects to read back after its SET: a value (numbers by
// value, other texts without regard to case), a date "yy:mm:dd" (leading zeros aside), a path
// (outer quotes aside, case kept) or a list of words joined by "," in any order.
enum class FieldKind { Value, Date, Path, List };
struct expected_field {
    expected_field(int n, std::string sent, std::string name, FieldKind how = FieldKind::Value)
        : field(n), value(std::move(sent)), label(std::move(name)), kind(how) {}
    int field;
    std::string value;
    std::string label;
    FieldKind kind;
};

// A whole number, the whole (trimmed) text; false for anything else.
bool ParseWhole(const std::string& text, long& value);

// A number box and its scroll bar kept in step: moving the bar writes its value into the box;
// a typed value within the bar's range moves the bar; one below or above it is replaced by the
// bar's minimum or maximum.
void LinkBoxAndBar(ui::TextBox& box, ui::ScrollBar& bar);

// Field n (1-based) of a settings reply as a Boolean or index; -1 when it is not a number.
int IntSettingField(int n, const std::string& reply);

// Numbers by value ("079" is 79), anything else as trimmed text without regard to case.
bool SameSettingValue(const std::string& a, const std::string& b);
// Dates "yy:mm:dd" piece by piece, so that "80:01:01" and "80:1:1" are the same.
bool SameDate(const std::string& a, const std::string& b);

// The labels of the fields whose value the reply does not hold; every label when the reply
// is empty (the engine could not say).
std::vector<std::string> FieldsNotTaken(const std::vector<expected_field>& expected,
                                        const std::string& reply);

// The dialog's failure text, and after it the fields that did not keep their values.
std::string FailureMessage(const std::string& failure_text,
                           const std::vector<std::string>& not_taken);

// Whether a folder the engine must use is missing: only an engine on this machine can be
// asked, and a relative folder is the engine's working folder's.
bool EngineFolderMissing(const ServerSession& session, const std::string& folder);

}  // namespace quorin::frontend::options
