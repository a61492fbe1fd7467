// The seasonal adjustment windows headless against the real engine: the texts sent, the
// validations with their focus, the field rules, and the quarterly and X12A forms as their
// menu entries and options set them up; with the X-11 programs along PATH, the words the
// windows send run them and store the tables asked for.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/series_ops/series_ops_dialogs.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using Texts = std::vector<std::string>;

// Drives the seasonal adjustment windows through a scripted driver and compares the exact command
// text that reaches the engine. SeasonalFormsTest registers the dialogs on the base environment
// and collects their output lines; its tests cover refusals by the engine, field rules and
// validations. A test queues its answers to boxes and prompts first and clicks OK after, since the
// click runs through to the answer. SeasonalRunTest builds on the same fixture but puts the X-11
// programs on PATH before the engine starts, so the same commands succeed and store tables.
class SeasonalFormsTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the check is
        // needed here before env_ is dereferenced.
        if (HasFatalFailure()) return;
        jobs_ = RegisterSeriesOpDialogs(*env_);
        env_->write_output = [this](const std::string& line) { output_.push_back(line); };
    }
    // A word that fails inside its procedure asks what to do, as any procedure does in a
    // session with someone to answer: the answer given is the default, ABORT.
    void AnswerAbort() {
        // The handler has to be in place before the click that brings the prompt up; cmdOK accepts
        // the choice already selected.
        driver_->OnModal("frmPrompt",
                         [this](ui::Form& form) { driver_->Click(form.Get("cmdOK")); });
    }
    void TearDown() override {
        // The jobs are released while the base fixture's environment still exists, the reverse of
        // the order in SetUp.
        jobs_.reset();
        DialogTest::TearDown();
    }
    // The form must be loaded, as the result of FindForm is used unchecked. An empty string means
    // that no control has the focus.
    std::string Focused(const std::string& form) {
        ui::Control* c = ui::App().FindForm(form)->active_control();
        return c != nullptr ? c->name() : std::string();
    }
    ui::Form& Quarterly() {
        // Cleared so that the expectations that follow see just what this window sends.
        sent_.clear();
        ui::Form& form = ui::App().LoadForm(V11FormName);
        // The change to the quarterly form is made between loading and showing, so the window
        // first appears with its quarterly fields.
        SetUpQuarterlyV11(form);
        form.Show();
        return form;
    }
    // OK against an engine that refuses the word: the failure box, the window kept.
    void OkRefused(ui::Form& form, const std::string& failure) {
        driver_->AnswerBox(platform::AnswerOk, failure);
        AnswerAbort();
        Click(form, "btnOK");
        // Guards the back() calls below. Inside this helper an ASSERT leaves the helper and not
        // the calling test.
        ASSERT_FALSE(driver_->boxes().empty());
        // A substring match, which leaves room for engine output shown ahead of the failure line.
        EXPECT_NE(driver_->boxes().back().text.find(failure), std::string::npos);
        EXPECT_EQ(driver_->boxes().back().style, platform::BoxIconWarning);
        EXPECT_TRUE(form.loaded());
    }

    std::shared_ptr<SeriesJobs> jobs_;
    Texts output_;
};

// Both variants are refused in turn within one test, so the monthly window is unloaded before the
// quarterly one is loaded from the same form name.
TEST_F(SeasonalFormsTest, V11SendsItsTextAndKeepsTheWindowWhenTheEngineRefuses) {
    ui::Form& monthly = Show(V11FormName);
    EXPECT_EQ(monthly.help_context_id, 7300);
    Type(monthly, "txtNames", "gdp,cpi");
    // The leading line break is part of the match: the failure sentence has to start a line of its
    // own in the box.
    OkRefused(monthly, "\r\nV11 Seasonal Adjustment failed.");
    // The text of an untouched window: tables D10,D11, Additive, Full, 1 decimal, sigma limits
    // 1.50 and 2.50, then seven 0.0 weights, one for each day, and No N N.
    EXPECT_EQ(Commands(), Texts{"MSADJ gdp,cpi D10,D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 "
                                "0.0 0.0 0.0 0.0 0.0 No N N;"});
    EXPECT_EQ(FlagsOf(Commands().front()), 0);
    ui::App().Unload(monthly);

    ui::Form& quarterly = Quarterly();
    EXPECT_EQ(quarterly.caption, "Quarterly V11 Seasonal Adjustment");
    EXPECT_EQ(quarterly.help_context_id, 7200);
    EXPECT_FALSE(quarterly.Get("fraMonthly").visible);
    Type(quarterly, "txtNames", "x");
    // With table boxes 0 and 1 both cleared the command still names D11, and it says Summary with
    // chkSummary at 1.
    for (int t = 0; t < 2; ++t)
        quarterly.Get<ui::CheckBox>("chkTable", t).SetValue(0);
    OkRefused(quarterly, "V11 Seasonal Adjustment failed.");
    // The quarterly word ends after the sigma limits: it carries no day weights, length of month
    // or regression words.
    EXPECT_EQ(Commands(), Texts{"QSADJ x D11 Additive Summary 1 Short 1.50 2.50;"});
    EXPECT_EQ(quarterly.Get<ui::CheckBox>("chkSummary").value(), 1);
}

// Walks one window through its dependent fields: Multiplicative unlocks the weights switch, and
// the switch unlocks the seven weight boxes and the length of month.
TEST_F(SeasonalFormsTest, V11WeightsAndFieldRules) {
    ui::Form& form = Show(V11FormName);
    auto& use = form.Get<ui::CheckBox>("chkUseWeights");
    auto& length = form.Get<ui::CheckBox>("chkLengthMonth");
    EXPECT_FALSE(use.enabled());
    Click(form, "optMultiplicative");
    EXPECT_TRUE(use.enabled());
    Click(form, "chkUseWeights");
    EXPECT_TRUE(form.Get("txtWeight", 3).enabled());
    EXPECT_TRUE(length.enabled());
    // Seven entries in different shapes to show the formatting: "1" is sent as 1.00, ".5" as 0.50
    // and "0.25" unchanged.
    const char* typed[] = {"1", "1.1", "1.2", "1.3", "1.4", ".5", "0.25"};
    for (int day = 0; day < 7; ++day) {
        auto& box = form.Get<ui::TextBox>("txtWeight", day);
        box.SetText(typed[day]);
        // SetText does not move the focus, so the leaving event that formats the box is raised by
        // hand.
        box.events.LostFocus();
    }
    Click(form, "chkLengthMonth");
    Choose(form, "lstHolidays", "Easter Only");
    Choose(form, "lstTrading", "Print, Adjust If Significant");
    Type(form, "txtNames", "ip");
    OkRefused(form, "V11 Seasonal Adjustment failed.");
    // The weights follow the sigma limits in day order, Yes stands for the length of month, and E
    // F come from the two list choices.
    EXPECT_EQ(Commands(), Texts{"MSADJ ip D10,D11 Multiplicative Full 1 Short 1.50 2.50 1.00 1.10 "
                                "1.20 1.30 1.40 0.50 0.25 Yes E F;"});

    // Additive takes the weights away, and with no regression the length of month goes too.
    Click(form, "optAdditive");
    EXPECT_FALSE(use.enabled());
    EXPECT_EQ(use.value(), 0);
    EXPECT_FALSE(form.Get("txtWeight", 0).enabled());
    Choose(form, "lstTrading", "Don't Compute Regression");
    EXPECT_FALSE(length.enabled());
    EXPECT_EQ(length.value(), 0);

    // A sigma box: five characters at most, digits only, two decimals on leaving.
    Type(form, "txtSigmaLower", "1.255");
    Type(form, "txtSigmaUpper", "");
    // "1.255" already fills the five characters, so the 9 has no room and the x is no digit; the
    // box must stay as it was.
    driver_->Type(form.Get<ui::TextBox>("txtSigmaLower"), "9x");
    EXPECT_EQ(BoxText(form, "txtSigmaLower"), "1.255");
    form.Get<ui::TextBox>("txtSigmaUpper").SetText("3");
    form.Get("txtSigmaUpper").events.LostFocus();
    EXPECT_EQ(BoxText(form, "txtSigmaUpper"), "3.00");

    // The spin button stops at 3 and at 0.
    for (int i = 0; i < 5; ++i)
        form.Get("spnDecimals").events.SpinUp();
    EXPECT_EQ(BoxText(form, "txtDecimals"), "3");
    for (int i = 0; i < 5; ++i)
        form.Get("spnDecimals").events.SpinDown();
    EXPECT_EQ(BoxText(form, "txtDecimals"), "0");
}

// Table-driven: each row fills a new window so that one rule is broken, presses OK, and expects
// one text, icon and focus with no command sent.
TEST_F(SeasonalFormsTest, ValidationsShowTheirTextAndFocus) {
    struct refusal {
        const char* form;
        // Brings the freshly shown window into the refused state; an empty function means that the
        // defaults are refused already.
        std::function<void(ui::Form&)> fill;
        const char* box;
        const char* focus;
        int icon;
    };
    // The icon is a column because the two windows differ: V11 refuses with the error icon, X12A
    // with the warning icon.
    const refusal cases[] = {
        {V11FormName, [](ui::Form&) {}, "Enter Name(s) of Series to Seasonally Adjust.", "txtNames",
         platform::BoxIconError},
        {V11FormName,
         [this](ui::Form& f) {
             Type(f, "txtNames", "x");
             // Higher than the upper limit, which the window opens with at 2.50.
             f.Get<ui::TextBox>("txtSigmaLower").SetText("3.00");
         },
         "Lower Sigma Limit must be less than Upper Sigma Limit.", "txtSigmaLower",
         platform::BoxIconError},
        {V11FormName,
         [this](ui::Form& f) {
             Type(f, "txtNames", "x");
             Click(f, "optMultiplicative");
             Click(f, "chkUseWeights");
             // One empty weight of the seven is enough for the refusal. The focus check compares
             // names, so it shows that a txtWeight box has the focus but not which index.
             f.Get<ui::TextBox>("txtWeight", 2).SetText("");
         },
         "A Weight is required for each day.", "txtWeight", platform::BoxIconError},
        {X12AFormName, [](ui::Form&) {}, "Enter the series  names", "txtSeries",
         platform::BoxIconWarning},
        {X12AFormName,
         [](ui::Form& f) {
             f.Get<ui::TextBox>("txtSeries").SetText("x");
             // Text that is no number gets the same refusal as a value that is not above 0.
             f.Get<ui::TextBox>("txtSigmaLower").SetText("abc");
         },
         "Lower must be greater than 0", "txtSigmaLower", platform::BoxIconWarning},
        {X12AFormName,
         [](ui::Form& f) {
             f.Get<ui::TextBox>("txtSeries").SetText("x");
             f.Get<ui::TextBox>("txtSigmaUpper").SetText("0");
         },
         "Upper must be greater than 0", "txtSigmaUpper", platform::BoxIconWarning},
        {X12AFormName,
         [](ui::Form& f) {
             f.Get<ui::TextBox>("txtSeries").SetText("x");
             // 3 is above the default upper limit of 2.50. The focus is expected on the upper box
             // although the lower one was changed.
             f.Get<ui::TextBox>("txtSigmaLower").SetText("3");
         },
         "Lower must be <= Upper", "txtSigmaUpper", platform::BoxIconWarning},
    };
    for (const refusal& c : cases) {
        ui::Form& form = Show(c.form);
        c.fill(form);
        driver_->AnswerBox(platform::AnswerOk, c.box);
        Click(form, "btnOK");
        ASSERT_FALSE(driver_->boxes().empty()) << c.box;
        // The whole text is compared here, unlike the engine refusals, where a part is enough.
        EXPECT_EQ(driver_->boxes().back().text, c.box);
        EXPECT_EQ(driver_->boxes().back().title, form.caption) << c.box;
        EXPECT_EQ(driver_->boxes().back().style, c.icon) << c.box;
        EXPECT_EQ(Focused(c.form), c.focus) << c.box;
        EXPECT_TRUE(Commands().empty()) << c.box;
        // Unloading gives the next row of the same form its default entries again.
        ui::App().Unload(form);
    }
}

// The window composes an X12A text, kept in the form's tag, but sends the engine an MSADJ or QSADJ
// command made from it.
TEST_F(SeasonalFormsTest, X12ABuildsItsTextAndSendsTheX11WordWithANote) {
    // Set before the window is shown, because the caption and the M or Q of the command follow the
    // session's frequency.
    Engine("SET FREQUENCY MONTHLY;");
    ui::Form& form = Show(X12AFormName);
    EXPECT_EQ(form.caption, "X12A Seasonal Adjustment (Monthly)");
    EXPECT_EQ(form.help_context_id, 7400);
    // The surrounding blanks must be gone from both the tag and the command.
    form.Get<ui::TextBox>("txtSeries").SetText(" gdp ");
    driver_->AnswerBox(platform::AnswerOk, "X12A failed");
    AnswerAbort();
    Click(form, "btnOK");
    EXPECT_EQ(form.tag,
              "X12A <M Report Decimals 2> gdp D10,D11 \"mode=mult seasonalma=msr "
              "print=none sigmalim=(1.50,2.50)\";");
    // What carries over: mode=mult becomes Multiplicative, sigmalim becomes 1.50 2.50, and the 2
    // decimals take the place where V11 sent its 1.
    EXPECT_EQ(Commands(), Texts{"MSADJ gdp D10,D11 Multiplicative Full 2 Short 1.50 2.50 0.0 0.0 "
                                "0.0 0.0 0.0 0.0 0.0 No N N;"});
    // The V11 window sends its command with flags 0, this one with 4.
    EXPECT_EQ(FlagsOf(Commands().front()), 4);
    // Items with no place among the MSADJ words are named in one output line instead of being
    // dropped silently.
    EXPECT_EQ(output_, Texts{"X12A items not carried over to MSADJ: seasonalma=msr print=none"});
    EXPECT_TRUE(form.loaded());
    ui::App().Unload(form);

    // An annual frequency counts as quarterly; the report option's decimals select the entry.
    Engine("SET FREQUENCY ANNUAL;");
    // The slot is filled before Show so that the window finds the 4 when it sets its decimals
    // list.
    slots_.slot[4] = "Report decimals 4";
    ui::Form& annual = Show(X12AFormName);
    EXPECT_EQ(annual.caption, "X12A Seasonal Adjustment (Quarterly)");
    EXPECT_EQ(SelectedItem(annual, "cmbDecimals"), "4");
    annual.Get<ui::TextBox>("txtSeries").SetText("x");
    // One check box changes two places of the text: SAA joins the table list and force=totals
    // joins the quoted options.
    annual.Get<ui::CheckBox>("chkSAA").SetValue(1);
    driver_->AnswerBox(platform::AnswerOk, "X12A failed");
    AnswerAbort();
    Click(annual, "btnOK");
    EXPECT_EQ(annual.tag,
              "X12A <Q Report Decimals 4> x D10,D11,SAA \"mode=mult seasonalma=msr "
              "print=none sigmalim=(1.50,2.50) force=totals\";");
    ASSERT_EQ(Commands().size(), 1U);
    // rfind from position 0 tests the prefix alone: the frequency's choice of word matters here,
    // not the rest of the command.
    EXPECT_EQ(Commands().front().rfind("QSADJ", 0), 0U) << Commands().front();
}

// The engine started with the X-11 programs' folder first on its PATH.
class SeasonalRunTest : public SeasonalFormsTest {
  protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // Copied at once, since the setenv below may invalidate the pointer that getenv returned.
        // An unset PATH is kept as an empty string.
        saved_path_ = path != nullptr ? path : "";
        ::setenv("PATH", (std::string(QUORIN_X11_PROGRAMS) + ":" + saved_path_).c_str(), 1);
        // Runs after PATH is changed, because the engine takes over the environment it is started
        // in.
        SeasonalFormsTest::SetUp();
    }
    void TearDown() override {
        // The engine is shut down before PATH goes back to its saved value.
        SeasonalFormsTest::TearDown();
        ::setenv("PATH", saved_path_.c_str(), 1);
    }
    // A series with a trend and a seasonal swing, "count" values from 2001 on.
    static std::string SeriesCommand(const std::string& frequency, const std::string& span,
                                     const std::string& name, int count) {
        // Any frequency other than "M" is treated as quarterly.
        const int per_year = frequency == "M" ? 12 : 4;
        std::string text = "SERIES < " + frequency + " " + span + " > " + name + " =";
        char value[32];
        for (int t = 0; t < count; ++t) {
            // Each value is 100 plus 0.5 a period, a yearly sine of height 10 and a small cosine
            // out of step with the year, so every run gets the same data. The first value is
            // 103.00; the fourth of a monthly series is 100 + 1.5 + 10 + 1.13 = 112.63.
            std::snprintf(
                value, sizeof value, " %.2f",
                100 + 0.5 * t + 10 * std::sin(2 * M_PI * t / per_year) + 3 * std::cos(t * 1.7));
            text += value;
        }
        return text + ";";
    }
    std::string saved_path_;
};

// Runs the monthly and then the quarterly window to success and looks for the stored tables in the
// WORK bank.
TEST_F(SeasonalRunTest, V11FormsStoreTheTablesTheEngineWordsReturn) {
    // The count must fit the span: six years make 72 months here and 24 quarters below.
    Engine(SeriesCommand("M", "2001M1 2006M12", "GDP", 72));
    Engine(SeriesCommand("Q", "2001Q1 2006Q4", "GAS", 24));
    Engine("SET FREQUENCY MONTHLY;");
    Engine("SET PERIOD 2001M1 2006M12;");
    ui::Form& monthly = Show(V11FormName);
    Type(monthly, "txtNames", "gdp");
    // Adds D12 to the two tables that are checked by default.
    monthly.Get<ui::CheckBox>("chkTable", 2).SetValue(1);
    driver_->AnswerBox(platform::AnswerOk, "V11 Seasonal Adjustment completed.");
    Click(monthly, "btnOK");
    ASSERT_FALSE(driver_->boxes().empty());
    EXPECT_EQ(driver_->boxes().back().text, "V11 Seasonal Adjustment completed.");
    // Success unloads the window, so the reference monthly must not be used from here on.
    EXPECT_FALSE(Loaded(V11FormName));
    EXPECT_EQ(Commands(), Texts{"MSADJ gdp D10,D11,D12 Additive Full 1 Short 1.50 2.50 0.0 0.0 "
                                "0.0 0.0 0.0 0.0 0.0 No N N;"});
    for (const char* version : {"D10", "D11", "D12"})
        EXPECT_EQ(Objects("WORK", 2, version), "GDP") << version;

    // Frequency and period are moved to those of GAS before the quarterly window is opened.
    Engine("SET FREQUENCY QUARTERLY;");
    Engine("SET PERIOD 2001Q1 2006Q4;");
    ui::Form& quarterly = Quarterly();
    Type(quarterly, "txtNames", "gas");
    for (int t = 0; t < 2; ++t)
        quarterly.Get<ui::CheckBox>("chkTable", t).SetValue(0);
    driver_->AnswerBox(platform::AnswerOk, "V11 Seasonal Adjustment completed.");
    Click(quarterly, "btnOK");
    EXPECT_EQ(driver_->boxes().back().text, "V11 Seasonal Adjustment completed.");
    EXPECT_EQ(Commands(), Texts{"QSADJ gas D11 Additive Summary 1 Short 1.50 2.50;"});
    // GDP is still there from the monthly run; the quarterly run adds GAS beside it.
    EXPECT_EQ(Objects("WORK", 2, "D11"), "GAS,GDP");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
