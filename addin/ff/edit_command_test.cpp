// Edit and Quick on a settings marker, through the add-in object on the spreadsheet host, both
// this program's own classes here, with the formula edit form on the headless driver.
#include <gtest/gtest.h>

#include <filesystem>

#include "addin/ff/fast_fetch.h"
#include "addin/ff/profile_form.h"
#include "addin/ff/quorin_edit_form.h"
#include "invoke/excelhost/host.h"
#include "platform/com/registry.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"

namespace addin {
namespace {

namespace com = quorin::com;
namespace ui = quorin::ui;
using com::DispatchPtr;
using com::Variant;

// Returns null when the call fails or gives something other than an object, so steps can be nested
// as in O(O(host_, "Workbooks"), "Add"). The object passed in is used without a check and must not
// be null.
DispatchPtr O(const DispatchPtr& o, const std::string& name, std::vector<Variant> args = {}) {
    const com::CallResult r = o->Call(name, std::move(args));
    return r.ok() && r.value.Target().type() == com::VarType::Object ? r.value.Target().object()
                                                                     : nullptr;
}

class EditCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // Failures seen by the headless driver are turned into failures of the running test.
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
        // Both classes are registered before the CreateObject calls, which look them up by these
        // names.
        com::RegisterLocalClass("Excel.Application",
                                [] { return quorin::excelhost::CreateHostApplication(); });
        com::RegisterLocalClass(
            kAddInProgId, [] { return com::CallResult::Value(Variant::Object(MakeFastFetch())); });
        host_ = com::CreateObject("Excel.Application").value.object();
        addin_ = com::CreateObject(kAddInProgId).value.object();
        ASSERT_TRUE(host_ && addin_);
        // Putting the host runs ConnectExcel, which hooks up the event sink, so this comes before
        // the workbook is added.
        ASSERT_TRUE(addin_->Put("Excel", Variant::Object(host_)).ok());
        ASSERT_TRUE(addin_->Put("OptionLocal", Variant::Bool(true)).ok());
        O(O(host_, "Workbooks"), "Add");
    }
    void TearDown() override {
        // An empty value makes ConnectExcel drop its sink and its hold on the host while the host
        // is still there to answer; only then does it quit.
        addin_->Put("Excel", Variant());
        host_->Call("Quit");
        com::UnregisterLocalClass(kAddInProgId);
        com::UnregisterLocalClass("Excel.Application");
    }
    DispatchPtr Cell(const std::string& address) {
        return O(O(host_, "ActiveSheet"), "Range", {Variant::Str(address)});
    }
    std::string Formula(const std::string& address) {
        return Cell(address)->Call("Formula").value.text();
    }
    ui::UiDriver driver_;
    DispatchPtr host_, addin_;
};

TEST_F(EditCommand, PeriodMarkerEditedThroughTheForm) {
    Cell("B2")->Put("Formula", Variant::Str("=QuorinPeriod(\"1981\", \"1985\")"));
    Cell("B2")->Call("Activate");
    // The handler is set before Edit is called, because the form is modal and is answered inside
    // that call.
    driver_.OnModal(kQuorinEditFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::TextBox>("objField", 1).text(), "1981");
        form.Get<ui::TextBox>("objField", 2).SetText("1990");
        driver_.Click(form.Get("btnOK"));
    });
    ASSERT_TRUE(addin_->Call("Edit").ok());
    // The formula is rebuilt from the form's fields, so the blank typed after the comma in the
    // original text is gone.
    EXPECT_EQ(Formula("B2"), "=QuorinPeriod(\"1981\",\"1990\")");
    // Cancelled, the formula stays.
    driver_.OnModal(kQuorinEditFormName,
                    [&](ui::Form& form) { driver_.Click(form.Get("btnCancel")); });
    ASSERT_TRUE(addin_->Call("Edit").ok());
    EXPECT_EQ(Formula("B2"), "=QuorinPeriod(\"1981\",\"1990\")");
}

// Quick on a settings marker opens the edit form; the option laid out is the marker's.
TEST_F(EditCommand, QuickOnAnOptionMarkerEditsIt) {
    Cell("C3")->Put("Formula", Variant::Str("=QuorinOption(\"direction\", \"Down\")"));
    Cell("C3")->Call("Activate");
    driver_.OnModal(kQuorinEditFormName, [&](ui::Form& form) {
        // The marker says "direction", while the form shows the keyword in the spelling of the
        // option list, which is also what is written back.
        EXPECT_EQ(form.Get<ui::ComboBox>("objCombo", 1).text(), "Direction");
        EXPECT_EQ(form.Get<ui::ComboBox>("objCombo", 2).text(), "Down");
        driver_.Choose(form.Get("objCombo", 2), "Across");
        driver_.Click(form.Get("btnOK"));
    });
    ASSERT_TRUE(addin_->Call("Quick").ok());
    EXPECT_EQ(Formula("C3"), "=QuorinOption(\"Direction\",\"Across\")");
}

// The profile command shows the profile form; without a profile block in the workbook the
// block lands at the active cell.
TEST_F(EditCommand, ProfileCommandWritesTheBlockAtTheActiveCell) {
    Cell("D4")->Call("Activate");
    driver_.OnModal(kQuorinProfileFormName, [&](ui::Form& form) {
        form.Get<ui::TextBox>("txtPeriod1").SetText("1990");
        driver_.Click(form.Get("btnOK"));
    });
    ASSERT_TRUE(addin_->Call("profile").ok());
    // The block starts at the active cell D4 and runs downwards, so the frequency marker is six
    // rows below it and the period marker seven. The handler sets just the first period; "85" is
    // what the form itself offers for the second.
    EXPECT_EQ(Formula("D4"), "=QuorinComment(\"QUORIN Profile\")");
    EXPECT_EQ(Formula("D10"), "=QuorinFrequency(\"Annual\")");
    EXPECT_EQ(Formula("D11"), "=QuorinPeriod(\"1990\", \"85\")");
}

}  // namespace
}  // namespace addin
