// The solve, solve options and goal search texts (solve_commands.h).

#include "modeldrv/core/solve_commands.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "client/srv_dialog_words.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/core/model_register.h"

namespace quorin::modeldrv {

namespace {

using frontend::Trim;
using frontend::UpperCase;

// A global that cannot be read and one that is blank both give "", and the loaders treat the two
// alike.
std::string Global(DriverEngine& engine, const std::string& name) {
    std::string value;
    if (!engine.ReadGlobal(name, value)) return "";
    return Trim(value);
}

// The year and period of a range box: the text before and after its first ":".
void SplitRangeBox(const std::string& text, std::string& year, std::string& period) {
    const std::size_t colon = text.find(':');
    // Without a colon, npos makes substr take the whole text: "2001:4" gives "2001" and "4",
    // "2001" gives "2001" and an empty period.
    year = text.substr(0, colon);
    period = colon == std::string::npos ? std::string() : text.substr(colon + 1);
}

// The engine's switches are 2 for on and 1 for off, not 1 and 0; LoadSolveSettings reads them back
// by testing for "1".
std::string Switch(const char* name, bool on) {
    return std::string("Assign ") + name + (on ? " 2;" : " 1;");
}

// The part shared by the plain solve and the goal search. An annual form leaves CHFFP and CHLFP as
// they are, since its boxes hold years only; otherwise "2001:1" to "2005:4" is split into four
// assignments.
std::string RangeAndModels(const solve_form_type& form) {
    std::string text;
    if (form.annual) {
        text += "Assign CHFFY " + form.from + ";";
        text += "Assign CHLFY " + form.to + ";";
    } else {
        std::string first_year, first_period, last_year, last_period;
        SplitRangeBox(form.from, first_year, first_period);
        SplitRangeBox(form.to, last_year, last_period);
        text += "Assign CHFFY " + first_year + ";";
        text += "Assign CHLFY " + last_year + ";";
        text += "Assign CHFFP " + first_period + ";";
        text += "Assign CHLFP " + last_period + ";";
    }
    // List items count from 0 and FCMODELS from 1, so item 0, all models, is sent as 1 and the
    // first model as 2.
    text += "Assign FCMODELS " + std::to_string(form.model_item + 1) + ";";
    return text;
}

}  // namespace

// The reverse of SplitRangeBox for a range with periods: "2001" and "4" become "2001:4".
std::string RangeBoxText(const std::string& year, const std::string& period, bool annual) {
    return annual ? year : year + ":" + period;
}

// Reads only. `kept` records the range as the engine holds it before the boxes are edited, in the
// form RestoreRangeCommand needs to put it back after a solve.
solve_load_type LoadSolveSettings(DriverEngine& engine, bool annual, int model_count) {
    solve_load_type load;
    load.kept = {Global(engine, "#CHFFY"), Global(engine, "#CHFFP"), Global(engine, "#CHLFY"),
                 Global(engine, "#CHLFP")};
    load.form.annual = annual;
    load.form.from = RangeBoxText(load.kept.first_year, load.kept.first_period, annual);
    load.form.to = RangeBoxText(load.kept.last_year, load.kept.last_period, annual);
    // The all-models entry must come first, so that #MODEL1 lands at index 1 and the offset used
    // for FCMODELS holds.
    load.models.push_back(AllModelsItem);
    for (int i = 1; i <= model_count; ++i)
        load.models.push_back(Global(engine, "#MODEL" + std::to_string(i)));
    const std::string models = Global(engine, "#FCMODELS");
    if (!models.empty()) {
        // atoi gives 0 for text that is no number, which becomes item -1 and is dropped by the
        // bounds check, as is a number past the list; the default item then stays. "2" selects
        // item 1.
        const int item = std::atoi(models.c_str()) - 1;
        if (item >= 0 && item < static_cast<int>(load.models.size())) load.form.model_item = item;
    }
    // Only "1" turns these three off; an unread or blank global loads as on.
    load.form.implicit_addfactors = Global(engine, "#FCACTIVE") != "1";
    load.form.historical_residuals = Global(engine, "#FCCALRES") != "1";
    load.form.exclude_endogenous = Global(engine, "#FCUSEACT") != "1";
    return load;
}

std::string SolveSettingsCommand(const solve_form_type& form) {
    return RangeAndModels(form) + Switch("FCACTIVE", form.implicit_addfactors) +
           Switch("FCCALRES", form.historical_residuals) +
           Switch("FCUSEACT", form.exclude_endogenous);
}

// The form supplies only range and models here: its three switches are ignored and all are sent as
// 1, off, for a goal search.
std::string GoalSolveSettingsCommand(const solve_form_type& form) {
    return RangeAndModels(form) + Switch("FCACTIVE", false) + Switch("FCCALRES", false) +
           Switch("FCUSEACT", false);
}

// Undoes only the range part of the settings, with the same annual split as RangeAndModels;
// FCMODELS and the switches keep what the solve set.
std::string RestoreRangeCommand(const solve_range_type& kept, bool annual) {
    std::string text =
        "Assign CHFFY " + kept.first_year + ";" + "Assign CHLFY " + kept.last_year + ";";
    if (!annual)
        text +=
            "Assign CHFFP " + kept.first_period + ";" + "Assign CHLFP " + kept.last_period + ";";
    return text;
}

// Both answers end in RESUME, so a suspended solve is continued even when the choice was declined.
// F3 reports the refusal; F4 goes with the residual year and period, which are assigned before the
// resume.
std::string ResidualAnswerCommand(bool confirmed, const std::string& year,
                                  const std::string& period) {
    if (!confirmed) return "ASSIGN <LEVEL=GLOBAL> RC LITERAL 'F3';RESUME;";
    return "ASSIGN <LEVEL=GLOBAL> RESFY LITERAL '" + year + "';" +
           "ASSIGN <LEVEL=GLOBAL> RESFP LITERAL '" + period + "';" +
           "ASSIGN <LEVEL=GLOBAL> RC LITERAL 'F4';RESUME;";
}

// Sends the settings, solves, answers a suspension through `ask_residuals`, then puts the range
// back. `kept` must be the range from before the settings were sent, normally the one
// LoadSolveSettings returned.
std::string RunSolve(DriverEngine& engine, DriverPresenter& presenter, const solve_form_type& form,
                     const solve_range_type& kept,
                     const std::function<residual_choice_type()>& ask_residuals) {
    // A failed setting is told, and the solve still runs with what the engine holds.
    if (engine.Execute(SolveSettingsCommand(form)).Failed())
        presenter.ShowInfo("Set Solve Options Failed.", ProgramTitle);
    exchange_outcome_type solved = engine.ExecuteLogged(EngineGoalText(SolveCommand));
    if (solved.Failed()) {
        presenter.ShowInfo("Solve Command Failed", ProgramTitle);
    } else if (UpperCase(Global(engine, "#LOTUS_RC")) == "SUSPEND") {
        const residual_choice_type choice = ask_residuals();
        // The resumed run's outcome replaces the first one, so its output is what the caller gets.
        solved =
            engine.Execute(ResidualAnswerCommand(choice.confirmed, choice.year, choice.period));
    }
    // Reached on every path, failed solve included, so the typed range lasts for this solve only.
    engine.Execute(RestoreRangeCommand(kept, form.annual));
    return solved.output;
}

// The label is looked up under bank, name and frequency, for example MYSIM:GDP.Q for a quarterly
// system. When it cannot be read, the message takes the label's place in `text`.
variable_label_type VariableLabel(DriverEngine& engine, const std::string& variable) {
    const std::string frequency = UpperCase(Global(engine, "#MODFREQ"));
    variable_label_type label;
    std::string text;
    if (!engine.ReadIndex("MYSIM:" + variable + "." + frequency, text)) {
        label.text = "Could not retrieve label for " + variable + " .";
        return label;
    }
    label.found = true;
    // A backslash in the stored label marks a line break, so "Real\GDP" shows on two lines.
    for (char c : Trim(text)) {
        if (c == '\\')
            label.text += "\r\n";
        else
            label.text += c;
    }
    return label;
}

residual_lists_type LoadResidualLists(DriverEngine& engine) {
    residual_lists_type lists;
    std::string frequency;
    // An unread or unknown frequency matches none of the branches below and leaves one period and
    // the general caption.
    if (engine.ReadGlobal("#MODFREQ", frequency)) frequency = UpperCase(Trim(frequency));
    int periods = 1;
    lists.caption = "Historical Residuals";
    if (frequency == "A") {
        lists.caption = "Historical Residuals - Annual Model";
    } else if (frequency == "Q") {
        lists.caption = "Historical Residuals - Quarterly Model";
        periods = 4;
    } else if (frequency == "M") {
        lists.caption = "Historical Residuals - Monthly Model";
        periods = 12;
    }
    for (int k = 1; k <= periods; ++k)
        lists.periods.push_back(std::to_string(k));
    const double first = LeadingNumber(Global(engine, "#CHFFY"));
    // The bounds keep the cast to int in range and leave the year list empty when #CHFFY holds no
    // usable year.
    if (first > 1901 && first < 100000) {
        const int year = static_cast<int>(first);
        // The ten years before the first solve year, newest first: 2001 lists 2000 down to 1991,
        // and item 2 preselects 1998.
        for (int k = 1; k <= 10; ++k)
            lists.years.push_back(std::to_string(year - k));
        lists.year_item = 2;
    }
    return lists;
}

// A leading number of 0 counts as nothing chosen. The year is checked first, so only one message
// comes back, with the name of the box concerned; an empty result means both are set.
dialog_message_type CheckResidualChoice(const std::string& year, const std::string& period) {
    if (LeadingNumber(year) == 0) return {"No Starting Year has been specified.", "cmbYear"};
    if (LeadingNumber(period) == 0) return {"No Starting Period has been specified.", "cmbPeriod"};
    return {};
}

// Follows the C locale in force at the call and falls back to a point when the locale names no
// separator.
char LocaleDecimalPoint() {
    const std::lconv* rules = std::localeconv();
    if (rules == nullptr || rules->decimal_point == nullptr || rules->decimal_point[0] == '\0')
        return '.';
    return rules->decimal_point[0];
}

// Only the separator is replaced: with a comma locale "0,5" becomes "0.5", and with a point
// nothing changes.
std::string PointDecimalText(const std::string& text, char decimal_point) {
    std::string point = text;
    for (char& c : point)
        if (c == decimal_point) c = '.';
    return point;
}

// The whole trimmed text must be one finite number: "1e3" is taken, "5x" is not, because parsing
// stops before the end. `value` is meaningful only when this returns true.
bool ReadTypedNumber(const std::string& text, char decimal_point, double& value) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return false;
    // In a comma locale a point groups digits; a grouped number is not taken on a guess.
    if (decimal_point != '.' && trimmed.find('.') != std::string::npos) return false;
    std::string point = PointDecimalText(trimmed, decimal_point);
    std::size_t start = 0;
    // from_chars accepts a leading minus but no plus, so the plus is stepped over here. point[0]
    // exists because empty text has already returned.
    if (point[0] == '+') start = 1;
    const char* first = point.data() + start;
    const char* last = point.data() + point.size();
    // from_chars ignores the locale and expects a point, which is why the separator was converted
    // first.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // "nan" and "inf" parse but compare with no bound: they are no number a box takes.
    return error == std::errc() && end == last && std::isfinite(value);
}

// Checks the boxes in order and returns the first message with an empty command, so a command
// exists only when every check passed. The numbers are sent as typed, apart from the decimal
// separator, and are not reformatted.
dialog_command_type SolveOptionsCommand(const solve_options_form_type& form, char decimal_point) {
    const std::string absolute = Trim(form.absolute);
    const std::string relative = Trim(form.relative);
    const std::string minimum = Trim(form.minimum);
    const std::string maximum = Trim(form.maximum);
    const std::string omega = Trim(form.omega);
    std::string commentary = UpperCase(Trim(form.commentary));
    if (commentary.empty()) commentary = "SOME";

    double value = 0;
    // The minimum has its own variable because the maximum is compared with it after `value` has
    // been reused.
    double lowest = 0;
    if (absolute.empty()) return {"Enter Absolute", ""};
    // The parse must stay first in the condition: the bounds look at `value` only once it has been
    // read.
    if (!ReadTypedNumber(absolute, decimal_point, value) || value < 0 || value > 1000)
        return {"Range Error: 0.0 <= Absolute <= 1000.0", ""};
    if (relative.empty()) return {"Enter Relative", ""};
    if (!ReadTypedNumber(relative, decimal_point, value) || value < 0 || value > 8)
        return {"Range Error: 0 <= Relative <= 8", ""};
    if (minimum.empty()) return {"Enter Minimum", ""};
    if (!ReadTypedNumber(minimum, decimal_point, lowest) || lowest <= 1)
        return {"Range Error: Minimum >= 2", ""};
    if (maximum.empty()) return {"Enter Maximum", ""};
    // Equal limits are accepted: minimum 10 with maximum 10 passes.
    if (!ReadTypedNumber(maximum, decimal_point, value) || value < lowest)
        return {"Range Error: Minimum <= Maximum", ""};
    if (omega.empty()) return {"Enter Omega", ""};
    if (!ReadTypedNumber(omega, decimal_point, value) || value < 0 || value > 1)
        return {"Range Error: 0.0 <= Omega <= 1.0", ""};

    // The engine text needs a point whatever the locale. In a comma locale, text that already held
    // a point was refused above, so the replacement is unambiguous.
    const auto sent = [&](const std::string& text) {
        return PointDecimalText(text, decimal_point);
    };
    return {"", "ASSIGN ABSOLUTE " + sent(absolute) + ";" + "ASSIGN ACCURACY " + sent(relative) +
                    ";" + "ASSIGN FLOOR " + sent(minimum) + ";" + "ASSIGN LIMIT " + sent(maximum) +
                    ";" + "ASSIGN OMEGA " + sent(omega) + ";" + "ASSIGN COMMENTARY " + commentary +
                    ";"};
}

namespace {

// The members of an engine list, upper-cased and trimmed; none when the list cannot be read.
std::vector<std::string> ListMembers(DriverEngine& engine, const std::string& list) {
    std::vector<std::string> members;
    std::string text;
    if (!engine.EnumList(list, text)) return members;
    text = Trim(text);
    // An engine list without members may read as the word NULL, which must not become a member
    // name.
    if (text.empty() || UpperCase(text) == "NULL") return members;
    const int count = frontend::CountFields(text, ',');
    for (int k = 1; k <= count; ++k) {
        const std::string item = UpperCase(Trim(frontend::NthField(k, text, ',')));
        // Blank items are dropped, so an empty name never reaches a list box or a monitor list.
        if (!item.empty()) members.push_back(item);
    }
    return members;
}

}  // namespace

// Fills the boxes from the globals, then gathers the monitored names of all models into one list.
// A name monitored in two models is in it twice.
solve_options_load_type LoadSolveOptions(DriverEngine& engine) {
    solve_options_load_type load;
    load.form.absolute = Global(engine, "#ABSOLUTE");
    load.form.relative = Global(engine, "#ACCURACY");
    load.form.minimum = Global(engine, "#FLOOR");
    load.form.maximum = Global(engine, "#LIMIT");
    load.form.omega = Global(engine, "#OMEGA");
    const std::string commentary = UpperCase(Global(engine, "#COMMENTARY"));
    if (!commentary.empty()) {
        // A non-empty value that matches no entry leaves -1, nothing selected; a blank global
        // keeps the default item.
        load.commentary_item = -1;
        for (int k = 0; k < 3; ++k)
            if (UpperCase(CommentaryItems[k]) == commentary) load.commentary_item = k;
    }
    // With nothing selected the text is empty, which SolveOptionsCommand turns into SOME.
    load.form.commentary =
        load.commentary_item >= 0 ? CommentaryItems[load.commentary_item] : std::string();
    const int models = static_cast<int>(LeadingNumber(Global(engine, "#MODELS")));
    for (int i = 1; i <= models; ++i) {
        const std::string model = UpperCase(Global(engine, "#MODEL" + std::to_string(i)));
        load.models.push_back(model);
        // The members come from a temporary vector that lives until the loop ends, so moving the
        // names out is fine.
        for (std::string& name : ListMembers(engine, "MYSIM:" + model + ".MONITOR"))
            load.monitored.push_back(std::move(name));
    }
    return load;
}

// `selected` runs parallel to `names`, one flag for each name. `monitored` must be upper-cased, as
// LoadSolveOptions delivers it, because the names read here are upper-cased and compared exactly.
endogenous_list_type LoadEndogenousList(DriverEngine& engine, const std::string& model_bank,
                                        const std::string& model,
                                        const std::vector<std::string>& monitored) {
    endogenous_list_type list;
    // The bank is closed before it is opened again; the result is ignored, and only a failed open
    // ends the load.
    engine.Execute("CLOSE #MODBANK;");
    if (engine.Execute("OPEN <AUTO PRI=NO> #MODBANK;").Failed()) {
        list.warning = "Could not OPEN the model bank.";
        return list;
    }
    list.names = ListMembers(engine, UpperCase(Trim(model_bank)) + ":" + model + ".ENDOGENOUS");
    if (list.names.empty()) {
        list.warning = "Could not retrieve endogenous variables list for specified model object.";
    } else {
        // A monitored name is matched whole: "C" monitored does not select "CN".
        for (const std::string& name : list.names)
            list.selected.push_back(std::find(monitored.begin(), monitored.end(), name) !=
                                    monitored.end());
    }
    // Also reached when the list came back empty, so an opened bank does not stay open.
    engine.Execute("CLOSE #MODBANK;");
    return list;
}

// For a model M, the names "gdp", " " and "C" give LIST MYSIM:M.MONITOR = GDP,C; with the blank
// one skipped. With no names left the list is deleted instead of being written empty, and MYSIM is
// compressed.
std::string MonitorListCommand(const std::string& model, const std::vector<std::string>& selected) {
    std::string list;
    for (const std::string& name : selected) {
        const std::string item = UpperCase(Trim(name));
        if (item.empty()) continue;
        if (!list.empty()) list += ",";
        list += item;
    }
    if (list.empty()) return "DELETE LIST MYSIM:" + model + ".MONITOR;COMPRESS MYSIM;";
    return "LIST MYSIM:" + model + ".MONITOR = " + list + ";";
}

// The settings are one text with fields parted by semicolons, and the order of fields 2 to 10 is
// the contract. Field 1 is not used, and an empty text returns the form's defaults.
goal_form_type GoalFormFromSettings(const std::string& settings) {
    goal_form_type form;
    if (settings.empty()) return form;
    const auto field = [&](int n) { return Trim(frontend::NthField(n, settings, ';')); };
    form.series = field(2);
    form.target = field(3);
    // Only "1" means yes; a blank or other value loads as no.
    form.use_addfactor = field(4) == "1";
    form.lever = field(5);
    form.relative = field(6) == "1";
    form.tolerance = field(7);
    form.multiplier = field(8);
    form.maximum = field(9);
    const std::string echo = field(10);
    // Echo is held as 0, 1 or 2, which GoalCommand writes as None, Some and All; an unknown value
    // becomes 0.
    form.echo = echo == "1" ? 1 : echo == "2" ? 2 : 0;
    return form;
}

// Series, target and lever are required and checked in that order. Tolerance, multiplier and
// maximum are optional: a blank one leaves its keyword out too, since a keyword without a value
// would take the next word as one.
dialog_command_type GoalCommand(const goal_form_type& form) {
    const std::string series = Trim(form.series);
    const std::string target = Trim(form.target);
    const std::string lever = Trim(form.lever);
    if (series.empty()) return {"Enter a Goal Series", ""};
    if (target.empty()) return {"Enter a Target", ""};
    if (lever.empty()) return {"Enter a Lever", ""};
    std::string text = "Set Goal Series " + series + " Target " + target + " Add " +
                       (form.use_addfactor ? "Yes" : "No") + " Lever " + lever + " Relative " +
                       (form.relative ? "Yes" : "No");
    const std::string tolerance = Trim(form.tolerance);
    const std::string multiplier = Trim(form.multiplier);
    const std::string maximum = Trim(form.maximum);
    if (!tolerance.empty()) text += " Tolerance " + tolerance;
    if (!multiplier.empty()) text += " Multiplier " + multiplier;
    if (!maximum.empty()) text += " Maxtries " + maximum;
    text += form.echo == 1 ? " Echo Some" : form.echo == 2 ? " Echo All" : " Echo None";
    return {"", text + ";"};
}

// The goal and solve commands pass through the client's word replacement before they are sent; the
// range and switch settings go out without it.
std::string EngineGoalText(const std::string& text) {
    return client::ApplyDialogWords(text);
}

// The order is goal, settings, display banks, solve, search off. False comes back only when the
// goal is refused, by the checks or by the engine, and `output` is then untouched; a failed solve
// is told but still returns true.
bool GoalSearchFlow::Ok(const goal_form_type& goal, const solve_form_type& solve,
                        std::string& output) {
    const dialog_command_type verdict = GoalCommand(goal);
    if (!verdict.Accepted()) {
        presenter_.ShowInfo(verdict.message, ProgramTitle);
        return false;
    }
    const exchange_outcome_type set = engine_.Execute(EngineGoalText(verdict.command));
    if (set.Failed()) {
        presenter_.ShowInfo("Set Goal Failed\r\n" + set.output, ProgramTitle);
        return false;
    }
    // A refused setting is told and the search goes on with what the engine holds, as in RunSolve.
    if (engine_.Execute(GoalSolveSettingsCommand(solve)).Failed())
        presenter_.ShowInfo("Set Solve Options Failed.", ProgramTitle);
    CloseDisplayBanks();
    const exchange_outcome_type solved = engine_.ExecuteLogged(EngineGoalText(GoalSolveCommand));
    if (solved.Failed()) presenter_.ShowInfo("Solve Command Failed", ProgramTitle);
    output = solved.output;
    // The search is switched off whatever the solve did.
    engine_.Execute(EngineGoalText(GoalSearchOffCommand));
    return true;
}

// Runs once for each flow object. The flag is set even after a failure, so a later OK neither
// tries again nor repeats the message.
void GoalSearchFlow::CloseDisplayBanks() {
    if (banks_closed_) return;
    if (engine_.Execute(CloseDisplayBanksCommand).Failed())
        presenter_.ShowInfo("Display Shutdown Problem", ProgramTitle);
    banks_closed_ = true;
}

}  // namespace quorin::modeldrv
