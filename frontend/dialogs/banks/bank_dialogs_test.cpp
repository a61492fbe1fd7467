// The bank dialogs headless against the real engine: for each window a table of what the user
// does, the exact command text it sends, and the banks checked afterwards; the pattern's
// Save Command Options and general options; validations and questions that send nothing.
#include "frontend/dialogs/banks/bank_dialogs.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/banks/bank_texts.h"
#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

// ---- texts

TEST(BankTexts, RenameCopyCountAndDisplayParts) {
    // Each new name is built from the bare object name: whatever stands up to the colon and from
    // the dot on is dropped first. So "mybank:gdp.a" shrinks to "gdp" and then becomes "old_gdp".
    EXPECT_EQ(RenameNewNames("mybank:gdp.a,cpi", "old_", ""), "old_gdp,old_cpi");
    // An empty field stays empty and takes no suffix, but it keeps its place. Three names in give
    // three fields out, which the one-to-one check on renaming relies on.
    EXPECT_EQ(RenameNewNames("gdp,,cpi", "", "_x"), "gdp_x,,cpi_x");
    EXPECT_EQ(RenameNewNames("", "p", "s"), "");
    // The target is a name pattern and a version pattern joined by a dot. Prefix "x" turns the
    // name part into "x*", suffix "2" turns the version part into "*2", and a part left empty
    // falls back to "*".
    EXPECT_EQ(CopyTargetNames(WildcardName("x", ""), WildcardName("", "2")), "x*.*2");
    EXPECT_EQ(CopyTargetNames("", ""), "*.*");
    EXPECT_EQ(CountNames("", "WORK"), "WORK:*.*");
    // Blanks around the list are trimmed, and the chosen bank goes only before names that carry no
    // bank of their own: "g*" becomes "MYBANK:g*" while "OTHER:*.*" is left alone.
    EXPECT_EQ(CountNames(" g*,OTHER:*.* ", "MYBANK"), "MYBANK:g*,OTHER:*.*");
    EXPECT_EQ(CountNames("", ""), "*.*");
    struct axis_case {
        const char* start;
        const char* end;
        const char* list;
        const char* part;
    };
    // An end without a start counts from 1, so "10" alone gives "1,10". A start without an end
    // stays a single number, and a list name follows the range after a comma.
    for (const axis_case& c :
         {axis_case{"", "", "", ""}, axis_case{"3", "", "", "3"}, axis_case{"", "10", "", "1,10"},
          axis_case{"2", "5", "", "2,5"}, axis_case{"", "", "rows", "rows"},
          axis_case{"2", "5", "rows", "2,5,rows"}})
        EXPECT_EQ(DisplayAxisPart(c.start, c.end, c.list), c.part) << c.start << c.end << c.list;
    EXPECT_EQ(JoinedForQuestion("gdp,cpi"), "gdp, cpi");
    // Fields are counted, not filled entries: the trailing comma in "x," makes a second, empty
    // field, so it matches "a,b".
    EXPECT_FALSE(SameFieldCount("a,b,c", "x,y"));
    EXPECT_TRUE(SameFieldCount("a,b", "x,"));
}

// The path is the quoted field after four plain ones, and it may hold semicolons itself. Cutting
// at each semicolon would return "/data and lose "/more"; the quotes decide where the path ends.
// Empty settings give an empty path.
TEST(BankTexts, OpenSettingsPathKeepsItsSemicolons) {
    EXPECT_EQ(OpenSettingsPath("1;0;0;0;\"/data;/more\";0;"), "/data;/more");
    EXPECT_EQ(OpenSettingsPath("1;0;0;0;\"\";0;"), "");
    EXPECT_EQ(OpenSettingsPath(""), "");
}

// ---- the windows on the real engine

class BankDialogsTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested here before env_ is dereferenced.
        if (HasFatalFailure()) return;
        RegisterBankDialogs(*env_);
    }
};

using Texts = std::vector<std::string>;

TEST_F(BankDialogsTest, CopySendsItsCommandAndTheObjectsArrive) {
    Engine("SERIES GDP = 1, 2, 3;");
    Engine("SERIES CPI = 4, 5;");
    Engine("OPEN MYBANK;");
    struct copy_case {
        const char* name;
        const char* names;
        const char* name_prefix;
        const char* version_suffix;
        const char* target;  // what "As" shows
        const char* command;
        const char* version;  // the objects of this version then in MYBANK
        const char* found;
    };
    const copy_case cases[] = {
        {"empty Copy With boxes", "gdp,cpi", "", "", "*.*",
         "Copy <Data Document Respect No> Series gdp,cpi As MYBANK:*.*;", "", "CPI,GDP"},
        {"prefix and version suffix", "gdp", "x", "2", "x*.*2",
         "Copy <Data Document Respect No> Series gdp As MYBANK:x*.*2;", "A2", "XGDP"},
    };
    // The cases share one engine, so MYBANK still holds the first copy when the second runs.
    // Looking at version A2 alone separates them: GDP in version A, copied to x*.*2, arrives as
    // XGDP in version A2.
    for (const copy_case& c : cases) {
        ui::Form& form = Show(CopyFormName);
        EXPECT_EQ(form.caption, "Copy Bank Objects");
        EXPECT_EQ(SelectedItem(form, "lstObjType"), "Series") << c.name;
        EXPECT_EQ(env_->selector.kind, 2);
        Choose(form, "lstBank", "MYBANK");
        Type(form, "txtNames", c.names);
        Type(form, "txtNamePrefix", c.name_prefix);
        Type(form, "txtVersionSuffix", c.version_suffix);
        // The target is worked out while the boxes are being filled, and it is read before OK
        // because a successful copy unloads the form.
        EXPECT_EQ(BoxText(form, "txtNewNames"), c.target) << c.name;
        Click(form, "btnOK");
        EXPECT_EQ(Commands(), Texts{c.command}) << c.name;
        EXPECT_FALSE(Loaded(CopyFormName)) << c.name << ": success unloads the window";
        EXPECT_EQ(Objects("MYBANK", 2, c.version), c.found) << c.name;
    }
}

TEST_F(BankDialogsTest, SaveCommandOptionsSetsThenSendsTheCommandWithoutOptions) {
    Engine("SERIES GDP = 1, 2, 3;");
    Engine("OPEN MYBANK;");
    ui::Form& form = Show(CopyFormName);
    // The two boxes can't both be off. Both start checked; clearing Document leaves Data, clearing
    // Data brings Document back, and clearing Document again brings Data back. That end state is
    // the "Data Document No" expected below.
    Click(form, "chkDocument");
    EXPECT_FALSE(Checked(form, "chkDocument"));
    Click(form, "chkData");
    EXPECT_TRUE(Checked(form, "chkDocument")) << "clearing one of the pair checks the other";
    Click(form, "chkDocument");
    Click(form, "chkSaveOpts");
    Choose(form, "lstBank", "MYBANK");
    Type(form, "txtNames", "gdp");
    Click(form, "btnOK");
    // Set has to go first, so that the copy, which now carries no options in angle brackets, runs
    // under the new ones.
    EXPECT_EQ(Commands(),
              (Texts{"Set Copy Data Document No Respect No;", "Copy Series gdp As MYBANK:*.*;"}));
    // The engine holds them now: the next showing reads them back by position.
    ui::Form& again = Show(CopyFormName);
    EXPECT_TRUE(Checked(again, "chkData"));
    EXPECT_FALSE(Checked(again, "chkDocument"));
    EXPECT_FALSE(Checked(again, "chkCopyCurrent"));
    // The request to save is for one showing only: unlike the options it saved, it comes back
    // unchecked.
    EXPECT_FALSE(Checked(again, "chkSaveOpts"));
    Click(again, "btnCancel");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(BankDialogsTest, CopyStopsWhenItsOptionsCannotBeSet) {
    Engine("SERIES GDP = 1;");
    // A session that refuses every SET: the copy is not sent.
    auto run = env_->ports.run;
    env_->ports.run = [this, run](const std::string& command, int flags, bool& failed) {
        if (command.rfind("Set ", 0) == 0) {
            sent_.push_back(command);
            failed = true;
            return std::string("** refused");
        }
        return run(command, flags, failed);
    };
    ui::Form& form = Show(CopyFormName);
    Type(form, "txtNames", "gdp");
    Click(form, "chkSaveOpts");
    // The answer is queued before the click because the box opens and has to be answered inside
    // Click.
    driver_->AnswerBox(platform::AnswerOk, "Could not Set Copy Options.");
    Click(form, "btnOK");
    // Only the Set went out. Sending the copy after a refused Set would run it under options the
    // user did not choose, so the window stays open with the focus on the box that caused the
    // stop.
    EXPECT_EQ(Commands(), Texts{"Set Copy Data Document Respect No;"});
    EXPECT_EQ(form.active_control(), &form.Get("chkSaveOpts"));
    EXPECT_TRUE(Loaded(CopyFormName));
    Click(form, "btnCancel");
}

TEST_F(BankDialogsTest, GeneralOptionsStayForTheWindowAndNeverReachAnother) {
    Engine("SERIES GDP = 1, 2;");
    ui::Form& form = Show(DeleteFormName);
    Click(form, "btnGenOptions");
    EXPECT_EQ(general_shown_, 1);
    // No bank of this name is open, so the engine itself refuses the delete. That gives a real
    // failure after the user has said Yes.
    Type(form, "txtNames", "nosuch:gdp");
    driver_->AnswerBox(platform::AnswerYes, "Do you really want to Delete\r\nnosuch:gdp ?");
    driver_->AnswerBox(platform::AnswerOk, "Delete command failed.");
    Click(form, "btnOK");
    EXPECT_TRUE(Loaded(DeleteFormName)) << "a failed command keeps the window";
    Type(form, "txtNames", "gdp");
    driver_->AnswerBox(platform::AnswerYes);
    Click(form, "btnOK");
    // Both commands carry Places=3: the general options outlive a failed command and are dropped
    // only when the window unloads.
    EXPECT_EQ(Commands(), (Texts{"Delete <Data Document Places=3> Series nosuch:gdp;",
                                 "Delete <Data Document Places=3> Series gdp;"}));
    EXPECT_EQ(Objects("WORK"), "");
    EXPECT_EQ(slots_.slot[4], "") << "unloading cleared the slots";
    // The delete emptied WORK, so the series is made again to give Rename something to work on.
    Engine("SERIES GDP = 1, 2;");
    ui::Form& rename = Show(RenameFormName);
    Type(rename, "txtNames", "gdp");
    Type(rename, "txtPrefix", "new");
    Click(rename, "btnOK");
    // Places=3 is absent here although it was set in the Delete window moments ago, which shows
    // that the options did not leak from one window to the next.
    EXPECT_EQ(Commands(), Texts{"Rename <Data Document> Series gdp As newgdp;"});
}

TEST_F(BankDialogsTest, RenameBuildsNewNamesAndRefusesUnequalCounts) {
    Engine("SERIES GDP = 1;");
    Engine("SERIES CPI = 2;");
    ui::Form& form = Show(RenameFormName);
    EXPECT_EQ(form.caption, "Rename Bank Objects");
    Type(form, "txtNames", "work:gdp.a,cpi");
    Type(form, "txtPrefix", "old_");
    EXPECT_EQ(BoxText(form, "txtNewNames"), "old_gdp,old_cpi");
    struct refusal_case {
        const char* names;
        const char* new_names;
        const char* box;
        const char* focus;
    };
    // The rows follow the order of the checks: names first, then new names, then equal counts. In
    // the last row three names meet two new ones. Each refusal puts the focus on the box to
    // correct and sends nothing.
    for (const refusal_case& c :
         {refusal_case{"", "x", "Enter Name(s) of Objects to Rename.", "txtNames"},
          refusal_case{"a", "", "Enter New Name(s) for Objects.", "txtNewNames"},
          refusal_case{"a,b,c", "x,y",
                       "A one-to-one correspondence of Names to New Names must "
                       "be specified.",
                       "txtNewNames"}}) {
        Type(form, "txtNames", c.names);
        Type(form, "txtNewNames", c.new_names);
        driver_->AnswerBox(platform::AnswerOk, c.box);
        Click(form, "btnOK");
        EXPECT_EQ(driver_->boxes().back().style, platform::BoxOk | platform::BoxIconError);
        EXPECT_EQ(driver_->boxes().back().title, "Rename Bank Objects");
        EXPECT_EQ(form.active_control(), &form.Get(c.focus)) << c.box;
    }
    EXPECT_TRUE(Commands().empty());
    // Changing the kind empties the names, since names picked as series would mean something else
    // when sent as versions.
    Choose(form, "lstObjType", "Version");
    EXPECT_FALSE(form.Get("btnIndex").enabled()) << "no selector for versions";
    EXPECT_EQ(BoxText(form, "txtNames"), "") << "a change of kind empties the names";
    Choose(form, "lstObjType", "Series");
    EXPECT_TRUE(form.Get("btnIndex").enabled());
    Type(form, "txtNames", "gdp,cpi");
    Type(form, "txtPrefix", "old_");
    Click(form, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Rename <Data Document> Series gdp,cpi As old_gdp,old_cpi;"});
    EXPECT_EQ(Objects("WORK"), "OLD_CPI,OLD_GDP");
    // A version renamed: every object of it takes the new one.
    Engine("COPY OLD_GDP AS *.NEWV;");
    ui::Form& versions = Show(RenameFormName);
    Choose(versions, "lstObjType", "Version");
    Type(versions, "txtNames", "newv");
    Type(versions, "txtNewNames", "oldv");
    Click(versions, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Rename <Data Document> Version newv As oldv;"});
    // The object keeps its name and moves from NEWV to OLDV, so the old version must come back
    // empty.
    EXPECT_EQ(Objects("WORK", 2, "OLDV"), "OLD_GDP");
    EXPECT_EQ(Objects("WORK", 2, "NEWV"), "");
}

TEST_F(BankDialogsTest, DeleteAsksAndNoSendsNothing) {
    Engine("SERIES GDP = 1;");
    Engine("SERIES CPI = 2;");
    ui::Form& form = Show(DeleteFormName);
    // The empty box is caught before the question is asked, so this click raises one box and no
    // Yes or No is needed.
    driver_->AnswerBox(platform::AnswerOk, "Enter Object Name(s) to Delete.");
    Click(form, "btnOK");
    Type(form, "txtNames", "gdp,cpi");
    // The question puts a blank after each comma for reading; the command sent below keeps the
    // list as typed.
    driver_->AnswerBox(platform::AnswerNo, "Do you really want to Delete\r\ngdp, cpi ?");
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
    // After No the window stays open with the focus on the names, so the user can correct the list
    // and press OK again.
    EXPECT_EQ(form.active_control(), &form.Get("txtNames"));
    EXPECT_EQ(Objects("WORK"), "CPI,GDP");
    driver_->AnswerBox(platform::AnswerYes);
    Click(form, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Delete <Data Document> Series gdp,cpi;"});
    EXPECT_EQ(Objects("WORK"), "");
}

TEST_F(BankDialogsTest, CountPutsTheBankBeforeNamesWithoutOne) {
    Engine("SERIES GDP = 1;");
    Engine("OPEN MYBANK;");
    Engine("SERIES MYBANK:GNP = 1;");
    struct count_case {
        const char* type;
        const char* names;
        const char* bank;
        const char* command;
    };
    // The entries in round brackets stand for leaving a part out: "(All Types)" drops the type
    // word and "(All Banks)" drops the bank prefix. In the second row only "g*" takes MYBANK,
    // because the other name already has a bank.
    const count_case cases[] = {
        {"(All Types)", "", "WORK", "Count <Check No> WORK:*.*;"},
        {"Series", "g*,WORK:*.*", "MYBANK", "Count <Check No> Series MYBANK:g*,WORK:*.*;"},
        {"(All Types)", "", "(All Banks)", "Count <Check No> *.*;"},
    };
    for (const count_case& c : cases) {
        ui::Form& form = Show(CountFormName);
        EXPECT_EQ(SelectedItem(form, "lstObjType"), "(All Types)");
        // The box starts with the full wildcard. Rows with empty names overwrite it, which shows
        // that an emptied box still counts everything.
        EXPECT_EQ(BoxText(form, "txtNames"), "*.*");
        auto& banks = form.Get<ui::ListBox>("lstBank");
        // The three entries are WORK, MYBANK and the closing "(All Banks)".
        ASSERT_EQ(banks.list_count(), 3);
        EXPECT_EQ(banks.List(2), "(All Banks)");
        Choose(form, "lstObjType", c.type);
        Type(form, "txtNames", c.names);
        Choose(form, "lstBank", c.bank);
        Click(form, "btnOK");
        EXPECT_EQ(Commands(), Texts{c.command}) << c.command;
        EXPECT_FALSE(Loaded(CountFormName));
    }
}

TEST_F(BankDialogsTest, DisplaySendsRowAndColumnPartsOnlyForAMatrix) {
    Engine("MATRIX M1 = [1, 2, 3] | [4, 5, 6] | [7, 8, 9];");
    Engine("SERIES S1 = 1, 2;");
    struct display_case {
        const char* type;
        const char* names;
        const char* row_start;
        const char* row_end;
        const char* col_start;
        const char* col_end;
        const char* command;
    };
    // An axis with both boxes empty leaves out its whole part, and an end alone starts from 1, so
    // "" and "2" give "Row=1,2". The type "All" sends no type word.
    const display_case cases[] = {
        {"Matrix", "m1", "", "2", "2", "3", "Display Matrix m1 Row=1,2 Col=2,3;"},
        {"Matrix", "m1", "", "2", "", "", "Display Matrix m1 Row=1,2;"},
        {"Series", "s1", "", "", "", "", "Display Series s1;"},
        {"All", "m1", "", "", "", "", "Display m1;"},
    };
    for (const display_case& c : cases) {
        ui::Form& form = Show(DisplayFormName);
        EXPECT_EQ(form.Get("btnGenOptions").caption, "&General...");
        // Find is used here because it answers null for a control the form lacks, and this window
        // has no box for saving options.
        EXPECT_EQ(form.Find("chkSaveOpts"), nullptr);
        EXPECT_FALSE(form.Get("txtRowStart").enabled());
        Choose(form, "lstObjType", c.type);
        const bool matrix = std::string(c.type) == "Matrix";
        EXPECT_EQ(form.Get("txtRowEnd").enabled(), matrix) << c.command;
        Type(form, "txtNames", c.names);
        if (matrix) {
            Type(form, "txtRowStart", c.row_start);
            Type(form, "txtRowEnd", c.row_end);
            Type(form, "txtColStart", c.col_start);
            Type(form, "txtColEnd", c.col_end);
        } else {
            // Text left in the disabled boxes is not sent.
            form.Get<ui::TextBox>("txtRowEnd").SetText("5");
        }
        Click(form, "btnOK");
        EXPECT_EQ(Commands(), Texts{c.command}) << c.command;
        EXPECT_FALSE(Loaded(DisplayFormName)) << c.command;
    }
    // DISPLAY of a matrix shows only the rows and columns asked for.
    EXPECT_NE(host_.output.find("Display Matrix m1 Row=1,2 Col=2,3;"), std::string::npos);
}

TEST_F(BankDialogsTest, DumpWritesTheCommandFileAndKeepsTheRespectToken) {
    Engine("MATRIX M1 = [1, 2];");
    ui::Form& form = Show(DumpFormName);
    EXPECT_EQ(SelectedItem(form, "lstObjType"), "All");
    auto& types = form.Get<ui::ListBox>("lstObjType");
    // The type list is not the same in each window: this one has no Metric entry, so positions in
    // it should not be carried over from another dialog.
    EXPECT_EQ(types.FindItem("Metric"), -1);
    EXPECT_EQ(types.List(7), "Series");
    driver_->AnswerBox(platform::AnswerOk, "Enter Object Names to Dump.");
    Click(form, "btnOK");
    Choose(form, "lstObjType", "Matrix");
    // The box is disabled for a matrix, yet its state is still sent: the command below contains
    // "Respect No".
    EXPECT_FALSE(form.Get("chkRespect").enabled());
    Type(form, "txtNames", "m1");
    // With the names filled in, the next check in line is the file name; the two are asked for one
    // at a time.
    driver_->AnswerBox(platform::AnswerOk, "Enter Command File Name to Dump to.");
    Click(form, "btnOK");
    EXPECT_EQ(form.active_control(), &form.Get("txtFileName"));
    driver_->AnswerFile((folder_ / "m1.cmd").string());
    Click(form, "btnFiles");
    EXPECT_EQ(driver_->file_requests().back().title, "Dump To Command File");
    // The picked full path is overwritten with a bare name, so the expected command does not
    // depend on where the test folder lies.
    Type(form, "txtFileName", "m1.cmd");
    Click(form, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Dump <Respect No> Matrix m1 m1.cmd;"});
    // Either spelling is accepted, because on a case-sensitive file system only the one the engine
    // wrote exists.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "m1.cmd") ||
                std::filesystem::exists(folder_ / "M1.CMD"));
}

TEST_F(BankDialogsTest, BackupCopiesTheChosenSubsetIntoANewBank) {
    Engine("SERIES GDP = 1;");
    Engine("SERIES GNP = 2;");
    Engine("SERIES CPI = 3;");
    Engine("OPEN MYBANK;");
    Engine("SERIES MYBANK:GDP = 1;");
    ui::Form& form = Show(BackupFormName);
    EXPECT_EQ(SelectedItem(form, "lstObjType"), "All");
    EXPECT_EQ(SelectedItem(form, "lstBank"), "WORK");
    driver_->AnswerBox(platform::AnswerOk, "Enter name of the New Bank.");
    Click(form, "btnOK");
    EXPECT_EQ(form.active_control(), &form.Get("txtTarget"));
    // Empty names with type "All" mean the whole bank: the command then names just WORK, without a
    // type or a pattern.
    Type(form, "txtNames", "");
    Type(form, "txtTarget", "newbank.bnk");
    Click(form, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Backup <Data Document Over No> WORK As newbank.bnk;"});

    // The selector's answer picks the bank and the type and gives the subset.
    env_->pick = [](SelectorRequest& request) {
        EXPECT_EQ(request.flags, 14);
        EXPECT_EQ(request.kind, 30);
        request.result = "MYBANK:gdp.a";
        request.bank_scope = 8;  // Series
        return request.result;
    };
    ui::Form& again = Show(BackupFormName);
    Click(again, "btnIndex");
    EXPECT_EQ(SelectedItem(again, "lstBank"), "MYBANK");
    EXPECT_EQ(SelectedItem(again, "lstObjType"), "Series");
    EXPECT_EQ(BoxText(again, "txtNames"), "gdp.a");
    Choose(again, "lstBank", "WORK");
    EXPECT_EQ(BoxText(again, "txtNames"), "*.*") << "another bank resets the subset";
    Type(again, "txtNames", "g*");
    Type(again, "txtTarget", "work2.bnk");
    Click(again, "btnOK");
    // With a subset the bank moves in front of the pattern and the type word appears, unlike the
    // whole-bank form above.
    EXPECT_EQ(Commands(), Texts{"Backup <Data Document Over No> Series WORK:g* As work2.bnk;"});
    Engine("OPEN WORK2;");
    // CPI was in WORK too but does not match "g*". Opening the new bank and listing it shows that
    // the filter worked in the engine and not just in the command text.
    EXPECT_EQ(Objects("WORK2"), "GDP,GNP");
}

TEST_F(BankDialogsTest, CloseBanksByTheRulesOfItsList) {
    Engine("OPEN MYBANK;");
    // One closeable bank: selected, no "(All)".
    driver_->OnModal(BankCloseFormName, [this](ui::Form& form) {
        auto& banks = form.Get<ui::ListBox>("lstBank");
        // WORK is open as well but is not listed, since it can't be closed. This is also why
        // closing MYBANK leaves the list empty below.
        EXPECT_EQ(banks.list_count(), 1);
        EXPECT_EQ(banks.list_index(), 0);
        Click(form, "btnOK");
    });
    // These windows don't go through Show, which starts a fresh record for the other tests, so the
    // record is emptied by hand.
    sent_.clear();
    EXPECT_TRUE(ShowWhenBanksListed(BankCloseFormName));
    EXPECT_EQ(Commands(), Texts{"Close MYBANK;"});
    EXPECT_EQ(FlagsOf("Close MYBANK;"), ExecuteRefresh);
    // None left: not shown at all, after the box that says why.
    driver_->AnswerBox(platform::AnswerOk, "No Closeable Banks are open.");
    EXPECT_FALSE(ShowWhenBanksListed(BankCloseFormName));

    Engine("OPEN ONE, TWO;");
    Engine("LIST BANKS2 = TWO;");
    struct close_case {
        const char* choose;  // an entry, or "#" + a list name for list mode
        const char* command;
    };
    for (const close_case& c : {close_case{"(All)", "Close *;"}, close_case{"#banks2", ""}}) {
        driver_->OnModal(BankCloseFormName, [this, c](ui::Form& form) {
            auto& banks = form.Get<ui::ListBox>("lstBank");
            EXPECT_EQ(banks.List(banks.list_count() - 1), "(All)");
            // With more than one bank nothing is chosen beforehand, so the user has to pick; only
            // a single entry is selected by itself.
            EXPECT_EQ(banks.list_index(), -1);
            if (c.choose[0] == '#') {
                Click(form, "btnList");
                EXPECT_FALSE(form.Get("lstBank").enabled());
                EXPECT_EQ(form.Get("btnList").caption, "&Select <<");
                // The first OK in list mode is refused and keeps the window, so the list name can
                // be typed and OK pressed again within the same modal run.
                driver_->AnswerBox(platform::AnswerOk, "No List of Banks to Close was specified.");
                Click(form, "btnOK");
                // The "#" only marks the case in this table, so it is skipped when typing; the
                // dialog puts its own "#" before the name, and "banks2" is sent as "Close
                // #banks2;".
                Type(form, "txtList", c.choose + 1);
            } else {
                Choose(form, "lstBank", c.choose);
            }
            Click(form, "btnOK");
        });
        sent_.clear();
        ShowWhenBanksListed(BankCloseFormName);
        if (c.choose[0] == '#') {
            EXPECT_EQ(Commands(), Texts{"Close #banks2;"});
        } else {
            EXPECT_EQ(Commands(), Texts{c.command});
            // Closing everything took ONE and TWO away. Without reopening them the next case would
            // find an empty list and its window would not be shown.
            Engine("OPEN ONE, TWO;");
        }
    }
}

TEST_F(BankDialogsTest, ClearAsksAndNoKeepsTheWindow) {
    Engine("OPEN MYBANK;");
    Engine("SERIES MYBANK:GDP = 1;");
    driver_->OnModal(BankClearFormName, [this](ui::Form& form) {
        EXPECT_EQ(form.caption, "Clear A Bank");
        Choose(form, "lstBank", "MYBANK");
        // Both answers are given within one modal run, which shows that No neither sends the
        // command nor ends the window.
        driver_->AnswerBox(platform::AnswerNo,
                           "All Objects in Bank MYBANK will be Deleted. Clear the Bank?");
        Click(form, "btnOK");
        EXPECT_TRUE(Commands().empty());
        EXPECT_TRUE(form.loaded());
        driver_->AnswerBox(platform::AnswerYes);
        Click(form, "btnOK");
    });
    sent_.clear();
    EXPECT_TRUE(ShowWhenBanksListed(BankClearFormName));
    EXPECT_EQ(Commands(), Texts{"Clear MYBANK;"});
    EXPECT_EQ(Objects("MYBANK"), "");
}

TEST_F(BankDialogsTest, OpenBanksOpensWithOptionsAndListsStates) {
    // The series has to be stored before the bank is protected, so the bank is filled, closed and
    // only then reopened with PROTECT.
    Engine("OPEN PROT; SERIES PROT:X = 1; CLOSE PROT; OPEN <PROTECT> PROT;");
    ui::Form& form = Show(BankOpenFormName);
    auto& shown = form.Get<ui::ListBox>("lstBanks");
    // WORK and PROT make two entries; "(All)" is added only when more than one bank can be closed.
    ASSERT_EQ(shown.list_count(), 2);
    EXPECT_EQ(shown.List(1).find("PROT"), 0u);
    EXPECT_NE(shown.List(1).find("protected"), std::string::npos);
    // Check box rules.
    Click(form, "chkPrimary");
    EXPECT_FALSE(form.Get("chkProtected").enabled());
    Click(form, "chkPrimary");
    Click(form, "chkProtected");
    EXPECT_FALSE(form.Get("chkPrimary").enabled());
    // Multiple clears Protected, and with Protected gone Primary is enabled again. The last click
    // turns Multiple off, so the command below is sent with all three at No.
    Click(form, "chkMultiple");
    EXPECT_FALSE(Checked(form, "chkProtected"));
    EXPECT_TRUE(form.Get("chkPrimary").enabled());
    Click(form, "chkMultiple");

    driver_->AnswerBox(platform::AnswerOk, "Enter a data bank to open.");
    Click(form, "btnOpen");
    Type(form, "txtBank", "macro.bnk");
    Type(form, "txtLabel", "Men's \"#1\" wages");
    Type(form, "txtPrefix", "MACRO");
    Click(form, "btnOpen");
    // The label is put in single quotes, and each quote mark or "#" inside it gets a "~" in front:
    // Men's becomes Men~'s and "#1" becomes ~"~#1~". The prefix box supplies the name after As.
    EXPECT_EQ(Commands(), Texts{"Open <Auto Primary No Protect No Multiple No Path \"\"> macro.bnk "
                                "'Men~'s ~\"~#1~\" wages' As MACRO;"});
    EXPECT_EQ(FlagsOf(Commands()[0]), ExecuteRefresh);
    // The list is refilled by asking the engine again. The query is sent without echo or history,
    // and Commands() leaves it out, so it is looked up by its text here.
    EXPECT_EQ(FlagsOf("Q Banks;"), ExecuteNoEcho | ExecuteNoHistory);
    EXPECT_EQ(BoxText(form, "txtBank"), "");
    ASSERT_EQ(shown.list_count(), 4) << "three banks and (All)";
    EXPECT_EQ(shown.List(3), "(All)");
    bool macro_listed = false;
    // The entry is searched for at every position, so the test does not depend on the order in
    // which the banks are listed.
    for (int i = 0; i < shown.list_count(); ++i)
        macro_listed = macro_listed || shown.List(i).rfind("MACRO", 0) == 0;
    EXPECT_TRUE(macro_listed);
    // A label the user quoted goes as typed.
    sent_.clear();
    Type(form, "txtBank", "other.bnk");
    Type(form, "txtLabel", "'Other data'");
    Click(form, "btnOpen");
    EXPECT_EQ(Commands(), Texts{"Open <Auto Primary No Protect No Multiple No Path \"\"> "
                                "other.bnk 'Other data';"});
    // WORK alone closes nothing; "(All)" closes every closeable bank.
    sent_.clear();
    driver_->Choose(shown, 0);
    // The command box stays silent for WORK: the click neither sends a Close nor needs a queued
    // answer.
    Click(form, "btnClose");
    EXPECT_TRUE(Commands().empty());
    driver_->Choose(shown, "(All)");
    Click(form, "btnClose");
    EXPECT_EQ(Commands(), Texts{"Close *;"});
    EXPECT_EQ(shown.list_count(), 1) << "only WORK is left";
    // A double click copies the bank's name into the box for opening, without the state text that
    // may follow it in the list.
    driver_->DoubleClick(shown);
    EXPECT_EQ(BoxText(form, "txtBank"), "WORK");
    Click(form, "btnCancel");
    EXPECT_FALSE(Loaded(BankOpenFormName));
}

TEST_F(BankDialogsTest, FormatOpenBankEntryReadsTheEnginesBankListing) {
    Engine("OPEN <PRIMARY> FIRST;");
    Engine("OPEN PROT; SERIES PROT:X = 1; CLOSE PROT; OPEN <PROTECT> PROT;");
    Engine("OPEN <AUTO NO> QUIET;");
    std::string command = "Q Banks;";
    std::int16_t mode = 0;
    const std::string output = ExecuteCommand(session_, command, ExecuteNoEcho, mode);
    // The checks below all read this output, so a failed query stops the test here.
    ASSERT_EQ(mode, 0);
    // The states are gathered into one pair of brackets after the name. FIRST was opened without
    // AUTO NO and so shows auto-search beside primary, while QUIET has neither and gets no
    // brackets.
    EXPECT_EQ(FormatOpenBankEntry("FIRST", output), "FIRST (primary auto-search)") << output;
    EXPECT_EQ(FormatOpenBankEntry("PROT", output), "PROT (protected auto-search)") << output;
    EXPECT_EQ(FormatOpenBankEntry("QUIET", output), "QUIET") << output;
    // A bank that is not in the listing also comes back as its bare name, so a result without
    // brackets does not prove that the bank is open.
    EXPECT_EQ(FormatOpenBankEntry("ABSENT", output), "ABSENT");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
