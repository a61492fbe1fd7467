// The function editor headless against the real engine: a FUNCTION stored by the engine's own
// command retrieved and stored again, the argument list with its entry slot, the checks of OK
// and the Version= token only when the version changed.
#include "frontend/editors/function_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/dialogs/common/dialog_test_util.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::editors {
namespace {

// The dump breaks its lines inside the argument list, so the names also have to come out free of
// CR and LF. An empty text and a dump of another kind are not functions.
TEST(FunctionDump, GivesLabelArgumentsAndExpression) {
    const function_parts parts = ParseFunctionDump(
        "FUNCTION GROWTH.NULL \r\n(X,N\r\n)\r\n'Growth rate'\r\n = 100*(X/X[ -1] -N)\r\n;\r\n");
    ASSERT_TRUE(parts.found);
    EXPECT_EQ(parts.label, "Growth rate");
    EXPECT_EQ(parts.arguments, (std::vector<std::string>{"X", "N"}));
    EXPECT_EQ(parts.expression, "100*(X/X[ -1] -N)");
    EXPECT_FALSE(ParseFunctionDump("").found);
    EXPECT_FALSE(ParseFunctionDump("SERIES X;").found);
}

class FunctionEditTest : public dialogs::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, and env_ may then not
        // be set.
        if (HasFatalFailure()) return;
        editor_ = RegisterFunctionEditor(*env_);
    }
    // The forms go first, while the editor and the environment their Unload handlers may use still
    // exist.
    void TearDown() override {
        ui::App().UnloadAll();
        editor_.reset();
        DialogTest::TearDown();
    }
    // Gives the list as shown, empty items and slot included, unlike EntrySlotList::Items, which
    // drops them.
    std::vector<std::string> Items(ui::Form& form) {
        auto& list = form.Get<ui::ListBox>("lstArgument");
        std::vector<std::string> items;
        for (int i = 0; i < list.list_count(); ++i)
            items.push_back(list.List(i));
        return items;
    }
    std::shared_ptr<FunctionEditor> editor_;
};

// Goes through retrieval twice: once pressing OK without a change, which must send no command, and
// once with an added argument and a new expression.
TEST_F(FunctionEditTest, AStoredFunctionIsRetrievedChangedAndStoredAgain) {
    Engine("FUNCTION GROWTH (X,N) 'Growth rate' = 100*(X/X[-1]-N);");
    ui::Form& form = Show(FunctionEditFormName);
    EXPECT_EQ(form.caption, "Function Edit and Display");
    EXPECT_EQ(form.help_context_id, 3000);
    EXPECT_EQ(Items(form), (std::vector<std::string>{""}));
    Type(form, "txtName", "GROWTH");
    EXPECT_TRUE(form.Get("btnRetrieve").enabled());
    Click(form, "btnRetrieve");
    EXPECT_EQ(form.Get<ui::TextBox>("txtLabel").text(), "Growth rate");
    EXPECT_EQ(Items(form), (std::vector<std::string>{"X", "N", ""}));
    // Both sides are compacted because the dump sets blanks of its own, such as the one before -1.
    EXPECT_EQ(CompactText(form.Get<ui::TextBox>("txtExpression").text()),
              CompactText("100*(X/X[ -1] -N)"));
    EXPECT_FALSE(form.Get("btnRetrieve").enabled());

    // Unchanged: nothing is written.
    sent_.clear();
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(Loaded(FunctionEditFormName));

    ui::Form& again = Show(FunctionEditFormName);
    Type(again, "txtName", "GROWTH");
    Click(again, "btnRetrieve");
    // A new argument typed into the slot, an empty one inserted before N.
    Choose(again, "lstArgument", "");
    Type(again, "txtArgument", "K");
    EXPECT_EQ(Items(again), (std::vector<std::string>{"X", "N", "K", ""}));
    // Position 1 is N, so Insert puts the empty argument between X and N.
    driver_->Choose(again.Get("lstArgument"), 1);
    Click(again, "btnInsert");
    EXPECT_EQ(Items(again), (std::vector<std::string>{"X", "", "N", "K", ""}));
    // Set, not typed: "+" is Shift in the driver's key notation.
    again.Get<ui::TextBox>("txtExpression").SetText("100*(X/X[-1]-N)+K");
    // Drops what the retrieval sent, so that only the command of OK is compared.
    sent_.clear();
    Click(again, "btnOK");
    // The empty argument in the list does not reach the command.
    EXPECT_EQ(
        Commands(),
        (std::vector<std::string>{"Function GROWTH (X,N,K) 'Growth rate' = 100*(X/X[-1]-N)+K;"}));
    EXPECT_FALSE(Loaded(FunctionEditFormName));
    std::int16_t status = 0;
    // Neither the name GROWTH nor the label holds a capital K, so finding one points to the
    // changed function having been stored.
    EXPECT_NE(DumpObjectText(session_, 16, "GROWTH", status).find("K"), std::string::npos);
}

// Each OK is pressed with one more entry filled in, so the three messages also fix the order of
// the checks.
TEST_F(FunctionEditTest, OkChecksItsEntriesAndWritesTheVersionOnlyWhenChanged) {
    ui::Form& form = Show(FunctionEditFormName);
    // Read after Show, because loading the form may replace the remembered version by a saved
    // setting.
    const std::string remembered = editor_->remembered_version();
    EXPECT_EQ(form.Get<ui::TextBox>("txtVersion").text(), remembered);
    // The answer has to be queued before the click, since the message box opens while the click is
    // being handled.
    driver_->AnswerBox(platform::AnswerOk, "Enter a Name for the Function.");
    Click(form, "btnOK");
    Type(form, "txtName", "TWICE");
    driver_->AnswerBox(platform::AnswerOk, "Enter the Function Expression.");
    Click(form, "btnOK");
    Type(form, "txtExpression", "2*X");
    driver_->AnswerBox(platform::AnswerOk, "At least 1 Argument is required for a Function.");
    Click(form, "btnOK");
    // Reset left the slot selected in the empty list, so the typed X becomes the first argument.
    Type(form, "txtArgument", "X");
    Type(form, "txtVersion", "V2");
    sent_.clear();
    Click(form, "btnOK");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"Function <Version=V2> TWICE (X) = 2*X;"}));
    EXPECT_FALSE(Loaded(FunctionEditFormName));

    ui::Form& again = Show(FunctionEditFormName);
    driver_->AnswerBox(platform::AnswerOk, "Function NOSUCH Not Found.");
    Type(again, "txtName", "NOSUCH");
    Click(again, "btnRetrieve");
    // A failed retrieval leaves the list with nothing but its slot.
    EXPECT_EQ(Items(again), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace quorin::frontend::editors
