// The solve, solve options and goal search texts, byte for byte.

#include "modeldrv/core/solve_commands.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "modeldrv/core/driver_test_util.h"
#include "modeldrv/core/model_register.h"
#include "modeldrv/core/pick_lists.h"

namespace quorin::modeldrv {
namespace {

using testing::ScriptedEngine;

// The settings text is built from the typed boxes: a range such as "2001:1" is split at the colon,
// then both years are assigned before both periods. The models list has "All Models" at position 0
// while the engine counts from 1, so the item goes out one higher. A switch is sent as 1 when off
// and 2 when on.
TEST(SolveCommands, SettingsFollowTheBoxesInTheEngineOrder) {
    // The cases fill the form by position: from, to, annual, model item, then implicit
    // add-factors, historical residuals and exclude endogenous. The last three are all bool, so
    // reordering those fields in solve_form_type would still compile here and change what each
    // case means.
    struct solve_case {
        solve_form_type form;
        const char* sent;
    };
    // In the second case item 2 becomes FCMODELS 3, and the first and third switches turn FCACTIVE
    // and FCUSEACT to 2 while FCCALRES stays 1. The third case sets the residuals switch alone,
    // which moves only FCCALRES to 2.
    const solve_case cases[] = {
        // Years before periods; All Models is item 1; the switches off.
        {{"2001:1", "2005:4", false, 0, false, false, false},
         "Assign CHFFY 2001;Assign CHLFY 2005;Assign CHFFP 1;Assign CHLFP 4;"
         "Assign FCMODELS 1;Assign FCACTIVE 1;Assign FCCALRES 1;Assign FCUSEACT 1;"},
        {{"2001:1", "2005:4", false, 2, true, false, true},
         "Assign CHFFY 2001;Assign CHLFY 2005;Assign CHFFP 1;Assign CHLFP 4;"
         "Assign FCMODELS 3;Assign FCACTIVE 2;Assign FCCALRES 1;Assign FCUSEACT 2;"},
        {{"1990:12", "1995:1", false, 1, false, true, false},
         "Assign CHFFY 1990;Assign CHLFY 1995;Assign CHFFP 12;Assign CHLFP 1;"
         "Assign FCMODELS 2;Assign FCACTIVE 1;Assign FCCALRES 2;Assign FCUSEACT 1;"},
        // An annual model has no periods.
        {{"1935", "1941", true, 0, false, false, false},
         "Assign CHFFY 1935;Assign CHLFY 1941;"
         "Assign FCMODELS 1;Assign FCACTIVE 1;Assign FCCALRES 1;Assign FCUSEACT 1;"},
    };
    for (const solve_case& c : cases)
        EXPECT_EQ(SolveSettingsCommand(c.form), c.sent) << c.form.from;
}

// A goal search shares the range and model part with a plain solve but ignores the three check
// boxes.
TEST(SolveCommands, GoalSolveKeepsTheRangeAndTurnsEverySwitchOff) {
    // All three switches are true here, so a value passed through by mistake would show up as a 2.
    // Model item 1 still becomes FCMODELS 2.
    const solve_form_type form{"2001:1", "2005:4", false, 1, true, true, true};
    EXPECT_EQ(GoalSolveSettingsCommand(form),
              "Assign CHFFY 2001;Assign CHLFY 2005;Assign CHFFP 1;Assign CHLFP 4;"
              "Assign FCMODELS 2;Assign FCACTIVE 1;Assign FCCALRES 1;Assign FCUSEACT 1;");
}

// Loading the options turns engine text into what the dialog shows: names are trimmed and
// upper-cased, and the commentary is matched to its list position whatever its case or surrounding
// blanks.
TEST(SolveOptionsLoad, BoxesCommentaryModelsAndMonitoredNames) {
    ScriptedEngine engine;
    // The model count "2" says how many #MODELn names are read. The model name is upper-cased
    // before its monitor list is looked up, so "klein" finds #MYSIM:KLEIN.MONITOR. OTHER has no
    // monitor list and simply adds no names.
    engine.globals = {
        {"#ABSOLUTE", ".1"},  {"#ACCURACY", "4"},       {"#FLOOR", "2"},
        {"#LIMIT", "25"},     {"#COMMENTARY", " all "}, {"#MODELS", "2"},
        {"#MODEL1", "klein"}, {"#MODEL2", "Other"},     {"#MYSIM:KLEIN.MONITOR", "c, wp"}};
    const solve_options_load_type load = LoadSolveOptions(engine);
    EXPECT_EQ(load.form.absolute, ".1");
    EXPECT_EQ(load.form.relative, "4");
    EXPECT_EQ(load.form.minimum, "2");
    EXPECT_EQ(load.form.maximum, "25");
    EXPECT_EQ(load.form.omega, "");  // not readable: the box stays empty
    EXPECT_EQ(load.commentary_item, 2);
    EXPECT_EQ(load.models, (std::vector<std::string>{"KLEIN", "OTHER"}));
    EXPECT_EQ(load.monitored, (std::vector<std::string>{"C", "WP"}));
    // Opening the dialog must only read globals; a command sent here would change the engine
    // before the user has pressed OK.
    EXPECT_TRUE(engine.sent.empty());

    // An empty commentary selects "Some" (1), "none" matches without regard to case (0), and a
    // word outside the three items selects nothing (-1) rather than falling back to "Some".
    const std::pair<const char*, int> commentaries[] = {{"", 1}, {"none", 0}, {"LOUD", -1}};
    for (const auto& [commentary, item] : commentaries) {
        ScriptedEngine other;
        other.globals["#COMMENTARY"] = commentary;
        EXPECT_EQ(LoadSolveOptions(other).commentary_item, item) << commentary;
    }
}

// Monitored names are compared as whole names: with C monitored, CN must stay unselected although
// it begins with the same letter. The bank name is given in lower case and the list is still found
// under the upper-case key.
TEST(SolveOptionsLoad, ModelClickListsTheEndogenousAndSelectsWholeNames) {
    ScriptedEngine engine;
    engine.globals["#KLEINMOD:KLEIN.ENDOGENOUS"] = "C,CN,I";
    const endogenous_list_type list = LoadEndogenousList(engine, "kleinmod", "KLEIN", {"C"});
    EXPECT_EQ(list.warning, "");
    EXPECT_EQ(list.names, (std::vector<std::string>{"C", "CN", "I"}));
    EXPECT_EQ(list.selected, (std::vector<bool>{true, false, false}));
    // The first close comes before the open, so a bank that is already open is opened afresh, and
    // the last one leaves it closed once the list has been read.
    EXPECT_EQ(engine.sent,
              (std::vector<std::string>{"CLOSE #MODBANK;", "OPEN <AUTO PRI=NO> #MODBANK;",
                                        "CLOSE #MODBANK;"}));

    // When the open is refused the function returns at once: only the first close and the failed
    // open are sent, with no read and no second close.
    ScriptedEngine closed;
    closed.failing.insert("OPEN <AUTO PRI=NO> #MODBANK;");
    EXPECT_EQ(LoadEndogenousList(closed, "KLEINMOD", "KLEIN", {}).warning,
              "Could not OPEN the model bank.");
    EXPECT_EQ(closed.sent.size(), 2u);

    // Here the bank opens but holds no endogenous list. The warning is returned, yet the bank must
    // still be closed on this path.
    ScriptedEngine empty;
    EXPECT_EQ(LoadEndogenousList(empty, "KLEINMOD", "KLEIN", {}).warning,
              "Could not retrieve endogenous variables list for specified model object.");
    EXPECT_EQ(empty.sent.back(), "CLOSE #MODBANK;");
}

// The lookup key is MYSIM:<variable>.<frequency>, with the frequency trimmed and upper-cased, so "
// q " gives MYSIM:GDP.Q. Each backslash in the index text (written doubled in the source) becomes
// a CR LF pair, and the blanks at both ends are dropped while the case is kept.
TEST(SolveOptionsLoad, DoubleClickShowsTheVariablesIndexTextLineByLine) {
    ScriptedEngine engine;
    engine.globals["#MODFREQ"] = " q ";
    engine.index_texts["MYSIM:GDP.Q"] = " Gross domestic product\\Billions\\Quarterly ";
    const variable_label_type label = VariableLabel(engine, "GDP");
    EXPECT_TRUE(label.found);
    EXPECT_EQ(label.text, "Gross domestic product\r\nBillions\r\nQuarterly");

    // A failed read puts the warning into the same text field, so callers must look at `found` to
    // tell a label from a message. The last recorded read shows that the full key was tried with
    // the model's frequency.
    const variable_label_type missing = VariableLabel(engine, "CONS");
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.text, "Could not retrieve label for CONS .");
    EXPECT_EQ(engine.reads.back(), "index MYSIM:CONS.Q");
    EXPECT_TRUE(engine.sent.empty());
}

// The caption and the period count come from the frequency, the years from the first forecast
// year. An unknown or unreadable frequency gives the bare caption and a single period, so the
// period list still has an entry.
TEST(HistoricalResiduals, ListsFollowTheFrequencyAndTheFirstForecastYear) {
    struct lists_case {
        const char* frequency;  // nullptr: the global cannot be read
        const char* first_year;
        const char* caption;
        std::size_t periods;
        std::vector<std::string> years;
    };
    const std::vector<std::string> ten{"2000", "1999", "1998", "1997", "1996",
                                       "1995", "1994", "1993", "1992", "1991"};
    // With 2001 as the first forecast year the list runs from 2000 down to 1991. The lower limit
    // applies to the forecast year, not to the years listed: 1901 gives no years, while 1902 gives
    // all ten, from 1901 down to 1892. An empty year is treated like one below the limit.
    const lists_case cases[] = {
        {"Q", "2001", "Historical Residuals - Quarterly Model", 4, ten},
        {" a ", "2001", "Historical Residuals - Annual Model", 1, ten},
        {"M", "2001", "Historical Residuals - Monthly Model", 12, ten},
        {"W", "2001", "Historical Residuals", 1, ten},
        {nullptr, "2001", "Historical Residuals", 1, ten},
        // No year after 1901: the year list stays empty.
        {"Q", "1901", "Historical Residuals - Quarterly Model", 4, {}},
        {"Q", "", "Historical Residuals - Quarterly Model", 4, {}},
        {"Q",
         "1902",
         "Historical Residuals - Quarterly Model",
         4,
         {"1901", "1900", "1899", "1898", "1897", "1896", "1895", "1894", "1893", "1892"}},
    };
    for (const lists_case& c : cases) {
        ScriptedEngine engine;
        if (c.frequency != nullptr) engine.globals["#MODFREQ"] = c.frequency;
        engine.globals["#CHFFY"] = c.first_year;
        const residual_lists_type lists = LoadResidualLists(engine);
        EXPECT_EQ(lists.caption, c.caption);
        // This has to be an ASSERT: front() and back() below are undefined on an empty vector, so
        // the test must stop here if no periods were built.
        ASSERT_EQ(lists.periods.size(), c.periods) << c.caption;
        EXPECT_EQ(lists.periods.front(), "1");
        EXPECT_EQ(lists.periods.back(), std::to_string(c.periods));
        EXPECT_EQ(lists.years, c.years) << c.first_year;
        // The item is counted from zero, so 2 is the third year, 1998 for a forecast that starts
        // in 2001. An empty list needs -1, since there is no entry to select.
        EXPECT_EQ(lists.year_item, c.years.empty() ? -1 : 2) << c.first_year;
        EXPECT_TRUE(engine.sent.empty());
    }
}

// The year is checked before the period, and the focus names the box that the message is about.
TEST(HistoricalResiduals, OkNeedsAYearAndAPeriod) {
    EXPECT_EQ(CheckResidualChoice("", "1").message, "No Starting Year has been specified.");
    EXPECT_EQ(CheckResidualChoice("", "1").focus, "cmbYear");
    // A year of "0" counts as not chosen. The period is empty too, so this also shows that the
    // year's message wins when both are missing.
    EXPECT_EQ(CheckResidualChoice("0", "").message, "No Starting Year has been specified.");
    EXPECT_EQ(CheckResidualChoice("1998", "").message, "No Starting Period has been specified.");
    EXPECT_EQ(CheckResidualChoice("1998", "").focus, "cmbPeriod");
    EXPECT_EQ(CheckResidualChoice("1998", "3").message, "");
}

// The restore uses the same order as the settings, years then periods, but leaves models and
// switches alone. For an annual model the kept periods are dropped even though the range holds
// them.
TEST(SolveCommands, RangeRestoreAndResidualAnswers) {
    const solve_range_type kept{"2000", "1", "2009", "4"};
    EXPECT_EQ(RestoreRangeCommand(kept, false),
              "Assign CHFFY 2000;Assign CHLFY 2009;Assign CHFFP 1;Assign CHLFP 4;");
    EXPECT_EQ(RestoreRangeCommand(kept, true), "Assign CHFFY 2000;Assign CHLFY 2009;");
    // Without confirmation the year and period passed in are ignored and only 'F3' is sent. When
    // confirmed, both are assigned ahead of RC and RESUME, so they are in place before the
    // suspended solve goes on.
    EXPECT_EQ(ResidualAnswerCommand(false, "1990", "2"),
              "ASSIGN <LEVEL=GLOBAL> RC LITERAL 'F3';RESUME;");
    EXPECT_EQ(ResidualAnswerCommand(true, "1990", "2"),
              "ASSIGN <LEVEL=GLOBAL> RESFY LITERAL '1990';ASSIGN <LEVEL=GLOBAL> RESFP LITERAL "
              "'2';ASSIGN <LEVEL=GLOBAL> RC LITERAL 'F4';RESUME;");
}

// Loading is the inverse of the settings text: FCMODELS 3 becomes list item 2, and a switch is
// checked when its global is "2" and clear when it is "1".
TEST(SolveCommands, LoadReadsTheRangeModelsAndSwitches) {
    ScriptedEngine engine;
    engine.globals = {{"#CHFFY", "2001"}, {"#CHFFP", "1"},   {"#CHLFY", "2005"}, {"#CHLFP", "4"},
                      {"#MODEL1", "QM"},  {"#MODEL2", "QX"}, {"#FCMODELS", "3"}, {"#FCACTIVE", "1"},
                      {"#FCCALRES", "2"}, {"#FCUSEACT", "1"}};
    // The model count is an argument here, not read from #MODELS as the options dialog does. With
    // 2 the names come from #MODEL1 and #MODEL2 and are placed after "All Models", which keeps the
    // list position in step with the engine's number less one.
    solve_load_type load = LoadSolveSettings(engine, false, 2);
    EXPECT_EQ(load.form.from, "2001:1");
    EXPECT_EQ(load.form.to, "2005:4");
    EXPECT_EQ(load.models, (std::vector<std::string>{"All Models", "QM", "QX"}));
    EXPECT_EQ(load.form.model_item, 2);
    EXPECT_FALSE(load.form.implicit_addfactors);
    EXPECT_TRUE(load.form.historical_residuals);
    EXPECT_FALSE(load.form.exclude_endogenous);
    // Typing a range changes only this solve: the restore sends what was read.
    load.form.from = "2003:2";
    EXPECT_EQ(RestoreRangeCommand(load.kept, false),
              "Assign CHFFY 2001;Assign CHLFY 2005;Assign CHFFP 1;Assign CHLFP 4;");

    // An unreadable FCMODELS falls back to item 0, "All Models". The second call shows that an
    // annual model's box holds the year alone, though #CHFFP can still be read.
    engine.globals.erase("#FCMODELS");
    EXPECT_EQ(LoadSolveSettings(engine, true, 2).form.model_item, 0);
    EXPECT_EQ(LoadSolveSettings(engine, true, 2).form.from, "2001");
}

// RunSolve sends the settings, then the solve, answers the residuals question if the solve is
// waiting for it, and puts the kept range back last on every path tried here.
TEST(SolveCommands, SolveAnswersTheResidualsQuestionAndRestoresTheRange) {
    const solve_form_type form{"2003:1", "2004:4", false, 0, false, true, false};
    const solve_range_type kept{"2000", "1", "2009", "4"};
    const std::string settings =
        "Assign CHFFY 2003;Assign CHLFY 2004;Assign CHFFP 1;Assign CHLFP 4;Assign FCMODELS "
        "1;Assign FCACTIVE 1;Assign FCCALRES 2;Assign FCUSEACT 1;";
    // This is SolveCommand after its translation into the engine's goal words, so it differs from
    // the constant in the header: SEARCH OFF arrives as G_SEARCH NO.
    const std::string solve = "SET GOAL G_SEARCH NO; FCSOLVE;";
    const std::string restore =
        "Assign CHFFY 2000;Assign CHLFY 2009;Assign CHFFP 1;Assign CHLFP 4;";
    struct flow_case {
        const char* name;
        // The one command text the scripted engine refuses, or "" for none. The cases point into
        // `settings` and `solve`, so those strings must outlive the table and stay unchanged.
        const char* failing;
        bool suspends;
        residual_choice_type choice;
        std::vector<std::string> sent;
        std::vector<std::string> boxes;
        int questions;
    };
    // In "solve fails" the suspend state is set as well, yet no question is expected: a failed
    // solve has to be recognised before the state is looked at. In "settings fail" the box is
    // shown and the run carries on, so the solve and the restore still follow.
    const flow_case cases[] = {
        {"plain", "", false, {}, {settings, solve, restore}, {}, 0},
        {"cancelled",
         "",
         true,
         {false, "", ""},
         {settings, solve, "ASSIGN <LEVEL=GLOBAL> RC LITERAL 'F3';RESUME;", restore},
         {},
         1},
        {"confirmed",
         "",
         true,
         {true, "1995", "2"},
         {settings, solve,
          "ASSIGN <LEVEL=GLOBAL> RESFY LITERAL '1995';ASSIGN <LEVEL=GLOBAL> RESFP LITERAL "
          "'2';ASSIGN <LEVEL=GLOBAL> RC LITERAL 'F4';RESUME;",
          restore},
         {},
         1},
        // A failed setting still solves; a failed solve asks nothing; the range comes back.
        {"settings fail",
         settings.c_str(),
         false,
         {},
         {settings, solve, restore},
         {"Set Solve Options Failed."},
         0},
        {"solve fails",
         solve.c_str(),
         true,
         {},
         {settings, solve, restore},
         {"Solve Command Failed"},
         0},
    };
    for (const flow_case& c : cases) {
        ScriptedEngine engine;
        testing::RecordingPresenter presenter;
        if (*c.failing != '\0') engine.failing = {c.failing};
        // The blanks and lower case are deliberate: the suspend state must be recognised however
        // the engine pads or writes it.
        if (c.suspends) engine.globals["#LOTUS_RC"] = " suspend ";
        int questions = 0;
        // The callback stands in for the residuals dialog. Counting its calls separates "never
        // asked" from "asked and cancelled", and also shows that one solve asks no more than once.
        RunSolve(engine, presenter, form, kept, [&] {
            ++questions;
            return c.choice;
        });
        // The vectors are compared whole, so this checks the order as well as the texts: a restore
        // sent before the answer to the question would fail.
        EXPECT_EQ(engine.sent, c.sent) << c.name;
        EXPECT_EQ(questions, c.questions) << c.name;
        std::vector<std::string> boxes;
        for (const auto& box : presenter.boxes)
            boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes) << c.name;
    }
}

// The boxes are checked in the order absolute, relative, minimum, maximum, omega, and for each one
// emptiness comes before the range. The first failure decides the message, so moving a check
// changes what the user is told.
TEST(SolveOptions, ChecksStopAtTheFirstFailure) {
    struct options_case {
        solve_options_form_type form;
        const char* message;
    };
    // A box with only blanks counts as empty. The maximum has no fixed limit of its own and is
    // measured against the minimum, so 10 and 5 fail together. The texts "nan", "inf" and "0x1"
    // are ones strtod would accept: "0x1" would even be 1 and inside omega's range, and a NaN
    // makes every ordering comparison false, so the number reader has to turn them down by their
    // form.
    const options_case cases[] = {
        {{"", "4", "2", "25", "0.2", "Some"}, "Enter Absolute"},
        {{"-1", "4", "2", "25", "0.2", "Some"}, "Range Error: 0.0 <= Absolute <= 1000.0"},
        {{"1000.5", "4", "2", "25", "0.2", "Some"}, "Range Error: 0.0 <= Absolute <= 1000.0"},
        {{"0.1", "", "2", "25", "0.2", "Some"}, "Enter Relative"},
        {{"0.1", "9", "2", "25", "0.2", "Some"}, "Range Error: 0 <= Relative <= 8"},
        {{"0.1", "4", " ", "25", "0.2", "Some"}, "Enter Minimum"},
        {{"0.1", "4", "1", "25", "0.2", "Some"}, "Range Error: Minimum >= 2"},
        {{"0.1", "4", "10", "", "0.2", "Some"}, "Enter Maximum"},
        {{"0.1", "4", "10", "5", "0.2", "Some"}, "Range Error: Minimum <= Maximum"},
        {{"0.1", "4", "2", "25", "", "Some"}, "Enter Omega"},
        {{"0.1", "4", "2", "25", "1.5", "Some"}, "Range Error: 0.0 <= Omega <= 1.0"},
        // An earlier failure hides a later one.
        {{"0.1", "9", "1", "25", "1.5", "Some"}, "Range Error: 0 <= Relative <= 8"},
        // A box that holds no number gets its range message.
        {{"abc", "4", "2", "25", "0.2", "Some"}, "Range Error: 0.0 <= Absolute <= 1000.0"},
        {{"0.1", "4x", "2", "25", "0.2", "Some"}, "Range Error: 0 <= Relative <= 8"},
        {{"0.1", "4", "2", "25", "0.2.1", "Some"}, "Range Error: 0.0 <= Omega <= 1.0"},
        {{"0.1", "4", "2", "nan", "0.2", "Some"}, "Range Error: Minimum <= Maximum"},
        {{"0.1", "4", "2", "25", "inf", "Some"}, "Range Error: 0.0 <= Omega <= 1.0"},
        {{"0.1", "4", "2", "25", "0x1", "Some"}, "Range Error: 0.0 <= Omega <= 1.0"},
    };
    for (const options_case& c : cases) {
        const dialog_command_type verdict = SolveOptionsCommand(c.form, '.');
        EXPECT_EQ(verdict.message, c.message) << c.form.absolute << " " << c.form.relative;
        // A refused form carries no command, so a caller cannot send a half-built one by accident.
        EXPECT_TRUE(verdict.command.empty());
    }
}

// Once accepted, the boxes go out as text, not as reformatted numbers; apart from trimming, only
// the decimal separator may change.
TEST(SolveOptions, AcceptedBoxesAreSentAsTyped) {
    struct sent_case {
        solve_options_form_type form;
        char decimal_point;
        const char* sent;
    };
    // The second case sits on the limits: relative 0, omega 1, and minimum equal to maximum at 10
    // are all accepted. " .10 " loses its blanks but keeps its last zero, and an empty commentary
    // is sent as SOME, in line with the default at load.
    const sent_case cases[] = {
        // Absolute 0 is inside its range; the texts go as typed, the commentary upper-cased.
        {{"0", "4", "2", "25", "0.2", "All"},
         '.',
         "ASSIGN ABSOLUTE 0;ASSIGN ACCURACY 4;ASSIGN FLOOR 2;ASSIGN LIMIT 25;ASSIGN OMEGA "
         "0.2;ASSIGN COMMENTARY ALL;"},
        {{" .10 ", "0", "10", "10", "1", ""},
         '.',
         "ASSIGN ABSOLUTE .10;ASSIGN ACCURACY 0;ASSIGN FLOOR 10;ASSIGN LIMIT 10;ASSIGN OMEGA "
         "1;ASSIGN COMMENTARY SOME;"},
        // A comma locale: the separator becomes the engine's point.
        {{"0,1", "4", "2", "25", "0,2", "None"},
         ',',
         "ASSIGN ABSOLUTE 0.1;ASSIGN ACCURACY 4;ASSIGN FLOOR 2;ASSIGN LIMIT 25;ASSIGN OMEGA "
         "0.2;ASSIGN COMMENTARY NONE;"},
    };
    for (const sent_case& c : cases) {
        const dialog_command_type verdict = SolveOptionsCommand(c.form, c.decimal_point);
        EXPECT_TRUE(verdict.Accepted()) << verdict.message;
        EXPECT_EQ(verdict.command, c.sent);
    }
    // In a comma locale a point is a grouping mark, not taken as a decimal.
    EXPECT_EQ(SolveOptionsCommand({"0.1", "4", "2", "25", "0,2", ""}, ',').message,
              "Range Error: 0.0 <= Absolute <= 1000.0");
}

// This runs the separator handling against a real comma locale, where the other tests pass the
// separator in by hand. LC_NUMERIC belongs to the whole process, so it must be put back before the
// test can end.
TEST(SolveOptions, DecimalCommaLocaleIsReadAndStoredInPointForm) {
    // A null locale only asks for the current setting. The result is copied into a string because
    // later setlocale calls may overwrite the storage it points to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        // The machine has no German locale installed: one is compiled into a folder of the
        // test's own, which the C library reads through LOCPATH.
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("simdrive_locale_" + std::to_string(::getpid()));
        // The process id in the folder name keeps test processes running at the same time from
        // building or deleting each other's locale.
        std::filesystem::create_directories(folder);
        const std::string build = "localedef -i de_DE -f UTF-8 '" +
                                  (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // The exit status is not used, because localedef can report a failure for mere warnings
        // after writing the locale. The setlocale call below decides whether the build worked.
        [[maybe_unused]] const int built = std::system(build.c_str());
        // LOCPATH is needed only while setlocale looks for the files, so it is removed right
        // after, before it can affect later locale lookups.
        setenv("LOCPATH", folder.c_str(), 1);
        const bool found = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        unsetenv("LOCPATH");
        if (!found) {
            // GTEST_SKIP leaves the test function, so the folder has to be removed first. The
            // locale needs no restoring here, because a failed setlocale leaves the old one in
            // force.
            std::filesystem::remove_all(folder);
            GTEST_SKIP() << "no de_DE locale";
        }
        std::filesystem::remove_all(folder);
    }
    // Everything that depends on the comma locale is computed into locals first and checked only
    // after the locale is restored. The ASSERT below returns on failure, and placed earlier it
    // would leave the comma locale on for the tests that follow.
    const char point = LocaleDecimalPoint();
    double omega = 0;
    const bool read = ReadTypedNumber("0,2", point, omega);
    const dialog_command_type verdict =
        SolveOptionsCommand({"0,1", "4", "2", "25", "0,2", ""}, point);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(point, ',');
    ASSERT_TRUE(read);
    // The two forms differ on purpose: the parsed 0.2 is stored as ".2" without its leading zero,
    // while the command keeps the typed "0,2" with just the separator replaced, giving "0.2".
    EXPECT_EQ(StoredNumberText(omega), ".2");
    EXPECT_NE(verdict.command.find("ASSIGN OMEGA 0.2;"), std::string::npos) << verdict.command;
}

// Names are trimmed, upper-cased and dropped when blank before the choice between storing and
// deleting is made. A selection of blanks alone therefore deletes the list instead of storing an
// empty one, and the delete is followed by a COMPRESS of the bank.
TEST(SolveOptions, MonitorListIsStoredOrDeleted) {
    EXPECT_EQ(MonitorListCommand("KLEIN", {" c ", "", "W1"}), "LIST MYSIM:KLEIN.MONITOR = C,W1;");
    EXPECT_EQ(MonitorListCommand("KLEIN", {}), "DELETE LIST MYSIM:KLEIN.MONITOR;COMPRESS MYSIM;");
    EXPECT_EQ(MonitorListCommand("KLEIN", {" "}),
              "DELETE LIST MYSIM:KLEIN.MONITOR;COMPRESS MYSIM;");
}

// The list's names are split at commas and trimmed, and an item's index text is read under
// <bank>:<item>.<frequency>. In this test the exogenous list works with the base bank and the
// endogenous list with the display bank.
TEST(GoalSearch, PickListsOfferTheModelsEndogenousOrExogenousSeries) {
    ScriptedEngine engine;
    engine.globals["#BASEBANK"] = "KLEINBAS";
    engine.globals["#DPBANK"] = "DISPLAY";
    engine.globals["#MODFREQ"] = "A";
    engine.lists["_EXOGENOUS_"] = "G, TX ,W2";
    engine.index_texts["KLEINBAS:G.A"] = "Government spending\\in bn";
    const pick_list_type exogenous = LoadSinglePickList(engine, ExogenousListName, false);
    EXPECT_EQ(exogenous.caption, "Select Exogenous");
    EXPECT_EQ(exogenous.items, (std::vector<std::string>{"G", "TX", "W2"}));
    EXPECT_EQ(exogenous.message, "");
    std::string text;
    // The text is upper-cased here, unlike the label shown by VariableLabel, which keeps its case.
    // ASSERT is used because the check after the failed read compares against this value.
    ASSERT_TRUE(PickItemIndexText(engine, exogenous, "G", text));
    EXPECT_EQ(text, "GOVERNMENT SPENDING\r\nIN BN");
    EXPECT_FALSE(PickItemIndexText(engine, exogenous, "TX", text));
    EXPECT_EQ(text, "GOVERNMENT SPENDING\r\nIN BN");  // a failed read changes nothing

    // Only the exogenous list is scripted, so this one comes back empty. The caption and bank are
    // filled all the same, and the message explains why there is nothing to pick.
    const pick_list_type endogenous = LoadSinglePickList(engine, EndogenousListName, true);
    EXPECT_EQ(endogenous.caption, "Select Endogenous");
    EXPECT_EQ(endogenous.bank, "DISPLAY");
    EXPECT_TRUE(endogenous.items.empty());
    EXPECT_EQ(endogenous.message, "Model Contains No Series to Select");
}

// Series, target and lever are required and checked in that order. The remaining numeric boxes are
// optional: a blank one drops its keyword together with its value, so no keyword is left without
// an argument.
TEST(GoalSearch, CommandFollowsTheBoxes) {
    struct goal_case {
        goal_form_type form;
        const char* message;
        const char* sent;
    };
    // The form lists tolerance, maximum, multiplier, but the command writes Tolerance, Multiplier,
    // Maxtries. In the first case "10" and "-1.0" therefore change places. The last three cases
    // give only the leading fields and take the defaults for the rest.
    const goal_case cases[] = {
        {{"GDPGOAL", "GDP", "GOV", true, false, "0.1", "10", "-1.0", 0},
         "",
         "Set Goal Series GDPGOAL Target GDP Add Yes Lever GOV Relative No Tolerance 0.1 "
         "Multiplier -1.0 Maxtries 10 Echo None;"},
        // Empty boxes leave their parts out; no echo selected sends None.
        {{" GDPGOAL ", "GDP", "GOV", false, true, " ", "", "-1.0", -1},
         "",
         "Set Goal Series GDPGOAL Target GDP Add No Lever GOV Relative Yes Multiplier -1.0 Echo "
         "None;"},
        {{"G", "T", "L", true, true, "0.5", "3", "", 2},
         "",
         "Set Goal Series G Target T Add Yes Lever L Relative Yes Tolerance 0.5 Maxtries 3 Echo "
         "All;"},
        {{"", "GDP", "GOV"}, "Enter a Goal Series", ""},
        {{"GDPGOAL", " ", "GOV"}, "Enter a Target", ""},
        {{"GDPGOAL", "GDP", ""}, "Enter a Lever", ""},
    };
    for (const goal_case& c : cases) {
        const dialog_command_type verdict = GoalCommand(c.form);
        EXPECT_EQ(verdict.message, c.message);
        EXPECT_EQ(verdict.command, c.sent);
    }
}

// The dialog's goal keywords are replaced by the engine's G_ words while names and numbers stay as
// they are: the series G keeps its name next to G_SERIES. The echo level is translated too (None
// to G_NONE), and SEARCH OFF becomes G_SEARCH NO, whereas the Yes and No of the other options
// remain.
TEST(GoalSearch, TextsReachTheEngineInItsGoalWords) {
    const std::pair<std::string, std::string> cases[] = {
        {"Set Goal Series GDPGOAL Target GDP Add Yes Lever GOV Relative No Tolerance 0.1 "
         "Multiplier -1.0 Maxtries 10 Echo None;",
         "Set Goal G_SERIES GDPGOAL G_TARGET GDP G_ADD Yes G_LEVER GOV G_REL No G_TOL 0.1 "
         "G_MUL -1.0 G_MAX 10 G_ECHO G_NONE;"},
        {"Set Goal Series G Target T Add No Lever L Relative Yes Echo Some;",
         "Set Goal G_SERIES G G_TARGET T G_ADD No G_LEVER L G_REL Yes G_ECHO G_SOME;"},
        {GoalSolveCommand, "SET GOAL G_SEARCH; FCSOLVE;"},
        {SolveCommand, "SET GOAL G_SEARCH NO; FCSOLVE;"},
        {GoalSearchOffCommand, "SET GOAL G_SEARCH NO;"},
    };
    for (const auto& [dialog, engine] : cases)
        EXPECT_EQ(EngineGoalText(dialog), engine);
}

// An empty settings text leaves the form at its defaults. Otherwise the fields are taken by
// position, and the first one is skipped.
TEST(GoalSearch, DialogIsFilledFromTheEngineSettings) {
    const goal_form_type design = GoalFormFromSettings("");
    EXPECT_EQ(design.tolerance, "0.1");
    EXPECT_EQ(design.maximum, "10");
    EXPECT_EQ(design.multiplier, "-1.0");
    EXPECT_EQ(design.echo, -1);
    EXPECT_TRUE(design.use_addfactor);
    EXPECT_FALSE(design.relative);

    struct settings_case {
        const char* settings;
        bool use_addfactor;
        bool relative;
        int echo;
    };
    // In "NO;GG;TT;1;LL;1;.5;-2;7;1" the fields after NO are series, target, add-factor flag,
    // lever, relative flag, tolerance, multiplier, maximum and echo. The multiplier comes before
    // the maximum, so -2 and 7 must not be swapped. An echo of 5 is outside the levels and falls
    // back to 0 (None), not to -1.
    const settings_case cases[] = {
        {"NO;GG;TT;1;LL;1;.5;-2;7;1", true, true, 1},
        {"NO;GG;TT;0;LL;0;.5;-2;7;2", false, false, 2},
        {"NO;GG;TT;0;LL;0;.5;-2;7;0", false, false, 0},
        {"NO;GG;TT;0;LL;0;.5;-2;7;5", false, false, 0},
    };
    for (const settings_case& c : cases) {
        const goal_form_type form = GoalFormFromSettings(c.settings);
        EXPECT_EQ(form.series, "GG");
        EXPECT_EQ(form.target, "TT");
        EXPECT_EQ(form.lever, "LL");
        EXPECT_EQ(form.tolerance, ".5");
        EXPECT_EQ(form.multiplier, "-2");
        EXPECT_EQ(form.maximum, "7");
        EXPECT_EQ(form.use_addfactor, c.use_addfactor) << c.settings;
        EXPECT_EQ(form.relative, c.relative) << c.settings;
        EXPECT_EQ(form.echo, c.echo) << c.settings;
    }
}

// Ok runs the checks, sends the goal, then the range settings, closes the display banks, solves
// and turns the search off. The goal goes first, so a refusal stops the run before the range has
// been touched.
TEST(GoalSearch, FlowSetsTheGoalSolvesAndSwitchesTheSearchOff) {
    const goal_form_type goal{"GDPGOAL", "GDP", "GOV", true, false, "0.1", "10", "-1.0", 0};
    // The three switches are on in the form, yet the expected settings hold 1 for each, which
    // shows that the flow uses the goal search variant of the settings.
    const solve_form_type solve{"2001:1", "2005:4", false, 0, true, true, true};
    const std::string set_goal =
        "Set Goal G_SERIES GDPGOAL G_TARGET GDP G_ADD Yes G_LEVER GOV G_REL No G_TOL 0.1 G_MUL "
        "-1.0 G_MAX 10 G_ECHO G_NONE;";
    const std::string settings =
        "Assign CHFFY 2001;Assign CHLFY 2005;Assign CHFFP 1;Assign CHLFP 4;Assign FCMODELS "
        "1;Assign FCACTIVE 1;Assign FCCALRES 1;Assign FCUSEACT 1;";
    const std::string close = CloseDisplayBanksCommand;
    const std::string solve_text = "SET GOAL G_SEARCH; FCSOLVE;";
    const std::string off = "SET GOAL G_SEARCH NO;";
    struct flow_case {
        const char* name;
        goal_form_type goal;
        std::string failing;
        // What Ok returns: false keeps the dialog open for another try, true lets it close.
        bool done;
        std::vector<std::string> sent;
        std::vector<std::string> boxes;
    };
    goal_form_type no_lever = goal;
    no_lever.lever = "";
    // A failed check sends nothing, and a refused goal sends only itself and shows the engine's
    // own error under the headline. A failed solve still returns true, because by then the goal
    // has been set and the dialog's work is over.
    const flow_case cases[] = {
        {"searched", goal, "", true, {set_goal, settings, close, solve_text, off}, {}},
        {"no lever", no_lever, "", false, {}, {"Enter a Lever"}},
        {"goal refused",
         goal,
         set_goal,
         false,
         {set_goal},
         {"Set Goal Failed\r\n ** " + set_goal + " failed"}},
        // A failed solve is told and the search still goes off.
        {"solve fails",
         goal,
         solve_text,
         true,
         {set_goal, settings, close, solve_text, off},
         {"Solve Command Failed"}},
    };
    for (const flow_case& c : cases) {
        ScriptedEngine engine;
        testing::RecordingPresenter presenter;
        if (!c.failing.empty()) engine.failing = {c.failing};
        // Each case needs a flow of its own, because the flow remembers that the banks are closed
        // and would skip the close in the next case.
        GoalSearchFlow flow(engine, presenter);
        std::string output;
        EXPECT_EQ(flow.Ok(c.goal, solve, output), c.done) << c.name;
        // Leaving the dialog closes the display banks only when the solve has not.
        flow.CloseDisplayBanks();
        // After a successful Ok the extra CloseDisplayBanks adds nothing, since the close went out
        // before the solve. After a refused one the banks are still open, so exactly one close is
        // expected at the end.
        std::vector<std::string> sent = c.sent;
        if (!c.done) sent.push_back(close);
        EXPECT_EQ(engine.sent, sent) << c.name;
        std::vector<std::string> boxes;
        for (const auto& box : presenter.boxes)
            boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes) << c.name;
    }
}

}  // namespace
}  // namespace quorin::modeldrv
