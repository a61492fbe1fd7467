// Frames, Index buttons, label parts and the run of the series operation windows.
#include "frontend/dialogs/series_ops/series_form_parts.h"

#include <cctype>

#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {

// Gives the series operation windows their shared pieces: thin wrappers that place frames, boxes
// and buttons, the wiring of Index buttons, the label and option parts of a command, and the run
// itself. A window normally checks its boxes with Require, composes its text and hands it to
// RunSeriesCommand, which unloads the form on success and keeps it on failure.
ui::Frame& SeriesFrame(ui::Form& form, const std::string& name, const std::string& caption,
                       int left, int top, int width, int height) {
    return Place<ui::Frame>(form, ui::ControlKind::Frame, name, left, top, width, height, caption);
}

ui::TextBox& FrameBox(ui::Form& form, ui::Frame& frame, const std::string& name,
                      const std::string& caption, int top, int left, int width) {
    return LabelledBox(form, name, caption, top, left, width, &frame, 120);
}

ui::CommandButton& FrameButton(ui::Form& form, ui::Frame& frame, const std::string& name,
                               const std::string& caption, int left, int top) {
    return IndexButton(form, top, caption, name, left, &frame);
}

void WireIndex(ui::Form& form, DialogEnvironment& env, const std::string& button,
               const std::string& box, int kind, int scope, int flags, bool insert) {
    // form and env are captured by reference and must outlive the button's handler; the other
    // arguments are copied because they end with this call.
    form.Get(button).events.Click = [&form, &env, box, kind, scope, flags, insert] {
        env.selector.kind = kind;
        env.selector.bank_scope = scope;
        env.selector.flags = flags;
        if (!insert) {
            FillNamesFromSelector(form, box, env.selector, env.pick);
            return;
        }
        auto& target = form.Get<ui::TextBox>(box);
        std::string result = env.pick ? env.pick(env.selector) : std::string();
        for (char& c : result)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // An empty pick leaves the selected text alone, but the box still gets the focus.
        if (!result.empty()) target.SetSelText(result);
        if (target.CanTakeFocus()) form.SetFocus(target);
    };
}

std::string LabelPart(const ui::Form& form, const std::string& box) {
    const std::string label = BoxText(form, box);
    // The text is not trimmed, so a label of blanks counts as a label and is quoted.
    return label.empty() ? std::string() : " " + QuoteUserText(label);
}

std::string GeneralBlock(const DialogEnvironment& env) {
    // No window options are passed in; an empty slot set stands in when the environment has none.
    std::string none;
    const CommandOptionSlots empty;
    return BuildOptionBlock(none, env.ports.slots != nullptr ? *env.ports.slots : empty);
}

bool RunSeriesCommand(ui::Form& form, DialogEnvironment& env, const std::string& command,
                      const SeriesRun& how) {
    bool failed = false;
    std::string output;
    // A job runner takes precedence over the engine. With neither, the command counts as failed
    // and its output is empty.
    if (how.jobs != nullptr) {
        output = how.jobs->Run(command, failed);
    } else if (env.ports.run) {
        output = env.ports.run(command, 0, failed);
    } else {
        failed = true;
    }
    if (!failed) {
        // After this the form must not be touched, so callers should return once they get true.
        ui::App().Unload(form);
        return true;
    }
    platform::ShowMessageBox(how.with_output ? output + "\r\n" + how.failure : how.failure,
                             form.caption, platform::BoxOk | platform::BoxIconWarning);
    return false;
}

bool Require(ui::Form& form, const std::string& box, const std::string& text, bool trim) {
    const std::string value = BoxText(form, box);
    // A box holding two blanks passes without trim and is refused with it.
    if (!(trim ? Trim(value) : value).empty()) return true;
    platform::ShowMessageBox(text, form.caption, platform::BoxOk | platform::BoxIconError);
    ui::Control& control = form.Get(box);
    if (control.CanTakeFocus()) form.SetFocus(control);
    return false;
}

}  // namespace quorin::frontend::dialogs
