// The object selector's window and the Save List window headless against a real bank with
// several types and versions: the request's flags and kind, bank preselection, Find with its
// refusals, single and extended selection, the returned type, and the scratch list rewritten
// by every Find.
#include "frontend/dialogs/common/selector_forms.h"

#include <functional>
#include <stdexcept>

#include "frontend/dialogs/common/dialog_test_util.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::dialogs {
namespace {

// Drives the selector and the Save List window without a screen and checks what they show, send
// and return. SetUp first has the engine build a small stock of objects, and the expected counts
// and names below rest on it. The selector tests go through Pick, which queues a script for the
// modal window, shows it and hands back the result with the request as the window left it. A
// script types and clicks as a user would, then compares captions and lists, while sent_ and
// flags_ tell which commands went out. The Save List test loads its window itself, because that
// window hides instead of unloading.
class SelectorFormTest : public DialogTest {
  protected:
    // A fatal failure inside the base SetUp returns from that function alone, so it is asked for
    // here before the engine is used.
    void SetUp() override {
        DialogTest::SetUp();
        if (HasFatalFailure()) return;
        // GDP and GNP carry "Gross" in their labels and CPI does not, so a search for the word
        // finds two of the three series. The matrix further down has the word too and must stay
        // out of a search for series.
        Engine("SERIES GDP LABEL 'Gross domestic product' = 1, 2, 3;");
        Engine("SERIES GNP LABEL 'Gross national product' = 4, 5, 6;");
        Engine("SERIES CPI LABEL 'Prices' = 1;");
        // Puts GDP alone into a second version, so a search in NEWV finds one object where version
        // A holds three.
        Engine("COPY GDP AS *.NEWV;");
        Engine("MATRIX MX 'Gross matrix' = [1, 2];");
        Engine("LIST L1 = GDP, CPI;");
        Engine("OPEN MYBANK;");
        // The bank is written out so that OTHER lands in MYBANK and the three series of WORK stay
        // three.
        Engine("SERIES MYBANK:OTHER = 1;");
    }
    // Shows the selector for the request; `act` drives it and must end it.
    std::string Pick(SelectorRequest request, const std::function<void(ui::Form&)>& act,
                     SelectorRequest* out = nullptr) {
        // The script has to be queued first, because PickObjectName shows the window modally and
        // returns when the script has ended it. The request is this function's own copy, so what
        // the selector changes in it reaches the test through `out`.
        driver_->OnModal(SelectorFormName, act);
        const std::string result = PickObjectName(*env_, request);
        if (out != nullptr) *out = request;
        return result;
    }
    static std::string Status(ui::Form& form) { return form.Get("lblStatus").caption; }
    // lstObject is a pair: element 0 selects single rows and element 1 extends. The visible one is
    // in use for the current request.
    static ui::ListBox& Active(ui::Form& form) {
        auto& single = form.Get<ui::ListBox>("lstObject", 0);
        return single.visible ? single : form.Get<ui::ListBox>("lstObject", 1);
    }
    // A list index below zero means no selection and gives "", so List is not asked for a row that
    // does not exist.
    static std::string Selected(ui::Form& form, const char* combo) {
        auto& list = form.Get<ui::ListBox>(combo);
        return list.list_index() < 0 ? "" : list.List(list.list_index());
    }
};

TEST_F(SelectorFormTest, AnyKindCallerChoosesTheTypeAndGetsItsPosition) {
    SelectorRequest out;
    const std::string result = Pick(
        {30, 0, SelectorWithBank | SelectorWithVersion, "", ""},
        [this](ui::Form& form) {
            EXPECT_EQ(form.caption, "Object Selector");
            EXPECT_EQ(form.help_context_id, 15500);
            EXPECT_TRUE(form.Get("cmbType").enabled());
            EXPECT_EQ(Selected(form, "cmbType"), "Series");
            EXPECT_EQ(Selected(form, "cmbBank"), "WORK");
            EXPECT_EQ(Selected(form, "cmbVersion"), "A") << "the engine's current version";
            EXPECT_EQ(Status(form), "Ready");
            EXPECT_TRUE(form.Get("lstObject", 1).visible) << "extended selection";
            Click(form, "btnFind");
            EXPECT_EQ(Status(form), "3 Objects found");
            auto& list = Active(form);
            EXPECT_EQ(list.list_index(), 0);
            EXPECT_EQ(form.default_button(), &form.Get("btnOK"));
            // Find has already selected row 0, and Ctrl adds row 2 without dropping it. The rows
            // run CPI, GDP, GNP, so the result joins CPI and GNP and skips GDP.
            driver_->Choose(list, 2, ui::CtrlKey);
            EXPECT_NE(form.Get<ui::TextBox>("txtIndex").text(), "");
            Click(form, "btnOK");
        },
        &out);
    EXPECT_EQ(result, "WORK:CPI.A,WORK:GNP.A");
    EXPECT_EQ(out.bank_scope, 8) << "Series is the eighth type";
    // The Find is the single command of the whole run: it deletes the scratch list and searches in
    // one string, and OK sends nothing.
    EXPECT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].find("Delete List Work:WQUORIN.Null; Search<"), 0u);
    EXPECT_EQ(flags_[0], ExecuteNoEcho | ExecuteNoHistory | ExecuteNoOutput);
}

// Without the bank and version flags the result is the bare name L1, where the test above gets
// WORK:CPI.A. The fixed kind also disables the type box together with its label.
TEST_F(SelectorFormTest, AFixedKindSearchesOnlyItsTypeWithBareNames) {
    SelectorRequest out;
    const std::string result = Pick(
        {12, 0, SelectorSingle, "", ""},
        [this](ui::Form& form) {
            EXPECT_FALSE(form.Get("cmbType").enabled());
            EXPECT_FALSE(form.Get("lblType").enabled());
            EXPECT_EQ(Selected(form, "cmbType"), "List");
            EXPECT_TRUE(form.Get("lstObject", 0).visible);
            Click(form, "btnFind");
            EXPECT_EQ(Status(form), "1 Objects found");
            Click(form, "btnOK");
        },
        &out);
    EXPECT_EQ(result, "L1");
    EXPECT_EQ(out.bank_scope, 0) << "unchanged for a fixed kind";
}

TEST_F(SelectorFormTest, RefusalsShowTheirStatusAndSendNothing) {
    Pick({2, 0, 6, "", ""}, [this](ui::Form& form) {
        struct refusal_case {
            const char* mask;
            const char* keywords;
            const char* from;
            const char* to;
            const char* status;
        };
        // Each case breaks one rule and is refused before a command goes out. Four keywords alone
        // are below the limit of five, so the fourth case shows that the update dates count
        // against the same limit.
        for (const refusal_case& c :
             {refusal_case{"GDP.A", "", "", "", "Version not allowed in mask"},
              refusal_case{"MYBANK:GDP", "", "", "", "Bank not allowed in mask"},
              refusal_case{"*", "a,b,c,d,e,f", "", "", "Maximum number of search fields is 5"},
              refusal_case{"*", "a,b,c,d", "2024-01-01", "2024-12-31",
                           "Maximum number of search fields is 5"},
              refusal_case{"*", "", "someday", "", "Update is not correct"}}) {
            Type(form, "txtMask", c.mask);
            Type(form, "txtKeywords", c.keywords);
            Type(form, "txtUpdate1", c.from);
            Type(form, "txtUpdate2", c.to);
            Click(form, "btnFind");
            EXPECT_EQ(Status(form), c.status) << c.mask << c.keywords << c.from;
        }
        EXPECT_TRUE(sent_.empty());
        // The last case left "someday" in the date box, which would refuse the next Find as well.
        Type(form, "txtUpdate1", "");
        Type(form, "txtKeywords", "");
        Type(form, "txtMask", "NOPE*");
        Click(form, "btnFind");
        EXPECT_EQ(Status(form), "No objects found");
        EXPECT_EQ(Active(form).list_count(), 0);
        Click(form, "btnOK");
        EXPECT_EQ(Status(form), "Select an object");
        EXPECT_TRUE(form.visible()) << "the selector stays";
        Type(form, "txtMask", "");
        Type(form, "txtKeywords", "gross");
        Click(form, "btnFind");
        EXPECT_EQ(Status(form), "2 Objects found");
        // A link that fails past every check ends the search with a status, not the window.
        const CommandRunner run = env_->ports.run;
        env_->ports.run = [](const std::string&, int, bool&) -> std::string {
            throw std::runtime_error("link lost");
        };
        Click(form, "btnFind");
        EXPECT_EQ(Status(form), "Cannot find objects");
        EXPECT_TRUE(form.visible());
        // env_ outlives the window, so the real runner is put back before the script ends.
        env_->ports.run = run;
        Click(form, "btnCancel");
    });
    // The scratch list holds the last search's names.
    std::int16_t count = 0, status = 0;
    // The failing Find threw before reaching the engine, so the list still holds the two names
    // found for "gross".
    EXPECT_EQ(ServerEnumList(session_, "Work:WQUORIN.Null", count, status), "GDP,GNP");
}

TEST_F(SelectorFormTest, TheRequestedBankIsPreselectedOnceAndVersionsFollowTheBank) {
    SelectorRequest out;
    // The bank is asked for in lower case and found as MYBANK, so the match ignores case.
    Pick(
        {2, 0, 6, "mybank", ""},
        [this](ui::Form& form) {
            EXPECT_EQ(Selected(form, "cmbBank"), "MYBANK");
            Click(form, "btnCancel");
        },
        &out);
    EXPECT_EQ(out.bank, "") << "emptied once the selector has loaded";
    EXPECT_EQ(out.result, "");
    Pick({2, 0, 6, "NOSUCH", ""}, [this](ui::Form& form) {
        EXPECT_EQ(Selected(form, "cmbBank"), "WORK") << "an absent bank selects the first";
        auto& versions = form.Get<ui::ListBox>("cmbVersion");
        EXPECT_EQ(versions.FindItem("NEWV") >= 0, true);
        Choose(form, "cmbVersion", "NEWV");
        Click(form, "btnFind");
        EXPECT_EQ(Status(form), "1 Objects found");
        Click(form, "btnOK");
    });
    SelectorRequest request{2, 0, 6, "", ""};
    EXPECT_EQ(Pick(request,
                   [this](ui::Form& form) {
                       // Version A is left as preselected and the bank is changed, so the find
                       // covers MYBANK and returns its one series with bank and version.
                       Choose(form, "cmbBank", "MYBANK");
                       Click(form, "btnFind");
                       Click(form, "btnOK");
                   }),
              "MYBANK:OTHER.A");
}

TEST_F(SelectorFormTest, SaveListHidesWithItsTagAndRefusesAnEmptyName) {
    ui::Form& form = ui::App().LoadForm(SaveListFormName);
    form.Show();
    EXPECT_EQ(form.caption, "Save List");
    // The answer is queued before the click, since the box opens and must be answered while Click
    // is still running.
    driver_->AnswerBox(platform::AnswerOk, "Enter a List name.");
    Click(form, "btnOK");
    EXPECT_EQ(driver_->boxes().back().style, platform::BoxOk | platform::BoxIconInformation);
    EXPECT_EQ(form.active_control(), &form.Get("txtList"));
    env_->pick = [](SelectorRequest& request) {
        EXPECT_EQ(request.kind, 12);
        EXPECT_EQ(request.bank_scope, 1);
        EXPECT_EQ(request.flags, 14);
        request.result = "WORK:L1.A";
        return request.result;
    };
    Click(form, "btnIndex");
    EXPECT_EQ(form.Get<ui::TextBox>("txtList").text(), "work:l1.a");
    Click(form, "btnOK");
    // The tag tells the caller which button ended the window. Hiding keeps the window loaded, so
    // the name can still be read from it.
    EXPECT_EQ(form.tag, "OK");
    EXPECT_FALSE(form.visible());
    form.Show();
    Click(form, "btnCancel");
    EXPECT_EQ(form.tag, "CANCEL");
    form.Show();
    // The tag held "CANCEL" from the step before, so an empty tag proves that closing the window
    // by its frame resets it.
    driver_->Close(form);
    EXPECT_EQ(form.tag, "");
    EXPECT_TRUE(form.loaded()) << "the caller still owns the window";
    EXPECT_FALSE(form.visible());
}

}  // namespace
}  // namespace quorin::frontend::dialogs
