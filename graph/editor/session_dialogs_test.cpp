// The engine settings dialog, the open-bank dialog and the object selector driven headless
// against the real engine: the commands the engine receives, its answers as the dialogs show
// them, and the parses of its output.
#include "graph/editor/session_dialogs.h"

#include <filesystem>

#include "graph/editor/chart_test_util.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

using testing::ChartSessionTest;

// The commands an exchange carried, recorded on their way to the client link.
class SessionDialogsTest : public ChartSessionTest {
  protected:
    // The base fixture comes first, since the connection and dialog driver come from it. The
    // series are stored before the exchange port is replaced, so this set-up command is not in
    // sent_ and cannot satisfy a later Sent check.
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal assertion inside the base SetUp returns from that function alone, so without
        // this test the rest would run on a half-built fixture.
        if (HasFatalFailure()) return;
        ConnectLocal();
        std::string result;
        // The tests rely on these values: the annual range 1980 to 1995 shows as 80A1 and 95A1,
        // two labels share "gross" and "product", and CPI is the one series whose name starts with
        // C.
        ASSERT_TRUE(connection_->Execute(
            "SET FREQ ANNUAL; SET PERIOD 1980 1995; SERIES GDP 'gross domestic product' = 1, 2, 3; "
            "SERIES GNP 'gross national product' = 4, 5, 6; SERIES CPI 'consumer prices' = 1, 1, "
            "1;",
            result, false));
        SrvHandle* handle = nullptr;
        connection_->GetHSRV(handle);
        // The port records the command and then passes it on to the engine, so the tests see real
        // answers. The lambda holds this fixture and the handle, so both must outlive its use by
        // the connection.
        connection_->SetExchangePort([this, handle](const char* command, std::uint16_t size1,
                                                    char* output, std::uint16_t size2,
                                                    char* request, std::int16_t* mode) {
            sent_.emplace_back(command);
            // SrvExecute takes the address of a handle, and the captured one is const inside this
            // lambda, so a local copy is passed.
            SrvHandle* h = handle;
            return SrvExecute(&h, command, size1, output, size2, request, mode);
        });
    }
    // The match is on the whole command, closing semicolon included. Because the record grows
    // through the test, a false answer means the command was not sent at any point since SetUp.
    bool Sent(const std::string& command) const {
        for (const std::string& s : sent_)
            if (s == command) return true;
        return false;
    }
    // Asks the engine itself rather than a dialog's list. A blank follows each name, so two banks
    // read "WORK SUPPORT " with a blank at the end.
    std::string BankNames() {
        std::string names;
        for (const std::string& e : parseBankList(Run("QUERY BANKS;", false)))
            names += bankOfEntry(e) + " ";
        return names;
    }
    static ui::TextBox& Text(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }
    std::vector<std::string> sent_;
};

TEST_F(SessionDialogsTest, SettingsShowTheEngineAndOkSetsTheRange) {
    // Starts as true so that the later check for false proves the dialog's own answer.
    bool changed = true;
    // The handler is registered before the dialog is shown, because showSettingsDialog does not
    // return until the dialog closes. The handler must therefore end by closing it.
    driver_->OnModal(SettingsFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Quorin Settings");
        EXPECT_EQ(form.Get<ui::ComboBox>("cboFreq").text(), "Annual");
        EXPECT_EQ(Text(form, "txtFrom").text(), "80A1");
        EXPECT_EQ(Text(form, "txtTo").text(), "95A1");
        auto& banks = form.Get<ui::ListBox>("lstBanks");
        ASSERT_EQ(banks.list_count(), 2);
        // Fourteen characters cover the name (4), the TAB (1), the file (8) and the blank (1). The
        // rest of the line is the engine's wording and is not compared.
        EXPECT_EQ(banks.List(0).substr(0, 14), "WORK\tWORK.BNK ");
        EXPECT_EQ(banks.list_index(), 0);
        EXPECT_FALSE(form.Get("btnClose").enabled()) << "WORK cannot be closed";
        driver_->Choose(banks, 1);
        EXPECT_FALSE(form.Get("btnClose").enabled()) << "nor SUPPORT";
        driver_->Click(form.Get("btnOK"));
    });
    changed = showSettingsDialog(*connection_);
    EXPECT_FALSE(changed) << "nothing was edited";
    EXPECT_TRUE(Sent("STORE <OPTIONS NO ARGS NO BANKS YES> BANKS__;"));
    EXPECT_TRUE(Sent("TELL '#(CURRENT PERIOD START) #(CURRENT PERIOD END) #(CURRENT FREQUENCY)';"));
    EXPECT_EQ(Spooled().find("QUERY BANKS"), std::string::npos) << "unspooled";

    // A refused range shows the engine's message and keeps the dialog with what was typed.
    driver_->OnModal(SettingsFormName, [&](ui::Form& form) {
        driver_->Choose(form.Get("cboFreq"), "Quarterly");
        Text(form, "txtFrom").SetText("1990:7");
        Text(form, "txtTo").SetText("1999:4");
        // The answer is queued before the click that raises the box. Quarter 7 does not exist, so
        // the engine refuses 1990:7.
        driver_->AnswerBox(platform::AnswerOk, "This date is not valid");
        driver_->Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible());
        EXPECT_EQ(Text(form, "txtFrom").text(), "1990:7");
        // Just the start is typed again. The frequency and the end kept from the refused attempt
        // complete the command checked below, with Quarterly sent as its letter Q.
        Text(form, "txtFrom").SetText("1990:1");
        driver_->Click(form.Get("btnOK"));
        EXPECT_FALSE(form.visible());
    });
    changed = showSettingsDialog(*connection_);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(Sent("SET FREQUENCY Q; SET PERIOD 1990:1 1999:4;"));
    // The engine is asked as well, since a recorded command shows what was sent and not that it
    // took effect. Nine characters are the length of QUARTERLY; what follows is dropped.
    EXPECT_EQ(Run("TELL '#(CURRENT FREQUENCY)';", false).substr(0, 9), "QUARTERLY");
}

TEST_F(SessionDialogsTest, OpeningAndClosingBanksAndCancelRestores) {
    // Opened as primary (protected greyed meanwhile), then closed: OK reports a change.
    driver_->OnModal(SettingsFormName, [&](ui::Form& form) {
        // The inner handler is registered from the outer one, ahead of the btnOpen click that
        // shows the second dialog. That click returns once the inner dialog has closed, so the
        // bank list can be checked straight after it.
        driver_->OnModal(OpenBankFormName, [&](ui::Form& open) {
            EXPECT_EQ(open.Get<ui::CheckBox>("chkAutoSearch").value(), 1);
            // The file box is still empty here. The message this click raises is answered by the
            // box queued in the outer handler before btnOpen is clicked.
            driver_->Click(open.Get("btnOK"));
            EXPECT_TRUE(open.visible()) << "a file is required";
            // Primary and protected exclude each other: setting one greys the other and clearing
            // it frees the other again. The last SetValue leaves primary on, which gives PRIMARY
            // ON PROTECT OFF in the command.
            open.Get<ui::CheckBox>("chkPrimary").SetValue(1);
            EXPECT_FALSE(open.Get("chkProtected").enabled());
            open.Get<ui::CheckBox>("chkPrimary").SetValue(0);
            EXPECT_TRUE(open.Get("chkProtected").enabled());
            open.Get<ui::CheckBox>("chkPrimary").SetValue(1);
            Text(open, "txtFile").SetText("mine.bnk");
            Text(open, "txtLabel").SetText("my bank");
            driver_->AnswerBox(platform::AnswerOk, "Creating the bank file");
            driver_->Click(open.Get("btnOK"));
        });
        driver_->AnswerBox(platform::AnswerOk, "Bank file name is required.");
        driver_->Click(form.Get("btnOpen"));
        auto& banks = form.Get<ui::ListBox>("lstBanks");
        ASSERT_EQ(banks.list_count(), 3);
        EXPECT_EQ(bankOfEntry(banks.List(0)), "MINE");
        EXPECT_NE(banks.List(0).find("primary"), std::string::npos) << banks.List(0);
        EXPECT_TRUE(form.Get("btnClose").enabled());
        driver_->Click(form.Get("btnClose"));
        EXPECT_EQ(banks.list_count(), 2);
        driver_->Click(form.Get("btnOK"));
    });
    // The bank list ends as it began, with two entries, yet the answer is true: opening or closing
    // counts as a change even when the net effect is nothing.
    EXPECT_TRUE(showSettingsDialog(*connection_)) << "a bank was closed";
    EXPECT_TRUE(Sent("OPEN <AUTO ON PRIMARY ON PROTECT OFF MULTIPLE OFF> \"mine.bnk\" 'my bank';"));
    EXPECT_TRUE(Sent("CLOSE MINE;"));
    EXPECT_FALSE(Sent("SET FREQUENCY A; SET PERIOD 80A1 95A1;")) << "no range change";

    // A refused OPEN keeps the open-bank dialog with what was typed; Cancel sends RESTORE.
    driver_->OnModal(SettingsFormName, [&](ui::Form& form) {
        driver_->OnModal(OpenBankFormName, [&](ui::Form& open) {
            Text(open, "txtFile").SetText("/nonexistent/dir/x.bnk");
            driver_->AnswerBox(platform::AnswerOk, "cannot be found or created");
            driver_->Click(open.Get("btnOK"));
            EXPECT_TRUE(open.visible());
            EXPECT_EQ(Text(open, "txtFile").text(), "/nonexistent/dir/x.bnk");
            open.Get<ui::CheckBox>("chkProtected").SetValue(1);
            EXPECT_FALSE(open.Get("chkPrimary").enabled());
            // The file exists by now, created in the first half of this test, so the engine
            // reports its stored label instead of creating it. The label box is left empty, so the
            // command goes from the file straight to AS OTHER.
            Text(open, "txtFile").SetText("mine.bnk");
            Text(open, "txtAlias").SetText("OTHER");
            // The engine tells what it opened.
            driver_->AnswerBox(platform::AnswerOk, "Bank label: my bank");
            driver_->Click(open.Get("btnOK"));
            EXPECT_FALSE(open.visible());
        });
        driver_->Click(form.Get("btnOpen"));
        EXPECT_EQ(form.Get<ui::ListBox>("lstBanks").list_count(), 3);
        driver_->Click(form.Get("btnCancel"));
    });
    // A bank was opened, but Cancel undoes it through the list stored under BANKS__, so the dialog
    // reports no change.
    EXPECT_FALSE(showSettingsDialog(*connection_));
    EXPECT_TRUE(Sent("OPEN <AUTO ON PRIMARY OFF PROTECT ON MULTIPLE OFF> \"mine.bnk\" AS OTHER;"));
    EXPECT_TRUE(Sent("RESTORE BANKS__;"));
    EXPECT_EQ(BankNames(), "WORK SUPPORT ") << "the banks of the dialog's start";
}

TEST_F(SessionDialogsTest, OpenBankCommandAndCancel) {
    struct open_case {
        OpenBankRequest request;
        const char* command;
    };
    // The fields follow the struct's order: file, label, alias, then autoSearch, primary, protect
    // and multiple. Empty label and alias leave out their clauses, while the four options are
    // written out as ON or OFF in both cases.
    const open_case cases[] = {
        {{"a b.bnk", "", "", true, false, false, false},
         "OPEN <AUTO ON PRIMARY OFF PROTECT OFF MULTIPLE OFF> \"a b.bnk\";"},
        {{"x.bnk", "L", "N", false, true, false, true},
         "OPEN <AUTO OFF PRIMARY ON PROTECT OFF MULTIPLE ON> \"x.bnk\" 'L' AS N;"},
    };
    for (const open_case& c : cases)
        EXPECT_EQ(openBankCommand(c.request), c.command);
    driver_->OnModal(OpenBankFormName, [&](ui::Form& open) {
        Text(open, "txtFile").SetText("x.bnk");
        driver_->Close(open);
    });
    // Closing must not call run: an empty std::function throws when called. The typed file is
    // dropped and the answer is "".
    EXPECT_EQ(showOpenBankDialog(nullptr), "");
}

TEST_F(SessionDialogsTest, ParsesOfOtherShapesPassOverWhatTheyCannotRead) {
    const EngineRange range = parseEngineRange("  1990:1   1999:4 QUARTERLY\r\n");
    EXPECT_EQ(range.from, "1990:1");
    EXPECT_EQ(range.to, "1999:4");
    EXPECT_EQ(range.frequencyLetter, 'Q');
    EXPECT_EQ(parseEngineRange("").frequencyLetter, 0);
    // The first entry stands on the same line as "banks:". Its quotes are removed and the blank
    // inside the file name is kept. The blank line, B without a file and D with an unclosed quote
    // are passed over, which leaves A and C.
    const std::vector<std::string> banks = parseBankList(
        "header\r\nbanks:    A   'my file.bnk'  primary\r\n  \r\nB\r\n  C c.bnk\r\n  D \"d");
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0], "A\tmy file.bnk primary");
    EXPECT_EQ(banks[1], "C\tc.bnk ");
    EXPECT_TRUE(parseBankList("").empty());
    EXPECT_EQ(describeIndexOutput("SERIES   GDP    17 DEC 2026 \r\n"
                                  "    ANNUAL Data for    3 periods from 1980  to 1982 \r\n"
                                  "    gross domestic product\r\n"),
              "Last updated 17 DEC 2026\r\ngross domestic product\r\nANNUAL data from 1980 to "
              "1982");
    EXPECT_EQ(describeIndexOutput(""), "");
    // The heading before SERIES is skipped. With no further lines the label, frequency and dates
    // stay empty, but the fixed words between them are still written.
    EXPECT_EQ(describeIndexOutput("heading\r\nSERIES X 1 JAN 2000\r\n"),
              "Last updated 1 JAN 2000\r\n data from  to ");
}

TEST_F(SessionDialogsTest, SelectorPiecesKeywordsFilterAndNames) {
    EXPECT_EQ(joinKeywords(splitKeywords(" a ,b,  c  ,d")), "a, b, c, d");
    EXPECT_EQ(splitKeywords("a,,b").size(), 1u) << "the list ends at the first empty keyword";
    EXPECT_EQ(browseFilter({"gross", "product"}, "2000:1:1"),
              "($Label >= 'gross') And ($Label >= 'product') And ($Date >= 2000:1:1)");
    EXPECT_EQ(browseFilter({}, ""), "");
    // The scratch list is deleted before the search fills it, so names from an earlier search
    // cannot remain. An empty filter leaves two blanks after "Mute>".
    EXPECT_EQ(browseSearchCommand("WORK", "G*", "*", ""),
              "Delete <Message No> List Work:WQUORIN.Null; Search <Document No Bank Yes Version "
              "Yes Maximum 1500 Respect No Limit 1500 Message No Mute>  Series WORK:G*.* "
              "Work:WQUORIN.Null;");
    struct name_case {
        bool bank, version;
        const char* shown;
    };
    for (const name_case& c :
         {name_case{true, true, "BANK:GDP.CURRENT"}, name_case{false, true, "GDP.CURRENT"},
          name_case{true, false, "BANK:GDP"}, name_case{false, false, "GDP"}})
        EXPECT_EQ(shownObjectName("BANK:GDP.CURRENT", c.bank, c.version), c.shown);
}

TEST_F(SessionDialogsTest, SelectorFindsByLabelAndMask) {
    ObjectSelector selector(*connection_);
    std::string first_found;
    driver_->OnModal(BrowseFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.Get("lblStatus").caption, "(no search)");
        EXPECT_FALSE(form.Get("lstObjectType").enabled());
        EXPECT_EQ(form.Get<ui::ComboBox>("lstBank").text(), "WORK");
        EXPECT_EQ(Text(form, "txtName").text(), "*");
        auto& names = form.Get<ui::ListBox>("lstObjectName");

        // Five keywords are refused before anything is sent.
        Text(form, "txtKeywords").SetText("a,b,c,d,e");
        driver_->AnswerBox(platform::AnswerOk, "Maximum number of keywords is 4");
        driver_->Click(form.Get("btnFind"));
        EXPECT_EQ(form.Get("lblStatus").caption, "(no search)");

        // The text is split and joined again before the search, which is why the box then shows
        // "gross, product". Both keywords must match, so GDP and GNP are found and CPI is not.
        Text(form, "txtKeywords").SetText(" gross ,  product");
        driver_->Click(form.Get("btnFind"));
        EXPECT_EQ(Text(form, "txtKeywords").text(), "gross, product");
        EXPECT_EQ(form.Get("lblStatus").caption, "(2)");
        ASSERT_EQ(names.list_count(), 2);
        first_found = names.List(0);
        EXPECT_EQ(names.list_index(), 0);
        EXPECT_NE(Text(form, "txtDescription").text().find("Last updated "), std::string::npos);
        EXPECT_NE(Text(form, "txtDescription").text().find("product"), std::string::npos)
            << Text(form, "txtDescription").text();

        // Both boxes start checked, so these clicks clear them. The names already found are shown
        // again in short form, without another click on btnFind.
        driver_->Click(form.Get("chkKeepBank"));
        driver_->Click(form.Get("chkKeepVersion"));
        EXPECT_EQ(names.List(0).find(':'), std::string::npos) << names.List(0);
        EXPECT_EQ(names.List(0).find('.'), std::string::npos) << names.List(0);

        // A mask that finds nothing.
        Text(form, "txtKeywords").SetText("");
        Text(form, "txtName").SetText(" zz* ");
        driver_->Click(form.Get("btnFind"));
        EXPECT_EQ(Text(form, "txtName").text(), "ZZ*");
        EXPECT_EQ(form.Get("lblStatus").caption, "(none)");
        EXPECT_EQ(names.list_count(), 0);
        EXPECT_EQ(Text(form, "txtDescription").text(), "");
        driver_->AnswerBox(platform::AnswerOk, "No object is selected.");
        driver_->Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible());

        Text(form, "txtName").SetText("C*");
        driver_->Click(form.Get("btnFind"));
        ASSERT_EQ(names.list_count(), 1);
        driver_->Click(form.Get("btnOK"));
    });
    // The result is the bare CPI, with no bank or version, because both keep boxes are still
    // cleared when OK is clicked.
    EXPECT_EQ(selector.GetSeriesName(), "CPI");
    EXPECT_NE(first_found.find("WORK:"), std::string::npos) << first_found;
    // browseFilter writes $Label, but the command that reaches the engine has $CAPTION, so this
    // looks for the field name as sent. A substring is enough, since the search options and bank
    // surround it.
    bool label_sent = false;
    for (const std::string& s : sent_)
        if (s.find("Search <") != std::string::npos &&
            s.find("($CAPTION >= 'gross') And ($CAPTION >= 'product')") != std::string::npos)
            label_sent = true;
    EXPECT_TRUE(label_sent) << "the label field in the engine's words";

    driver_->OnModal(BrowseFormName, [&](ui::Form& form) { driver_->Close(form); });
    EXPECT_EQ(selector.GetSeriesName(), "");
    // No handler is registered for the selector here: without a connection it shows the message
    // and returns "" before any dialog opens.
    connection_->Disconnect(true);
    driver_->AnswerBox(platform::AnswerOk, "Not connected");
    EXPECT_EQ(selector.GetSeriesName(), "");
}

}  // namespace
}  // namespace quorin::chart
