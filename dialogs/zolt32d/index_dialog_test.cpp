// The object picker: the SEARCH command for types, masks, keywords and dates; the names
// written for the caller; and the dialog headless on a real engine, whose search it runs.
#include "dialogs/zolt32d/index_dialog.h"

#include <gtest/gtest.h>

#include "dialogs/zolt32d/zolt32d_test_util.h"

namespace quorin::dialogs {
namespace {

using namespace testing;

// Each row gives the dialog's four inputs and the exact command expected, so spacing, option order
// and quoting are all pinned. The bank and version beside it are what the name functions later use
// to complete names the engine returns short.
TEST(IndexSearch, TheCommandForTypesMasksKeywordsAndDates) {
    struct search_case {
        const char* type;
        const char* mask;
        std::array<std::string, 3> keywords;
        const char* date;
        const char* command;
        const char* bank;
        const char* version;
    };
    // A wildcard part of the mask keeps its option On, and a named part turns it to No and is
    // handed back. So "MYBANK:G*.*" gives "Bank No Version On" with bank "MYBANK", while
    // "*:E*.NULL" gives "Bank On Version No" with version "NULL". Blank keywords add no condition:
    // {"price", " ", "Bob's index"} makes two, and the apostrophe passes unchanged inside double
    // quotes. The year is taken less 1900, so 1998 is sent as 98 and 2001 as 101.
    const search_case cases[] = {
        {"Series",
         "*.*",
         {},
         "",
         "Search <Docu No Bank On Version On Maximum 2500 Respect No Limit 2500> Series *.* "
         "WORK:ZOLTLIB.NULL;",
         "",
         ""},
        {"List",
         "   ",
         {},
         "",
         "Search <Docu No Bank On Version On Maximum 2500 Respect No Limit 2500> List *.* "
         "WORK:ZOLTLIB.NULL;",
         "",
         ""},
        {"Series",
         "MYBANK:G*.*",
         {},
         "",
         "Search <Docu No Bank No Version On Maximum 2500 Respect No Limit 2500> Series "
         "MYBANK:G*.* WORK:ZOLTLIB.NULL;",
         "MYBANK",
         ""},
        {"Equation",
         "*:E*.NULL",
         {},
         "",
         "Search <Docu No Bank On Version No Maximum 2500 Respect No Limit 2500> Equation "
         "*:E*.NULL WORK:ZOLTLIB.NULL;",
         "",
         "NULL"},
        {"Series",
         "*.*",
         {"price", " ", "Bob's index"},
         "3/15/1998",
         "Search <Docu No Bank On Version On Maximum 2500 Respect No Limit 2500> ($label >= "
         "\"price\") And ($label >= \"Bob's index\") And ($date >= 98:03:15) Series *.* "
         "WORK:ZOLTLIB.NULL;",
         "",
         ""},
        {"Model",
         "*.*",
         {"a", "b", "c"},
         "1/2/2001",
         "Search <Docu No Bank On Version On Maximum 2500 Respect No Limit 2500> ($label >= "
         "\"a\") And ($label >= \"b\") And ($label >= \"c\") And ($date >= 101:01:02) Model *.* "
         "WORK:ZOLTLIB.NULL;",
         "",
         ""},
    };
    for (const search_case& c : cases) {
        const index_search s = BuildIndexSearch(c.type, c.mask, c.keywords, c.date);
        EXPECT_TRUE(s.date_valid);
        EXPECT_EQ(s.command, c.command) << c.mask;
        EXPECT_EQ(s.bank, c.bank) << c.mask;
        EXPECT_EQ(s.version, c.version) << c.mask;
    }
    // Month 13 and day 40 cannot be read, so the command stays empty and nothing could be sent by
    // mistake.
    const index_search bad = BuildIndexSearch("Series", "*.*", {}, "13/40/98");
    EXPECT_FALSE(bad.date_valid);
    EXPECT_TRUE(bad.command.empty());
}

// Only month/day/year with slashes is taken: "1998-03-15" and the two-part "3/15" are refused.
TEST(IndexSearch, DatesAsTheEngineReadsThem) {
    struct date_case {
        const char* typed;
        const char* text;  // null: refused
    };
    // The calendar is checked as well as the shape: 2/29/2000 becomes 100:02:29, but 2/29/1999 is
    // refused because that year has no such day. The year 1899 is not above 1900, so it stays
    // whole as 1899:12:31.
    const date_case cases[] = {{"3/15/1998", "98:03:15"},
                               {"03/15/98", "98:03:15"},
                               {"1/1/2001", "101:01:01"},
                               {"2/29/2000", "100:02:29"},
                               {"12/31/1899", "1899:12:31"},
                               {"2/29/1999", nullptr},
                               {"1998-03-15", nullptr},
                               {"3/15", nullptr},
                               {"x", nullptr}};
    for (const date_case& c : cases) {
        std::string text;
        EXPECT_EQ(IndexDateText(c.typed, text), c.text != nullptr) << c.typed;
        // The text is compared only for accepted dates; nothing is promised about it after a
        // refusal.
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text) << c.typed;
        }
    }
}

TEST(IndexNames, QualifiedByModeAndCutAtTheCallersSize) {
    // Items come in two shapes. A search over all banks and versions returns names carrying both
    // parts, and one whose mask names them returns bare names, which must take the parts from the
    // mask.
    const std::vector<std::string> carrying = {"WORK:GDP.NULL", "WORK:CPI.NULL"};
    const std::vector<std::string> bare = {"GDP", "CPI"};
    struct name_case {
        const std::vector<std::string>* items;
        int mode;
        const char* bank;
        const char* version;
        int size;
        const char* names;
        int count;
    };
    // Mode 0 writes the name alone, 1 adds the bank, 2 adds the version and 3 adds both. The last
    // rows test the size limit: two names of 13 characters and a comma make 27, which fits below
    // 28 but not below 27, where only the first is kept.
    const name_case cases[] = {
        {&carrying, 0, "", "", 128, "gdp,cpi", 2},
        {&carrying, 3, "", "", 128, "work:gdp.null,work:cpi.null", 2},
        {&bare, 3, "MYBANK", "", 128, "mybank:gdp.,mybank:cpi.", 2},
        {&bare, 3, "MyBank", "V1", 128, "mybank:gdp.v1,mybank:cpi.v1", 2},
        {&bare, 1, "MyBank", "", 128, "MyBank:gdp,MyBank:cpi", 2},
        {&carrying, 2, "", "", 128, "gdp.null,cpi.null", 2},
        // "work:gdp.null" is 13 characters: it fits below 14 but not with a second name.
        {&carrying, 3, "", "", 14, "work:gdp.null", 1},
        {&carrying, 3, "", "", 13, "", 0},
        {&carrying, 3, "", "", 28, "work:gdp.null,work:cpi.null", 2},
        {&carrying, 3, "", "", 27, "work:gdp.null", 1},
    };
    for (const name_case& c : cases) {
        // Starting from -1 shows that the count is set even when no name fits and it must be 0.
        int count = -1;
        EXPECT_EQ(QualifyIndexNames(*c.items, c.mode, c.bank, c.version, c.size, count), c.names)
            << c.mode << " " << c.size;
        EXPECT_EQ(count, c.count) << c.mode << " " << c.size;
    }
}

// A bare item takes both parts from the mask, and one that carries its own is left alone when the
// mask gives none. In the index text "/" and LF each become one CR LF pair, and the CR already in
// the input is not doubled.
TEST(IndexNames, TheIndexTextAndDisplayName) {
    EXPECT_EQ(IndexDisplayName("GDP", "MYBANK", "V1"), "MYBANK:GDP.V1");
    EXPECT_EQ(IndexDisplayName("WORK:GDP.NULL", "", ""), "WORK:GDP.NULL");
    EXPECT_EQ(IndexTextLines("a/b\r\nc"), "a\r\nb\r\nc");
}

// It uses the shared fixture as it stands, because its test scripts the engine's replies instead
// of starting an engine.
class IndexSentTest : public DialogsTest {};

TEST_F(IndexSentTest, TheEngineReceivesTheSearchInItsOwnWords) {
    // One reply for each command a search sends: first the delete of the scratch list, then the
    // search.
    ScriptedEngine engine({{"", "", 0}, {"", "", 0}});
    ConnectType offline;
    std::snprintf(offline.AppName, sizeof offline.AppName, "INDEX");
    // The script is registered before DoIndex is called, because that call returns only once the
    // dialog has closed.
    driver().OnModal(IndexForm, [&](ui::Form& form) {
        driver().Type(form.Get("txtKeyword1"), "Bob's price");
        driver().Type(form.Get("txtDate"), "3/15/98");
        // The answer must be queued before the click, since the message box opens while the click
        // is being handled.
        driver().AnswerBox(platform::AnswerOk, "No objects found.");
        driver().Click(form.Get("btnIndex"));
        driver().Click(form.Get("btnCancel"));
    });
    char names[64] = {}, type[16] = {};
    std::int16_t count = 0;
    EXPECT_EQ(DoIndex(&offline, 0, 0, "Series", sizeof names, names, type, &count), 1);
    // Stops the test before the indexing below could read past the end of the vector.
    ASSERT_EQ(engine.commands.size(), 2u);
    // The scratch list is deleted first, so names from an earlier search cannot mix with the new
    // ones.
    EXPECT_EQ(engine.commands[0], "DELETE LIST WORK:ZOLTLIB.NULL;");
    EXPECT_EQ(engine.commands[1],
              "Search <Docu No Bank On Version On Maximum 2500 Respect No Limit 2500> ($CAPTION "
              ">= \"Bob's price\") And ($date >= 98:03:15) Series *.* WORK:ZOLTLIB.NULL;");
}

// These tests run on a live engine holding three annual series and one list. Two of the three
// labels contain "price", so a keyword search has something to leave out.
class IndexDialogTest : public DialogsTest {
  protected:
    void SetUp() override {
        DialogsTest::SetUp();
        StartEngine();
        // The frequency setting is why the series later appear with version A, while the list L1
        // has version NULL. The period of 2000 to 2002 matches the three values given for each
        // series.
        ASSERT_EQ(DoMuteCmd(session_,
                            "SET FREQ A; SET PERIOD 2000 2002;"
                            " SERIES GDP 'gross product' = 1, 2, 3;"
                            " SERIES CPI 'consumer price index' = 4, 5, 6;"
                            " SERIES PPI 'producer price index' = 7, 8, 9;"
                            " LIST L1 = GDP,CPI;"),
                  0);
    }
    // The -1 values differ from both results the tests expect, 0 for names returned and 1 for
    // none, so an output left unset shows up.
    struct outcome {
        std::int16_t result = -1;
        std::string names, type;
        std::int16_t count = -1;
    };
    // Registers the script, runs the picker to its end and copies out what the caller would
    // receive. The size is passed on as given, so it must not exceed the 512 characters of the
    // names buffer.
    outcome Run(std::int16_t mode, std::int16_t multiple, const char* types, std::int16_t size,
                std::function<void(ui::Form&)> script) {
        driver().OnModal(IndexForm, std::move(script));
        outcome o;
        // Filled with junk so that a cancelled dialog must clear both buffers to pass, not merely
        // leave them alone.
        char names[512] = "junk";
        char type[64] = "junk";
        o.result = DoIndex(session_, mode, multiple, types, size, names, type, &o.count);
        o.names = names;
        o.type = type;
        return o;
    }
    // Returns copies, so a test can still compare the items after the form has closed.
    static std::vector<std::string> Items(ui::Form& form) {
        auto& list = form.Get<ui::ListBox>("lstObjects");
        std::vector<std::string> items;
        for (int i = 0; i < list.list_count(); ++i)
            items.push_back(list.List(i));
        return items;
    }
};

TEST_F(IndexDialogTest, TheLabelSearchFindsTheSeriesWhoseLabelHoldsTheKeyword) {
    std::vector<std::string> found;
    std::string index_text;
    // Two types are offered, so the type box is enabled; with a single type it is disabled, as the
    // next test checks.
    const outcome o = Run(0, 1, "Series,List", 128, [&](ui::Form& form) {
        EXPECT_TRUE(form.Get("cboType").enabled());
        driver().Type(form.Get("txtKeyword1"), "price");
        driver().Click(form.Get("btnIndex"));
        // The items and index text are taken before OK is clicked, because they belong to the open
        // form.
        found = Items(form);
        index_text = form.Get<ui::TextBox>("txtIndex").text();
        auto& list = form.Get<ui::ListBox>("lstObjects");
        // With multiple selection on, each item is selected explicitly, and both names come back
        // joined by a comma in list order.
        for (int i = 0; i < list.list_count(); ++i)
            list.SetSelected(i, true);
        driver().Click(form.Get("btnOK"));
    });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(found[0].find("CPI"), std::string::npos) << found[0];
    EXPECT_NE(found[1].find("PPI"), std::string::npos) << found[1];
    EXPECT_FALSE(index_text.empty());
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.names, "cpi,ppi");
    EXPECT_EQ(o.count, 2);
    EXPECT_EQ(o.type, "Series");
}

TEST_F(IndexDialogTest, ModeThreeQualifiesAndTheTreeSetsTheMask) {
    std::string mask_after_bank, mask_after_version;
    std::vector<std::string> nodes;
    const outcome o = Run(3, 0, "Series", 128, [&](ui::Form& form) {
        EXPECT_FALSE(form.Get("cboType").enabled());
        auto& tree = form.Get<ui::TreeView>("tvwBanks");
        nodes = tree.Children("");
        driver().ChooseNode(tree, "WORK");
        mask_after_bank = form.Get<ui::TextBox>("txtMask").text();
        const std::vector<std::string> versions = tree.Children("WORK");
        ASSERT_FALSE(versions.empty());
        // The node key is taken from the tree, because the test does not fix which version comes
        // first under WORK.
        driver().ChooseNode(tree, versions.front());
        mask_after_version = form.Get<ui::TextBox>("txtMask").text();
        // Text put in the mask replaces what the tree set, and the search uses the mask as it
        // stands at the click.
        form.Get<ui::TextBox>("txtMask").SetText("WORK:G*.*");
        driver().Click(form.Get("btnIndex"));
        // A mask naming the bank searches without banks: the items carry their version.
        EXPECT_EQ(Items(form), std::vector<std::string>{"GDP.A"});
        // The script selects nothing itself, yet GDP is returned, so the search leaves an item
        // chosen.
        driver().Click(form.Get("btnOK"));
    });
    ASSERT_GE(nodes.size(), 2u);
    EXPECT_EQ(nodes[0], "*");
    EXPECT_EQ(mask_after_bank, "WORK:*.*");
    // Finding the text at position 0 makes this a test of the prefix, leaving the version open.
    EXPECT_EQ(mask_after_version.rfind("WORK:*.", 0), 0u) << mask_after_version;
    EXPECT_EQ(o.result, 0);
    // The bank comes from the mask and the version from the item "GDP.A"; mode 3 joins them in
    // lower case.
    EXPECT_EQ(o.names, "work:gdp.a");
    EXPECT_EQ(o.count, 1);
}

TEST_F(IndexDialogTest, EnterOrADoubleClickOnAVersionSearchesIt) {
    std::vector<std::string> by_enter, by_double_click;
    bool tree_enabled_after = false;
    Run(0, 0, "Series", 128, [&](ui::Form& form) {
        auto& tree = form.Get<ui::TreeView>("tvwBanks");
        const std::vector<std::string> versions = tree.Children("WORK");
        ASSERT_FALSE(versions.empty());
        const std::string annual = "WORK:*.A";
        ASSERT_TRUE(tree.HasNode(annual));
        driver().ChooseNode(tree, annual);
        // The tree needs the focus, since the Enter key goes to the control that has it.
        driver().Focus(tree);
        driver().Keys(form, "{ENTER}");
        by_enter = Items(form);
        driver().Click(form.Get("btnReset"));
        // The node for everything is chosen after a reset, so the second search does not inherit
        // the mask WORK:*.A, which gave bare names.
        driver().ChooseNode(tree, "*.*");
        driver().DoubleClick(tree);
        by_double_click = Items(form);
        tree_enabled_after = tree.enabled();
        driver().Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(by_enter, (std::vector<std::string>{"CPI", "GDP", "PPI"}));
    // Every bank and version: the items carry both.
    EXPECT_EQ(by_double_click,
              (std::vector<std::string>{"WORK:CPI.A", "WORK:GDP.A", "WORK:PPI.A"}));
    EXPECT_TRUE(tree_enabled_after);
}

TEST_F(IndexDialogTest, NothingFoundABadDateAndCancel) {
    // An empty type list offers all seven types, with Series chosen at the start.
    const outcome o = Run(0, 0, "", 128, [&](ui::Form& form) {
        auto& type = form.Get<ui::ComboBox>("cboType");
        EXPECT_EQ(type.list_count(), 7);
        EXPECT_EQ(type.text(), "Series");
        // An emptied mask is not an error: the search writes "*.*" back into the box.
        form.Get<ui::TextBox>("txtMask").SetText("");
        driver().Type(form.Get("txtKeyword2"), "no such words");
        driver().AnswerBox(platform::AnswerOk, "No objects found.");
        driver().Click(form.Get("btnIndex"));
        EXPECT_EQ(form.Get<ui::TextBox>("txtMask").text(), "*.*");
        // The bad date is reported in its own box, and the keyword typed earlier is still there
        // until the reset clears both.
        driver().Type(form.Get("txtDate"), "13/45/2001");
        driver().AnswerBox(platform::AnswerOk, "Last updated date is invalid.");
        driver().Click(form.Get("btnIndex"));
        driver().Click(form.Get("btnReset"));
        EXPECT_EQ(form.Get<ui::TextBox>("txtKeyword2").text(), "");
        EXPECT_EQ(form.Get<ui::TextBox>("txtDate").text(), "");
        driver().Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.names, "");
    EXPECT_EQ(o.type, "");
    EXPECT_EQ(o.count, 0);
    // OK with nothing chosen.
    const outcome none =
        Run(0, 0, "Series", 128, [&](ui::Form& form) { driver().Click(form.Get("btnOK")); });
    EXPECT_EQ(none.result, 1);
    EXPECT_EQ(none.count, 0);
}

// Two dialogs are nested here: the editor's index button opens the picker while the editor is
// still open. Scripts are matched by form name, so both are registered before DoList starts.
TEST_F(IndexDialogTest, TheListEditorTakesAListFromThePicker) {
    driver().OnModal(IndexForm, [&](ui::Form& form) {
        EXPECT_FALSE(form.Get("cboType").enabled());
        EXPECT_EQ(form.Get<ui::ComboBox>("cboType").text(), "List");
        driver().Click(form.Get("btnIndex"));
        driver().Click(form.Get("btnOK"));
    });
    std::string name;
    driver().OnModal("frmEditList", [&](ui::Form& form) {
        // The click returns only after the picker has closed, so the chosen name can be read on
        // the next line.
        driver().Click(form.Get("btnIndex"));
        name = form.Get<ui::TextBox>("txtName").text();
        driver().Click(form.Get("btnClose"));
    });
    DoList(session_);
    // The editor receives the name with bank and version, in the form mode 3 writes.
    EXPECT_EQ(name, "work:l1.null");
}

}  // namespace
}  // namespace quorin::dialogs
