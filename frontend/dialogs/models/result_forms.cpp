/*
 * Keeps one chart and its drawing settings per result window, in a map keyed by the form's
 * address, and supplies the buttons that copy, print and set up that chart. A window's design
 * binds the chart to its picture box, loading applies the stored settings, and unloading must drop
 * the entry. The ports handed over at registration are shared by the windows and decide where
 * settings come from and which set of buttons is visible.
 */
#include "frontend/dialogs/models/result_forms.h"

#include <map>
#include <memory>
#include <utility>

#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/models/graph_tool.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

// The chart of each loaded result window and the settings it was drawn with; an entry lives
// from the window's design to its unload.
struct WindowChart {
    chart::Chart chart;
    // Stays null when no graph profile port was given; the Setup action checks for this.
    std::unique_ptr<GraphTool> settings;
};

std::map<const ui::Form*, std::unique_ptr<WindowChart>>& Charts() {
    static std::map<const ui::Form*, std::unique_ptr<WindowChart>> charts;
    return charts;
}

ResultWindowPorts& Ports() {
    static ResultWindowPorts ports;
    return ports;
}

// Creates the entry on first use, so callers need no set-up step. A call after ForgetResultChart
// would make a new entry with an unbound chart.
WindowChart& Entry(const ui::Form& form) {
    auto& slot = Charts()[&form];
    if (!slot) slot = std::make_unique<WindowChart>();
    return *slot;
}

}  // namespace

void BindResultChart(ui::Form& form, ui::PictureBox& picture) {
    Entry(form).chart.Bind(&picture);
}

chart::Chart& CompareChart(const ui::Form& form) {
    return Entry(form).chart;
}

// The key is a bare address, so an entry left behind could be picked up by a later form created at
// the same place. References from CompareChart end here.
void ForgetResultChart(const ui::Form& form) {
    Charts().erase(&form);
}

void ApplyResultGraphSettings(ui::Form& form, DialogEnvironment&) {
    WindowChart& entry = Entry(form);
    if (!Ports().graph_profile) return;
    entry.settings = std::make_unique<GraphTool>(Ports().graph_profile());
    entry.settings->Load();
    entry.settings->ApplyGraphSettings(entry.chart);
}

void AddChartButtons(ui::Form& form, DialogEnvironment&, int left, int top,
                     std::function<void()> after) {
    // Asked once, while the window is designed. Both sets of buttons are created and exactly one
    // is visible; a later change of the toolbar does not switch them.
    const bool toolbar = Ports().toolbar_visible ? Ports().toolbar_visible() : false;
    struct Button {
        const char* name;
        const char* caption;
        const char* twin;
    };
    const Button buttons[] = {{"btnGraphCopy", "&Copy", "gpbGraphCopy"},
                              {"btnGraphPrint", "&Print", "gpbGraphPrint"},
                              {"btnGraphSetup", " &Setup...", "gpbGraphSetup"}};
    auto copy = [&form, after] {
        WindowChart& entry = Entry(form);
        const ui::Control& picture = form.Get("MyGraph");
        entry.chart.CopyTo(ui::TheClipboard(), picture.width / 15, picture.height / 15);
        entry.chart.Draw();
        if (after) after();
        Box("Graph is copied to clipboard.", form.caption, platform::BoxIconInformation);
    };
    auto print = [&form, after] {
        Entry(form).chart.Print(gfx::PrintDestination{}, form.caption);
        if (after) after();
    };
    auto setup = [&form, after] {
        WindowChart& entry = Entry(form);
        if (entry.settings) entry.settings->EditGraphSettings(entry.chart);
        if (after) after();
    };
    const std::function<void()> actions[] = {copy, print, setup};
    for (int i = 0; i < 3; ++i) {
        // Captioned buttons run downwards in steps of 480, their twins sideways in steps of 420:
        // from (8400, 4000) the third ones sit at (8400, 4960) and (9240, 4000).
        auto& button = EqButton(form, buttons[i].name, buttons[i].caption, left, top + i * 480);
        button.events.Click = actions[i];
        button.visible = !toolbar;
        auto& twin = Place<ui::CommandButton>(form, ui::ControlKind::PictureButton, buttons[i].twin,
                                              left + i * 420, top, 400, 400);
        twin.picture = buttons[i].twin;
        twin.visible = toolbar;
        // The action is captured by value because the array is local to this function. The twin is
        // released first, so it does not stay pressed while the action runs.
        twin.events.Click = [&twin, action = actions[i]] {
            twin.SetValue(false);
            action();
        };
    }
}

void RegisterResultWindows(DialogEnvironment& env, ResultWindowPorts ports) {
    // The ports are stored before the forms are registered, because window designs and load
    // handlers read them.
    Ports() = std::move(ports);
    RegisterCompareForms(env);
    RegisterResidualForms(env);
    RegisterChangeForms(env);
}

}  // namespace quorin::frontend::dialogs
