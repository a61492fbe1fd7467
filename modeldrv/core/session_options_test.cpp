// The options dialog's load and OK in its three modes, text by text.

#include "modeldrv/core/session_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;
using testing::ScriptedEngine;

// Each row holds one mode, the box texts and the whole expected command, so the order of the
// assignments is fixed as well as their values. Session fills the CHF, RES, CHFD and DP groups,
// change only CHFDY and CHFDP, display only the DP group. The annual row has no periods in its
// boxes: the period globals get 1, while SET PERIOD carries the years alone.
TEST(SessionOptions, RangeCommandsByModeAndFrequency) {
    struct range_case {
        options_mode mode;
        bool annual;
        const char* first;
        const char* last;
        const char* sent;
    };
    const range_case cases[] = {
        {options_mode::session, false, "2001:1", "2005:4",
         "ASSIGN CHFFY 2001;ASSIGN CHLFY 2005;ASSIGN CHFFP 1;ASSIGN CHLFP 4;ASSIGN RESFY 2001;"
         "ASSIGN RESFP 1;ASSIGN CHFDY 2001;ASSIGN CHFDP 1;ASSIGN DPFY 2001;ASSIGN DPLY 2005;"
         "ASSIGN DPFP 1;ASSIGN DPLP 4;SET PERIOD 2001:1 2005:4;"},
        {options_mode::change, false, "2000:1", "2005:4",
         "ASSIGN CHFDY 2000;ASSIGN CHFDP 1;SET PERIOD 2000:1 2005:4;"},
        {options_mode::display, false, "2001:2", "2002:3",
         "ASSIGN DPFY 2001;ASSIGN DPLY 2002;ASSIGN DPFP 2;ASSIGN DPLP 3;"
         "SET PERIOD 2001:2 2002:3;"},
        {options_mode::session, true, "2001", "2010",
         "ASSIGN CHFFY 2001;ASSIGN CHLFY 2010;ASSIGN CHFFP 1;ASSIGN CHLFP 1;ASSIGN RESFY 2001;"
         "ASSIGN RESFP 1;ASSIGN CHFDY 2001;ASSIGN CHFDP 1;ASSIGN DPFY 2001;ASSIGN DPLY 2010;"
         "ASSIGN DPFP 1;ASSIGN DPLP 1;SET PERIOD 2001 2010;"},
    };
    for (const range_case& c : cases)
        EXPECT_EQ(OptionsRangeCommand(c.mode, c.annual, c.first, c.last), c.sent) << c.first;
}

// One set of globals serves three loads, so the different results come from the mode and the
// annual flag, apart from the two globals changed before the last load.
TEST(SessionOptions, LoadSelectsTheEntriesTheGlobalsName) {
    ScriptedEngine engine;
    // "last" and "LINEAR" differ in case from the list entries, so they select item 3 only if case
    // is ignored. #CHANNUAL counts from 1: "2" is item 1, Annual.
    engine.globals = {{"#MODFREQ", "Q"},       {"#CHANNUAL", "2"},     {"#DPCONV", "last"},
                      {"#CHINTRP", "LINEAR"},  {"#DPDECI", "9"},       {"#CHTRMETH", "PCH"},
                      {"#CHCHMETH", "nosuch"}, {"#CHFFY", "2001"},     {"#CHFFP", "1"},
                      {"#CHLFY", "2005"},      {"#CHLFP", "4"},        {"#BASEPATH", "/data/"},
                      {"#BASEBANK", "BASE"},   {"#DPPATH", "/other/"}, {"#DPBANK", "COMP"},
                      {"#DPFY", "2002"},       {"#DPFP", "2"},         {"#DPLY", "2003"},
                      {"#DPLP", "3"}};
    options_load_type load = LoadOptions(engine, options_mode::session, false);
    EXPECT_FALSE(load.annual);
    EXPECT_EQ(load.frequencies, (std::vector<std::string>{"Quarterly", "Annual"}));
    EXPECT_EQ(load.frequency_item, 1);
    EXPECT_EQ(load.conversion_item, 3);
    EXPECT_EQ(load.interpolate_item, 3);
    EXPECT_EQ(load.decimals_item, 6);  // 9 shows as 6
    EXPECT_EQ(load.function_item, 2);
    EXPECT_EQ(load.method_item, 0);  // an unknown value: the first entry
    EXPECT_EQ(load.first, "2001:1");
    EXPECT_EQ(load.last, "2005:4");
    EXPECT_EQ(load.bank_text, "/data/BASE");
    EXPECT_EQ(load.bank_caption, "BaseBank");
    // Display mode takes its range from the #DP globals and its bank from #DPPATH and #DPBANK; the
    // #CHF and #BASE values are still set and must not show.
    load = LoadOptions(engine, options_mode::display, false);
    EXPECT_EQ(load.first, "2002:2");
    EXPECT_EQ(load.bank_text, "/other/COMP");
    EXPECT_EQ(load.bank_caption, "Display/Comparison Bank");
    // #CHFFP still holds "1" here, so the expected "2001" shows that an annual load drops the
    // period instead of finding none.
    engine.globals["#MODFREQ"] = "A";
    engine.globals["#DPDECI"] = "";
    load = LoadOptions(engine, options_mode::session, true);
    EXPECT_TRUE(load.annual);
    EXPECT_TRUE(load.frequencies.empty());
    // An empty #DPDECI falls back to two decimals.
    EXPECT_EQ(load.decimals_item, 2);
    EXPECT_EQ(load.first, "2001");
    // None of the three loads may send a command: loading reads globals and changes nothing in the
    // engine.
    EXPECT_TRUE(engine.sent.empty());
}

// A form with every box filled validly. Only the bank text varies by call, because comparing it
// with the remembered folder and bank decides whether bank commands are sent.
options_form_type Form(const std::string& bank_text) {
    options_form_type form;
    form.bank_text = bank_text;
    form.first = "2001:1";
    form.last = "2005:4";
    form.frequency = "Quarterly";
    form.frequency_item = 0;
    form.conversion = "Average";
    form.interpolate = "Spline";
    form.decimals = "2";
    form.function = "CAR";
    form.method = "REPLACE";
    return form;
}

TEST(SessionOptions, OkSendsTheBankOnlyWhenItChangedThenRangeAndOptions) {
    ScriptedEngine engine;
    RecordingPresenter presenter;
    std::string bank = "BASE";
    std::string folder = "/data/";
    // Folder "/data/" and bank "BASE" join to exactly the box text, so no bank command precedes
    // the range.
    ASSERT_TRUE(RunOptionsOk(engine, presenter, options_mode::session, false, Form("/data/BASE"),
                             bank, folder));
    // The whole vector is compared, which fixes order and number of commands. Conversion and
    // decimals set a CH and a DP global together; frequency item 0 is sent as 1. The two spaces
    // after CHANNUAL belong to the expected text.
    EXPECT_EQ(engine.sent,
              (std::vector<std::string>{
                  OptionsRangeCommand(options_mode::session, false, "2001:1", "2005:4"),
                  "ASSIGN CHCONV Average;ASSIGN DPCONV Average;",
                  "ASSIGN CHDECI 2;ASSIGN DPDECI 2;SET REPORT PLACES 2;", "ASSIGN CHANNUAL  1;",
                  "ASSIGN CHTRMETH CAR;", "ASSIGN CHINTRP Spline;", "ASSIGN CHCHMETH REPLACE;"}));
    // A file name alone keeps the remembered folder.
    engine.sent.clear();
    // The extension is dropped and the remembered "/data/" is put in front, so "scen.bnk" opens as
    // /data/scen.
    ASSERT_TRUE(RunOptionsOk(engine, presenter, options_mode::session, false, Form("scen.bnk"),
                             bank, folder));
    EXPECT_EQ(engine.sent[0],
              "CLOSE #BASEBANK;ASSIGN <GLOBAL> BASEBANK LITERAL 'scen'; ASSIGN <GLOBAL> BASEPATH "
              "LITERAL '/data/';OPEN <AUTO=NO PROTECT=YES PRIMARY=NO> /data/scen;");
    EXPECT_EQ(engine.sent[1], "CLOSE #DPBANK;");
    // The remembered name is updated through the reference, which is what the next OK compares
    // with.
    EXPECT_EQ(bank, "scen");
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST(SessionOptions, EmptyBoxesAndRefusedCommandsKeepTheDialog) {
    struct refusal_case {
        options_mode mode;
        const char* bank_text;
        const char* first;
        const char* failing;
        const char* message;
    };
    // Kept in a named string because the table stores its c_str(), which must stay valid through
    // the loop.
    const std::string change_range =
        OptionsRangeCommand(options_mode::change, false, "2001:1", "2005:4");
    // A null `failing` marks a refusal caused by an empty box; otherwise it is the exact command
    // the engine refuses. A bank box holding one space counts as empty.
    const refusal_case cases[] = {
        {options_mode::session, " ", "2001:1", nullptr, "Enter Basebank"},
        {options_mode::display, "", "2001:1", nullptr, "Enter a Display/Comparison Bank"},
        {options_mode::change, "/data/BASE", "", nullptr, "Enter Range"},
        {options_mode::change, "/data/BASE", "2001:1", change_range.c_str(), "Cannot Set Range"},
        {options_mode::display, "/x/COMP", "2001:1",
         "ASSIGN <GLOBAL> DPBANK LITERAL 'COMP'; ASSIGN <GLOBAL> DPPATH LITERAL '/x/';OPEN "
         "<AUTO=NO PROTECT=YES PRIMARY=NO> /x/COMP;",
         "Cannot Set Display/Comparison Bank"},
    };
    for (const refusal_case& c : cases) {
        // A fresh engine and presenter for each row keep the message count to that row alone.
        ScriptedEngine engine;
        RecordingPresenter presenter;
        if (c.failing != nullptr) engine.failing.insert(c.failing);
        std::string bank = "BASE";
        std::string folder = "/data/";
        options_form_type form = Form(c.bank_text);
        form.first = c.first;
        EXPECT_FALSE(RunOptionsOk(engine, presenter, c.mode, false, form, bank, folder))
            << c.message;
        // Exactly one message: OK stops at the first refusal.
        ASSERT_EQ(presenter.boxes.size(), 1u) << c.message;
        EXPECT_EQ(presenter.boxes[0].text, c.message);
        // The empty-box checks come before the first command, so these rows leave the engine
        // untouched.
        if (c.failing == nullptr) {
            EXPECT_TRUE(engine.sent.empty()) << c.message;
        }
    }
    // A refused option is only told; the dialog closes.
    ScriptedEngine engine;
    RecordingPresenter presenter;
    engine.failing.insert("ASSIGN CHTRMETH CAR;");
    std::string bank = "BASE";
    std::string folder = "/data/";
    EXPECT_TRUE(RunOptionsOk(engine, presenter, options_mode::change, false, Form("/data/BASE"),
                             bank, folder));
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, "Cannot Set Function");
}

}  // namespace
}  // namespace quorin::modeldrv
