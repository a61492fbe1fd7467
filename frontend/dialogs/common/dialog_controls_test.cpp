// The shared control habits on a headless form: settings lists into controls by position, the
// data and documentation pair, and the type list's kind code.
#include "frontend/dialogs/common/dialog_controls.h"

#include <gtest/gtest.h>

#include <array>

#include "frontend/session/text_routines.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

// Checks the shared dialog helpers on a small form built afresh for each test, with no real
// window. SetUp creates the driver first, then the controls with known starting values; each test
// calls a helper and reads the controls back. Clicks and choices go through the driver so that the
// installed handlers run, while direct setters only prepare a state. TearDown unloads the form
// while the driver still exists.
class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_ = std::make_unique<ui::UiDriver>();
        // Turns a problem the driver reports into a test failure without ending the test, so the
        // later checks still run.
        driver_->SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
        form_ = &ui::App().NewForm("Copy");
        form_->Add<ui::CheckBox>(ui::ControlKind::CheckBox, "chkData").SetValue(1);
        form_->Add<ui::CheckBox>(ui::ControlKind::CheckBox, "chkDocument").SetValue(1);
        form_->Add<ui::CheckBox>(ui::ControlKind::CheckBox, "chkCopyCurrent");
        auto& types = form_->Add<ui::ListBox>(ui::ControlKind::ComboBox, "cmbType");
        FillObjectTypeList(types);
        form_->Add<ui::TextBox>(ui::ControlKind::TextBox, "txtFile").SetText("design.txt");
        form_->Add<ui::TextBox>(ui::ControlKind::TextBox, "txtNames").SetText("gdp");
        form_->Show();
    }
    void TearDown() override {
        ui::App().UnloadAll();
        driver_.reset();
    }
    int Value(const char* name) { return form_->Get<ui::CheckBox>(name).value(); }

    // Covers the three targets with fields 1 to 5, so a list's length alone decides which rows
    // apply.
    static constexpr std::array<SettingField, 5> table_ = {{
        {1, "chkData", SettingTarget::CheckBox},
        {2, "chkDocument", SettingTarget::CheckBox},
        {3, "chkCopyCurrent", SettingTarget::CheckBox},
        {4, "cmbType", SettingTarget::ListIndex},
        {5, "txtFile", SettingTarget::Text},
    }};
    std::unique_ptr<ui::UiDriver> driver_;
    ui::Form* form_ = nullptr;
};

TEST_F(ControlsTest, SettingsListFieldsGoToTheirControlsByPosition) {
    // Field 1 clears a box that SetUp checked and field 3 checks one it left clear, so both
    // directions are seen. Field 4 becomes list index 7.
    ApplySettingsList(*form_, SettingsList("0;1;1;7;\"out.txt\";"), table_);
    EXPECT_EQ(Value("chkData"), 0);
    EXPECT_EQ(Value("chkDocument"), 1);
    EXPECT_EQ(Value("chkCopyCurrent"), 1);
    EXPECT_EQ(form_->Get<ui::ListBox>("cmbType").list_index(), 7);
    // The quotes belong to the expected text, because a Text row copies the field without
    // unquoting it.
    EXPECT_EQ(form_->Get<ui::TextBox>("txtFile").text(), "\"out.txt\"");
}

TEST_F(ControlsTest, AnEmptyOrShortListLeavesTheDesignValues) {
    ApplySettingsList(*form_, SettingsList(), table_);
    EXPECT_EQ(Value("chkData"), 1);
    EXPECT_EQ(Value("chkCopyCurrent"), 0);
    EXPECT_EQ(form_->Get<ui::TextBox>("txtFile").text(), "design.txt");

    // The two values reach the pair, while rows 4 and 5 lie past the list's end. The type list
    // therefore stays at -1, with nothing chosen, and the file box keeps its text.
    ApplySettingsList(*form_, SettingsList("1;0;"), table_);
    EXPECT_EQ(Value("chkDocument"), 0);
    EXPECT_EQ(form_->Get<ui::ListBox>("cmbType").list_index(), -1);
    EXPECT_EQ(form_->Get<ui::TextBox>("txtFile").text(), "design.txt");
}

TEST_F(ControlsTest, TheDataAndDocumentationPairKeepsOneBoxChecked) {
    KeepDataOrDocument(*form_);
    auto& data = form_->Get<ui::CheckBox>("chkData");
    auto& document = form_->Get<ui::CheckBox>("chkDocument");
    struct click_case {
        ui::CheckBox* clicked;
        int data;
        int document;
        std::string tokens;
    };
    // The cases form one sequence, each starting from the boxes the last one left. From 1 and 1,
    // clicking data gives 0 and 1; clicking document clears it, and its handler sets data, giving
    // 1 and 0. Reordering the rows changes what they should expect.
    const std::vector<click_case> cases = {
        {&data, 0, 1, "Data No Document"},
        {&document, 1, 0, "Data Document No"},  // clearing the other checks data again
        {&document, 1, 1, "Data Document"},
        {&data, 0, 1, "Data No Document"},
    };
    for (const click_case& c : cases) {
        driver_->Click(*c.clicked);
        EXPECT_EQ(data.value(), c.data) << c.tokens;
        EXPECT_EQ(document.value(), c.document) << c.tokens;
        // A fresh object for each case, since the switches are appended to the text it already
        // holds.
        OptionText options;
        AddDataDocumentTokens(*form_, options);
        EXPECT_EQ(options.text(), c.tokens);
    }
}

TEST_F(ControlsTest, AChangeOfTypeResetsTheNamesOnlyWhenTheKindChanges) {
    int kind = 2;
    auto& types = form_->Get<ui::ListBox>("cmbType");
    types.SetListIndex(7);  // Series, set before the handler: no change
    auto& names = form_->Get<ui::TextBox>("txtNames");
    TrackObjectKind(*form_, "cmbType", kind, [&names] { names.SetText(""); });
    // Choosing Series gives code 2, equal to the starting kind, so the names must survive. List
    // gives 12, which differs and clears them.
    driver_->Choose(types, "Series");
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(names.text(), "gdp");
    driver_->Choose(types, "List");
    EXPECT_EQ(kind, 12);
    EXPECT_EQ(names.text(), "");
}

TEST_F(ControlsTest, IndexWritesTheSelectorsNamesLowerCasedAndFocusesTheBox) {
    struct pick_case {
        std::string picked;
        std::string names;
    };
    // The second case relies on the first: an empty pick must leave the names written just before.
    const std::vector<pick_case> cases = {
        {"MYBANK:GDP.A,MYBANK:CPI.A", "mybank:gdp.a,mybank:cpi.a"},
        {"", "mybank:gdp.a,mybank:cpi.a"},  // Cancel keeps what the box held
    };
    auto& names = form_->Get<ui::TextBox>("txtNames");
    for (const pick_case& c : cases) {
        // Focus is moved away before each call, so finding it on the names box afterwards proves
        // that the helper put it there, also after an empty pick.
        form_->SetFocus(form_->Get<ui::TextBox>("txtFile"));
        SelectorRequest request{2, 0, 6, "", ""};
        SelectorRequest seen;
        // The picker copies the request it receives, which shows that the caller's kind and flags
        // arrive unchanged.
        FillNamesFromSelector(*form_, "txtNames", request, [&](SelectorRequest& r) {
            seen = r;
            return c.picked;
        });
        EXPECT_EQ(seen.kind, 2);
        EXPECT_EQ(seen.flags, 6);
        EXPECT_EQ(names.text(), c.names) << c.picked;
        EXPECT_EQ(form_->active_control(), &names) << c.picked;
    }
}

}  // namespace
}  // namespace quorin::frontend::dialogs
