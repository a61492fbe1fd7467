// The model dialogs of the Econ menu: the solve window (Solve) with its convergence and goal
// search options (SolveConverge, SolveGoal), the model definition (ModelEdit), the equation set
// windows (Exogenize, Endogenize), and CHECK and TRACE (Check, Trace). The main window's menu
// items show them by these names once they are registered.
#pragma once

#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::ui {
class Form;
}

namespace quorin::frontend::dialogs {

inline constexpr const char* SolveFormName = "Solve";
inline constexpr const char* SolveConvergeFormName = "SolveConverge";
inline constexpr const char* SolveGoalFormName = "SolveGoal";
inline constexpr const char* ModelEditFormName = "ModelEdit";
inline constexpr const char* ExogenizeFormName = "Exogenize";
inline constexpr const char* EndogenizeFormName = "Endogenize";
inline constexpr const char* CheckFormName = "Check";
inline constexpr const char* TraceFormName = "Trace";

// Registers every model dialog's design; they borrow the environment for the run.
void RegisterModelDialogs(DialogEnvironment& env);
void RegisterSolveForms(DialogEnvironment& env);
void RegisterModelForms(DialogEnvironment& env);

// ---- what the model windows share

// A typed model name split at its first ".": the name before it, the version after it. A name
// without "." (or with nothing after it) leaves `version` as it is.
void SplitModelName(const std::string& typed, std::string& name, std::string& version);

// The split applied to a window's model box and its version box.
void SplitModelBox(ui::Form& form, const std::string& name_box, const std::string& version_box);

// Model name boxes take no blanks: a typed blank is refused with a beep.
void RefuseBlanks(ui::Form& form, const std::string& box);

// The members of the engine list MODEL.KIND (ENDOGENOUS or EXOGENOUS); empty when the list
// has none or cannot be read.
std::vector<std::string> ModelListMembers(DialogEnvironment& env, const std::string& model,
                                          const std::string& kind);

// The comma-separated names of a text, trimmed, empty ones left out.
std::vector<std::string> SplitNames(const std::string& text);

}  // namespace quorin::frontend::dialogs
