// SetReport laid out in twips: the five number boxes on the left, the missing-value texts in
// their frame and the two check boxes on the right, OK and Cancel below.
#include "frontend/dialogs/options/set_report_form.h"

#include <cctype>
#include <string>

#include "frontend/dialogs/options/option_texts.h"
#include "frontend/session/server_calls.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::options {

namespace {

constexpr const char* Caption = "Set Report Options";
constexpr const char* FailureText = "Could not Set Report Options.";
constexpr int HelpTopic = 8600;

// A number box: digits and backspace only, and no digit beyond the box's width unless it
// replaces a selection. A refused key beeps.
void NumberBox(ui::Form& form, ui::Control* frame, const char* name, const char* label, int top,
               int digits) {
    auto& caption = Place<ui::Label>(form, ui::ControlKind::Label, std::string("lbl") + (name + 3),
                                     120, top + 40, 1800, 300, frame);
    caption.caption = label;
    auto& box =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, 1980, top, 720, 330, frame);
    DigitsOnly(box, digits);
}

ui::TextBox& Box(ui::Form& form, const char* name) {
    return form.Get<ui::TextBox>(name);
}

ui::CheckBox& Check(ui::Form& form, const char* name) {
    return form.Get<ui::CheckBox>(name);
}

void Show(ui::Form& form, const ReportOptions& o) {
    Box(form, "txtWidth").SetText(o.width);
    Box(form, "txtLength").SetText(o.length);
    Box(form, "txtColumns").SetText(o.columns);
    Box(form, "txtDecimals").SetText(o.decimals);
    Box(form, "txtGap").SetText(o.gap);
    Box(form, "txtNA").SetText(o.na);
    Box(form, "txtNC").SetText(o.nc);
    Check(form, "chkDots").SetValue(o.dots ? 1 : 0);
    Check(form, "chkGrid").SetValue(o.grid ? 1 : 0);
}

ReportOptions Read(ui::Form& form) {
    ReportOptions o;
    o.width = Box(form, "txtWidth").text();
    o.length = Box(form, "txtLength").text();
    o.columns = Box(form, "txtColumns").text();
    o.decimals = Box(form, "txtDecimals").text();
    o.gap = Box(form, "txtGap").text();
    o.na = Box(form, "txtNA").text();
    o.nc = Box(form, "txtNC").text();
    o.dots = Check(form, "chkDots").value() == 1;
    o.grid = Check(form, "chkGrid").value() == 1;
    return o;
}

// A page or a field of no width cannot be laid out: the box's name, or empty when every
// size is usable.
std::string ZeroSize(const ReportOptions& o) {
    struct size_box {
        const std::string& text;
        const char* field;
    };
    for (const size_box& b : {size_box{o.width, "Page Width"}, size_box{o.length, "Page Length"},
                              size_box{o.columns, "Field Width"}}) {
        if (!b.text.empty() && b.text.find_first_not_of('0') == std::string::npos) return b.field;
    }
    return "";
}

void Ok(ui::Form& form, ServerSession& session, OptionDialogMode& mode) {
    const ReportOptions options = Read(form);
    if (const std::string field = ZeroSize(options); !field.empty()) {
        platform::ShowMessageBox(field + " must be greater than 0.", Caption,
                                 platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    if (mode.option_slots != nullptr) {
        mode.option_slots->slot[ReportSlot] = ReportOptionText(options).text;
        // The General Options dialog that opened it shows the decimals it will send.
        if (ui::Form* general = ui::App().FindForm("SetGenOptions");
            general != nullptr && !options.decimals.empty())
            general->Get<ui::TextBox>("txtDecimals").SetText(options.decimals);
    } else if (!SendReportOptions(session, options).Succeeded()) {
        // Refused, or accepted with another meaning: the user's values stay for another try.
        platform::ShowMessageBox(FailureText, Caption, platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    // Hidden, not unloaded: its opener unloads it once the modal show returns.
    form.Hide();
}

}  // namespace

void DesignSetReportForm(ui::Form& form, ServerSession& session, OptionDialogMode& mode) {
    form.caption = Caption;
    form.help_context_id = HelpTopic;
    form.border_style = 3;
    form.left = 1800;
    form.top = 1800;
    form.Resize(6300, 3500);
    NumberBox(form, nullptr, "txtWidth", "&Page Width:", 120, 3);
    NumberBox(form, nullptr, "txtLength", "Page &Length:", 540, 3);
    NumberBox(form, nullptr, "txtColumns", "&Field Width:", 960, 2);
    NumberBox(form, nullptr, "txtDecimals", "&Decimal Places:", 1380, 2);
    NumberBox(form, nullptr, "txtGap", "Field &Gap Width:", 1800, 2);

    auto& frame =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraMissing", 3000, 60, 3000, 1200);
    frame.caption = "Missing Value Strings";
    auto& na_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblNA", 120, 340, 1500, 300, &frame);
    na_label.caption = "Not &Available:";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtNA", 1680, 300, 1140, 330, &frame);
    auto& nc_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblNC", 120, 760, 1500, 300, &frame);
    nc_label.caption = "Not &Computed:";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtNC", 1680, 720, 1140, 330, &frame);

    auto& dots =
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDots", 3000, 1400, 3000, 330);
    dots.caption = "Dot Fill &Row Labels";
    auto& grid =
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkGrid", 3000, 1800, 3000, 330);
    grid.caption = "&Include Grid Lines";

    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 1800, 2460,
                                        1200, 400);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 3240,
                                            2460, 1200, 400);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);

    int order = 0;
    for (const char* name : {"txtWidth", "txtLength", "txtColumns", "txtDecimals", "txtGap",
                             "txtNA", "txtNC", "chkDots", "chkGrid", "cmdOK", "cmdCancel"})
        form.Get(name).SetTabIndex(order++);

    ok.events.Click = [&form, &session, &mode] { Ok(form, session, mode); };
    cancel.events.Click = [&form] { form.Hide(); };
    form.events.Load = [&form, &session, &mode] {
        mode.InitForm(form);
        // An empty reply (already told to the user) leaves the design values.
        Show(form, ReportFromReply(GetOptionSetting(session, "Report")));
    };
}

void RegisterSetReportForm(ServerSession& session, OptionDialogMode& mode) {
    ui::App().RegisterForm(SetReportFormName, [&session, &mode](ui::Form& form) {
        DesignSetReportForm(form, session, mode);
    });
}

}  // namespace quorin::frontend::options
