// frmGoTo (go_to.h).
#include "frontend/editors/go_to.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "frontend/session/text_routines.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::editors {

using dialogs::Place;
using ui::ControlKind;

namespace {

// Builds the frmGoTo dialog in code and decides whether what the user typed can be used.
// RegisterGoToDialog hands the application a builder, and DesignGoTo then places the controls and
// attaches the handlers that do the rest. The form itself carries the state: the option buttons
// say how the criteria are read, and the Tag tells the caller how the dialog ended. The criteria
// leave the dialog as text; the number worked out during the check is not returned.
constexpr int HelpContext = 16900;

// The number a text starts with, as a person reads it: leading blanks skipped, digits with an
// optional sign and decimal point; 0 when the text starts with something else.
double LeadingNumber(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // strtod leaves `end` at `start` when it finds no number. It also reads "inf" and "nan", and
    // gives infinity for a text such as "1e999"; all of these become 0, which the line check
    // refuses.
    if (end == start || !std::isfinite(value)) return 0;
    return value;
}

void ChooseOption(ui::Form& form, bool line_number) {
    form.Get("lblCriteria").caption = line_number ? "Line:" : "Text:";
    ui::Control& criteria = form.Get("txtCriteria");
    // Focus moves only on a visible form; when the form comes up, the Activate handler sends it to
    // the same box.
    if (form.visible()) form.SetFocus(criteria);
}

void AcceptCriteria(ui::Form& form) {
    auto& criteria = form.Get<ui::TextBox>("txtCriteria");
    // The trimmed text goes back into the box, so the caller later reads exactly what was checked.
    criteria.SetText(Trim(criteria.text()));
    const bool line_number = form.Get<ui::OptionButton>("optLineNumber").value();
    bool overflow = false;
    const std::string refusal = CheckGoToCriteria(criteria.text(), line_number, overflow);
    if (!refusal.empty()) {
        platform::ShowMessageBox(
            refusal, form.caption,
            platform::BoxOk | (overflow ? platform::BoxIconWarning : platform::BoxIconError));
        form.SetFocus(criteria);
        return;
    }
    form.tag = "OK";
    form.Hide();
}

void DesignGoTo(dialogs::DialogEnvironment& env, ui::Form& form) {
    form.caption = GoToCaption;
    form.border_style = 3;
    form.Resize(4300, 2350);
    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraSearchOn", 120, 90, 2700, 1000,
                                   "Search On...");
    auto& line = Place<ui::OptionButton>(form, ControlKind::OptionButton, "optLineNumber", 150, 300,
                                         2300, 285, "&Line Number", &frame);
    auto& text = Place<ui::OptionButton>(form, ControlKind::OptionButton, "optText", 150, 620, 2300,
                                         285, "&Text", &frame);
    Place<ui::Label>(form, ControlKind::Label, "lblCriteria", 120, 1310, 600, 255, "Line:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtCriteria", 780, 1260, 2040, 330);
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 3000, 180, 1095,
                                        375, "OK");
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 3000,
                                            660, 1095, 375, "Cancel");
    cancel.SetCancel(true);
    line.events.Click = [&form] { ChooseOption(form, true); };
    text.events.Click = [&form] { ChooseOption(form, false); };
    ok.events.Click = [&form] { AcceptCriteria(form); };
    cancel.events.Click = [&form] {
        form.tag.clear();
        ui::App().Unload(form);
    };
    // The handler keeps a reference to `env`, as the registered builder does, so `env` must
    // outlive the forms.
    form.events.Load = [&env, &form] {
        env.InitAppearance(form);
        form.Get<ui::OptionButton>("optLineNumber").SetValue(true);
        form.Get<ui::OptionButton>("optText").SetValue(false);
        form.Get("lblCriteria").caption = "Line:";
        form.tag.clear();
        form.help_context_id = HelpContext;
    };
    form.events.Activate = [&form] { form.SetFocus(form.Get("txtCriteria")); };
}

}  // namespace

std::string CheckGoToCriteria(const std::string& criteria, bool line_number, bool& overflow) {
    overflow = false;
    const std::string text = Trim(criteria);
    if (text.empty()) return line_number ? "Enter a Line Number." : "Enter Search Text.";
    if (!line_number) return "";
    // Rounding comes before the range tests: "0.4" becomes 0 and is invalid, "0.5" becomes 1 and
    // passes, "32767.5" becomes 32768 and overflows. Characters after the number are ignored, so
    // "12abc" counts as 12.
    const double value = std::round(LeadingNumber(text));
    if (value <= 0) return "Invalid Line Number.";
    if (value > std::numeric_limits<std::int16_t>::max()) {
        overflow = true;
        return "Overflow";
    }
    return "";
}

void RegisterGoToDialog(dialogs::DialogEnvironment& env) {
    ui::App().RegisterForm(GoToFormName, [&env](ui::Form& form) { DesignGoTo(env, form); });
}

}  // namespace quorin::frontend::editors
