// The result windows of fitted equations and solved models: the compare window with its two
// partner dialogs, the equation residual display and the change tool with its dialog. They
// share a chart per window, drawn with the stored graph settings, and its Copy, Print and
// Setup buttons.
#pragma once

#include <functional>
#include <string>

#include "frontend/dialogs/common/dialog_environment.h"
#include "platform/chart/chart.h"

namespace quorin::ui {
class Form;
class PictureBox;
}  // namespace quorin::ui

namespace quorin::frontend::dialogs {

inline constexpr const char* CompareToolFormName = "CompareTool";
inline constexpr const char* CompareSoluFormName = "CompareSolu";
inline constexpr const char* CompareActPredFormName = "CompareActPred";
inline constexpr const char* EqnResiDisplayFormName = "EqnResiDisplay";
inline constexpr const char* ChangeToolFormName = "ChangeTool";
inline constexpr const char* ChangeSoluFormName = "ChangeSolu";
inline constexpr const char* CompareSoluCaption = "Compare Solution & Baseline";
inline constexpr const char* CompareActPredCaption = "Compare Actual & Predicted";

// What the program lends the result windows: the profile that holds the chart settings and
// whether the main window's toolbar shows (the picture buttons serve then).
struct ResultWindowPorts {
    std::function<std::string()> graph_profile;
    std::function<bool()> toolbar_visible;
};

void RegisterResultWindows(DialogEnvironment& env, ResultWindowPorts ports);
void RegisterCompareForms(DialogEnvironment& env);
void RegisterResidualForms(DialogEnvironment& env);
void RegisterChangeForms(DialogEnvironment& env);

// ---- the chart each result window holds while it is loaded

void BindResultChart(ui::Form& form, ui::PictureBox& picture);
chart::Chart& CompareChart(const ui::Form& form);
void ForgetResultChart(const ui::Form& form);
void ApplyResultGraphSettings(ui::Form& form, DialogEnvironment& env);
// "&Copy", "&Print" and " &Setup..." with their picture twins, in a column from (left, top);
// each calls `after` when done.
void AddChartButtons(ui::Form& form, DialogEnvironment& env, int left, int top,
                     std::function<void()> after);

}  // namespace quorin::frontend::dialogs
