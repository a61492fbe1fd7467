// The Solve, Solve Options and Goal Search dialogs' logic: from what the boxes hold to the
// command texts sent to the engine, and the messages that stop a dialog before anything is
// sent. The forms only hold the boxes; everything sent is built here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

// The change range as the engine holds it (#CHFFY, #CHFFP, #CHLFY, #CHLFP).
struct solve_range_type {
    std::string first_year;
    std::string first_period;
    std::string last_year;
    std::string last_period;
};

// A range box's text: "year:period", or the year alone for an annual model.
std::string RangeBoxText(const std::string& year, const std::string& period, bool annual);

// What the Solve dialog (and the Goal Search dialog's Solve frame) holds.
struct solve_form_type {
    std::string from;  // range boxes as typed
    std::string to;
    bool annual = false;
    int model_item = 0;  // 0: All Models, 1: the first model, ...
    bool implicit_addfactors = false;
    bool historical_residuals = false;
    bool exclude_endogenous = false;
};

// The models list: "All Models" then the names the engine holds for each model.
inline constexpr const char* AllModelsItem = "All Models";

// The dialog's state at load, read from the engine: the range kept for the restore, the
// boxes, the models list and the check boxes.
struct solve_load_type {
    solve_range_type kept;
    solve_form_type form;
    std::vector<std::string> models;
};
solve_load_type LoadSolveSettings(DriverEngine& engine, bool annual, int model_count);

// The range, models and switch assignments of the Solve dialog's OK, as one text.
std::string SolveSettingsCommand(const solve_form_type& form);
// The same for a goal search: the three switches always off.
std::string GoalSolveSettingsCommand(const solve_form_type& form);
// The change range kept at load put back after a solve.
std::string RestoreRangeCommand(const solve_range_type& kept, bool annual);
// The answer to the historical-residuals question of a suspended solve: 'F4' with the
// chosen year and period when confirmed, else 'F3'.
std::string ResidualAnswerCommand(bool confirmed, const std::string& year,
                                  const std::string& period);

inline constexpr const char* SolveCommand = "SET GOAL SEARCH OFF; FCSOLVE;";
inline constexpr const char* GoalSolveCommand = "SET GOAL SEARCH; FCSOLVE;";
inline constexpr const char* GoalSearchOffCommand = "SET GOAL SEARCH OFF;";
inline constexpr const char* CloseDisplayBanksCommand =
    "CLEAR WORK; CLOSE #LISTBANK,#MODBANK,#BASEBANK;";

// A message that keeps a dialog open, and which box then takes the focus.
struct dialog_message_type {
    std::string message;
    std::string focus;
};

// The historical-residuals dialog's answer.
struct residual_choice_type {
    bool confirmed = false;
    std::string year;
    std::string period;
};

// The historical-residuals dialog (HistResd) as it loads: its caption and lists from the
// model frequency (#MODFREQ) and the first forecast year (#CHFFY).
struct residual_lists_type {
    std::string caption;
    std::vector<std::string> years;    // the ten years before the forecast, latest first
    std::vector<std::string> periods;  // "1" up to the periods per year
    int year_item = -1;                // the third year when there are years, else none
};
residual_lists_type LoadResidualLists(DriverEngine& engine);
// OK's check of the chosen year and period: the message that keeps the dialog open ("" when
// the choice is taken) and whether the focus goes to the year list rather than the period's.
dialog_message_type CheckResidualChoice(const std::string& year, const std::string& period);

// The Solve dialog's OK: the settings, the solve (logged), the residuals question when the
// solve waits for it, and the range kept at load put back whatever happened. Failures are
// told in boxes; the output for the output box is returned.
std::string RunSolve(DriverEngine& engine, DriverPresenter& presenter, const solve_form_type& form,
                     const solve_range_type& kept,
                     const std::function<residual_choice_type()>& ask_residuals);

// A dialog's verdict: the message that stops it (the dialog stays open), or the command.
struct dialog_command_type {
    std::string message;
    std::string command;
    bool Accepted() const { return message.empty(); }
};

// What the Solve Options dialog holds: the five boxes as typed and the commentary item
// selected ("" when none).
struct solve_options_form_type {
    std::string absolute;
    std::string relative;
    std::string minimum;
    std::string maximum;
    std::string omega;
    std::string commentary;
};

// The Solve Options dialog as it loads: the five boxes and the commentary from the engine's
// globals (a value that cannot be read leaves its box empty), the models, and the monitored
// names of every model's monitor list MYSIM:<model>.MONITOR.
inline constexpr const char* CommentaryItems[] = {"None", "Some", "All"};
struct solve_options_load_type {
    solve_options_form_type form;
    int commentary_item = 1;  // "Some" when #COMMENTARY is empty; -1 when no item is it
    std::vector<std::string> models;
    std::vector<std::string> monitored;
};
solve_options_load_type LoadSolveOptions(DriverEngine& engine);

// The endogenous variables of a model as the options dialog lists them after a model click:
// the model bank closed and opened again, <model bank>:<model>.ENDOGENOUS read, and the bank
// closed. `warning` is the box to show when the bank does not open or the list is empty.
struct endogenous_list_type {
    std::string warning;
    std::vector<std::string> names;
    std::vector<bool> selected;  // the names that are monitored
};
endogenous_list_type LoadEndogenousList(DriverEngine& engine, const std::string& model_bank,
                                        const std::string& model,
                                        const std::vector<std::string>& monitored);

// A double click on a listed variable: its index text in the simulation bank at the model's
// frequency, a line a "\\" of the engine's text; a warning when it cannot be read.
struct variable_label_type {
    bool found = false;
    std::string text;  // the label's lines, or the warning
};
variable_label_type VariableLabel(DriverEngine& engine, const std::string& variable);

// The decimal separator of the locale's number rules (LC_NUMERIC).
char LocaleDecimalPoint();
// A typed number read with `decimal_point` as its separator (no grouping); false when the
// whole text is not one number.
bool ReadTypedNumber(const std::string& text, char decimal_point, double& value);
// The typed text as the engine reads numbers: the separator becomes a point.
std::string PointDecimalText(const std::string& text, char decimal_point);

// The checks of the Solve Options dialog's OK, in their order, and the assignments it sends.
// A box that holds no number gets that box's range message.
dialog_command_type SolveOptionsCommand(const solve_options_form_type& form, char decimal_point);
// The model's monitor list stored from the selected names, or deleted when none is selected.
std::string MonitorListCommand(const std::string& model, const std::vector<std::string>& selected);

// What the Goal Search dialog holds.
struct goal_form_type {
    std::string series;
    std::string target;
    std::string lever;
    bool use_addfactor = true;
    bool relative = false;
    std::string tolerance = "0.1";
    std::string maximum = "10";
    std::string multiplier = "-1.0";
    int echo = -1;  // 0 None, 1 Some, 2 All; -1 none selected
};

// The dialog filled from the engine's goal settings (";"-separated fields 2 to 10); an
// empty text keeps the design values with no echo level selected.
goal_form_type GoalFormFromSettings(const std::string& settings);
// OK's checks and the "Set Goal ..." command, in the dialog's words.
dialog_command_type GoalCommand(const goal_form_type& form);
// A goal text in the engine's words, as it is sent.
std::string EngineGoalText(const std::string& text);

// The Goal Search dialog's engine work for one showing.
class GoalSearchFlow {
  public:
    GoalSearchFlow(DriverEngine& engine, DriverPresenter& presenter)
        : engine_(engine), presenter_(presenter) {}
    // OK: the checks, "Set Goal ...", then the goal-seeking solve. False while the dialog stays
    // open (a check or "Set Goal" failed); `output` receives the solve's output.
    bool Ok(const goal_form_type& goal, const solve_form_type& solve, std::string& output);
    // Closes the display banks, once per showing (before the solve and when the dialog goes).
    void CloseDisplayBanks();

  private:
    DriverEngine& engine_;
    DriverPresenter& presenter_;
    bool banks_closed_ = false;
};

}  // namespace quorin::modeldrv
