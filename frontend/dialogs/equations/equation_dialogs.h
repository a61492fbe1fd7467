// The equation dialogs of the Econ menu: the equation builder (EquationDlg) for ordinary,
// nonlinear and two-stage least squares, the Engle-Granger window (Engran) and the lag range
// window (Lags), the constraint dialogs (Identity, Restrict, Impose, Metric), and the query and
// use dialogs (EqnShow, EqnTest, Predict, Fit), the system estimation windows (Estimate, Pool,
// Var) and the time-series builders (ARIMA, AutoBJ). This header registers their designs and wires
// the main window's menu items that need more than showing a window.
#pragma once

#include <string>

#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::frontend::dialogs {

inline constexpr const char* EquationFormName = "EquationDlg";
inline constexpr const char* EngranFormName = "Engran";
inline constexpr const char* LagsFormName = "Lags";
inline constexpr const char* IdentityFormName = "Identity";
inline constexpr const char* RestrictFormName = "Restrict";
inline constexpr const char* ImposeFormName = "Impose";
inline constexpr const char* MetricFormName = "Metric";
inline constexpr const char* EqnShowFormName = "EqnShow";
inline constexpr const char* EqnTestFormName = "EqnTest";
inline constexpr const char* PredictFormName = "Predict";
inline constexpr const char* FitFormName = "Fit";
inline constexpr const char* EstimateFormName = "Estimate";
inline constexpr const char* PoolFormName = "Pool";
inline constexpr const char* VarFormName = "Var";
inline constexpr const char* ArimaFormName = "ARIMA";
inline constexpr const char* AutoBJFormName = "AutoBJ";

// Registers every equation dialog's design; they borrow the environment for the run.
void RegisterEquationDialogs(DialogEnvironment& env);
void RegisterEquationBuilder(DialogEnvironment& env);
void RegisterLagForms(DialogEnvironment& env);
void RegisterConstraintForms(DialogEnvironment& env);
void RegisterQueryForms(DialogEnvironment& env);
// Estimate, Pool and Var; ARIMA and AutoBJ.
void RegisterEstimationForms(DialogEnvironment& env);
void RegisterArimaForms(DialogEnvironment& env);

// The Lags window shown modally on a term; its lag term text, "" on Cancel.
std::string AskLagRange(const std::string& term);

// The builder for a kind, from the main window: a change of kind unloads an open builder
// first; then the window is restored to normal and shown modeless.
void ShowEquationBuilder(int kind);
// Fit from the main window: shown modally and left hidden, so its next showing keeps its
// entries.
void ShowFitFromMainWindow();
// Gives the main window's OLS, Nonlinear, Two SLS and Fit items their handlers.
void WireEquationMenus(ui::Form& main_form);

}  // namespace quorin::frontend::dialogs
