// The graph tool settings and their dialog, laid out in twips.
#include "frontend/models/graph_tool.h"

#include <string>

#include "platform/profile/profile.h"
#include "platform/ui/control.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace {

// Keeps three chart switches in memory and in one profile section, and lets the user change them
// in a dialog built in code. Load fills settings_ from the profile, and ApplyGraphSettings pushes
// it into a chart. EditGraphSettings shows the form modally and reads the outcome from form.tag,
// which the OK and Cancel handlers set before control returns to it. ShowSettings derives the
// control values from settings_ and AcceptSetup turns them back into -1 or 0, so the dialog and
// the chart both follow settings_.
constexpr int kHelpContext = 18200;

// A missing key comes back as the default -1, which is on. A nonzero value is kept as read:
// UseBorder=5 gives 5, so users of a setting test for != 0 and not for -1.
std::int16_t ReadSetting(const std::string& profile, const char* key) {
    const std::int32_t value =
        platform::GetPrivateProfileInt(kGraphToolSection, key, -1, profile.c_str());
    return value == 0 ? 0 : static_cast<std::int16_t>(value == -1 ? -1 : value);
}

// Stores `now` into `setting` and the profile when they differ; true when it changed.
bool Store(const std::string& profile, const char* key, std::int16_t now, std::int16_t& setting) {
    // Compares the numbers, not on against off: a setting read as 5 differs from the dialog's -1,
    // so OK then writes -1 and reports a change.
    if (now == setting) return false;
    setting = now;
    platform::WritePrivateProfileString(kGraphToolSection, key, std::to_string(now).c_str(),
                                        profile.c_str());
    return true;
}

// Returns the new control so that a frame can serve as `container` for later ones. Positions
// inside a frame count from that frame: fraPrintIn sits at top 660 while its first button has top
// 240.
template <typename T>
T& Put(ui::Form& form, ui::ControlKind kind, const char* name, const char* caption, int left,
       int top, int width, int height, ui::Control* container = nullptr) {
    auto& control = form.Add<T>(kind, name, -1, container);
    control.caption = caption;
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

}  // namespace

// The two parts add up without overlapping: border off with colour on gives 0 + 1 = 1, and both on
// give 3.
int PrintStyleNumber(const GraphSettings& settings) {
    return (settings.use_border != 0 ? chart::kPrintBorder : 0) +
           (settings.use_color != 0 ? chart::kPrintColour : 0);
}

void GraphTool::Load() {
    settings_.use_border = ReadSetting(profile_, "UseBorder");
    settings_.use_color = ReadSetting(profile_, "UseColor");
    settings_.use_thick_lines = ReadSetting(profile_, "UseThickLines");
}

void GraphTool::ApplyGraphSettings(chart::Chart& chart) const {
    chart.SetPrintStyle(PrintStyleNumber(settings_));
    chart.SetThickLines(settings_.use_thick_lines != 0);
    // Comes last, so the redraw already uses the style and thickness set above.
    chart.SetDrawMode(chart::kDrawModeRedraw);
}

void GraphTool::DesignSetup(ui::Form& form) {
    using ui::ControlKind;
    form.caption = "Graph Tool Setup";
    form.help_context_id = kHelpContext;
    form.border_style = 3;
    form.Resize(4110, 3615);
    auto& print = Put<ui::Frame>(form, ControlKind::Frame, "fraPrint", "Graph Print Options", 120,
                                 120, 3735, 1695);
    Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkPrintIncludeBorder", "&Include Border", 240,
                      300, 3255, 255, &print);
    // The colour pair and the line pair sit in separate frames and must stay independent: choosing
    // thin lines may not clear the colour choice.
    auto& print_in = Put<ui::Frame>(form, ControlKind::Frame, "fraPrintIn", "Print Graph In:", 240,
                                    660, 3255, 855, &print);
    Put<ui::OptionButton>(form, ControlKind::OptionButton, "optPrintColorGray",
                          "&Color / GrayScale", 180, 240, 2895, 255, &print_in);
    Put<ui::OptionButton>(form, ControlKind::OptionButton, "optPrintMono", "&Monochrome", 180, 510,
                          2895, 255, &print_in);
    auto& display = Put<ui::Frame>(form, ControlKind::Frame, "fraDisplay",
                                   "Display Graph With:", 120, 1935, 3735, 735);
    Put<ui::OptionButton>(form, ControlKind::OptionButton, "optThickLines", "Thic&k Lines", 240,
                          330, 1575, 255, &display);
    Put<ui::OptionButton>(form, ControlKind::OptionButton, "optThinLines", "Thi&n Lines", 1935, 330,
                          1575, 255, &display);
    auto& ok = Put<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", "OK", 720, 2835,
                                      1215, 375);
    auto& cancel = Put<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", "Cancel",
                                          2160, 2835, 1215, 375);
    ok.SetDefault(true);
    cancel.SetCancel(true);
    // The handlers hold `this` and the form by reference, so the tool has to outlive the loaded
    // form.
    ok.events.Click = [this, &form] { AcceptSetup(form); };
    cancel.events.Click = [this, &form] { CancelSetup(form); };
    form.events.Load = [this, &form] { ShowSettings(form); };
}

void GraphTool::ShowSettings(ui::Form& form) const {
    form.Get<ui::CheckBox>("chkPrintIncludeBorder").SetValue(settings_.use_border != 0 ? 1 : 0);
    // Only the chosen button is set to true; its partner in the frame is expected to go off by
    // itself.
    if (settings_.use_color != 0) {
        form.Get<ui::OptionButton>("optPrintColorGray").SetValue(true);
    } else {
        form.Get<ui::OptionButton>("optPrintMono").SetValue(true);
    }
    if (settings_.use_thick_lines != 0) {
        form.Get<ui::OptionButton>("optThickLines").SetValue(true);
    } else {
        form.Get<ui::OptionButton>("optThinLines").SetValue(true);
    }
}

void GraphTool::AcceptSetup(ui::Form& form) {
    // An empty Tag after OK means nothing changed, and EditGraphSettings then leaves the chart
    // alone.
    form.tag.clear();
    const std::int16_t border =
        form.Get<ui::CheckBox>("chkPrintIncludeBorder").value() == 1 ? -1 : 0;
    const std::int16_t colour = form.Get<ui::OptionButton>("optPrintColorGray").value() ? -1 : 0;
    const std::int16_t thick = form.Get<ui::OptionButton>("optThickLines").value() ? -1 : 0;
    // Three separate tests, because joining the calls with || would skip the later stores after
    // the first change.
    if (Store(profile_, "UseBorder", border, settings_.use_border)) form.tag = "OK";
    if (Store(profile_, "UseColor", colour, settings_.use_color)) form.tag = "OK";
    if (Store(profile_, "UseThickLines", thick, settings_.use_thick_lines)) form.tag = "OK";
    form.SetFocus(form.Get("chkPrintIncludeBorder"));
    form.Hide();
}

void GraphTool::CancelSetup(ui::Form& form) {
    form.SetFocus(form.Get("chkPrintIncludeBorder"));
    form.Hide();
    // Puts the controls back to settings_, so the discarded choices do not stay in the form while
    // it is still loaded.
    ShowSettings(form);
    form.tag = "Cancel";
}

ui::Form& GraphTool::LoadSetup() {
    ui::Application& app = ui::App();
    app.RegisterForm(kGraphToolSetupForm, [this](ui::Form& form) { DesignSetup(form); });
    return app.LoadForm(kGraphToolSetupForm);
}

void GraphTool::EditGraphSettings(chart::Chart& chart) {
    ui::Form& form = LoadSetup();
    form.Show(true);
    // The Tag has to be read before Unload below gives the form up.
    if (form.tag == "OK") ApplyGraphSettings(chart);
    ui::App().Unload(form);
}

}  // namespace quorin::frontend
