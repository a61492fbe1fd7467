// The Save Forecast dialog's OK against a scripted engine and a settings folder of its own.

#include "modeldrv/core/save_forecast.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/session/text_routines.h"
#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;
using testing::ScriptedEngine;

// Presses OK against a scripted engine and checks the box shown, the commands sent and the
// settings files. The fixture registers MD1, which is open on base bank QBASE, and MD2, the system
// that overwrite questions are about, so MD3 is the first free ID. Press makes a new dialog over
// the same register, engine and presenter, so repeated presses within a test share their state.
// InitBaseBank is also tested alone, without the fixture.
constexpr const char* Status =
    "q,2000,1,2009,4,small,QMOD,,average,2,linear,level,pch,1,.2,25,2,4,.1";

class SaveForecastTest : public testing::SettingsFolderTest {
  protected:
    SaveForecastTest() {
        // The two Init commands cover both folder forms: MD1 has a bare folder, MD2 a quoted one
        // with a blank in it.
        Register("MD1", "Quarterly", {{"Init", "OWNMOD /data/models/ QBASE;"}, {"Size", "SMALL"}});
        Register("MD2", "Other", {{"Init", "OWNMOD \"/data/my models/\" OTHER;"}});
        // This entry lies outside the MD1 section, so finding it in a new system's file shows that
        // other sections are copied too.
        frontend::IniWriteString("MD1.INI", "UserMenu", "ITEM0", "Report");
        // Loading follows the registrations so that Ok finds both systems among the active IDs.
        register_.Load();
        current_.IsOpen = true;
        current_.Id = "MD1";
        current_.Label = "Quarterly";
        // These globals name the same bank as MD1's Init command, which is what the base bank
        // refusals compare with.
        engine_.globals = {{"#BASEBANK", "QBASE"}, {"#BASEPATH", "/data/models/"}};
        // The status is tied to the SUMMARY command instead of being preset, so a dialog that read
        // it without sending SUMMARY would find nothing. Its 19 fields match the 19 status keys,
        // and the eighth is empty on purpose.
        engine_.effects["SUMMARY;"] = {{"#CURRENTSTATUS", Status}};
    }

    save_forecast_outcome_type Press(const std::string& bank, const std::string& label) {
        // The form is a fixture member so that a test can read the path Ok writes back into it.
        form_ = {bank, label};
        SaveForecastDialog dialog(register_, current_, engine_, presenter_,
                                  (folder_ / "work").string());
        return dialog.Ok(form_);
    }
    // Yes/No questions are recorded among the boxes as well, so this also returns the text of the
    // last question.
    std::string LastBox() const {
        return presenter_.boxes.empty() ? "" : presenter_.boxes.back().text;
    }

    ModelRegister register_{settings_};
    current_model_system_type current_;
    ScriptedEngine engine_;
    RecordingPresenter presenter_;
    save_forecast_form_type form_;
};

TEST_F(SaveForecastTest, BadInputIsRefusedBeforeAnythingIsSent) {
    struct refused_case {
        const char* bank;
        const char* label;
        const char* message;
        save_forecast_focus focus;
    };
    // One character over the limit; the next test saves with exactly 75.
    const std::string long_label(76, 'x');
    // In each row the checks before the expected one pass, so the message shows which check
    // refused it. The two base bank rows differ from QBASE in case, and one also has an extension.
    // The path "/tmp/" ends in its separator and so leaves an empty bank name. The last row
    // matches the open system's label after trimming and ignoring case.
    const refused_case cases[] = {
        {"  ", "Scenario", "Please specify a bank to receive the current forecast simulation.",
         save_forecast_focus::bank},
        {"/data/models/qbase.bnk", "Scenario",
         "You cannot save the forecast to the current base line forecast bank.",
         save_forecast_focus::bank},
        {"/data/models/QBase", "Scenario",
         "You cannot save the forecast to the current base line forecast bank.",
         save_forecast_focus::bank},
        // A quote in the bank name would end the name inside the engine's command.
        {"/tmp/O'Neil.bnk", "Scenario",
         "Please specify a bank to receive the current forecast simulation.",
         save_forecast_focus::bank},
        {"/tmp/a\"b", "Scenario",
         "Please specify a bank to receive the current forecast simulation.",
         save_forecast_focus::bank},
        {"/tmp/", "Scenario", "Please specify a bank to receive the current forecast simulation.",
         save_forecast_focus::bank},
        {"/tmp/scen.bnk", " ", "Please specify a label for the current forecast simulation.",
         save_forecast_focus::label},
        {"/tmp/scen.bnk", long_label.c_str(), "The specified label is greater than 75 characters.",
         save_forecast_focus::label},
        {"/tmp/scen.bnk", " quarterly ",
         "The specified label is used by the currently loaded model system.  Please specify a "
         "different label.",
         save_forecast_focus::label},
    };
    // One snapshot before the loop is enough: a write made by any of the cases would still show in
    // the comparison after it.
    const std::string register_before = ReadSettings(SettingsFileName);
    for (const refused_case& c : cases) {
        const save_forecast_outcome_type outcome = Press(c.bank, c.label);
        EXPECT_FALSE(outcome.saved) << c.bank;
        EXPECT_EQ(outcome.focus, c.focus) << c.bank;
        EXPECT_EQ(LastBox(), c.message) << c.bank << " / " << c.label;
        // The engine is shared by all cases, so this also proves that no earlier case sent a
        // command.
        EXPECT_TRUE(engine_.sent.empty()) << c.bank;
    }
    EXPECT_EQ(ReadSettings(SettingsFileName), register_before);
    EXPECT_FALSE(SettingsFileExists("MD3.INI"));
}

TEST_F(SaveForecastTest, SavedForecastBecomesARegisteredSystem) {
    // The text before the padding has 25 characters, which with 50 more makes 75 and just passes.
    // Two double quotes and one apostrophe are then removed, leaving 72 characters in the stored
    // label.
    const std::string label = "Scen \"high\" growth's case" + std::string(50, 'y');
    ASSERT_EQ(label.size(), 75U);
    const save_forecast_outcome_type outcome = Press("scen.bnk", label);
    const std::string kept = "Scen high growths case" + std::string(50, 'y');
    ASSERT_TRUE(outcome.saved) << LastBox();
    EXPECT_EQ(outcome.target_id, "MD3");
    // A bank typed without a folder lands in the work folder.
    const std::string work = (folder_ / "work").string() + "/";
    EXPECT_EQ(form_.bank, work + "scen.bnk");
    // Exactly two commands are expected, the save and then the summary; the settings are written
    // without the engine.
    ASSERT_EQ(engine_.sent.size(), 2U);
    EXPECT_EQ(engine_.sent[0],
              "SVMASTER " + frontend::QuotePathIfNeeded(work) + " scen '" + kept + "' ;");
    EXPECT_EQ(engine_.sent[1], "SUMMARY;");
    EXPECT_EQ(LastBox(), "'" + kept + "' saved successfully!");
    EXPECT_EQ(presenter_.statuses.back(), "Ready...");

    EXPECT_EQ(Value(settings_, RegisterSection, "MD3"), "True");
    EXPECT_EQ(Value("MD3.INI", "MD3", "Label"), kept);
    EXPECT_EQ(Value("MD3.INI", "MD3", "Init"),
              "OWNMOD " + frontend::QuotePathIfNeeded(work) + " scen;");
    // The open system's settings are copied, then the solution's status written over them.
    EXPECT_EQ(Value("MD3.INI", "UserMenu", "ITEM0"), "Report");
    // The status text in upper case, in key order: "q" is stored as "Q" and the empty eighth field
    // stays empty under UtilityBank.
    const char* expected[] = {"Q",  "2000",    "1", "2009",   "4",     "SMALL", "QMOD",
                              "",   "AVERAGE", "2", "LINEAR", "LEVEL", "PCH",   "1",
                              ".2", "25",      "2", "4",      ".1"};
    int n = 0;
    for (const char* key : StatusSummaryKeys)
        EXPECT_EQ(Value("MD3.INI", "MD3", key), expected[n++]) << key;
    // The open system keeps its own file.
    EXPECT_EQ(Value("MD1.INI", "MD1", "Label"), "Quarterly");
}

TEST_F(SaveForecastTest, FolderWithBlanksOrApostrophesIsQuotedInTheCommand) {
    // An apostrophe is refused in a bank name but allowed in a folder, because the folder is sent
    // between double quotes. The bank keeps its mixed case in both the command and the Init text.
    const save_forecast_outcome_type outcome = Press("/data/Bob's models/Scen.bnk", "Scenario");
    ASSERT_TRUE(outcome.saved);
    ASSERT_FALSE(engine_.sent.empty());
    EXPECT_EQ(engine_.sent[0], "SVMASTER \"/data/Bob's models/\" Scen 'Scenario' ;");
    EXPECT_EQ(Value("MD3.INI", "MD3", "Init"), "OWNMOD \"/data/Bob's models/\" Scen;");
    // The registered bank is found again through its quoted folder.
    const init_bank_type bank = InitBaseBank(Value("MD3.INI", "MD3", "Init"));
    EXPECT_EQ(bank.folder, "/data/Bob's models/");
    EXPECT_EQ(bank.bank, "Scen");
}

TEST_F(SaveForecastTest, AnotherSystemsBankOrLabelAsksBeforeOverwriting) {
    // No keeps everything as it was.
    presenter_.answers = {false};
    // The path differs from MD2's folder and bank in case and has an extension, so a match needs
    // both the upper-casing and the cut at the dot.
    EXPECT_FALSE(Press("/DATA/MY MODELS/other.bnk", "Scenario").saved);
    EXPECT_EQ(LastBox(),
              "The specified forecast bank is registered as the base line forecast bank for model "
              "system 'Other'.  Overwrite this forecast bank?");
    presenter_.answers = {false};
    // No system has registered /tmp/scen, so the bank check asks nothing and the single answer
    // goes to the label question.
    const save_forecast_outcome_type kept = Press("/tmp/scen.bnk", "other");
    EXPECT_FALSE(kept.saved);
    EXPECT_EQ(kept.focus, save_forecast_focus::label);
    EXPECT_EQ(LastBox(), "The specified label is used by another model system.  Overwrite?");
    // Covers both refused presses, since the list of sent commands is not cleared between them.
    EXPECT_TRUE(engine_.sent.empty());

    // Yes to the label reuses that system's ID.
    presenter_.answers = {true};
    const save_forecast_outcome_type reused = Press("/tmp/scen.bnk", "OTHER");
    ASSERT_TRUE(reused.saved);
    EXPECT_EQ(reused.target_id, "MD2");
    EXPECT_EQ(Value("MD2.INI", "MD2", "Init"), "OWNMOD /tmp/ scen;");
    // MD3 was the default target, and it must stay unmarked once the label question moved the save
    // to MD2.
    EXPECT_EQ(Value(settings_, RegisterSection, "MD3"), "");
}

TEST_F(SaveForecastTest, EngineFailureLeavesNoHalfSystemAndRetryTakesTheSameId) {
    struct failure_case {
        const char* failing;
        bool status_missing;
        const char* message;
    };
    // The rows fail one step later each time: the save, the summary, then the reading of a status
    // that was never set.
    const failure_case cases[] = {
        {"SVMASTER /tmp/ scen 'Scenario' ;", false, "Problem Saving Forecast to Bank"},
        {"SUMMARY;", false, "Problem Creating Current Status Summary"},
        {"", true, "Problem Retrieving Current Status Summary"},
    };
    for (const failure_case& c : cases) {
        // The assignment replaces the previous failure, so the steps before the one under test
        // succeed again.
        engine_.failing = {c.failing};
        // Both the effect and the global go, so that neither a fresh status nor one left from
        // before can satisfy the read.
        if (c.status_missing) {
            engine_.effects.erase("SUMMARY;");
            engine_.globals.erase("#CURRENTSTATUS");
        }
        const save_forecast_outcome_type failed = Press("/tmp/scen.bnk", "Scenario");
        EXPECT_FALSE(failed.saved) << c.message;
        EXPECT_EQ(LastBox(), c.message);
        EXPECT_EQ(presenter_.boxes.back().title, ProgramTitle);
        // Checked after each failure, so a mark left by one case cannot be hidden by the next.
        EXPECT_EQ(Value(settings_, RegisterSection, "MD3"), "") << c.message;
        EXPECT_FALSE(SettingsFileExists("MD3.INI")) << c.message;
    }

    // OK again once the engine answers: one new system, under the first free ID.
    engine_.failing.clear();
    engine_.effects["SUMMARY;"] = {{"#CURRENTSTATUS", Status}};
    const save_forecast_outcome_type saved = Press("/tmp/scen.bnk", "Scenario");
    ASSERT_TRUE(saved.saved) << LastBox();
    EXPECT_EQ(saved.target_id, "MD3");
    // Loading again makes the list of IDs come from the settings as written. MD4 must be absent,
    // because the failed presses may not use up an ID.
    register_.Load();
    EXPECT_EQ(register_.ActiveModelIds(), "MD1,MD2,MD3");
    EXPECT_EQ(Value(settings_, RegisterSection, "MD4"), "");
}

TEST(InitBaseBankTest, FolderAndBankOfAnInitCommand) {
    struct init_case {
        const char* init;
        const char* folder;
        const char* bank;
    };
    // The third row has backslashes and a blank before the semicolon. The last two have nothing
    // after the first word, so both fields are empty.
    const init_case cases[] = {
        {"OWNMOD /data/models/ QBASE;", "/data/models/", "QBASE"},
        {"OWNMOD \"/data/my models/\" OTHER;", "/data/my models/", "OTHER"},
        {"OWNMOD C:\\MODELS\\ BASE ;", "C:\\MODELS\\", "BASE"},
        {"OWNMOD", "", ""},
        {"", "", ""},
    };
    for (const init_case& c : cases) {
        const init_bank_type bank = InitBaseBank(c.init);
        EXPECT_EQ(bank.folder, c.folder) << c.init;
        EXPECT_EQ(bank.bank, c.bank) << c.init;
    }
}

}  // namespace
}  // namespace quorin::modeldrv
