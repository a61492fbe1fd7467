// The frequency, period and general options dialogs driven headless against the real engine:
// the texts they send or put into the option slots, their refusals, the General Options
// dialog's remembered values, and the session's defaults it sets.
#include "frontend/dialogs/options/general_options_form.h"

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/options/option_test_util.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::options {
namespace {

using testing::OptionFormsTest;
using FrequencyFormsTest = OptionFormsTest;
using GeneralOptionsTest = OptionFormsTest;

// Drives the dialogs by scripts that choose, type and click by control name, then checks
// host_.history for the commands sent, slots_ for texts kept for a command, and the engine's own
// settings. The members frequency_, first_ and last_ supply the panel texts, so a test that runs
// SET directly must also set those it relies on. Open gives false after an OK that closed the
// dialog and true when a refusal kept it open. Boxes and nested dialogs are answered by AnswerBox
// or OnModal, set up before the click that raises them.
std::string Frequency(ServerSession& session) {
    std::int16_t status = 0;
    return UpperCase(Trim(ServerAssign(session, "Current Frequency", status)));
}

TEST_F(FrequencyFormsTest, SetFrequencySendsTheEntryWithItsDetails) {
    struct frequency_case {
        // Makes the choices for one case; the loop clicks OK afterwards.
        std::function<void(ui::Form&)> choose;
        const char* sent;
        const char* engine;  // the start of the engine's frequency afterwards
    };
    const frequency_case cases[] = {
        {[this](ui::Form& f) {
             driver_->Choose(f.Get("lstFrequency"), "Weekly");
             // The week-end buttons count from Sunday as 0, so 5 is Friday here and 3 is Wednesday
             // in the test of the current details.
             Click("SetFrequency", "optWeekEnd", 5);
         },
         "Set Frequency Weekly Friday;", "WEEKLY"},
        {[this](ui::Form& f) {
             driver_->Choose(f.Get("lstFrequency"), "BiMonthly");
             Click("SetFrequency", "optMonth", 0);
         },
         "Set Frequency BiMonthly JAN;", "BIMONTHLY"},
        {[this](ui::Form& f) {
             driver_->Choose(f.Get("lstFrequency"), "Periodic");
             Retype("SetFrequency", "txtPeriods", "12");
         },
         "Set Frequency Periodic 12;", "PERIODIC"},
        {[this](ui::Form& f) { driver_->Choose(f.Get("lstFrequency"), "Quarterly"); },
         "Set Frequency Quarterly;", "QUARTERLY"},
    };
    for (const frequency_case& c : cases) {
        // The history grows across cases, so the search starts at its present length and cannot
        // match a command from an earlier case.
        const std::size_t history = host_.history.size();
        EXPECT_FALSE(Open("SetFrequency", [&](ui::Form& f) {
            c.choose(f);
            Click("SetFrequency", "cmdOK");
        })) << c.sent;
        EXPECT_NE(host_.history.find(c.sent, history), std::string::npos) << host_.history;
        // rfind with position 0 tests for a prefix, since the engine's text may go on with details
        // after the frequency's name.
        EXPECT_EQ(Frequency(session_).rfind(c.engine, 0), 0u) << Frequency(session_);
    }
    // Four accepted frequencies must each have refreshed the frequency panel at least once.
    EXPECT_GE(frequency_shown_, 4);
}

// Opened on the engine's current frequency, the dialog shows its details as the engine has them.
TEST_F(FrequencyFormsTest, SetFrequencyShowsTheCurrentDetails) {
    // Run goes straight to the engine and not through a dialog, so the panel text is set by hand
    // to agree with it.
    Run("SET FREQUENCY BIMONTHLY JAN;");
    frequency_ = "BiMonthly";
    Open("SetFrequency", [&](ui::Form& f) {
        EXPECT_TRUE(f.Get<ui::OptionButton>("optMonth", 0).value());
        // The chosen frequency decides which detail frame can be used: months for BiMonthly, not
        // days.
        EXPECT_TRUE(f.Get("fraMonth").enabled());
        EXPECT_FALSE(f.Get("fraDays").enabled());
    });
    Run("SET FREQUENCY WEEKLY WEDNESDAY;");
    frequency_ = "Weekly";
    Open("SetFrequency",
         [&](ui::Form& f) { EXPECT_TRUE(f.Get<ui::OptionButton>("optWeekEnd", 3).value()); });
}

TEST_F(FrequencyFormsTest, RefusalsOfSetFrequencySendNothing) {
    const std::string before = Frequency(session_);
    // The whole history is kept and compared at the end, so a command of whatever kind sent by a
    // refused dialog would fail the test.
    const std::string history = host_.history;
    driver_->AnswerBox(platform::AnswerOk, "At least 2 Active Days must be selected.");
    EXPECT_TRUE(Open("SetFrequency", [&](ui::Form& f) {
        driver_->Choose(f.Get("lstFrequency"), "Daily");
        // These clicks toggle the day boxes and leave fewer than two days ticked, which is what
        // the expected box complains about.
        for (int d = 0; d < 5; ++d)
            Click("SetFrequency", "chkDay", d);
        Click("SetFrequency", "chkDay", 5);
        Click("SetFrequency", "cmdOK");
    }));
    driver_->AnswerBox(platform::AnswerOk, "Enter the First Day of Lunar Cycle.");
    EXPECT_TRUE(Open("SetFrequency", [&](ui::Form& f) {
        driver_->Choose(f.Get("lstFrequency"), "Lunar");
        // Retyping with a lone backspace empties the box.
        Retype("SetFrequency", "txtLunarDay", "{BS}");
        Click("SetFrequency", "cmdOK");
    }));
    EXPECT_EQ(host_.history, history);
    EXPECT_EQ(Frequency(session_), before);
}

TEST_F(FrequencyFormsTest, SetPeriodSendsThePeriodThenTheFrequency) {
    Run("SET FREQUENCY QUARTERLY;");
    frequency_ = "Quarterly";
    const std::size_t history = host_.history.size();
    EXPECT_FALSE(Open("SetPeriod", [&](ui::Form&) {
        // The box opens with the first period from the panel, before anything is typed.
        EXPECT_EQ(Text("SetPeriod", "txtFrom"), "1990");
        Retype("SetPeriod", "txtFrom", "90:1");
        Retype("SetPeriod", "txtTo", "95:4");
        Click("SetPeriod", "cmdOK");
    }));
    const std::string sent = host_.history.substr(history);
    const std::size_t period = sent.find("Set Period 90:1 95:4;");
    // Fatal, because the position found is where the next search starts; that search proves the
    // frequency follows the period.
    ASSERT_NE(period, std::string::npos) << sent;
    EXPECT_NE(sent.find("Set Frequency Quarterly;", period), std::string::npos) << sent;

    // Already periodic and confirmed without choosing again: the number of periods' design.
    Run("SET FREQUENCY PERIODIC 4;");
    frequency_ = "Periodic";
    // A fresh offset, so the commands of the first half cannot satisfy the check below.
    const std::size_t again = host_.history.size();
    EXPECT_FALSE(Open("SetPeriod", [&](ui::Form&) {
        Retype("SetPeriod", "txtFrom", "1");
        Retype("SetPeriod", "txtTo", "{BS}");
        Click("SetPeriod", "cmdOK");
    }));
    EXPECT_NE(host_.history.find("Set Frequency Periodic 1;", again), std::string::npos)
        << host_.history.substr(again);

    driver_->AnswerBox(platform::AnswerOk, "Please enter the initial period.");
    EXPECT_TRUE(Open("SetPeriod", [&](ui::Form&) {
        Retype("SetPeriod", "txtFrom", "{BS}");
        Click("SetPeriod", "cmdOK");
    }));
}

TEST(GeneralOptionsText, DecimalsGoIntoTheReportSlot) {
    struct decimals_case {
        const char* slot;
        const char* text;
    };
    // Covers an empty slot, a slot with decimals in two spellings, and one with none, where the
    // words are appended after a space.
    const decimals_case cases[] = {
        {"", "Report Decimals 4"},
        {"Report Width 79 Decimals 2", "Report Width 79 Decimals 4"},
        {"Report Width 79 decimals 2", "Report Width 79 Decimals 4"},
        {"Report Width 79", "Report Width 79 Decimals 4"},
    };
    for (const decimals_case& c : cases)
        EXPECT_EQ(ReportSlotWithDecimals(c.slot, "4"), c.text) << c.slot;
}

TEST_F(GeneralOptionsTest, CurrentCommandFillsTheSlotsOfWhatChanged) {
    // Nothing changed: the frequency and period slots empty, the report slot kept.
    slots_.slot[0] = "Weekly Friday";
    slots_.slot[1] = "90 95";
    slots_.slot[4] = "Report Width 79 Decimals 2";
    // The last argument, false, leaves the form loaded after the script, as the tag check and the
    // second showing below need.
    EXPECT_FALSE(Open(
        SetGenOptionsFormName, [&](ui::Form&) { Click(SetGenOptionsFormName, "cmdOK"); }, false));
    EXPECT_EQ(slots_.slot[0], "");
    EXPECT_EQ(slots_.slot[1], "");
    EXPECT_EQ(slots_.slot[4], "Report Width 79 Decimals 2");
    EXPECT_EQ(ui::App().FindForm(SetGenOptionsFormName)->tag, "OK");

    // Frequency, periods and decimals changed.
    EXPECT_FALSE(Open(
        SetGenOptionsFormName,
        [&](ui::Form& f) {
            // The form was not loaded again, so OK compares these entries with the values
            // remembered at the first showing.
            driver_->Choose(f.Get("lstFrequency"), "Quarterly");
            Retype(SetGenOptionsFormName, "txtFirstPer", "1995");
            Retype(SetGenOptionsFormName, "txtDecimals", "4");
            Click(SetGenOptionsFormName, "cmdOK");
        },
        false));
    EXPECT_EQ(slots_.slot[0], "Quarterly");
    // Just the first period was typed; 2000 is the last period taken from the panel, sent along
    // because a change in either box sends both.
    EXPECT_EQ(slots_.slot[1], "1995 2000");
    // The width comes from the slot filled at the top of the test, which shows that the decimals
    // replace their own part alone.
    EXPECT_EQ(slots_.slot[4], "Report Width 79 Decimals 4");
}

TEST_F(GeneralOptionsTest, DecimalsBoxSpinAndLimits) {
    Open(
        SetGenOptionsFormName,
        [&](ui::Form& f) {
            auto& spin = f.Get<ui::SpinButton>("spnDecimals");
            Retype(SetGenOptionsFormName, "txtDecimals", "20");
            // At the limit of 20 a step up does nothing, while the step down that follows gives
            // 19.
            driver_->Spin(spin, true);
            EXPECT_EQ(Text(SetGenOptionsFormName, "txtDecimals"), "20");
            driver_->Spin(spin, false);
            EXPECT_EQ(Text(SetGenOptionsFormName, "txtDecimals"), "19");
            // Two digits pass the filter, so the cut to 20 is seen only once the focus moves to
            // another box.
            Retype(SetGenOptionsFormName, "txtDecimals", "35");
            driver_->Focus(f.Get("txtFirstPer"));
            EXPECT_EQ(Text(SetGenOptionsFormName, "txtDecimals"), "20");
            Retype(SetGenOptionsFormName, "txtDecimals", "{BS}");
            driver_->Focus(f.Get("txtFirstPer"));
            EXPECT_EQ(Text(SetGenOptionsFormName, "txtDecimals"), "0");
            const int beeps = driver_->beeps();
            Retype(SetGenOptionsFormName, "txtDecimals", "1x234");
            EXPECT_EQ(Text(SetGenOptionsFormName, "txtDecimals"), "123");
            // One beep for the letter and one for the 4, which would have been a fourth digit.
            EXPECT_EQ(driver_->beeps() - beeps, 2);
            Click(SetGenOptionsFormName, "cmdCancel");
        },
        false);
}

TEST_F(GeneralOptionsTest, CancelRestoresAndASecondShowingKeepsTheLastValues) {
    Open(
        SetGenOptionsFormName,
        [&](ui::Form& f) {
            driver_->Choose(f.Get("lstFrequency"), "Monthly");
            Retype(SetGenOptionsFormName, "txtFirstPer", "1999");
            // Picks the second target so that the check below can show Cancel going back to the
            // first.
            Click(SetGenOptionsFormName, "optTarget", 1);
            Click(SetGenOptionsFormName, "cmdCancel");
        },
        false);
    ui::Form* form = ui::App().FindForm(SetGenOptionsFormName);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->tag, "Cancel");
    EXPECT_EQ(Text(SetGenOptionsFormName, "txtFirstPer"), "1990");
    // Index 0 is "Annual", the frequency the dialog was loaded with.
    EXPECT_EQ(form->Get<ui::ListBox>("lstFrequency").list_index(), 0);
    EXPECT_TRUE(form->Get<ui::OptionButton>("optTarget", 0).value());

    // Shown again before it was unloaded: its remembered values, not the panels' new ones.
    first_ = "2001";
    Open(
        SetGenOptionsFormName,
        [&](ui::Form&) {
            EXPECT_EQ(Text(SetGenOptionsFormName, "txtFirstPer"), "1990");
            Click(SetGenOptionsFormName, "cmdCancel");
        },
        false);
    // Unloading drops the remembered values together with the form, so the next showing reads the
    // panel's 2001.
    ui::App().Unload(*ui::App().FindForm(SetGenOptionsFormName));
    Open(
        SetGenOptionsFormName,
        [&](ui::Form&) {
            EXPECT_EQ(Text(SetGenOptionsFormName, "txtFirstPer"), "2001");
            Click(SetGenOptionsFormName, "cmdCancel");
        },
        false);
}

TEST_F(GeneralOptionsTest, CancelledPeriodicCountKeepsTheDialogOpen) {
    // Stands in for the user in the nested dialog that OK opens when Periodic is newly chosen.
    driver_->OnModal(NumPeriodsFormName,
                     [&](ui::Form&) { Click(NumPeriodsFormName, "cmdCancel"); });
    EXPECT_TRUE(Open(
        SetGenOptionsFormName,
        [&](ui::Form& f) {
            driver_->Choose(f.Get("lstFrequency"), "Periodic");
            Click(SetGenOptionsFormName, "cmdOK");
        },
        false));
    EXPECT_EQ(slots_.slot[0], "");
    // The count dialog must be unloaded after a cancel too, or its old tag and text could be met
    // at the next use.
    EXPECT_EQ(ui::App().FindForm(NumPeriodsFormName), nullptr);

    driver_->OnModal(NumPeriodsFormName, [&](ui::Form&) {
        Retype(NumPeriodsFormName, "txtPeriods", "6");
        Click(NumPeriodsFormName, "cmdOK");
    });
    // The cancelled attempt did not remember Periodic, so it still counts as a change and the
    // number is asked for again.
    EXPECT_FALSE(Open(
        SetGenOptionsFormName,
        [&](ui::Form& f) {
            driver_->Choose(f.Get("lstFrequency"), "Periodic");
            Click(SetGenOptionsFormName, "cmdOK");
        },
        false));
    EXPECT_EQ(slots_.slot[0], "Periodic 6");
}

TEST_F(GeneralOptionsTest, QuorinDefaultsSetTheEngine) {
    // Puts the engine and the panels on the same starting values, so that the dialog's idea of
    // what changed is also true of the engine.
    Run("SET FREQUENCY ANNUAL;");
    Run("SET PERIOD 1990 2000;");
    first_ = "1990";
    last_ = "2000";
    const std::size_t history = host_.history.size();
    EXPECT_FALSE(Open(
        SetGenOptionsFormName,
        [&](ui::Form& f) {
            driver_->Choose(f.Get("lstFrequency"), "Quarterly");
            Retype(SetGenOptionsFormName, "txtFirstPer", "1991:1");
            Retype(SetGenOptionsFormName, "txtLastPer", "1995:4");
            Retype(SetGenOptionsFormName, "txtDecimals", "5");
            Click(SetGenOptionsFormName, "optTarget", 1);
            Click(SetGenOptionsFormName, "cmdOK");
        },
        false));
    const std::string sent = host_.history.substr(history);
    EXPECT_NE(sent.find("Set Frequency Quarterly;"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Set Period 1991:1 1995:4;"), std::string::npos) << sent;
    // The report slot was empty, so the text built is "Report Decimals 5"; the engine's word
    // PLACES takes the place of the dialog's on sending.
    EXPECT_NE(sent.find("Set Report PLACES 5;"), std::string::npos) << sent;
    EXPECT_EQ(Frequency(session_).rfind("QUARTERLY", 0), 0u);
    // The same fourth field that the dialog reads its decimals from when it loads.
    EXPECT_EQ(NthField(4, Setting("Report"), ';'), "5");
    // The command's slots are left alone.
    EXPECT_EQ(slots_.slot[0], "");

    // A period the engine refuses: its box, the remembered values back, the dialog open.
    driver_->AnswerBox(platform::AnswerOk, "Could not Set Period.");
    // The form was hidden, not unloaded, so the target is still QUORIN Defaults. Frequency and
    // decimals equal the values remembered after the accepted SETs, so the period is the one
    // command sent and one box is enough.
    EXPECT_TRUE(Open(
        SetGenOptionsFormName,
        [&](ui::Form&) {
            Retype(SetGenOptionsFormName, "txtFirstPer", "nonsense");
            Click(SetGenOptionsFormName, "cmdOK");
            // Checked inside the script, while the dialog is still open: the refused text has
            // already been replaced by the remembered period.
            EXPECT_EQ(Text(SetGenOptionsFormName, "txtFirstPer"), first_);
        },
        false));
}

// A class dialog opened from the General Options dialog fills the command's slot only.
TEST_F(GeneralOptionsTest, SetOpensTheGroupDialogForTheCommand) {
    const std::string before = Setting("Report");
    driver_->OnModal(SetReportFormName, [&](ui::Form&) {
        Retype(SetReportFormName, "txtDecimals", "3");
        Click(SetReportFormName, "cmdOK");
    });
    Open(
        SetGenOptionsFormName,
        [&](ui::Form& f) {
            driver_->Choose(f.Get("lstOptionGroup"), "Report");
            Click(SetGenOptionsFormName, "cmdSet");
            // ShowGroup writes nothing to this box, so the 3 arrives while the report dialog is
            // showing.
            EXPECT_EQ(Text(SetGenOptionsFormName, "txtDecimals"), "3");
            Click(SetGenOptionsFormName, "cmdCancel");
        },
        false);
    // Cancel restores the controls but does not take back what a group dialog has put into the
    // slot.
    EXPECT_EQ(slots_.slot[ReportSlot].rfind("Report Width 79", 0), 0u) << slots_.slot[ReportSlot];
    // A pointer left here would turn the next dialog opened from the menu into a slot dialog.
    EXPECT_EQ(mode_.option_slots, nullptr);
    EXPECT_EQ(Setting("Report"), before);
}

}  // namespace
}  // namespace quorin::frontend::options

namespace quorin::frontend::options {
namespace {

// A small command dialog as the command dialogs have it: " &General..." opens the General
// Options dialog for its next command, OK sends the command with the options' block, the
// dialogs' words made the engine's, and empties the slots.
class TestCommandDialog : public testing::OptionFormsTest {
  protected:
    void SetUp() override {
        OptionFormsTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is tested for
        // here before the form is registered on a half-built fixture.
        if (HasFatalFailure()) return;
        ui::App().RegisterForm("TestCommand", [this](ui::Form& form) {
            auto& general = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton,
                                                     "btnGenOptions", 120, 120, 1200, 400);
            general.caption = " &General...";
            general.events.Click = [] { ui::App().LoadForm(SetGenOptionsFormName).Show(true); };
            auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 120,
                                                600, 1200, 400);
            ok.events.Click = [this, &form] {
                std::string text;
                // The block is built before the slots are cleared; the other way round the command
                // would go out without its options.
                const std::string block = BuildOptionBlock(text, slots_);
                output_ = Run(client::ApplyDialogWords("Print" + block + " A;"));
                slots_.Clear();
                // Unloaded along with the emptied slots, so that the next command's General
                // Options dialog starts from the session and not from this command's entries.
                if (ui::Form* general = ui::App().FindForm(SetGenOptionsFormName))
                    ui::App().Unload(*general);
                form.Hide();
            };
        });
    }
    // Keeps the engine's answer to the Print for the checks, which run after the dialog has
    // closed.
    std::string output_;
};

TEST_F(TestCommandDialog, GeneralOptionsGoIntoTheNextCommandOnly) {
    // Six annual values from 1990 on, so 1992 holds 3 and 1993 holds 4.
    Run("SET FREQUENCY ANNUAL; SET PERIOD 1990 1995; SERIES A = 1.23456, 2, 3, 4, 5, 6;");
    first_ = "1990";
    last_ = "1995";
    const std::string report = Setting("Report");
    const std::string calendar = Setting("Calendar");
    // Three dialogs nest here: the command dialog opens General Options, which opens the calendar.
    // The scripts for the inner two must be in place before the outer one opens.
    driver_->OnModal("SetCalendar", [&](ui::Form&) {
        Click("SetCalendar", "chkDay", 5);
        Click("SetCalendar", "cmdOK");
    });
    driver_->OnModal(SetGenOptionsFormName, [&](ui::Form& f) {
        driver_->Choose(f.Get("lstOptionGroup"), "Calendar");
        // The calendar text goes into its own slot, which the later OK leaves alone because it
        // writes the frequency, period and report slots.
        Click(SetGenOptionsFormName, "cmdSet");
        Retype(SetGenOptionsFormName, "txtFirstPer", "1992");
        Retype(SetGenOptionsFormName, "txtLastPer", "1993");
        Retype(SetGenOptionsFormName, "txtDecimals", "4");
        Click(SetGenOptionsFormName, "cmdOK");
    });
    Open("TestCommand", [&](ui::Form&) {
        Click("TestCommand", "btnGenOptions");
        Click("TestCommand", "cmdOK");
    });
    EXPECT_EQ(last_mode_, 0) << output_;
    // The period leads the block and the class options follow. No frequency appears, because it
    // was not changed.
    EXPECT_NE(host_.history.find("Print <1992 1993 Calendar LIVEDAYS "), std::string::npos)
        << host_.history;
    EXPECT_NE(host_.history.find("Report PLACES 4> A;"), std::string::npos) << host_.history;
    // The command's own period and decimals; the session's settings untouched.
    EXPECT_NE(output_.find("3.0000"), std::string::npos) << output_;
    // 1990 lies outside the command's own period of 1992 to 1993, so finding it would mean the
    // session's period had been used.
    EXPECT_EQ(output_.find("1990"), std::string::npos) << output_;
    EXPECT_EQ(Setting("Report"), report);
    EXPECT_EQ(Setting("Calendar"), calendar);
    // The command dialog's OK, not the General Options dialog's own, is what unloads the form.
    EXPECT_EQ(ui::App().FindForm(SetGenOptionsFormName), nullptr);
}

}  // namespace
}  // namespace quorin::frontend::options
