// The command dialog pattern: user texts quoted so the real engine reads them back unchanged,
// option texts, settings lists read by position from the real engine, and the OK sequence
// (Save Command Options, the option block, the command text, failure boxes), first against a
// runner that records what a dialog sends, then through the real engine.
#include "frontend/dialogs/common/command_dialog.h"

#include <array>

#include <vector>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_test_util.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using testing::SessionTest;

// ---- quoting

TEST(QuoteUserText, PutsTildeBeforeEveryCharacterTheReaderActsOn) {
    struct quote_case {
        std::string text;
        std::string quoted;
    };
    // The characters that gain a "~" here are ' " # ~ ! ^ and |. The last case shows that ">"
    // stays bare, and the first that an empty text still becomes a pair of quotes.
    const std::vector<quote_case> cases = {
        {"", "''"},
        {"Gross product", "'Gross product'"},
        {"Men's wages", "'Men~'s wages'"},
        {"say \"hi\"", "'say ~\"hi~\"'"},
        {"#1 ~ ! ^ |", "'~#1 ~~ ~! ~^ ~|'"},
        {"pw'>x", "'pw~'>x'"},
    };
    for (const quote_case& c : cases)
        EXPECT_EQ(QuoteUserText(c.text), c.quoted) << c.text;
}

// ---- option texts and settings lists

TEST(OptionText, FirstTokenLosesItsBlankAndLaterOnesKeepExactlyOne) {
    OptionText none;
    EXPECT_EQ(none.text(), "");

    OptionText copy;
    // The first key comes without a blank and the later ones with one. Add strips leading blanks
    // and puts its own separator in, so both spellings give the same spacing.
    copy.AddSwitch("Data", true);
    copy.AddSwitch(" Document", false);
    copy.AddSwitch(" Respect", false);
    EXPECT_EQ(copy.text(), "Data Document No Respect No");

    OptionText values;
    values.Add(" Retain=4");
    // An empty token in the middle must not leave two blanks between its neighbours.
    values.Add("");
    values.Add(" Path \"/data/banks\"");
    EXPECT_EQ(values.text(), "Retain=4 Path \"/data/banks\"");
}

TEST(SettingsList, FieldsAreReadByPosition) {
    // Six fields, each closed by ";": a checked box, an unchecked one, a quoted name, an unset
    // name, a number with letters behind it and plain letters. The closing ";" must not count as a
    // seventh field.
    const SettingsList list("1;0;\"out.txt\";NULL;3abc;x;");
    EXPECT_EQ(list.FieldCount(), 6);
    EXPECT_TRUE(list.Checked(1));
    EXPECT_FALSE(list.Checked(2));
    // Text keeps the quotes; a caller that wants the bare name has to take them off.
    EXPECT_EQ(list.Text(3), "\"out.txt\"");
    EXPECT_EQ(list.Integer(4), 0);  // an unset name
    EXPECT_EQ(list.Integer(5), 3);  // the number at the start
    EXPECT_EQ(list.Integer(6), 0);
    EXPECT_EQ(list.Text(9), "");  // past the end: the design value stays
    EXPECT_TRUE(SettingsList().empty());
}

// ---- the OK sequence against a recording runner

struct sent_command {
    std::string text;
    int flags = 0;
};

// Puts a recording lambda in place of the program's runner, so a test can check the exact texts,
// their order and their flags without an engine. Dialogs made from Ports() in one test share
// slots_, as the dialogs of the program share its slots.
class PatternTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The presenter lambda holds this fixture's address, so TearDown has to put the earlier
        // presenter back before the fixture goes away.
        previous_ = platform::SetMessageBoxPresenter(
            [this](const std::string& text, const std::string& title, std::uint32_t style) {
                // The box is recorded and answered at once with the default for its style, so no
                // test waits for a user.
                boxes_.push_back({text, title, style, platform::DefaultAnswer(style)});
                return platform::DefaultAnswer(style);
            });
    }
    void TearDown() override { platform::SetMessageBoxPresenter(previous_); }

    DialogPorts Ports() {
        DialogPorts ports;
        ports.run = [this](const std::string& command, int flags, bool& failed) {
            sent_.push_back({command, flags});
            // A text that starts with "Set " takes its result from fail_set_, any other from
            // fail_command_. The two steps of an OK can therefore fail independently.
            failed = command.rfind("Set ", 0) == 0 ? fail_set_ : fail_command_;
            return failed ? std::string("** No such object: GDP") : std::string();
        };
        ports.slots = &slots_;
        // Fills one slot that goes before the dialog's own options (0) and one that goes after
        // them (5), so the expected texts show both positions.
        ports.show_general_options = [this](CommandOptionSlots& slots) {
            slots.slot[0] = "Frequency Annual";
            slots.slot[5] = "Savefile Save";
            ++general_shown_;
        };
        ports.unload_general_options = [this] { ++general_unloaded_; };
        return ports;
    }

    std::vector<std::string> Sent() const {
        std::vector<std::string> texts;
        for (const sent_command& c : sent_)
            texts.push_back(c.text);
        return texts;
    }

    // OK stops here when the Set fails. The empty failure line selects "Copy command failed.", and
    // the empty plain title selects the warning box with the caption.
    CommandDialogSetup copy_{"Copy", "Copy Bank Objects", 0, true, "", ""};
    // Must outlive the dialogs of a test, because their destructors clear it through the pointer
    // in the ports.
    CommandOptionSlots slots_;
    std::vector<sent_command> sent_;
    std::vector<ui::ShownBox> boxes_;
    bool fail_set_ = false;
    bool fail_command_ = false;
    int general_shown_ = 0;
    int general_unloaded_ = 0;
    platform::MessageBoxPresenter previous_;
};

TEST_F(PatternTest, CommandTextsAreComposedFromWordOptionsAndArguments) {
    struct golden_case {
        std::string name;
        std::string word;
        std::string options;
        // Entries not listed in a case stay empty strings, so a case spells out the slots just up
        // to the last one it uses.
        std::array<std::string, 11> slots;
        std::string arguments;
        std::string command;
    };
    // The arguments bring their own leading blank, so "Display" without options joins " Series
    // gdp" with one space. In the third case the blanks around "  Data Document  " disappear,
    // slots 0 and 1 come before it and slot 5 after it. The last case shows that a filled slot
    // alone is enough to produce a block.
    const std::vector<golden_case> cases = {
        {"options only",
         "Copy",
         "Data Document No Respect No",
         {},
         " Series gdp As MYBANK:*.*",
         "Copy <Data Document No Respect No> Series gdp As MYBANK:*.*;"},
        {"no options, no general options", "Display", "", {}, " Series gdp", "Display Series gdp;"},
        {"general options around the dialog's own",
         "Copy",
         "  Data Document  ",
         {"Frequency Annual", "Period 1990 2000", "", "", "", "Savefile Save"},
         " Series gdp,cpi As MYBANK:*.*",
         "Copy <Frequency Annual Period 1990 2000 Data Document Savefile Save> Series gdp,cpi As "
         "MYBANK:*.*;"},
        {"general options alone",
         "Delete",
         "",
         {"", "", "", "Bank Yes"},
         " Series gdp",
         "Delete <Bank Yes> Series gdp;"},
    };
    for (const golden_case& c : cases) {
        // The whole list of sent texts is compared below, so commands from the previous case must
        // go first.
        sent_.clear();
        // Filled anew for each case, since the previous dialog's destructor emptied the slots.
        slots_.slot = c.slots;
        {
            // The dialog lives in an inner scope, so its slots are cleared before the next case
            // fills them.
            CommandDialog dialog(Ports(), {c.word, "caption", 0, false, "", ""});
            bool save = false;
            EXPECT_EQ(dialog.RunOk(c.options, c.arguments, save), OkOutcome::Done) << c.name;
            EXPECT_EQ(dialog.last_command(), c.command) << c.name;
        }
        EXPECT_EQ(Sent(), std::vector<std::string>{c.command}) << c.name;
    }
    // A successful run shows no box in any of the cases.
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PatternTest, SaveCommandOptionsSetsThenSendsTheCommandWithoutThem) {
    CommandDialog dialog(Ports(), copy_);
    bool save = true;
    EXPECT_EQ(dialog.RunOk("Data Document No Respect No", " Series gdp As MYBANK:*.*", save),
              OkOutcome::Done);
    // The Set carries the tokens without angle brackets. With the option text then emptied and the
    // slots unfilled, the command has no block at all.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"Set Copy Data Document No Respect No;",
                                                "Copy Series gdp As MYBANK:*.*;"}));
    EXPECT_EQ(sent_[0].flags, 0);
    // The flag is passed by reference, so the form learns from it that its check box is to be
    // cleared.
    EXPECT_FALSE(save);
}

TEST_F(PatternTest, SaveCommandOptionsWithoutTokensSendsNoSet) {
    CommandDialog dialog(Ports(), {"Count", "Count Bank Objects", 0, false, "", ""});
    // Saving is asked for, yet there is nothing to save: RunOk skips the Set step, since "Set
    // Count ;" would name no option.
    bool save = true;
    EXPECT_EQ(dialog.RunOk("", " Series *", save), OkOutcome::Done);
    EXPECT_EQ(Sent(), std::vector<std::string>{"Count Series *;"});
}

TEST_F(PatternTest, AFailedSetStopsOnlyTheDialogsThatSaySo) {
    // Only the Set fails in this test. The command itself would succeed, so the outcome depends on
    // stops_on_set_failure alone.
    fail_set_ = true;
    {
        CommandDialog dialog(Ports(), copy_);
        bool save = true;
        EXPECT_EQ(dialog.RunOk("Data Document", " Series gdp As B:*.*", save),
                  OkOutcome::SetFailed);
        // The flag stays true because nothing was saved; the user can press OK again with the same
        // choice.
        EXPECT_TRUE(save);
        // The Copy command must be absent: the dialog stopped after its Set.
        EXPECT_EQ(Sent(), std::vector<std::string>{"Set Copy Data Document;"});
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Could not Set Copy Options.");
    EXPECT_EQ(boxes_[0].title, "Copy Bank Objects");
    EXPECT_EQ(boxes_[0].style, platform::BoxOk | platform::BoxIconWarning);

    // Empties the record so that index 0 is the Set of the second dialog and index 1 its command.
    sent_.clear();
    // This dialog does not stop. After the failed Set it sends its options in the block, "Backup
    // <Data> ...", and the outcome is that of the command, Done.
    CommandDialog backup(Ports(), {"Backup", "Backup Bank Objects", 8, false, "", ""});
    bool save = true;
    EXPECT_EQ(backup.RunOk("Data", " MYBANK To new.bnk", save), OkOutcome::Done);
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"Set Backup Data;", "Backup <Data> MYBANK To new.bnk;"}));
    // The setup's flags go with the command, while RunOk passes 0 for the Set.
    EXPECT_EQ(sent_[1].flags, 8);
}

TEST_F(PatternTest, AFailedCommandShowsTheOutputFirstAndKeepsTheWindowForASecondOk) {
    fail_command_ = true;
    CommandDialog dialog(Ports(), copy_);
    // Fills the slots once, before both rounds; a failed OK must leave them filled.
    dialog.ShowGeneralOptions();
    // RunOk takes the option text by value and a failure clears neither slots nor entries, so the
    // second OK has to send the same text as the first.
    for (int round = 0; round < 2; ++round) {
        bool save = false;
        EXPECT_EQ(dialog.RunOk("Data", " Series gdp As B:*.*", save), OkOutcome::CommandFailed);
    }
    const std::string command = "Copy <Frequency Annual Data Savefile Save> Series gdp As B:*.*;";
    EXPECT_EQ(Sent(), (std::vector<std::string>{command, command}));
    ASSERT_EQ(boxes_.size(), 2u);
    // The runner's output comes first, then a line break and the default failure line made from
    // the command word.
    EXPECT_EQ(boxes_[0].text, "** No such object: GDP\r\nCopy command failed.");
    EXPECT_EQ(boxes_[0].title, "Copy Bank Objects");
    EXPECT_EQ(boxes_[0].style, platform::BoxOk | platform::BoxIconWarning);
}

TEST_F(PatternTest, GeneralOptionsStayForTheWindowAndNeverReachAnother) {
    {
        // The scope ends this window's life: its destructor clears the slots and calls the unload
        // hook, and both effects are checked below.
        CommandDialog copy(Ports(), copy_);
        copy.ShowGeneralOptions();
        bool save = false;
        copy.RunOk("Data", " Series a As B:*.*", save);
        // A second OK in the same window still carries the general options, although the option
        // window was shown just once.
        copy.RunOk("Data", " Series b As B:*.*", save);
    }
    EXPECT_EQ(general_shown_, 1);
    // Checked before the next dialog exists, so the one unload belongs to the Copy window.
    EXPECT_EQ(general_unloaded_, 1);
    // Uses the same slots_ object. If the first window had left its values there, the Count
    // command would carry a block with Frequency and Savefile.
    CommandDialog count(Ports(), {"Count", "Count Bank Objects", 0, false, "", ""});
    bool save = false;
    count.RunOk("", " Series *", save);
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "Copy <Frequency Annual Data Savefile Save> Series a As B:*.*;",
                          "Copy <Frequency Annual Data Savefile Save> Series b As B:*.*;",
                          "Count Series *;"}));
}

TEST_F(PatternTest, AValidationFailureShowsTheDialogsTextWithTheErrorIcon) {
    CommandDialog dialog(Ports(), copy_);
    dialog.ShowValidationError("Enter Name(s) of Object(s) to Copy.");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "Copy Bank Objects");
    // Validation boxes carry the error icon, unlike the warning icon of a failed Set or command.
    EXPECT_EQ(boxes_[0].style, platform::BoxOk | platform::BoxIconError);
    // Showing the error is separate from running, so no command may have gone out.
    EXPECT_TRUE(sent_.empty());
}

// ---- through the real engine

class EngineTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the connection would be tried on a half-built fixture.
        if (HasFatalFailure()) return;
        ConnectLocal(session_);
    }
    // The program's runner: the client word table, then the execute loop.
    DialogPorts Ports() {
        DialogPorts ports;
        ports.run = [this](const std::string& command, int flags, bool& failed) {
            // Records the text as the dialog composed it, before the word table can change it, so
            // expectations match RunOk's own output.
            sent_.push_back(command);
            std::string text = client::ApplyDialogWords(command);
            std::int16_t mode = 0;
            std::string out = ExecuteCommand(session_, text, flags, mode);
            // The execute loop reports through mode; a value other than 0 becomes the failed flag
            // that RunOk reads.
            failed = mode != 0;
            return out;
        };
        // The two general options hooks stay empty, and CommandDialog skips an empty hook.
        ports.slots = &slots_;
        return ports;
    }
    // Asks the engine for the stored label and checks the status here, so a failed read is
    // reported with the object's name rather than as a plain text mismatch.
    std::string Label(int kind, const std::string& name) {
        std::int16_t status = 0;
        std::string label =
            ServerLabel(session_, static_cast<std::int16_t>(kind), name, 255, status);
        EXPECT_EQ(status, 0) << name;
        return label;
    }

    CommandOptionSlots slots_;
    std::vector<std::string> sent_;
};

TEST_F(EngineTest, QuotedLabelsReadBackUnchanged) {
    // Together these labels contain each character that QuoteUserText escapes, in places where an
    // unescaped one could end or alter the text.
    const std::vector<std::string> labels = {
        "Men's wages",
        "He said \"#1\" isn't it",
        "a~b!c^d|e#f 'both' \"kinds\"",
    };
    int n = 0;
    for (const std::string& label : labels) {
        // A new name for each round (L1, L2, L3), so a label read back cannot be one left by an
        // earlier round.
        const std::string name = "L" + std::to_string(++n);
        // Starts as true, so the check below passes only if the runner has really written the
        // flag.
        bool failed = true;
        Ports().run("SERIES " + name + " LABEL " + QuoteUserText(label) + " = 1, 2, 3;", 0, failed);
        EXPECT_FALSE(failed) << label;
        EXPECT_EQ(Label(2, name), label);
    }
    bool failed = true;
    // The same quoting in another command: here the text comes back in the output instead of from
    // a stored object.
    const std::string out = Ports().run("TELL " + QuoteUserText("Men's wages") + ";", 0, failed);
    EXPECT_FALSE(failed);
    EXPECT_NE(out.find("Men's wages"), std::string::npos) << out;
}

TEST_F(EngineTest, SettingsListsHaveTheFieldsTheDialogsReadByPosition) {
    struct list_case {
        std::string word;
        int booleans;  // leading fields holding 1 or 0
    };
    // These counts are the leading fields checked for 0 or 1, not the length of the list, which
    // may be longer.
    const std::vector<list_case> cases = {
        {"Copy", 3}, {"Rename", 2}, {"Delete", 2}, {"Count", 1}, {"Backup", 3}, {"Open", 4},
    };
    for (const list_case& c : cases) {
        const SettingsList list = ReadSettingsList(session_, c.word);
        // Stops here on an empty list, which means the engine gave no answer; the field checks
        // would then say nothing useful.
        ASSERT_FALSE(list.empty()) << c.word;
        ASSERT_GE(list.FieldCount(), c.booleans) << c.word << ": " << list.text();
        for (int k = 1; k <= c.booleans; ++k) {
            const std::string field = Trim(list.Text(k));
            // Stricter than Checked, which would read "1abc" as 1 and "NULL" as 0. A shift in
            // field positions would go unnoticed that way.
            EXPECT_TRUE(field == "0" || field == "1")
                << c.word << " field " << k << ": " << list.text();
        }
    }
    // OPEN's fifth field is the search path in quotes, which may itself hold ";".
    bool failed = true;
    // The path holds a ";" on purpose, to show that a semicolon need not be a field's end.
    Ports().run("SET OPEN PATH 'one;two';", 0, failed);
    ASSERT_FALSE(failed);
    // Turning the unquoted semicolons into "+" leaves the one inside the path alone. Splitting at
    // "+" then gives field 5 whole, with "one;two" in it.
    const std::string open =
        ReplaceUnquotedSemicolons(ReadSettingsList(session_, "Open").text(), "+");
    const std::string path = NthField(5, open, '+');
    // Two characters are the least a quoted text can have, and front() below needs a text that is
    // not empty.
    ASSERT_GE(path.size(), 2u) << open;
    EXPECT_TRUE(path.front() == '"' || path.front() == '\'') << open;
    EXPECT_NE(path.find("one;two"), std::string::npos) << open;
}

TEST_F(EngineTest, SavedOptionsBecomeTheEnginesOwnAndTheCommandGoesWithout) {
    bool failed = true;
    // Sets up the series to copy and, with the next command, a second bank to copy into.
    Ports().run("SERIES GDP = 1, 2, 3; SERIES CPI LABEL 'prices' = 4, 5;", 0, failed);
    ASSERT_FALSE(failed);
    Ports().run("OPEN TWO;", 0, failed);
    ASSERT_FALSE(failed);
    // Drops the setup commands, so the comparison below sees just what the dialog sends.
    sent_.clear();

    {
        // stops_on_set_failure is true, so the Done below also shows that the real engine accepted
        // the Set text.
        CommandDialog copy(Ports(), {"Copy", "Copy Bank Objects", 0, true, "", ""});
        OptionText options;
        options.AddSwitch("Data", true);
        options.AddSwitch(" Document", false);
        options.AddSwitch(" Respect", false);
        bool save = true;
        EXPECT_EQ(copy.RunOk(options.text(), " Series gdp As TWO:*.*", save), OkOutcome::Done);
        EXPECT_FALSE(save);
    }
    EXPECT_EQ(sent_, (std::vector<std::string>{"Set Copy Data Document No Respect No;",
                                               "Copy Series gdp As TWO:*.*;"}));
    // The engine now reports the saved values in the Copy settings list.
    const SettingsList list = ReadSettingsList(session_, "Copy");
    EXPECT_TRUE(list.Checked(1)) << list.text();
    EXPECT_FALSE(list.Checked(2)) << list.text();
    EXPECT_FALSE(list.Checked(3)) << list.text();
    std::int16_t status = 0;
    // Reads from the copied series in TWO. A status of 0 shows that the command did its work even
    // without its options.
    const std::string value = ServerAssign(session_, "FROM SERIES TWO:GDP PER1", status);
    EXPECT_EQ(status, 0) << value;

    // A failing command shows the engine's output before the failure line.
    std::vector<ui::ShownBox> boxes;
    // The lambda refers to the local boxes, so the earlier presenter must be back in place before
    // this test returns.
    auto previous = platform::SetMessageBoxPresenter(
        [&boxes](const std::string& text, const std::string& title, std::uint32_t style) {
            boxes.push_back({text, title, style, 1});
            return 1;
        });
    {
        CommandDialog copy(Ports(), {"Copy", "Copy Bank Objects", 0, true, "", ""});
        bool save = false;
        // Bank NOSUCH is not open, so the engine itself rejects the command. With no options and
        // no saving, a single command runs and a single box can appear.
        EXPECT_EQ(copy.RunOk("", " Series gdp As NOSUCH:*.*", save), OkOutcome::CommandFailed);
    }
    platform::SetMessageBoxPresenter(previous);
    ASSERT_EQ(boxes.size(), 1u);
    // The line break in the searched text proves that something stands before the failure line.
    EXPECT_NE(boxes[0].text.find("\r\nCopy command failed."), std::string::npos) << boxes[0].text;
    // rfind from position 0 matches at the start alone, so the engine's message must open the box
    // text.
    EXPECT_EQ(boxes[0].text.rfind("No open bank has this name: NOSUCH", 0), 0u) << boxes[0].text;
}

TEST_F(EngineTest, BankListsHoldTheBanksOfTheirScopeWithThePreselectedChosen) {
    bool failed = true;
    // Opens a second bank beside WORK, so the scopes can differ in what they list.
    Ports().run("OPEN TWO;", 0, failed);
    ASSERT_FALSE(failed);
    struct scope_case {
        int scope;
        std::vector<std::string> banks;
        int chosen;
    };
    // Scopes 0 and 1 list both banks and choose the first. Scope 2 leaves WORK out and chooses
    // nothing, which the list box reports as index -1.
    const std::vector<scope_case> cases = {
        {0, {"WORK", "TWO"}, 0},
        {1, {"WORK", "TWO"}, 0},
        {2, {"TWO"}, -1},  // the first bank of the search order cannot be closed
    };
    for (const scope_case& c : cases) {
        // The scope number makes each form's name distinct within the application.
        ui::Form& form = ui::App().NewForm("Banks" + std::to_string(c.scope));
        form.caption = "Copy Bank Objects";
        auto& list = form.Add<ui::ListBox>(ui::ControlKind::ListBox, "lstBank");
        // The last argument is the text for a failed retrieval; it plays no part in these cases,
        // which must succeed.
        EXPECT_TRUE(FillBankList(session_, form, "lstBank", c.scope, "unused"));
        std::vector<std::string> banks;
        for (int i = 0; i < list.list_count(); ++i)
            banks.push_back(list.List(i));
        EXPECT_EQ(banks, c.banks) << c.scope;
        EXPECT_EQ(list.list_index(), c.chosen) << c.scope;
    }

    ui::Form& form = ui::App().NewForm("NoBanks");
    form.caption = "Copy Bank Objects";
    auto& list = form.Add<ui::ListBox>(ui::ControlKind::ListBox, "lstBank");
    // The answer is prepared before the call, because the box comes up while FillBankList is still
    // running.
    driver_->AnswerBox(platform::AnswerOk, "writeable Banks to Copy to.");
    // Scope 9 makes the retrieval fail: the function returns false, the list stays empty and the
    // given text is shown under the form's caption.
    EXPECT_FALSE(FillBankList(session_, form, "lstBank", 9,
                              "Error occurred retrieving list of\r\nwriteable Banks to Copy to."));
    EXPECT_EQ(list.list_count(), 0);
    // back() needs at least one recorded box, so the test stops here when there is none.
    ASSERT_FALSE(driver_->boxes().empty());
    EXPECT_EQ(driver_->boxes().back().title, "Copy Bank Objects");
    EXPECT_EQ(driver_->boxes().back().style, platform::BoxOk | platform::BoxIconWarning);
}

}  // namespace
}  // namespace quorin::frontend::dialogs
