// The list editor headless against the real engine: a LIST stored by the engine retrieved and
// stored again, the item list with its entry slot, Sort, an expression through the scratch
// list, and OK with its questions.
#include "frontend/editors/list_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/dialogs/common/dialog_test_util.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::editors {
namespace {

using Items = std::vector<std::string>;

TEST(ListEditTexts, SortKeepsOneSpellingOfEachItemWithoutBlanks) {
    // The first spelling wins, so "a" stays and "A" goes; " " is dropped because the items are
    // trimmed for the comparison.
    EXPECT_EQ(SortedListItems({"", "a", "A", " ", "b", "B", "c"}), (Items{"a", "b", "c"}));
    EXPECT_EQ(SortedListItems({}), Items{});
    list_expression e;
    e.expression = "#bonds";
    e.prefix = "X";
    EXPECT_EQ(ListExpressionCommand("", e), "List _LIST._TEMP=#bonds Prefix=X;");
    e.suffix = "Y";
    e.strip = "Z";
    // The option block brings its own leading space, and the modifiers follow in a fixed order:
    // prefix, suffix, strip.
    EXPECT_EQ(ListExpressionCommand(" <Places=3>", e),
              "List <Places=3> _LIST._TEMP=#bonds Prefix=X Suffix=Y Strip=Z;");
}

// Registers the editor afresh for each test and reads the form through its controls, as a user
// would see it.
class ListEditTest : public dialogs::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before env_ is dereferenced.
        if (HasFatalFailure()) return;
        editor_ = RegisterListEditor(*env_);
    }
    void TearDown() override {
        // The forms go first, while the editor their handlers point to still exists; the editor
        // goes before the base class takes down the environment it refers to.
        ui::App().UnloadAll();
        editor_.reset();
        DialogTest::TearDown();
    }
    // Gives every row, the empty entry slot included, so the expected lists in these tests end
    // with "".
    Items ListItems(ui::Form& form) {
        auto& list = form.Get<ui::ListBox>("lstItem");
        Items items;
        for (int i = 0; i < list.list_count(); ++i)
            items.push_back(list.List(i));
        return items;
    }
    std::string Count(ui::Form& form) { return form.Get("lblItemCount").caption; }
    void Enter(ui::Form& form) { driver_->Type(form.Get("txtItem"), "{ENTER}"); }
    void Select(ui::Form& form, int i) { driver_->Choose(form.Get("lstItem"), i); }
    // The members of a list as the engine gives them.
    std::string Members(const std::string& name) {
        std::int16_t count = 0, status = 0;
        return ServerEnumList(session_, name, count, status);
    }
    std::shared_ptr<ListEditor> editor_;
};

TEST_F(ListEditTest, AStoredListIsRetrievedEditedAndStoredAgain) {
    Engine("LIST CODES 'Codes' = A1, B2, C3;");
    ui::Form& form = Show(ListEditFormName);
    EXPECT_EQ(form.caption, "List Edit And Display");
    EXPECT_EQ(form.help_context_id, 16700);
    EXPECT_EQ(ListItems(form), Items{""});
    EXPECT_EQ(Count(form), "0");
    EXPECT_FALSE(form.Get("btnRetrieve").enabled());
    // The list was stored as CODES; the lower-case name finds it all the same and is later sent
    // just as typed.
    Type(form, "txtName", "codes");
    EXPECT_TRUE(form.Get("btnRetrieve").enabled());
    Click(form, "btnRetrieve");
    EXPECT_FALSE(form.Get("btnRetrieve").enabled());
    EXPECT_EQ(form.Get<ui::TextBox>("txtLabel").text(), "Codes");
    EXPECT_EQ(ListItems(form), (Items{"A1", "B2", "C3", ""}));
    EXPECT_EQ(Count(form), "3");
    // The first item is selected after a retrieve, and its text stands in the item box.
    EXPECT_EQ(form.Get<ui::TextBox>("txtItem").text(), "A1");

    // Typed into the entry slot and Enter: a new item and a new slot.
    Select(form, 3);
    Type(form, "txtItem", "D4");
    Enter(form);
    EXPECT_EQ(ListItems(form), (Items{"A1", "B2", "C3", "D4", ""}));
    EXPECT_EQ(form.Get<ui::ListBox>("lstItem").list_index(), 4);
    EXPECT_EQ(Count(form), "4");
    // Enter on an earlier item inserts an empty one before it; Delete takes it out again.
    Select(form, 1);
    Enter(form);
    EXPECT_EQ(ListItems(form), (Items{"A1", "", "B2", "C3", "D4", ""}));
    Click(form, "btnDelete");
    EXPECT_EQ(ListItems(form), (Items{"A1", "B2", "C3", "D4", ""}));
    EXPECT_EQ(form.Get<ui::TextBox>("txtItem").text(), "B2");
    // A changed item, trimmed.
    Type(form, "txtItem", " B9 ");
    // Moves: the first item stays; B9 goes down; the slot moved up opens a new slot.
    Select(form, 0);
    Click(form, "btn3dMoveUp");
    EXPECT_EQ(ListItems(form), (Items{"A1", "B9", "C3", "D4", ""}));
    Select(form, 1);
    Click(form, "btn3dMoveDown");
    EXPECT_EQ(ListItems(form), (Items{"A1", "C3", "B9", "D4", ""}));
    EXPECT_EQ(form.Get<ui::ListBox>("lstItem").list_index(), 2);
    Select(form, 4);
    Click(form, "btn3dMoveUp");
    EXPECT_EQ(ListItems(form), (Items{"A1", "C3", "B9", "", "D4", ""}));
    // Delete does nothing on the slot.
    Select(form, 5);
    Click(form, "btnDelete");
    Click(form, "btnInsert");
    EXPECT_EQ(ListItems(form).size(), 6u);

    // Forgets the commands sent so far, so that the check below sees only what OK sends.
    sent_.clear();
    Click(form, "btnOK");
    EXPECT_EQ(Commands(), (Items{"List <Version=NULL> codes.NULL 'Codes' = A1,C3,B9,D4;"}));
    EXPECT_FALSE(Loaded(ListEditFormName));
    // Asks the engine itself, since the command text alone would not show that the list was
    // stored.
    EXPECT_EQ(Members("CODES"), "A1,C3,B9,D4");
}

// Index... fetches the picked list (its bank dropped from the name box, its version split off);
// Names... inserts the picked names before the selected item.
TEST_F(ListEditTest, PickedListAndNamesComeFromTheSelector) {
    Engine("LIST PICKED = P1, P2;");
    std::vector<std::pair<int, int>> requests;
    // The pick function captures this text by reference, so changing it later changes what the
    // next pick returns.
    std::string answer = "WORK:PICKED.NULL";
    env_->pick = [&](dialogs::SelectorRequest& request) {
        requests.emplace_back(request.kind, request.flags);
        return answer;
    };
    ui::Form& form = Show(ListEditFormName);
    // Emptied so that the NULL expected below can only come from the version split off the picked
    // name.
    form.Get<ui::TextBox>("txtVersion").SetText("");
    Click(form, "btnIndexList");
    EXPECT_EQ(form.Get<ui::TextBox>("txtName").text(), "PICKED");
    EXPECT_EQ(form.Get<ui::TextBox>("txtVersion").text(), "NULL");
    EXPECT_FALSE(form.Get("btnRetrieve").enabled());
    EXPECT_EQ(ListItems(form), (Items{"P1", "P2", ""}));
    // Row 1 is P2, so both names must land between P1 and P2.
    Select(form, 1);
    answer = "GDP, CPI.V2";
    Click(form, "btnNames");
    EXPECT_EQ(ListItems(form), (Items{"P1", "GDP", "CPI.V2", "P2", ""}));
    EXPECT_EQ(form.Get<ui::TextBox>("txtItem").text(), "GDP");
    EXPECT_EQ(Count(form), "4");
    // One request per button, as kind and flags: a single list with bank and version, then several
    // objects of all kinds with version.
    EXPECT_EQ(requests, (std::vector<std::pair<int, int>>{{12, 14}, {30, 4}}));
}

TEST_F(ListEditTest, SortDropsBlanksAndDuplicatesWithoutRegardToCase) {
    ui::Form& form = Show(ListEditFormName);
    // Each Enter completes the entry slot and opens the next one, so five items result. The blank
    // one counts as an item until Sort drops it.
    for (const char* item : {"b", "A", "a", " ", "B"}) {
        Type(form, "txtItem", item);
        Enter(form);
    }
    EXPECT_EQ(Count(form), "5");
    Click(form, "btnSort");
    const Items sorted = ListItems(form);
    // Two items and the slot. This one is an ASSERT because the lines below index into the result.
    ASSERT_EQ(sorted.size(), 3u);
    // Compared in upper case, because the test leaves open which of two equal spellings comes
    // first out of the sorting box.
    EXPECT_EQ(UpperCase(sorted[0]), "A");
    EXPECT_EQ(UpperCase(sorted[1]), "B");
    EXPECT_EQ(sorted[2], "");
    EXPECT_EQ(Count(form), "2");
}

TEST_F(ListEditTest, OkAsksForANameAndForAnEmptyList) {
    ui::Form& form = Show(ListEditFormName);
    // The answer has to be lined up before the click, since the message box opens while the click
    // is being handled.
    driver_->AnswerBox(platform::AnswerOk, "Please enter List Name.");
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
    Type(form, "txtName", "EMPTY");
    // Set by hand so that the expected command does not depend on the version setting of the
    // session.
    form.Get<ui::TextBox>("txtVersion").SetText("NULL");
    // The blank is trimmed and entered as an item, so the list has a row besides the slot, yet OK
    // must still ask about an empty list.
    Type(form, "txtItem", " ");
    Enter(form);
    driver_->AnswerBox(platform::AnswerNo,
                       "No List Items have been entered. Create an empty List?");
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(Loaded(ListEditFormName));
    driver_->AnswerBox(platform::AnswerYes,
                       "No List Items have been entered. Create an empty List?");
    Click(form, "btnOK");
    // With no label entered, nothing stands between the name and the equals sign.
    EXPECT_EQ(Commands(), (Items{"List <Version=NULL> EMPTY.NULL = null;"}));
    EXPECT_FALSE(Loaded(ListEditFormName));

    // A list that does not exist leaves only the slot.
    ui::Form& again = Show(ListEditFormName);
    driver_->AnswerBox(platform::AnswerOk, "List NOSUCH.NULL Not Found.");
    Type(again, "txtName", "NOSUCH");
    again.Get<ui::TextBox>("txtVersion").SetText("NULL");
    Click(again, "btnRetrieve");
    EXPECT_EQ(ListItems(again), Items{""});
    EXPECT_EQ(Count(again), "0");
}

TEST_F(ListEditTest, ExpressionBuildsTheItemsThroughTheScratchList) {
    Engine("LIST BONDS = B1, B2;");
    ui::Form& form = Show(ListEditFormName);
    // Counts the openings of the dialog: one for the failing expression and one for the mended
    // one.
    int shown = 0;
    // First a failing expression: the box, then the dialog again with the accepted texts,
    // where the expression is mended.
    driver_->OnModal(ListExpressionFormName, [&](ui::Form& dialog) {
        ++shown;
        EXPECT_EQ(dialog.caption, "Create List With Expression");
        EXPECT_EQ(dialog.help_context_id, 3800);
        // OK without an expression only brings up the message; the dialog stays open, so the same
        // handler can go on typing.
        Click(dialog, "btnOK");
        Type(dialog, "txtExpression", "#nosuch");
        Type(dialog, "txtPrefix", "X");
        Click(dialog, "btnOK");
    });
    driver_->OnModal(ListExpressionFormName, [&](ui::Form& dialog) {
        ++shown;
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtExpression").text(), "#nosuch");
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtPrefix").text(), "X");
        // Only the expression is replaced. The prefix X is kept from the first round, which is why
        // the items come out as XB1 and XB2.
        Type(dialog, "txtExpression", "#bonds");
        Click(dialog, "btnOK");
    });
    driver_->AnswerBox(platform::AnswerOk, "Please enter List Expression.");
    // The box shows the engine's output first, so this is only the last part of its text.
    driver_->AnswerBox(platform::AnswerOk, "Could not create temporary list _LIST._TEMP .");
    Click(form, "btnExpression");
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(ListItems(form), (Items{"XB1", "XB2", ""}));
    EXPECT_EQ(Count(form), "2");
    // Both scratch commands must run with the quiet flags, so that neither is echoed or put in the
    // history.
    EXPECT_EQ(FlagsOf("List _LIST._TEMP=#bonds Prefix=X;"), 3);
    EXPECT_EQ(FlagsOf("Delete <Data> List _LIST._TEMP;"), 3);
    std::int16_t count = 0, status = 0;
    ServerEnumList(session_, ScratchListName, count, status);
    // Accepts either sign of a missing list, a non-zero status or no members.
    EXPECT_TRUE(status != 0 || count == 0) << "the scratch list is deleted";

    // Cancel leaves the items as they are.
    driver_->OnModal(ListExpressionFormName, [&](ui::Form& dialog) {
        // Cancel ends the loop before any command is run, so the items from the earlier expression
        // must still be there.
        Type(dialog, "txtExpression", "#other");
        Click(dialog, "btnCancel");
    });
    Click(form, "btnExpression");
    EXPECT_EQ(ListItems(form), (Items{"XB1", "XB2", ""}));
}

}  // namespace
}  // namespace quorin::frontend::editors
