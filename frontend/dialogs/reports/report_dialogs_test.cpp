// The index, search, export and import dialogs headless against the real engine: what the user
// does, the exact command text each window sends, and what the engine then holds (lists filled,
// series imported); boxes that stop a run and send nothing.
#include "frontend/dialogs/reports/report_dialogs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/reports/report_texts.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using Texts = std::vector<std::string>;

// Opens the report windows over the session the base fixture sets up. A test acts as a user would
// through the driver and the Click, Type, Pick and Choose helpers, then compares the exact command
// texts sent, and in many cases what the engine holds or shows afterwards.
class ReportDialogsTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal assertion leaves only the function it is in, so a failed base SetUp still
        // returns here; without this check env_ could be used before it is ready.
        if (HasFatalFailure()) return;
        RegisterReportDialogs(*env_);
    }
    // The members of a list object, as the engine gives them.
    std::string Members(const std::string& list) {
        std::int16_t count = 0, status = 0;
        const std::string members = ServerEnumList(session_, list, count, status);
        // A failed listing returns a text with the list's name instead of an empty string, so the
        // comparison that fails shows which list was not there.
        return status == 0 ? members : "(no list " + list + ")";
    }
    // Chooses an item by its text. In the bank list each pick turns the item on or off, so picking
    // the same bank twice takes it out again.
    void Pick(ui::Form& form, const std::string& list, const std::string& item) {
        auto& l = form.Get<ui::ListBox>(list);
        const int at = l.FindItem(item);
        // Stops before the driver gets a negative index. It ends only this helper, so the calling
        // test goes on after the failure.
        ASSERT_GE(at, 0) << item;
        driver_->Choose(l, at);
    }
    std::vector<std::string> Items(ui::Form& form, const std::string& list) {
        std::vector<std::string> items;
        const auto& l = form.Get<ui::ListBox>(list);
        for (int i = 0; i < l.list_count(); ++i)
            items.push_back(l.List(i));
        return items;
    }
};

// ---- Index

TEST_F(ReportDialogsTest, IndexListsObjectsAndSavesTheirNamesInAList) {
    Engine("SERIES GDP 'Gross domestic product' = 1, 2, 3;");
    Engine("SERIES CPI = 4, 5;");
    Engine("OPEN MYBANK;");
    // The same name under another version in a second bank gives the version list two entries and
    // the index two GDP rows to tell apart.
    Engine("SERIES MYBANK:GDP.V2 = 1;");
    ui::Form& form = Show(IndexFormName);
    EXPECT_EQ(form.caption, "Index Bank Objects");
    EXPECT_EQ(Items(form, "lstBanks"), (Texts{"(All Banks)", "WORK", "MYBANK"}));
    EXPECT_TRUE(form.Get<ui::ListBox>("lstBanks").Selected(0));
    // WORK's series have version A and MYBANK's has V2, so both banks were read, with the entry
    // for all versions first.
    EXPECT_EQ(Items(form, "cmbVersion"), (Texts{"(All Versions)", "A", "V2"}));
    EXPECT_EQ(SelectedItem(form, "lstObjType"), "(All Types)");
    // The selector's kind follows the object type chosen: 30 while all types are listed, 2 once
    // Series is picked below.
    EXPECT_EQ(env_->selector.kind, 30);
    EXPECT_EQ(BoxText(form, "txtNames"), "*.*");
    EXPECT_FALSE(form.Get("chkSince").enabled());

    // Banks and a version make the names; a second click on a bank takes it away again.
    Pick(form, "lstBanks", "(All Banks)");
    Pick(form, "lstBanks", "WORK");
    Pick(form, "lstBanks", "MYBANK");
    // With two banks on, the version is written into a pattern for each of them, joined by a
    // comma.
    Pick(form, "cmbVersion", "V2");
    EXPECT_EQ(BoxText(form, "txtNames"), "WORK:*.V2,MYBANK:*.V2");
    Pick(form, "lstBanks", "WORK");
    EXPECT_EQ(BoxText(form, "txtNames"), "MYBANK:*.V2");
    Pick(form, "cmbVersion", "(All Versions)");
    Pick(form, "lstBanks", "MYBANK");
    // Brings the list back to all banks, so the names are the plain "*.*" again in the command
    // expected below.
    Pick(form, "lstBanks", "(All Banks)");

    Choose(form, "lstObjType", "Series");
    EXPECT_EQ(env_->selector.kind, 2);
    Type(form, "txtListName", "gdplist");
    Type(form, "txtListLabel", "GDP series");
    // Turns bank names on. The option then reads "Bank" where the other index tests have "Bank
    // No", and the stored list gets names with their bank.
    Click(form, "chkBank");
    Click(form, "btnOK");
    const std::string command =
        "Index <Current No Bank Version No> Series *.* gdplist 'GDP series';";
    EXPECT_EQ(Commands(), Texts{command});
    EXPECT_EQ(FlagsOf(command), ExecuteNoOutput);
    EXPECT_FALSE(Loaded(IndexFormName));
    // Both banks are covered, and the names have a bank but no version because the command says
    // "Version No". MYBANK's GDP.V2 is therefore plain MYBANK:GDP.
    EXPECT_EQ(Members("gdplist"), "WORK:CPI,WORK:GDP,MYBANK:GDP");
}

TEST_F(ReportDialogsTest, IndexVersionListingNamesEveryBank) {
    Engine("SERIES GDP = 1;");
    Engine("OPEN MYBANK;");
    Engine("SERIES MYBANK:GDP.V2 = 1;");
    ui::Form& form = Show(IndexFormName);
    Type(form, "txtSince", "99:1:1");
    EXPECT_TRUE(Checked(form, "chkSince")) << "typing a date checks Changed Since";
    // A version listing works on banks, not on object names, so the window changes its label,
    // turns off the selector button and the version box, and fills the names with the open banks.
    Choose(form, "lstObjType", "Version");
    EXPECT_EQ(form.Get("lblNames").caption, "Bank &Name(s) For Version Listing:");
    EXPECT_FALSE(form.Get("btnIndex").enabled());
    EXPECT_FALSE(form.Get("cmbVersion").enabled());
    EXPECT_EQ(BoxText(form, "txtNames"), "WORK,MYBANK");
    Click(form, "btnOK");
    EXPECT_EQ(Commands(),
              Texts{"Index <Current No Since 99:1:1 Bank No Version No> Version WORK,MYBANK;"});
    // The engine lists the versions of both banks.
    EXPECT_FALSE(Loaded(IndexFormName));
    // The command text alone would not show that the engine accepts a list of banks here, so its
    // answer is searched for a version from each bank.
    EXPECT_NE(host_.echoed.find("MYBANK:V2"), std::string::npos) << host_.echoed;
    EXPECT_NE(host_.echoed.find("VERSION   A"), std::string::npos) << host_.echoed;
    EXPECT_EQ(host_.echoed.find(" ** "), std::string::npos) << host_.echoed;

    // Back from Version to a type: the label, the button and a names pattern again.
    ui::Form& again = Show(IndexFormName);
    Choose(again, "lstObjType", "Version");
    Choose(again, "lstObjType", "List");
    EXPECT_EQ(again.Get("lblNames").caption, "&Name(s) Or WildCard:");
    EXPECT_TRUE(again.Get("btnIndex").enabled());
    EXPECT_EQ(BoxText(again, "txtNames"), "*.*");
    Click(again, "btnCancel");
}

TEST_F(ReportDialogsTest, IndexListOptionsOnlyAfterTheirOk) {
    Engine("SERIES GDP = 1;");
    Engine("SERIES GNP = 2;");
    Engine("SERIES CPI = 3;");
    struct lists_case {
        const char* what;
        bool ok;
        const char* command;
    };
    // The options window keeps its texts while frmIndex is open: the second showing finds them.
    ui::Form& form = Show(IndexFormName);
    // The handler has to be in place before the click on btnListOpts, because the modal window is
    // shown and closed within that click.
    driver_->OnModal(IndexListsFormName, [this](ui::Form& lists) {
        EXPECT_TRUE(lists.Get<ui::OptionButton>("optFileNo").value());
        Type(lists, "txtSelect", "sel");
        Type(lists, "txtReject", "NULL");
        Type(lists, "txtAll", "null");
        Click(lists, "btnOK");
    });
    Click(form, "btnListOpts");
    driver_->OnModal(IndexListsFormName, [this](ui::Form& lists) {
        EXPECT_EQ(BoxText(lists, "txtSelect"), "sel");
        // This text is typed but not accepted. Cancel must bring back "sel", the text accepted by
        // the earlier OK.
        Type(lists, "txtSelect", "other");
        Click(lists, "btnCancel");
        EXPECT_EQ(BoxText(lists, "txtSelect"), "sel") << "Cancel shows the accepted texts";
    });
    Click(form, "btnListOpts");
    Choose(form, "lstObjType", "Series");
    Type(form, "txtNames", "g*");
    Click(form, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Index <Current No Bank No Version No> Series g*;"})
        << "after Cancel none of the list tokens is written";
    EXPECT_FALSE(Loaded(IndexListsFormName)) << "frmIndex takes its options window with it";

    ui::Form& again = Show(IndexFormName);
    driver_->OnModal(IndexListsFormName, [this](ui::Form& lists) {
        // Typed with bank and version to show the shortening: choosing files cuts it to "sel", and
        // going back to lists does not restore the longer name, so the command has SELECT=sel.
        Type(lists, "txtSelect", "mybank:sel.a");
        // NULL stands for no list: the command expected below has SELECT and ALL but no REJECT.
        Type(lists, "txtReject", "NULL");
        Type(lists, "txtAll", "everything");
        Click(lists, "optFileYes");
        EXPECT_EQ(BoxText(lists, "txtSelect"), "sel") << "files take base names";
        EXPECT_FALSE(lists.Get("btnIndexSelect").enabled());
        Click(lists, "optFileNo");
        EXPECT_TRUE(lists.Get("btnIndexSelect").enabled());
        Click(lists, "btnOK");
    });
    Click(again, "btnListOpts");
    Choose(again, "lstObjType", "Series");
    Type(again, "txtNames", "g*");
    Click(again, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Index <Current No Bank No Version No SELECT=sel ALL=everything> "
                                "Series g*;"});
    // The pattern g* takes GDP and GNP and passes over CPI. The names have no bank because the
    // command says "Bank No".
    EXPECT_EQ(Members("sel"), "GDP,GNP");
}

TEST_F(ReportDialogsTest, IndexSelectorNamesAndItsTypeComeBack) {
    Engine("SERIES GDP = 1;");
    // Takes the place of the selector window: it checks what the dialog asks for and answers
    // through the same request, which is also how a changed type gets back to the dialog.
    env_->pick = [](SelectorRequest& request) {
        EXPECT_EQ(request.kind, 30);
        EXPECT_EQ(request.flags, SelectorWithBank | SelectorWithVersion);
        EXPECT_EQ(request.bank_scope, 0);
        request.result = "WORK:GDP.A";
        request.bank_scope = 8;  // Series in the selector's list
        return request.result;
    };
    ui::Form& form = Show(IndexFormName);
    Click(form, "btnIndex");
    EXPECT_EQ(SelectedItem(form, "lstObjType"), "Series");
    // The selector answers in capitals and the box shows the name in small letters.
    EXPECT_EQ(BoxText(form, "txtNames"), "work:gdp.a");
    env_->pick = [](SelectorRequest& request) {
        // Picking a name for the list box is another request than picking objects: it asks for
        // kind 12 with its own flags and scope, whatever type the window lists.
        EXPECT_EQ(request.kind, 12);
        EXPECT_EQ(request.flags, 14);
        EXPECT_EQ(request.bank_scope, 1);
        request.result = "WORK:L.A";
        return request.result;
    };
    Click(form, "btnIndexList");
    EXPECT_EQ(BoxText(form, "txtListName"), "work:l.a");
    // The request for a list changed the kind to 12 for a while. It must go back to 2, the kind of
    // the chosen Series, or the next names would be picked from lists.
    EXPECT_EQ(env_->selector.kind, 2) << "the type's kind again";
    Click(form, "btnCancel");
}

TEST_F(ReportDialogsTest, IndexFailureKeepsTheWindow) {
    ui::Form& form = Show(IndexFormName);
    Choose(form, "lstObjType", "Series");
    Type(form, "txtNames", "nosuchbank:*.*");
    // The answer is set up before the click that raises the box. No text is given, since the
    // message comes from the engine and this test is about the window staying open.
    driver_->AnswerBox(platform::AnswerOk);
    Click(form, "btnOK");
    EXPECT_TRUE(Loaded(IndexFormName));
    EXPECT_EQ(BoxText(form, "txtNames"), "nosuchbank:*.*");
    Click(form, "btnCancel");
}

// ---- Search

class SearchTest : public ReportDialogsTest {
  protected:
    void SetUp() override {
        ReportDialogsTest::SetUp();
        if (HasFatalFailure()) return;
        Engine("SERIES GDP 'Gross domestic product' = 1, 2, 3;");
        Engine("SERIES GNP 'Gross national product' = 7, 8;");
        Engine("SERIES CPI 'Consumer prices' = 4, 5;");
    }
    // The search window's check boxes are three-dimensional ones: -1 is on.
    static bool On(const ui::Form& form, const std::string& box) {
        return form.Get<ui::CheckBox>(box).value() != 0;
    }
    // Takes the column first, then the row, both counted from 1. Column 1 is the bank, 2 the name
    // and 3 the version.
    std::string Cell(ui::Form& form, int col, int row) {
        return form.Get<ui::Spread>("Spread").GetText(col, row);
    }
};

TEST_F(SearchTest, ASearchFillsTheGridAndASecondOneNarrowsIt) {
    ui::Form& form = Show(SearchFormName);
    EXPECT_EQ(form.caption, "Search Labels");
    EXPECT_EQ(SelectedItem(form, "cmbType"), "Series");
    EXPECT_EQ(form.Get("pnlStatus").caption, "Search Banks, Maximum 250 Objects");
    // Before a search the grid has as many rows as the search may return; afterwards it shrinks to
    // the number found.
    EXPECT_EQ(form.Get<ui::Spread>("Spread").max_rows(), 250);
    EXPECT_TRUE(On(form, "chkComma"));
    EXPECT_TRUE(On(form, "chkData"));
    EXPECT_FALSE(form.Get("txtIndex").visible);

    // Typed in small letters while the labels start with a capital: "Respect No" in the command
    // lets them match.
    Type(form, "txtKey2", "gross");
    Click(form, "btnSearch");
    const std::string first =
        "Search <Data Document No Bank Version Maximum 250 Respect No> ($label > 'gross') Series "
        "*.* SEARCH.NULL;";
    EXPECT_EQ(Commands(), Texts{first});
    // The search is the window's own work, so its command is kept out of the echo, the history and
    // the output.
    EXPECT_EQ(FlagsOf(first), ExecuteNoEcho | ExecuteNoHistory | ExecuteNoOutput);
    EXPECT_EQ(form.Get("pnlStatus").caption, "Search Results, 2 Objects");
    EXPECT_EQ(form.Get<ui::Spread>("Spread").max_rows(), 2);
    EXPECT_EQ(Cell(form, 1, 1), "WORK");
    EXPECT_EQ(Cell(form, 2, 1), "GDP");
    EXPECT_EQ(Cell(form, 3, 1), "A");
    EXPECT_EQ(Cell(form, 2, 2), "GNP");
    // The next search runs on the names found, so choosing banks has no meaning until Reset.
    EXPECT_FALSE(form.Get("lstBanks").enabled());
    EXPECT_TRUE(form.Get("txtIndex").visible);
    EXPECT_NE(BoxText(form, "txtIndex").find("GROSS DOMESTIC PRODUCT"), std::string::npos)
        << BoxText(form, "txtIndex");
    // Selecting the second row changes the text below the grid from GDP's documentation to GNP's.
    driver_->ClickCell(form.Get<ui::Spread>("Spread"), 2, 2);
    EXPECT_NE(BoxText(form, "txtIndex").find("GROSS NATIONAL PRODUCT"), std::string::npos)
        << BoxText(form, "txtIndex");

    // Copy List: commas, or a line break after every name.
    driver_->AnswerBox(platform::AnswerOk, "Copy to Clipboard completed.");
    Click(form, "btnCopyList");
    EXPECT_EQ(ui::TheClipboard().GetText(), "GDP,GNP");
    Click(form, "chkComma");
    // Adds the bank to each copied name. With commas off, the last name is followed by a line
    // break too, as the expected text shows.
    Click(form, "chkBank");
    driver_->AnswerBox(platform::AnswerOk, "Copy to Clipboard completed.");
    Click(form, "btnCopyList");
    EXPECT_EQ(ui::TheClipboard().GetText(), "WORK:GDP\r\nWORK:GNP\r\n");

    // The second search runs on the result's names.
    sent_.clear();
    // The first key is emptied so that only the new one makes the condition.
    Type(form, "txtKey2", "");
    Type(form, "txtKey4", "national");
    Click(form, "btnSearch");
    // The names found before, with bank and version, take the place of "*.*", so a series outside
    // the first result cannot come in.
    EXPECT_EQ(Commands(), Texts{"Search <Data Document No Bank Version Maximum 250 Respect No> "
                                "($label > 'national') Series WORK:GDP.A,WORK:GNP.A "
                                "SEARCH.NULL;"});
    EXPECT_EQ(form.Get("pnlStatus").caption, "Search Results, 1 Object");
    EXPECT_EQ(Cell(form, 2, 1), "GNP");

    // Nothing found: the box, and the grid keeps the result.
    Type(form, "txtKey4", "nothing like it");
    driver_->AnswerBox(platform::AnswerOk, "No matching objects found by Search.");
    Click(form, "btnSearch");
    EXPECT_EQ(Cell(form, 2, 1), "GNP");

    Click(form, "btnReset");
    EXPECT_EQ(Cell(form, 2, 1), "");
    // Reset gives back the full row count and the bank list as well as an empty grid, so the next
    // search starts from the banks again.
    EXPECT_EQ(form.Get<ui::Spread>("Spread").max_rows(), 250);
    EXPECT_TRUE(form.Get("lstBanks").enabled());
    EXPECT_EQ(BoxText(form, "txtKey4"), "");
    driver_->AnswerBox(platform::AnswerOk, "There are no objects to copy.");
    Click(form, "btnCopyList");
    Click(form, "btnClose");
    EXPECT_FALSE(Loaded(SearchFormName));
}

TEST_F(SearchTest, SaveListStoresTheChosenNames) {
    ui::Form& form = Show(SearchFormName);
    // With no search yet there are no rows, so the button gives a message and the save window does
    // not open.
    driver_->AnswerBox(platform::AnswerOk, "There are no objects to save.");
    Click(form, "btnSaveList");
    Type(form, "txtKey1", "product");
    Click(form, "btnSearch");
    driver_->OnModal(SaveListFormName, [this](ui::Form& save) {
        EXPECT_EQ(BoxText(save, "txtList"), "");
        // The blanks around the name must not reach the command, which is expected to read "LIST
        // found".
        Type(save, "txtList", " found ");
        Type(save, "txtLabl", "Men's products");
        // Ticking the version here adds ".A" to the saved names, and the check box in the search
        // window is expected to follow.
        Click(save, "chkVers");
        Click(save, "btnOK");
    });
    driver_->AnswerBox(platform::AnswerOk, "List found saved.");
    // Drops the search command already recorded, so that the comparison sees only what saving
    // sends.
    sent_.clear();
    Click(form, "btnSaveList");
    EXPECT_EQ(Commands(), Texts{"LIST found 'Men~'s products' = GDP.A,GNP.A;"});
    EXPECT_TRUE(On(form, "chkVers"));
    EXPECT_EQ(Members("found"), "GDP.A,GNP.A");
    std::int16_t status = 0;
    // Reads the label back from the engine: the command carries the apostrophe as ~' and the
    // stored label has it plain again.
    EXPECT_EQ(Trim(ServerLabel(session_, 12, "found", 200, status)), "Men's products");
    EXPECT_EQ(status, 0);

    // Only the selected rows when some are; the list name and label are offered again.
    form.Get<ui::Spread>("Spread").SetSelection(1, 2, 3, 2);
    driver_->OnModal(SaveListFormName, [this](ui::Form& save) {
        EXPECT_EQ(BoxText(save, "txtList"), "found");
        EXPECT_EQ(BoxText(save, "txtLabl"), "Men's products");
        Type(save, "txtList", "second");
        Click(save, "btnOK");
    });
    driver_->AnswerBox(platform::AnswerOk, "List second saved.");
    Click(form, "btnSaveList");
    // The block covers row 2 alone, which is GNP; the version is still written because that choice
    // was kept from the first save.
    EXPECT_EQ(Members("second"), "GNP.A");
    Click(form, "btnClose");
}

TEST_F(SearchTest, SaveOptionsSetsTheSearchSettingsFirst) {
    ui::Form& form = Show(SearchFormName);
    Click(form, "chkVers");
    // Asks for the current options to be stored, so a Set Search command goes out ahead of the
    // search itself.
    Click(form, "chkSave");
    Type(form, "txtKey1", "prices");
    Click(form, "btnSearch");
    EXPECT_EQ(Commands().front(), "Set Search Data Bank No Version;");
    // Storing is done once for each request: the box clears itself after the run.
    EXPECT_FALSE(On(form, "chkSave"));
    EXPECT_EQ(Cell(form, 2, 1), "CPI");
    // Reset reads the settings from the engine. The version box staying on shows that the Set
    // command took effect and was not just a state of the window.
    Click(form, "btnReset");
    EXPECT_TRUE(On(form, "chkVers")) << "the engine holds the setting now";
    Click(form, "btnClose");
}

// ---- Export and Import

TEST_F(ReportDialogsTest, AnExportedPrnFileIsImportedIntoAnotherBank) {
    Engine("SERIES GDP = 1, 2, 3;");
    // The third value has a decimal part, and the last comparison reads exactly that one after the
    // file was written and read back.
    Engine("SERIES CPI = 4, 5, 6.5;");
    const std::string file = (folder_ / "out.prn").string();
    ui::Form& out = Show(ExportFormName);
    EXPECT_EQ(out.caption, "Export Series Data To A File");
    // The window checks the names first and the file second. Each message stops the run, which is
    // why no command has been sent after both.
    driver_->AnswerBox(platform::AnswerOk, "Enter Series Name(s) to Export.");
    Click(out, "btnOK");
    Type(out, "txtNames", "gdp,cpi");
    driver_->AnswerBox(platform::AnswerOk, "Enter File Name to Export to.");
    Click(out, "btnOK");
    EXPECT_TRUE(Commands().empty());
    // The format decides which controls apply: TSD takes a text for missing values but no
    // orientation or tabs, and PRN the other way round.
    Choose(out, "lstFormat", "TSD");
    EXPECT_TRUE(out.Get("txtMissing").enabled());
    EXPECT_FALSE(out.Get("optRowsYes").enabled());
    EXPECT_FALSE(out.Get("chkTabs").enabled());
    Choose(out, "lstFormat", "PRN");
    EXPECT_FALSE(out.Get("txtMissing").enabled());
    EXPECT_TRUE(out.Get("chkTabs").enabled());
    // The engine's own default writes the dates down the rows: Names Across.
    EXPECT_TRUE(out.Get<ui::OptionButton>("optRowsYes").value());
    // This button is the one that writes "Rows" in the command; optRowsYes writes "Rows No", as
    // the next test shows for both.
    Click(out, "optRowsNo");
    Type(out, "txtFileName", file);
    Click(out, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Export <Format=PRN Rows Nodate No Noname No> gdp,cpi " +
                                env_->ServerPath(file) + ";"});
    EXPECT_FALSE(Loaded(ExportFormName));
    // The import below needs this file, so the test ends here if the export wrote none.
    ASSERT_TRUE(std::filesystem::exists(file));

    // Makes OTHER the primary bank, so the imported series go there and the originals in WORK stay
    // for the comparison.
    Engine("OPEN <PRIMARY> OTHER;");
    ui::Form& in = Show(ImportFormName);
    EXPECT_EQ(in.caption, "Import Series Data From A File");
    driver_->AnswerBox(platform::AnswerOk, "Enter File Name to Import from.");
    Click(in, "btnOK");
    Choose(in, "lstFormat", "PRN");
    EXPECT_TRUE(in.Get("chkNoDates").enabled());
    EXPECT_FALSE(in.Get("txtMissing").enabled());
    Type(in, "txtFileName", file);
    Click(in, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Import <PRN Nodate No> " + env_->ServerPath(file) + ";"});
    EXPECT_FALSE(Loaded(ImportFormName));
    EXPECT_EQ(Objects("OTHER"), "CPI,GDP");
    std::int16_t status = 0;
    // Comparing the two engine answers avoids depending on how a number is printed. The series
    // start in 1980, so 1982 is the third value, 6.5.
    EXPECT_EQ(Trim(ServerAssign(session_, "OTHER:CPI[1982]", status)),
              Trim(ServerAssign(session_, "WORK:CPI[1982]", status)));

    // A file that is not there: the engine's message and the window stays.
    ui::Form& again = Show(ImportFormName);
    Choose(again, "lstFormat", "PRN");
    Type(again, "txtFileName", (folder_ / "nosuch.prn").string());
    // The window sends the command without looking for the file itself, and the engine's failure
    // comes back as this box.
    driver_->AnswerBox(platform::AnswerOk);
    Click(again, "btnOK");
    EXPECT_TRUE(Loaded(ImportFormName));
    Click(again, "btnCancel");
}

TEST_F(ReportDialogsTest, ExportOrientationSurvivesItsSavedOptions) {
    Engine("SERIES GDP = 1, 2, 3;");
    // One orientation: the button clicked, the Set command that stores it, and how the written
    // file then begins.
    struct orientation_case {
        const char* button;
        const char* set;
        const char* first_line;  // of the file written
    };
    const orientation_case cases[] = {
        {"optRowsYes", "Set Export Format=PRN Rows No Nodate No Noname No;", "\"DATE\" \"GDP\""},
        {"optRowsNo", "Set Export Format=PRN Rows Nodate No Noname No;", "\"NAME\" 1980"},
    };
    for (const orientation_case& c : cases) {
        ui::Form& form = Show(ExportFormName);
        Choose(form, "lstFormat", "PRN");
        Click(form, c.button);
        // With the options stored by a command of their own, the Export after it has no option
        // block, so the file's layout depends on the engine having kept the settings.
        Click(form, "chkSaveOpts");
        Type(form, "txtNames", "gdp");
        // Each button writes to its own file, so the second pass cannot read what the first one
        // left.
        const std::string file = (folder_ / (std::string(c.button) + ".prn")).string();
        Type(form, "txtFileName", file);
        Click(form, "btnOK");
        EXPECT_EQ(Commands(), (Texts{c.set, "Export gdp " + env_->ServerPath(file) + ";"}))
            << c.button;
        std::ifstream written(file);
        std::string line;
        std::getline(written, line);
        // Searching backwards from position 0 matches only at the start of the line. "DATE"
        // followed by the series name means dates run down the file; "NAME" followed by a year
        // means they run across.
        EXPECT_EQ(line.rfind(c.first_line, 0), 0U) << c.button << ": " << line;
        ui::Form& again = Show(ExportFormName);
        // The window opened again must show the same button on, which proves that the stored Rows
        // setting is also read back the right way round.
        EXPECT_TRUE(again.Get<ui::OptionButton>(c.button).value()) << c.button;
        EXPECT_EQ(SelectedItem(again, "lstFormat"), "PRN");
        Click(again, "btnCancel");
    }
}

TEST_F(ReportDialogsTest, ExportOfXncGetsItsExtension) {
    Engine("SERIES GDP = 1, 2, 3;");
    ui::Form& form = Show(ExportFormName);
    Choose(form, "lstFormat", "XNC");
    Type(form, "txtNames", "gdp");
    // Has no extension on purpose: the command expected at the end has ".XNC" added to it.
    const std::string file = (folder_ / "series").string();
    Type(form, "txtFileName", file);
    driver_->AnswerFile((folder_ / "chosen.xnc").string());
    Click(form, "btnFiles");
    EXPECT_EQ(driver_->file_requests().back().title, "Select File To Export To");
    // The filter offers the chosen format's extension first and all files second.
    EXPECT_EQ(driver_->file_requests().back().filter,
              "XNC Files (*.XNC)|*.XNC|All files (*.*)|*.*");
    // The file box put its own choice in the field, so the bare name is typed again before
    // running.
    Type(form, "txtFileName", file);
    Click(form, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Export <Format=XNC Rows No Nodate No Noname No> gdp " +
                                env_->ServerPath(file + ".XNC") + ";"});
}

// ---- Print

TEST_F(ReportDialogsTest, PrintRunsItsListAndStaysForTheNextReport) {
    Engine("SERIES GDP = 1, 2, 3;");
    Engine("SERIES CPI = 4, 5, 6.5;");
    ui::Form& form = Show(PrintFormName);
    EXPECT_EQ(form.caption, "Print Series Data");
    EXPECT_EQ(form.Get("btnOK").caption, "Execute");
    EXPECT_TRUE(form.Get<ui::OptionButton>("optColumns").value());
    EXPECT_FALSE(form.Get("txtMargin").enabled());
    // With nothing typed the list holds just its blank entry, which does not count as an
    // expression, so the run stops here.
    driver_->AnswerBox(platform::AnswerOk, "At least one Print Expression is required.");
    Click(form, "btnOK");
    Type(form, "txtExpression", "gdp,cpi");
    // Typing into the last entry also adds the next blank one to the list box.
    EXPECT_EQ(Items(form, "lstExpression"), (Texts{"gdp,cpi", ""}));
    driver_->OnModal(PrintDetailFormName, [this](ui::Form& detail) {
        EXPECT_EQ(BoxText(detail, "txtExpression"), "gdp,cpi");
        // The detail window is on the first entry, so there is no previous one to go to.
        EXPECT_FALSE(detail.Get("btnPrevious").enabled());
        Type(detail, "txtLabel", "Level");
        Type(detail, "txtWidth", "12");
        // The decimals are emptied, so the items expected below have no Decimal option while
        // Width=12 appears.
        Type(detail, "txtDecimals", "");
        Click(detail, "btnClose");
    });
    Click(form, "btnDetail");
    Click(form, "btnOK");
    // One entry with two names becomes two items, each with the label and width set once in the
    // detail window. The margin is left out because the dates run down.
    const std::string command =
        "Print <Format=Columns Horizon=8000 Shift No> gdp 'Level' Width=12 Convert=Empty,"
        "cpi 'Level' Width=12 Convert=Empty;";
    EXPECT_EQ(Commands(), Texts{command});
    EXPECT_EQ(FlagsOf(command), ExecuteNoOutput);
    EXPECT_TRUE(Loaded(PrintFormName)) << "the window stays for the next report";
    EXPECT_EQ(form.window_state(), ui::WindowMinimized);
    // Output is switched off in the command's flags, yet the report must still arrive in the main
    // window's output.
    EXPECT_NE(host_.output.find("Level"), std::string::npos) << host_.output;

    // An empty entry before the last stops the run and is selected.
    sent_.clear();
    form.Get<ui::ListBox>("lstExpression").SetListIndex(0);
    // Inserting before the first entry leaves a blank that is not the last one, the one place
    // where a blank is an error.
    Click(form, "btnInsert");
    EXPECT_EQ(Items(form, "lstExpression"), (Texts{"", "gdp,cpi", ""}));
    form.Get<ui::ListBox>("lstExpression").SetListIndex(2);
    driver_->AnswerBox(platform::AnswerOk, "A Print Expression is required.");
    Click(form, "btnOK");
    EXPECT_TRUE(sent_.empty());
    // The last entry was selected before the run, so finding the first one selected shows that the
    // window went to the blank it complained about.
    EXPECT_EQ(form.Get<ui::ListBox>("lstExpression").list_index(), 0);
    Click(form, "btnDelete");
    // Enter in the expression box inserts rather than runs the report.
    form.Get<ui::ListBox>("lstExpression").SetListIndex(0);
    driver_->Type(form.Get("txtExpression"), "{ENTER}");
    EXPECT_EQ(Items(form, "lstExpression"), (Texts{"", "gdp,cpi", ""}));
    EXPECT_TRUE(sent_.empty());
    // Removes the blank that Enter inserted, which leaves the list as it was before.
    Click(form, "btnDelete");
    Click(form, "optRows");
    EXPECT_TRUE(form.Get("txtMargin").enabled());
    Click(form, "btnCancel");
    EXPECT_FALSE(Loaded(PrintFormName));
    // The detail window was only closed, and it must go together with the print window.
    EXPECT_FALSE(Loaded(PrintDetailFormName));
}

TEST_F(ReportDialogsTest, PrintOfDatesAcrossWithEveryTextRunsOnTheEngine) {
    Engine("SET FREQUENCY QUARTERLY;");
    Engine("SET PERIOD 1990Q1 1991Q4;");
    // Eight quarters make two years: 1 to 4 average 2.5 and 5 to 8 average 6.5. With three
    // decimals the report must show 2.500 and 6.500 beside quarterly values such as 4.000.
    Engine("SERIES GDP = 1, 2, 3, 4, 5, 6, 7, 8;");
    ui::Form& form = Show(PrintFormName);
    Click(form, "optRows");
    Click(form, "chkMixedFreq");
    Type(form, "txtHeading", "Men's table");
    Type(form, "txtConvHeading", "Years");
    Type(form, "txtFootnote", "Source: office");
    Type(form, "txtExpression", "gdp");
    driver_->OnModal(PrintDetailFormName, [this](ui::Form& detail) {
        Type(detail, "txtSubHeading", "Quarters");
        Type(detail, "txtDecimals", "3");
        // A click turns the box over, so it is clicked only when it is off; otherwise the method
        // and frequency chosen next would be lost.
        if (!Checked(detail, "chkConvert")) Click(detail, "chkConvert");
        Choose(detail, "lstMethod", "Average");
        Choose(detail, "lstFrequency", "Annual");
        Click(detail, "btnClose");
    });
    Click(form, "btnDetail");
    Click(form, "btnOK");
    // Stops the test if the number of commands is wrong, since front() on an empty list is
    // undefined.
    ASSERT_EQ(Commands().size(), 1U);
    EXPECT_EQ(Commands().front(),
              "Print <Format=Rows Horizon=8000 Margin=20 Mixed Shift No> Heading='Men~'s table' "
              "Subheading=\"Quarters\" gdp Decimal=3 Convert=Average Annual "
              "Convhead='Years' Footnote='Source: office';");
    // Every text in its place, the yearly averages among the quarters, three decimals.
    for (const char* shown :
         {"Men's table", "Quarters", "Years", "Source: office", "4.000", "2.500", "6.500"})
        EXPECT_NE(host_.echoed.find(shown), std::string::npos) << shown << "\n" << host_.echoed;
    EXPECT_EQ(host_.echoed.find(" ** "), std::string::npos) << host_.echoed;
    Click(form, "btnCancel");
}

TEST_F(ReportDialogsTest, PrintIndexAddsNamesUpToSeventyEntries) {
    ui::Form& form = Show(PrintFormName);
    for (int i = 1; i <= 68; ++i) {
        auto& list = form.Get<ui::ListBox>("lstExpression");
        // Selects the last entry before typing, so each text fills the blank and a new one is
        // added; otherwise the same entry would be overwritten 68 times.
        list.SetListIndex(list.list_count() - 1);
        Type(form, "txtExpression", "e" + std::to_string(i));
    }
    auto& list = form.Get<ui::ListBox>("lstExpression");
    EXPECT_EQ(list.list_count(), 69);
    // The blank entry is selected, so the first name picked fills it and is no extra entry. That
    // leaves one place for the other four names.
    list.SetListIndex(68);
    env_->pick = [](SelectorRequest& request) {
        EXPECT_EQ(request.kind, 2);
        EXPECT_EQ(request.flags, SelectorWithBank | SelectorWithVersion);
        // Five names for two places: A and B get in and the message announces that the rest are
        // ignored.
        request.result = "WORK:A.A,WORK:B.A,WORK:C.A,WORK:D.A,WORK:E.A";
        return request.result;
    };
    driver_->AnswerBox(platform::AnswerOk,
                       "Maximum of 70 Print Expressions have been entered.  Extra Series "
                       "selected will be ignored.");
    Click(form, "btnIndex");
    EXPECT_EQ(list.list_count(), 70);
    EXPECT_EQ(list.List(68), "work:a.a");
    EXPECT_EQ(list.List(69), "work:b.a");
    // Full now: the selector is asked for one name.
    env_->pick = [](SelectorRequest& request) {
        // With no room for more entries, a picked name can only go into the selected one, so the
        // flags differ from those of the earlier request.
        EXPECT_EQ(request.flags, 14);
        return std::string();
    };
    Click(form, "btnIndex");
    // Insert cannot make room when all 70 entries are used, and the message is the shorter one
    // because no names are being dropped.
    driver_->AnswerBox(platform::AnswerOk, "Maximum of 70 Print Expressions have been entered.");
    Click(form, "btnInsert");
    Click(form, "btnCancel");
}

// ---- Tabulate, Write and Tell

TEST_F(ReportDialogsTest, TellShowsTheMessageInTheOutput) {
    std::string shown;
    // The original function is copied first and captured by value. A call through env_->ports.run
    // inside the new one would call itself without end.
    auto run = env_->ports.run;
    env_->ports.run = [&shown, run](const std::string& command, int flags, bool& failed) {
        const std::string output = run(command, flags, failed);
        shown += output;
        return output;
    };
    ui::Form& form = Show(TellFormName);
    EXPECT_EQ(form.caption, "Display (Tell) A Message");
    Type(form, "txtMessage", "Men's work is done");
    Click(form, "btnOK");
    // The apostrophe is written as ~' for the engine, and the output checked below has the plain
    // one.
    EXPECT_EQ(Commands(), Texts{"Tell Indent=0 'Men~'s work is done';"});
    EXPECT_FALSE(Loaded(TellFormName));
    EXPECT_NE(shown.find("Men's work is done"), std::string::npos) << shown;
}

TEST_F(ReportDialogsTest, WriteReachesItsFileAndNeedsNamesOrACompare) {
    Engine("SERIES GDP = 5, 6, 7;");
    ui::Form& form = Show(WriteFormName);
    EXPECT_EQ(SelectedItem(form, "lstObjType"), "Series");
    EXPECT_EQ(env_->selector.kind, 2);
    driver_->AnswerBox(platform::AnswerOk,
                       "A Compare Criterion and/or Names for the Write command must be "
                       "specified.");
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
    // The missing part gets the focus, so the user can type the names at once.
    EXPECT_EQ(form.active_control(), &form.Get("txtNames"));
    // The engine's own settings: the current period and case respected.
    EXPECT_TRUE(Checked(form, "chkCurrent"));
    EXPECT_TRUE(Checked(form, "chkRespect"));
    Type(form, "txtNames", "gdp");
    Choose(form, "lstObjType", "List");
    EXPECT_EQ(BoxText(form, "txtNames"), "") << "another type empties the names";
    Choose(form, "lstObjType", "Series");
    Click(form, "chkData");
    EXPECT_TRUE(Checked(form, "chkDocument")) << "one of data and documentation stays";
    // Data goes back on before documentation goes off, since one of the two has to stay on. The
    // command then reads "Data Document No".
    Click(form, "chkData");
    Click(form, "chkDocument");
    Type(form, "txtNames", "g*");
    const std::string file = (folder_ / "report.lst").string();
    Type(form, "txtFileName", file);
    Click(form, "btnOK");
    ASSERT_EQ(Commands().size(), 1U);
    // Apart from the changes made above, this text shows the options the window starts with, such
    // as the item, column and page numbers.
    EXPECT_EQ(Commands().front(),
              "Write <Data Document No Eformat No Current Strip No Items=20 Columns=250 Page=1 "
              "Maximum=25000 Respect Append No> Series g* " +
                  env_->ServerPath(file) + ";");
    EXPECT_FALSE(Loaded(WriteFormName));
    std::ifstream written(file);
    // Reads the whole file at once, so the search below does not depend on the line a value is on.
    const std::string text((std::istreambuf_iterator<char>(written)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("7.00"), std::string::npos) << text;
}

// The format, header and footnote boxes hold the engine's own layout items ($ words, fields,
// quoted texts, nT, nX and "/"), which reach it as typed.
TEST_F(ReportDialogsTest, WriteLaysObjectsOutInTheFormatItsBoxesHold) {
    Engine("SET PERIOD 1990 1992;");
    Engine("SERIES GDP 'Gross product' = 5, 6, 7.25;");
    ui::Form& form = Show(WriteFormName);
    Type(form, "txtNames", "gdp");
    Type(form, "txtCompare", "$CAPTION = 'Gross product'");
    // The caption is placed at column 10: GDP and six blanks fill the first nine, which gives the
    // text searched for below. The "/" starts a new line for the data.
    Type(form, "txtFormat", "$NAME, 10T, $CAPTION, /, $DATA");
    Type(form, "txtHeader", "'Our list'");
    if (Checked(form, "chkDocument")) Click(form, "chkDocument");
    Click(form, "btnOK");
    ASSERT_EQ(Commands().size(), 1U);
    // The search starts at the end of the option block, so this test checks the condition, names,
    // format and header but leaves the options to the test before.
    EXPECT_NE(Commands().front().find("> ($CAPTION = 'Gross product') Series gdp "
                                      "($NAME, 10T, $CAPTION, /, $DATA) ('Our list');"),
              std::string::npos)
        << Commands().front();
    EXPECT_FALSE(Loaded(WriteFormName));
    for (const char* shown : {"Our list", "GDP      Gross product", "7.25"})
        EXPECT_NE(host_.echoed.find(shown), std::string::npos) << shown << "\n" << host_.echoed;
    EXPECT_EQ(host_.echoed.find(" ** "), std::string::npos) << host_.echoed;
}

TEST_F(ReportDialogsTest, TabulateChecksItsPartsAndComposesTheTable) {
    // The command text as composed; the engine is not asked.
    env_->ports.run = [this](const std::string& command, int flags, bool& failed) {
        // The replaced run function still records text and flags, because Commands() reads them
        // from there.
        sent_.push_back(command);
        flags_.push_back(flags);
        // The window takes this as success and closes; without it the flag would keep whatever
        // value the caller gave it.
        failed = false;
        return std::string();
    };
    ui::Form& form = Show(TabulateFormName);
    EXPECT_EQ(form.caption, "Print Cross-Tabulation Table");
    driver_->AnswerBox(platform::AnswerOk, "Enter Fixed part of Series Names.");
    Click(form, "btnOK");
    Type(form, "txtName", "CPI_");
    // The three parts are checked in the order fixed, rows, columns, and each run stops at the
    // first one missing.
    driver_->AnswerBox(platform::AnswerOk, "Enter the Row-specific part of Series Names.");
    Click(form, "btnOK");
    Type(form, "txtRows", "US,UK");
    driver_->AnswerBox(platform::AnswerOk, "Enter the Column-specific part of Series Names.");
    Click(form, "btnOK");
    EXPECT_EQ(form.active_control(), &form.Get("txtColumns"));
    EXPECT_TRUE(Commands().empty());
    Type(form, "txtColumns", "A,B");
    Type(form, "txtHeading", "Prices");
    Type(form, "txtBaseDate", "1990");
    Type(form, "txtDeflator", "gdpdef");
    // An emptied margin leaves its option out, so the block holds "Convert No" alone.
    Type(form, "txtMargin", "");
    Click(form, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Tabulate <Convert No> Heading='Prices' CPI_ US,UK By A,B "
                                "Basedate 1990 Deflator gdpdef;"});
    EXPECT_FALSE(Loaded(TabulateFormName));
}

TEST_F(ReportDialogsTest, TabulateTableComesFromTheEngine) {
    Engine("SET PERIOD 1990 1992;");
    Engine("SERIES CPI_USA = 1, 2, 3; SERIES CPI_USB = 4, 5, 6;");
    // A series name is the fixed part, a row and a column together: CPI_ with UK and B is CPI_UKB.
    // The averages over three years are 2, 5, 8 and 11, one for each cell of the table.
    Engine("SERIES CPI_UKA = 7, 8, 9; SERIES CPI_UKB = 10, 11, 12;");
    ui::Form& form = Show(TabulateFormName);
    Type(form, "txtName", "CPI_");
    Type(form, "txtRows", "US,UK");
    Type(form, "txtColumns", "A,B");
    Type(form, "txtHeading", "Prices");
    Type(form, "txtFootnote", "Men's note");
    Type(form, "txtMargin", "20");
    // One value a cell: the average over the period.
    if (!Checked(form, "chkConvert")) Click(form, "chkConvert");
    Click(form, "btnOK");
    // With the box on, the option is written as plain "Convert", where the test before has
    // "Convert No".
    EXPECT_EQ(Commands(), Texts{"Tabulate <Margin=20 Convert> Heading='Prices' CPI_ US,UK By A,B "
                                "Footnote='Men~'s note';"});
    EXPECT_FALSE(Loaded(TabulateFormName));
    for (const char* shown : {"Prices", "Men's note", "2.00", "5.00", "8.00", "11.00"})
        EXPECT_NE(host_.echoed.find(shown), std::string::npos) << shown << "\n" << host_.echoed;
    EXPECT_EQ(host_.echoed.find(" ** "), std::string::npos) << host_.echoed;
}

// ---- Structure and Document

TEST_F(ReportDialogsTest, AStructureDefinedIsReadBackByBothDialogs) {
    ui::Form& form = Show(StructureFormName);
    EXPECT_EQ(form.caption, "Create Documentation Structure");
    EXPECT_EQ(SelectedItem(form, "lstObjType"), "Series");
    EXPECT_EQ(form.Get<ui::ListBox>("lstNames").list_count(), 33);
    // No structure has been stored for Series yet, so asking for it gives this message and leaves
    // the window usable.
    driver_->AnswerBox(platform::AnswerOk, "SERIES.NULL Documentation Structure Not Found.");
    Click(form, "btnRetrieve");
    Type(form, "txtName", "SOURCE");
    Type(form, "txtLabel", "Data source, national");
    Choose(form, "lstFormat", "Alphanumeric");
    Type(form, "txtLength", "40");
    form.Get<ui::ListBox>("lstNames").SetListIndex(1);
    Type(form, "txtName", "DECIMALS");
    Choose(form, "lstFormat", "Integer");
    // Nine is more than an integer field may have, which stops the run and puts the focus on the
    // length.
    Type(form, "txtLength", "9");
    EXPECT_EQ(form.Get<ui::ListBox>("lstNames").List(1), "DECIMALS");
    driver_->AnswerBox(platform::AnswerOk, "Maximum Length for Integer Fields is 5.");
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(form.active_control(), &form.Get("txtLength"));
    // A length of 0 is accepted, and the command expected below writes DECIMALS with a length of
    // 5.
    Type(form, "txtLength", "0");
    // Moving DECIMALS up and back again, then inserting before it.
    Click(form, "btnArrUp");
    EXPECT_EQ(form.Get<ui::ListBox>("lstNames").List(0), "DECIMALS");
    Click(form, "btnArrDown");
    Click(form, "btnInsert");
    // The insert put a blank at index 1, so DECIMALS moved to 2; the delete that follows takes the
    // blank away again.
    EXPECT_EQ(form.Get<ui::ListBox>("lstNames").List(2), "DECIMALS");
    Click(form, "btnDelete");
    Click(form, "btnOK");
    // The label contains a comma, and the quotes keep it in one piece; DECIMALS has no label, so
    // none is written for it.
    EXPECT_EQ(Commands(), Texts{"Structure < VERSION=NULL > Series SOURCE 'Data source, "
                                "national' 40 A,DECIMALS 5 I;"});
    EXPECT_FALSE(Loaded(StructureFormName));

    ui::Form& again = Show(StructureFormName);
    Click(again, "btnRetrieve");
    // The window was opened anew, so this name comes from what the engine stored.
    EXPECT_EQ(again.Get<ui::ListBox>("lstNames").List(0), "SOURCE");
    EXPECT_EQ(BoxText(again, "txtLabel"), "Data source, national");
    EXPECT_EQ(BoxText(again, "txtLength"), "40");
    Click(again, "btnCancel");

    // The document window reads the same structure and documents two series with one command.
    Engine("SERIES GDP = 1, 2, 3;");
    Engine("SERIES GNP = 4, 5, 6;");
    ui::Form& doc = Show(DocumentFormName);
    EXPECT_EQ(doc.Get("fraDocFields").caption, "Documentation Fields For Series Objects");
    EXPECT_EQ(Items(doc, "lstFields"), (Texts{"SOURCE", "DECIMALS"}));
    // The first field is selected at the start and its label is shown, again with the comma
    // intact.
    EXPECT_EQ(doc.Get("lblFieldLabel").caption, "Label: Data source, national");
    driver_->AnswerBox(platform::AnswerOk, "No Documentation Field Values have been entered.");
    Type(doc, "txtName", "gdp,gnp");
    Click(doc, "btnOK");
    EXPECT_FALSE(doc.Get("btnRetrieve").enabled()) << "two names: nothing to retrieve";
    Type(doc, "txtValue", "Men's accounts");
    Choose(doc, "lstFields", "DECIMALS");
    Type(doc, "txtValue", "1-a");
    EXPECT_EQ(BoxText(doc, "txtValue"), "1") << "a number field refuses '-' inside and letters";
    Click(doc, "btnOK");
    // One command documents both series. The text value is quoted and the number is not, following
    // the formats given in the structure.
    EXPECT_EQ(Commands(), Texts{"Document Series gdp,gnp (SOURCE='Men~'s accounts', DECIMALS=1);"});
    EXPECT_FALSE(Loaded(DocumentFormName));

    ui::Form& back = Show(DocumentFormName);
    // The second of the two names is read back, so the values must have been stored for both and
    // not just for the first.
    Type(back, "txtName", "gnp");
    EXPECT_TRUE(back.Get("btnRetrieve").enabled());
    Click(back, "btnRetrieve");
    EXPECT_EQ(BoxText(back, "txtValue"), "Men's accounts");
    Choose(back, "lstFields", "DECIMALS");
    EXPECT_EQ(BoxText(back, "txtValue"), "1");
    Click(back, "btnCancel");
}

TEST_F(ReportDialogsTest, DocumentWithoutAStructureRefusesToRun) {
    ui::Form& doc = Show(DocumentFormName);
    Choose(doc, "lstObjType", "Model");
    // The structure made in the test before was for Series. Model has none here, so the list shows
    // a placeholder and the input boxes stay off.
    EXPECT_EQ(Items(doc, "lstFields"), Texts{"(no structure)"});
    EXPECT_FALSE(doc.Get("txtName").enabled());
    EXPECT_FALSE(doc.Get("txtValue").enabled());
    driver_->AnswerBox(platform::AnswerOk,
                       "Documentation Structure must be defined before Objects can be "
                       "Documented.");
    Click(doc, "btnOK");
    EXPECT_TRUE(Commands().empty());
    // The structure window from here: its OK hides it and the document window reloads.
    driver_->OnModal(StructureFormName, [this](ui::Form& structure) {
        // The structure window opens on the type the document window has chosen, so the user
        // defines the structure that was missing.
        EXPECT_EQ(SelectedItem(structure, "lstObjType"), "Model");
        Type(structure, "txtName", "AUTHOR");
        Click(structure, "btnOK");
    });
    // Set up before the click: opened from here, the window looks up Model's structure by itself
    // and reports that there is none yet.
    driver_->AnswerBox(platform::AnswerOk, "MODEL.NULL Documentation Structure Not Found.");
    Click(doc, "btnStructure");
    EXPECT_FALSE(Loaded(StructureFormName));
    // The field just defined replaces the placeholder without the document window being opened
    // again.
    EXPECT_EQ(Items(doc, "lstFields"), Texts{"AUTHOR"});
    EXPECT_TRUE(doc.Get("txtValue").enabled());
    Click(doc, "btnCancel");
}

// ---- Picture conversion

TEST_F(ReportDialogsTest, MetaShiftRunsTheConverterAndRefusesBadSizes) {
    // A stand-in converter first on PATH: it shows its arguments and fails on a source "bad".
    const std::filesystem::path bin = folder_ / "bin";
    std::filesystem::create_directories(bin);
    {
        // The inner block closes the file before the script is run, so its text is complete on
        // disk.
        std::ofstream script(bin / "metashift");
        script << "#!/bin/sh\necho converted: \"$@\"\ncase \"$1\" in bad*) exit 2;; esac\n";
    }
    // A file written through a stream is not executable by itself, and the shell command would
    // fail to start it.
    std::filesystem::permissions(bin / "metashift", std::filesystem::perms::owner_all);
    // Copied into a string, because the pointer from getenv may no longer be good once setenv
    // changes the variable.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    ui::Form& form = Show(MetaShiftFormName);
    EXPECT_EQ(form.caption, "Convert EMF to JPG");
    EXPECT_EQ(SelectedItem(form, "cmbQuality"), "70");
    driver_->AnswerBox(platform::AnswerOk, "Enter the source file");
    Click(form, "btnOK");
    Type(form, "txtSource", "chart");
    // The widths and heights tried are one step past a limit: 99 is just under 100 and 1201 just
    // over 1200.
    Type(form, "txtWidth", "99");
    driver_->AnswerBox(platform::AnswerOk, "Enter an integer width between 100 and 1600");
    Click(form, "btnOK");
    EXPECT_EQ(form.active_control(), &form.Get("txtWidth"));
    Type(form, "txtWidth", "640");
    Type(form, "txtHeight", "1201");
    driver_->AnswerBox(platform::AnswerOk, "Enter an integer height between 100 and 1200");
    Click(form, "btnOK");
    // The script prints this word whenever it runs, so its absence shows that the refused sizes
    // stopped the window before the converter.
    EXPECT_EQ(host_.output.find("converted:"), std::string::npos) << "nothing ran";
    // An empty height is allowed, and the arguments expected below have -x 640 for the width and
    // nothing for the height.
    Type(form, "txtHeight", "");
    Choose(form, "cmbQuality", "90");
    Click(form, "btnOK");
    EXPECT_FALSE(Loaded(MetaShiftFormName));
    EXPECT_NE(host_.output.find("converted: chart.EMF -m JPG -q 90 -x 640"), std::string::npos)
        << host_.output;

    ui::Form& again = Show(MetaShiftFormName);
    // The name becomes bad.EMF, which matches the script's bad* pattern and makes it exit with 2.
    // The window reports that and stays open.
    Type(again, "txtSource", "bad");
    driver_->AnswerBox(platform::AnswerOk, "Convert EMF to JPG failed");
    Click(again, "btnOK");
    EXPECT_TRUE(Loaded(MetaShiftFormName));
    // The tag keeps the whole request as text: the empty target is a pair of quotes and the two
    // empty sizes are 0.
    EXPECT_EQ(again.tag, "MetaShift \"bad.EMF\" \"\" JPG 70 0 0;");
    Click(again, "btnCancel");
    // The environment belongs to the whole process, so the old PATH is put back for the tests that
    // run after this one.
    setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace quorin::frontend::dialogs
