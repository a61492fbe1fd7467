// The dialogs that set the engine's session to work on one object: the equation, solve and
// solution comparison, options and receive dialogs, and the web link file editor. What they
// compose and read is here as plain functions, so that tests check the texts without a window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "client/dialog_frequencies.h"

struct ConnectType;

namespace quorin::dialogs {

inline constexpr const char* EquationForm = "TEquationDialog";
inline constexpr const char* SolveForm = "TSolveDialog";
inline constexpr const char* CompareForm = "TCompareDialog";
inline constexpr const char* OptionsForm = "TOptionsDialog";
inline constexpr const char* ReceiveForm = "TReceiveDialog";
inline constexpr const char* MakeLinkForm = "TMakeLinkDialog";

// ---- shared by the dialogs

// A command in the dialogs' words, translated to the engine's and run through the muted
// bridge: 0 when it ran.
std::int16_t RunDialogWords(ConnectType& session, const std::string& command);
// An option record of the engine ("Solve", "STORE", ...): false when the engine gives none.
bool EngineOptions(ConnectType& session, const char* record, std::string& reply);

// ---- equation

struct equation_fields {
    std::string name, label, dependent, normalize, ar, ma;
    bool constant = true, seasonal = false;
    std::vector<std::string> terms;  // the grid's rows, as typed
};
// The EQUATION command line by line, then NORMALIZE and, when fitting, "Fit;".
std::vector<std::string> EquationLines(const equation_fields& fields, bool fit);
// The lines as the engine is sent them: the EQUATION command's lines joined into one text
// (the engine reads a command of one line; the lag lists are translated on that line).
std::vector<std::string> EquationEngineLines(const std::vector<std::string>& lines);

struct equation_description {
    std::string name, label, dependent, normalize, ar, ma, description;
    bool constant = false, seasonal = false;
    std::array<std::string, 15> terms;
};
// Reads the description file the engine writes for an equation: false when the text holds
// no equation (empty, no "key=value" lines, no EQUATION key).
bool ReadEquationDescription(std::string_view text, equation_description& out);

// ---- solve and solution comparison

struct solve_choices {
    std::string type = "Dynamic", omega, limit, floor, continue_text = "No", accuracy = "2",
                absolute, interval = "Normal", commentary = "All", solution, add_factor, baseline;
    bool adjust = false, feedback = false, exo_save = false, use_actual = false;
};
std::string SolveOptionText(const solve_choices& c);
std::vector<std::string> SolveLines(const std::string& model, const solve_choices& c,
                                    bool save_options);

inline constexpr std::array<const char*, 3> SolutionTypes = {"Dynamic", "Forecast", "Static"};
inline constexpr std::array<const char*, 3> PeriodControls = {"Impose", "Inform", "Normal"};
inline constexpr std::array<const char*, 3> OutputLevels = {"None", "Some", "All"};

struct compare_request {
    std::string series, names, caption;
};
// The comparison of one endogenous variable: solution, baseline, difference and relative
// difference, optionally under the function at `position` of the series grid's list.
compare_request SolutionComparison(const std::string& variable, const std::string& solution,
                                   const std::string& baseline, int position);

// ---- options

struct options_choices {
    std::string frequency, from, to, capture, file, modify, limit, missing;
    bool save = false, append = false, store_options = false, store_args = false,
         store_banks = false;
};
struct options_step {
    std::string command, failure;
    int page = 0;
};
std::vector<options_step> OptionsCommands(const options_choices& c);

inline constexpr auto& FrequencyItems = client::DialogFrequencies;
inline constexpr std::array<const char*, 4> CaptureItems = {"Output", "Input", "Both", "Neither"};
inline constexpr std::array<const char*, 3> ModifyItems = {"Update", "Extend", "Replace"};

// ---- receive

inline constexpr std::array<const char*, 9> CollapseMethods = {
    "Empty", "Total", "Average", "Minimum", "Maximum", "First", "Last", "Range", "Spread"};
// The collapse method's position for the engine's answer (0, Empty, when it names none).
int CollapsePosition(std::string_view answer);
std::string ReceiveOptionText(bool labels, bool collapse);
// The option text in the engine's words, for an option block of RECEIVE.
std::string ReceiveEngineOptions(const std::string& options);
// One RECEIVE command; `block` is empty when the options were set beforehand.
std::string ReceiveCommand(const std::string& block, const std::string& name,
                           const std::string& as);
// The linked banks of a "Remote Query Banks" output, joined by ",".
std::string LinkedBanks(std::string_view output);

// ---- web link file

struct link_settings {
    std::string server, user_id = "*", password = "*", billing_id = "NO", wait_time = "300",
                        host_dir = "ssl/qh", secure = "YES", proxy, proxy_user_id = "*",
                        proxy_password = "*";
    int use_proxy = 1;  // 0 Yes, 1 No, 2 Registry
};
// The settings of a link file, defaults for what it lacks (the passwords in plain text).
link_settings ReadLinkSettings(const std::string& path);
// Where a name typed in the editor is written: the current folder in front of a bare name,
// the extension ".lin" in place of any other.
std::string LinkFilePath(const std::string& typed);
// Writes the link file and its ".unl" companion, both for the owner only; false when either
// cannot be written.
bool WriteLinkFile(const std::string& path, const link_settings& s);

}  // namespace quorin::dialogs
