// The Set Report Options dialog driven headless against the real engine: it shows the engine's
// values, OK sends them in the engine's words, a typed change reaches its own setting, number
// boxes take digits only, and a refused or failed OK keeps the dialog open with the user's
// values; opened for a command dialog it only fills the report slot.
#include "frontend/dialogs/options/set_report_form.h"

#include <functional>

#include "frontend/dialogs/options/option_texts.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_test_util.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::options {
namespace {

using testing::SessionTest;

class SetReportTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        if (HasFatalFailure()) return;
        ConnectLocal(session_);
        RegisterSetReportForm(session_, mode_);
    }
    // Shows the dialog modally as the Options menu does; `act` is the user. Whether the dialog
    // was still showing when the user was done.
    bool Open(const std::function<void(ui::Form&)>& act) {
        bool still_open = false;
        driver_->OnModal(SetReportFormName, [&](ui::Form& form) {
            act(form);
            still_open = form.visible();
            form.Hide();
        });
        ui::Form& form = ui::App().LoadForm(SetReportFormName);
        form.Show(true);
        ui::App().Unload(form);
        return still_open;
    }
    ui::TextBox& Box(const char* name) {
        return driver_->Find<ui::TextBox>(SetReportFormName, name);
    }
    // Selects the box's text and types over it.
    void Retype(const char* name, const std::string& keys) {
        ui::TextBox& box = Box(name);
        driver_->Focus(box);
        box.SetSelStart(0);
        box.SetSelLength(static_cast<int>(box.text().size()));
        driver_->Keys(box.form(), keys);
    }
    void ClickOk() { driver_->Click(driver_->Find(SetReportFormName, "cmdOK")); }
    std::string Report() { return GetOptionSetting(session_, "Report"); }

    OptionDialogMode mode_;
};

TEST_F(SetReportTest, ShowsTheEngineValuesAndOkWithoutAChangeKeepsThem) {
    Run("SET REPORT PLACES 4 NA MISS GRID;");
    const std::string before = Report();
    std::string shown;
    EXPECT_FALSE(Open([&](ui::Form&) {
        shown = Box("txtWidth").text() + "|" + Box("txtDecimals").text() + "|" +
                Box("txtNA").text() + "|" +
                std::to_string(driver_->Find<ui::CheckBox>(SetReportFormName, "chkGrid").value());
        ClickOk();
    }));
    EXPECT_EQ(shown, "79|4|MISS|1");
    EXPECT_EQ(Report(), before);
    EXPECT_NE(host_.history.find("Set Report PAGE_WID 79 PAGE_DEP 22 WIDTH 10"), std::string::npos)
        << host_.history;
}

// One box typed over at a time: the engine's reply changes in that box's field alone.
TEST_F(SetReportTest, ATypedValueChangesItsOwnField) {
    struct typed_case {
        const char* box;
        const char* keys;
        int field;
        const char* value;
    };
    const typed_case cases[] = {
        {"txtWidth", "100", 1, "100"}, {"txtLength", "40", 2, "40"}, {"txtColumns", "12", 3, "12"},
        {"txtDecimals", "3", 4, "3"},  {"txtGap", "4", 6, "4"},      {"txtNC", "NOC", 8, "NOC"},
        {"txtNA", "MISS", 9, "MISS"},
    };
    for (const typed_case& c : cases) {
        const std::string before = Report();
        EXPECT_FALSE(Open([&](ui::Form&) {
            Retype(c.box, c.keys);
            ClickOk();
        })) << c.box;
        const std::string after = Report();
        for (int n = 1; n <= 9; ++n)
            EXPECT_EQ(NthField(n, after, ';'),
                      n == c.field ? std::string(c.value) : NthField(n, before, ';'))
                << c.box << " field " << n;
    }
}

TEST_F(SetReportTest, NumberBoxesTakeDigitsUpToTheirWidth) {
    struct key_case {
        const char* box;
        const char* keys;
        const char* text;
        int beeps;
    };
    const key_case cases[] = {
        {"txtWidth", "1x2", "12", 1},      {"txtWidth", "1234", "123", 1},
        {"txtColumns", "123", "12", 1},    {"txtGap", "-5", "5", 1},
        {"txtLength", "12{BS}3", "13", 0},
    };
    Open([&](ui::Form&) {
        for (const key_case& c : cases) {
            const int beeps = driver_->beeps();
            Retype(c.box, c.keys);
            EXPECT_EQ(Box(c.box).text(), c.text) << c.box << " " << c.keys;
            EXPECT_EQ(driver_->beeps() - beeps, c.beeps) << c.box << " " << c.keys;
        }
    });
}

TEST_F(SetReportTest, ARefusedOrFailedOkKeepsTheDialogWithTheUserValues) {
    const std::string before = Report();
    // No width at all: told which box, nothing sent.
    driver_->AnswerBox(platform::AnswerOk, "Page Width must be greater than 0.");
    std::string kept;
    EXPECT_TRUE(Open([&](ui::Form&) {
        Retype("txtWidth", "0");
        ClickOk();
        kept = Box("txtWidth").text();
    }));
    EXPECT_EQ(kept, "0");
    EXPECT_EQ(Report(), before);
    EXPECT_EQ(host_.history.find("PAGE_WID 0"), std::string::npos) << host_.history;

    // A page wider than the engine allows: the engine refuses, the dialog says so and stays.
    driver_->AnswerBox(platform::AnswerOk, "Could not Set Report Options.");
    EXPECT_TRUE(Open([&](ui::Form&) {
        Retype("txtWidth", "999");
        ClickOk();
        kept = Box("txtWidth").text();
    }));
    EXPECT_EQ(kept, "999");
    EXPECT_EQ(Report(), before);
    ASSERT_EQ(driver_->boxes().size(), 2u);
    EXPECT_EQ(driver_->boxes()[1].title, "Set Report Options");
}

TEST_F(SetReportTest, ForACommandDialogOnlyTheReportSlotIsFilled) {
    const std::string before = Report();
    const std::string history = host_.history;
    CommandOptionSlots slots;
    mode_.option_slots = &slots;
    EXPECT_FALSE(Open([&](ui::Form&) {
        Retype("txtLength", "40");
        ClickOk();
    }));
    mode_.option_slots = nullptr;
    EXPECT_EQ(slots.slot[ReportSlot],
              "Report Width 79 Length 40 Columns 10 Gap 2 Dots No Grid No NA NA NC NC Decimals 2");
    EXPECT_EQ(Report(), before);
    EXPECT_EQ(host_.history, history);
}

TEST_F(SetReportTest, CancelChangesNothing) {
    const std::string before = Report();
    EXPECT_FALSE(Open([&](ui::Form&) {
        Retype("txtLength", "40");
        driver_->Click(driver_->Find(SetReportFormName, "cmdCancel"));
    }));
    EXPECT_EQ(Report(), before);
}

}  // namespace
}  // namespace quorin::frontend::options
