// The Include and Exclude dialogs' texts and messages and the Select Equations candidates.

#include "modeldrv/core/equation_switch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;
using testing::ScriptedEngine;

// Runs the dialog logic against a ScriptedEngine, which answers from tables and records each
// command, and a RecordingPresenter, which keeps the boxes shown. The first test walks a table of
// OK presses and compares the return value, the exact commands in order and the message. The
// others cover the model names, the opening of the model bank, and the candidates with their
// joined text. Command texts are matched whole, so a changed space or semicolon in the code under
// test makes these tests fail.
TEST(EquationSwitch, OkSetsTheModelThenSwitchesTheEquations) {
    struct switch_case {
        bool include;
        const char* model;
        const char* text;
        // The full command text, as the engine looks up refusals by exact match; null lets the
        // commands succeed.
        const char* failing;  // a command the engine refuses
        bool done;
        // Commands expected in order, including a refused one, since the engine records a command
        // before deciding its outcome.
        std::vector<std::string> sent;
        const char* message;  // the box's text up to its first line break; "" for none
    };
    const switch_case cases[] = {
        {false,
         "KLEIN",
         " CONS, INV ",
         nullptr,
         true,
         {"Set Model MODNAME KLEIN;", "Exclude CONS, INV;"},
         ""},
        {true, "KLEIN", "CONS", nullptr, true, {"Set Model MODNAME KLEIN;", "Include CONS;"}, ""},
        // No model: nothing is sent.
        {false, "", "CONS", nullptr, false, {}, "Select a Model"},
        // An empty text after the model is set: the model stays set.
        {false, "KLEIN", "  ", nullptr, false, {"Set Model MODNAME KLEIN;"}, "Enter Exclude"},
        {true, "KLEIN", "", nullptr, false, {"Set Model MODNAME KLEIN;"}, "Enter Include"},
        {true,
         "KLEIN",
         "CONS",
         "Set Model MODNAME KLEIN;",
         false,
         {"Set Model MODNAME KLEIN;"},
         "Set Model Failed"},
        {false,
         "KLEIN",
         "NOSUCH",
         "Exclude NOSUCH;",
         false,
         {"Set Model MODNAME KLEIN;", "Exclude NOSUCH;"},
         "Exclude Failed"},
        {true,
         "KLEIN",
         "NOSUCH",
         "Include NOSUCH;",
         false,
         {"Set Model MODNAME KLEIN;", "Include NOSUCH;"},
         "Include Failed"},
    };
    for (const switch_case& c : cases) {
        // A new engine and presenter for each case, so commands and boxes from an earlier case
        // cannot leak into this one.
        ScriptedEngine engine;
        RecordingPresenter presenter;
        // The null check is needed because a std::string cannot be built from a null pointer.
        if (c.failing != nullptr) engine.failing.insert(c.failing);
        EXPECT_EQ(RunEquationSwitch(engine, presenter, c.include, c.model, c.text), c.done)
            << c.text;
        EXPECT_EQ(engine.sent, c.sent) << c.text;
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(presenter.boxes.empty()) << c.text;
        } else {
            // Exactly one box, and an ASSERT because the next line takes the first element.
            ASSERT_EQ(presenter.boxes.size(), 1u) << c.text;
            const std::string& shown = presenter.boxes.front().text;
            // A message without a line break is compared whole: find then gives npos, and substr
            // runs to the end.
            EXPECT_EQ(shown.substr(0, shown.find('\r')), c.message);
            // A refused command's message carries the engine's output.
            if (c.failing != nullptr) {
                EXPECT_NE(shown.find(std::string(" ** ") + c.failing), std::string::npos);
            }
        }
    }
}

TEST(EquationSwitch, ModelsAndTheModelBankAtLoad) {
    ScriptedEngine engine;
    RecordingPresenter presenter;
    // #MODEL2 is missing on purpose, and the blanks around KLEIN check that names are trimmed.
    engine.globals = {{"#MODEL1", " KLEIN "}, {"#MODEL3", "PRICES"}};
    // A model whose name cannot be read is left out.
    EXPECT_EQ(SwitchModelNames(engine, 3), (std::vector<std::string>{"KLEIN", "PRICES"}));
    // Model numbers start at 1, so a count of 0 reads nothing.
    EXPECT_TRUE(SwitchModelNames(engine, 0).empty());
    engine.failing.insert("Open <Auto> #MODBANK ;");
    OpenModelBankForSwitch(engine, presenter);
    EXPECT_EQ(engine.sent, (std::vector<std::string>{"Open <Auto> #MODBANK ;"}));
    ASSERT_EQ(presenter.boxes.size(), 1u);
    // Searching backwards from position 0 can match just at the start, so this tests the prefix
    // and leaves the engine's output after it open.
    EXPECT_EQ(presenter.boxes.front().text.rfind("Open ModBank Failed\r\n", 0), 0u);
}

TEST(EquationSwitch, CandidatesAreTheSavedListsThenTheModelsEquations) {
    ScriptedEngine engine;
    // Keys are "kind bank mask", so the blank ending "0 DPLISTS " stands before an empty mask. The
    // reply has a blank before its comma to check the trimming.
    engine.bank_names = {{"0 DPLISTS ", "LIST"}, {"12 DPLISTS LIST", "MINE , _ENDOGENOUS_"}};
    // KLEIN 1 names four equations but counts 3, so XID must not appear among the candidates.
    // KLEIN 2 answers with a count of 0, which leaves just the saved lists.
    engine.model_equations = {{"KLEIN 1", {"CONS,INV,WAGE,XID", 3}}, {"KLEIN 2", {"", 0}}};
    EXPECT_EQ(SelectEquationCandidates(engine, "KLEIN", 1),
              (std::vector<std::string>{"#MINE", "#_ENDOGENOUS_", "CONS", "INV", "WAGE"}));
    EXPECT_EQ(SelectEquationCandidates(engine, "KLEIN", 2),
              (std::vector<std::string>{"#MINE", "#_ENDOGENOUS_"}));
    // With no replies scripted both enumerations fail, and the outcome is an empty list rather
    // than an error.
    ScriptedEngine none;
    EXPECT_TRUE(SelectEquationCandidates(none, "KLEIN", 1).empty());
    EXPECT_EQ(EquationSwitchWords(true).selection_code, 2);
    EXPECT_EQ(EquationSwitchWords(false).selection_code, 1);
    // Entries keep the order in which they are passed, with no blank after the comma.
    EXPECT_EQ(JoinedSelection({"CONS", "#MINE"}), "CONS,#MINE");
    EXPECT_EQ(JoinedSelection({}), "");
}

}  // namespace
}  // namespace quorin::modeldrv
