// The local data request form on the headless driver: the request formula of every choice and
// its reading back, OK's checks and settings, the frequency conversion of typed periods, the
// bank opening of a search and the Functions menu; the light automation object is a double
// that answers through a test's function and records its calls.
#include "addin/fastfetch/quorin_data_form.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "addin/common/general.h"
#include "addin/fastfetch/library.h"
#include "addin/fastfetch/lite_double_test_util.h"
#include "addin/fastfetch/login_forms.h"
#include "lite/password_scrambler.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"

namespace addin {
namespace {

namespace ui = quorin::ui;
namespace com = quorin::com;
using com::Variant;
using testing::LiteDouble;

// Points HOME and XDG_CONFIG_HOME at a temporary folder for each test, so settings kept below
// those folders start empty and one test's OK cannot fill the boxes of the next.
class DataForm : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
        // The process id in the folder name keeps test processes running side by side out of each
        // other's settings.
        home_ = std::filesystem::temp_directory_path() /
                ("addin_data_form_" + std::to_string(::getpid()));
        std::filesystem::create_directories(home_);
        // Copied before setenv, which may invalidate the pointer from getenv. The null test is
        // needed because a std::string cannot be built from a null pointer.
        old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        // Held twice: call_ sees it as a plain dispatch object, while lite_ keeps the double's own
        // type so that a test can set respond and read calls.
        lite_ = std::make_shared<LiteDouble>();
        call_.quorin = lite_;
    }
    void TearDown() override {
        ::setenv("HOME", old_home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        // Comes after the variables are put back, so nothing in the process is still pointed at
        // the folder when it disappears.
        std::filesystem::remove_all(home_);
    }
    static ui::TextBox& Box(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }
    static ui::ComboBox& Combo(ui::Form& form, const char* name) {
        return form.Get<ui::ComboBox>(name);
    }
    std::string Option(const std::string& key) {
        return ReadIniString(kDataSection, key, "<none>", OptionFileForWriting());
    }

    ui::UiDriver driver_;
    std::filesystem::path home_;
    std::string old_home_;
    std::shared_ptr<LiteDouble> lite_;
    QuorinDataCall call_;
};

// The struct has thirteen fields and the formula fourteen arguments: five request texts, one
// argument empty in both forms, three login arguments and five layout texts.
TEST(RequestFormula, EveryChoiceWrittenAndReadBack) {
    // The rows fill RequestFields by position and all its fields are strings, so reordering the
    // struct would shift these values without a compile error.
    const struct {
        RequestFields f;
        bool web;
        const char* formula;
    } cases[] = {
        {{"GDP,PCH(CPI)", "Quarterly", "90Q1", "99Q4", "us.bnk", "", "", "", "Yes", "No", "Yes",
          "Down", "-3"},
         false,
         "=QuorinData(\"GDP,PCH(CPI)\", \"Quarterly\", \"90Q1\", \"99Q4\", \"us.bnk\", \"\", \"\", "
         "\"\", \"\", \"Yes\", \"No\", \"Yes\", \"Down\", \"-3\")"},
        {{"M1", "*", "1990", "2000", "", "", "", "", "No", "Yes", "No", "Across", "0"},
         false,
         "=QuorinData(\"M1\", \"*\", \"1990\", \"2000\", \"\", \"\", \"\", \"\", \"\", \"No\", "
         "\"Yes\", \"No\", \"Across\", \"0\")"},
    };
    for (const auto& c : cases) {
        // Writing and reading are each compared with the same literal, so matching mistakes in
        // both directions cannot cancel out. The comma and parentheses in "GDP,PCH(CPI)" also show
        // that a quoted comma does not end an argument.
        EXPECT_EQ(BuildRequestFormula(c.f, c.web), c.formula);
        const RequestFields back = ReadRequestFormula(c.formula, c.web);
        EXPECT_EQ(back.expressions, c.f.expressions);
        EXPECT_EQ(back.frequency, c.f.frequency);
        EXPECT_EQ(back.start_period, c.f.start_period);
        EXPECT_EQ(back.end_period, c.f.end_period);
        EXPECT_EQ(back.local_banks, c.f.local_banks);
        EXPECT_EQ(back.names, c.f.names);
        EXPECT_EQ(back.dates, c.f.dates);
        EXPECT_EQ(back.labels, c.f.labels);
        EXPECT_EQ(back.direction, c.f.direction);
        EXPECT_EQ(back.date_style, c.f.date_style);
    }
    // The web request writes its login (the password scrambled, never in the clear) and no
    // local banks; "?" stands for a box left empty and reads back as empty.
    RequestFields web{"GDP", "A",   "81",  "85", "ignored.bnk", "ann", "secret",
                      "b7",  "Yes", "Yes", "No", "Across",      "0"};
    const std::string formula = BuildRequestFormula(web, true);
    // Searching the whole text for the clear password and the bank name catches them in whichever
    // argument they might turn up.
    EXPECT_EQ(formula.find("secret"), std::string::npos);
    EXPECT_EQ(formula.find("ignored"), std::string::npos);
    const RequestFields back = ReadRequestFormula(formula, true);
    EXPECT_EQ(back.user, "ann");
    EXPECT_EQ(back.password, "secret");
    EXPECT_EQ(back.billing, "b7");
    web.user = web.password = web.billing = "?";
    const RequestFields unknown = ReadRequestFormula(BuildRequestFormula(web, true), true);
    EXPECT_EQ(unknown.user + unknown.password + unknown.billing, "");
    // Missing arguments take their defaults.
    const RequestFields empty = ReadRequestFormula("=QuorinData()", false);
    // The joined text checks three defaults at once: "A" for the frequency, "81" for the start and
    // "85" for the end.
    EXPECT_EQ(empty.frequency + empty.start_period + empty.end_period, "A8185");
    EXPECT_EQ(empty.names + empty.dates + empty.labels + empty.direction + empty.date_style,
              "YesYesNoAcross0");
}

// Follows one formula through the form: it fills the boxes, is edited through the Functions menu,
// and comes back on OK both as a new formula and as settings.
TEST_F(DataForm, FormulaReadBackEditedAndConfirmed) {
    lite_->respond = [](const std::string& member, const std::vector<std::string>& args) {
        if (member == "setFrequency") return Variant::I4(args[0] == "Monthly" ? -1 : 0);
        if (member == "queryFrequency") return Variant::I4(300);
        return Variant::I4(0);
    };
    call_.formula =
        "=QuorinData(\"GDP,CPI\", \"Monthly\", \"1990\", \"1999\", \"us.bnk\", \"\", \"\", "
        "\"\", \"\", \"No\", \"Yes\", \"Yes\", \"Down\", \"23\")";
    // The handler is registered first and runs while the form is modal inside ShowQuorinDataForm,
    // so its checks are done by the time that call returns.
    driver_.OnModal(kQuorinDataFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption,
                  "Veltran Local QUORIN Databank Retrieval                   FastFetch XLS");
        EXPECT_EQ(Combo(form, "cmbFrequency").text(), "Monthly");
        // The comma list of the formula becomes one series per line, and the last line ends with a
        // break too.
        EXPECT_EQ(Box(form, "txtExpressions").text(), "GDP\r\nCPI\r\n");
        EXPECT_EQ(Box(form, "txtLocalBanks").text(), "us.bnk");
        // The box is ticked because the form was given a formula it could read. The test with the
        // lower case name sees it unticked.
        EXPECT_EQ(form.Get<ui::CheckBox>("chkSave").value(), 1);
        EXPECT_EQ(form.Get<ui::CheckBox>("chkNames").value(), 0);
        EXPECT_EQ(form.Get<ui::CheckBox>("chkLabels").value(), 1);
        EXPECT_EQ(Combo(form, "cmbDirection").list_index(), 1);
        // Style 23 would be position 23 + 14 = 37, but the list has 37 entries and ends at
        // position 36. The form falls back to position 14, which is style 0, and OK writes "0".
        EXPECT_EQ(Combo(form, "cmbDateStyle").list_index(), 14);  // 23 is out of the list
        // The Functions menu wraps the caret's line.
        auto& box = Box(form, "txtExpressions");
        // "GDP" and its line break take five characters, so offset 6 lies inside "CPI". With
        // nothing selected, the whole line of the caret is wrapped and not just the text after it.
        box.SetSelStart(6);
        box.SetSelLength(0);
        // The answer is queued before the right click, because the menu opens and closes within
        // the Mouse call.
        driver_.AnswerPopup("cmdDlog");
        driver_.Mouse(box, 2, 0, 100, 100);
        EXPECT_EQ(box.text(), "GDP\r\nDLOG(CPI)\r\n");
        driver_.Click(form.Get("btnOK"));
    });
    ASSERT_TRUE(ShowQuorinDataForm(call_));
    EXPECT_TRUE(call_.save);
    EXPECT_EQ(call_.formula,
              "=QuorinData(\"GDP,DLOG(CPI)\", \"Monthly\", \"1990\", \"1999\", \"us.bnk\", \"\", "
              "\"\", \"\", \"\", \"No\", \"Yes\", \"Yes\", \"Down\", \"0\")");
    EXPECT_EQ(Option("Expressions"), "GDP,DLOG(CPI)");
    // The settings hold numbers where the formula holds texts: "6" here for Monthly, and below it
    // the list position 14 for date style "0".
    EXPECT_EQ(Option("Frequency"), "6");
    EXPECT_EQ(Option("Format"), "14");
    EXPECT_EQ(Option("Both"), "False");
}

// The refusals are checked one at a time, and neither the caller's formula nor the settings may
// change before an OK goes through.
TEST_F(DataForm, EmptyFieldsRefusedAndSettingsKeptUntilOk) {
    call_.formula = "=quorindata(\"GDP\")";  // another case is not a request formula
    driver_.OnModal(kQuorinDataFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::CheckBox>("chkSave").value(), 0);
        EXPECT_EQ(Box(form, "txtExpressions").text(), "");
        const struct {
            const char *field, *message;
        } steps[] = {{"txtExpressions", "Enter the series"},
                     {"txtStartPeriod", "Enter the start period"},
                     {"txtEndPeriod", "Enter the end period"}};
        // The rows stand in the order in which OK makes its checks. Each turn fills the field just
        // refused, so the next click gets as far as the next check.
        for (const auto& s : steps) {
            driver_.AnswerBox(1, s.message);
            driver_.Click(form.Get("btnOK"));
            EXPECT_EQ(form.active_control(), &form.Get(s.field)) << s.message;
            EXPECT_EQ(Option("Expressions"), "<none>");
            // After the third turn all fields are filled, but OK is not pressed again: the form is
            // closed, which must count as a cancel.
            Box(form, s.field).SetText(" 91 ");
        }
        driver_.Close(form);
    });
    EXPECT_FALSE(ShowQuorinDataForm(call_));
    EXPECT_EQ(call_.formula, "=quorindata(\"GDP\")");
    EXPECT_EQ(Option("Expressions"), "<none>");
}

TEST_F(DataForm, SettingsOfTheLastOkComeBack) {
    driver_.OnModal(kQuorinDataFormName, [&](ui::Form& form) {
        // The text has no final line break here, yet it comes back below as "A", "B" and a closing
        // break, because the settings keep a comma list that is split into lines again.
        Box(form, "txtExpressions").SetText("A\r\nB");
        Box(form, "txtStartPeriod").SetText("1990");
        Box(form, "txtEndPeriod").SetText("1995");
        driver_.Choose(Combo(form, "cmbDateStyle"), 3);
        driver_.Click(form.Get("btnOK"));
    });
    ASSERT_TRUE(ShowQuorinDataForm(call_));
    // No formula was passed in, so the save box starts unticked.
    EXPECT_FALSE(call_.save);
    // The first OK left its formula in call_. Unless it is cleared, the second showing would fill
    // the boxes from that formula and the settings would go untested.
    call_.formula.clear();
    driver_.OnModal(kQuorinDataFormName, [&](ui::Form& form) {
        EXPECT_EQ(Box(form, "txtExpressions").text(), "A\r\nB\r\n");
        EXPECT_EQ(Box(form, "txtEndPeriod").text(), "1995");
        EXPECT_EQ(Combo(form, "cmbDateStyle").list_index(), 3);
        driver_.Click(form.Get("btnCancel"));
    });
    EXPECT_FALSE(ShowQuorinDataForm(call_));
}

TEST_F(DataForm, FrequencyChangeRewritesPeriodsEachInItsBox) {
    // The double keeps the periods it was given: a quarter of 94Q1 is month 1, of 95Q4 month 12.
    std::string first, last;
    lite_->respond = [&](const std::string& member, const std::vector<std::string>& args) {
        if (member == "setFrequency") return Variant::I4(-1);
        if (member == "setPeriod") {
            first = args[0], last = args[1];
            // Comparing the texts is enough to order these periods, since "94Q1" sorts before
            // "95Q4". A reversed pair gets 0, as from an object that rejects it.
            return Variant::I4(first < last ? 1 : 0);
        }
        if (member == "queryFrequency") return Variant::I4(300);
        if (member == "queryPeriodStart") return Variant::I4(first == "94Q1" ? 1 : 12);
        if (member == "queryPeriodEnd") return Variant::I4(last == "95Q4" ? 12 : 1);
        if (member == "formatPeriod") return Variant::Str(args[1] == "1" ? "1994M1" : "1995M12");
        return Variant::I4(0);
    };
    // The second row puts the later period in the start box, and each box must still get its own
    // period converted. The third row holds bare years, which stay as typed.
    const struct {
        const char *start, *end, *new_start, *new_end;
    } cases[] = {{"94Q1", "95Q4", "1994M1", "1995M12"},
                 {"95Q4", "94Q1", "1995M12", "1994M1"},
                 {"1994", "1995", "1994", "1995"}};
    // Each row gets a fresh form and ends with Cancel. Monthly therefore stays out of the
    // settings, and choosing it is a real change again in the next row.
    for (const auto& c : cases) {
        driver_.OnModal(kQuorinDataFormName, [&](ui::Form& form) {
            Box(form, "txtStartPeriod").SetText(c.start);
            Box(form, "txtEndPeriod").SetText(c.end);
            driver_.Choose(Combo(form, "cmbFrequency"), "Monthly");
            EXPECT_EQ(Box(form, "txtStartPeriod").text(), c.new_start) << c.start;
            EXPECT_EQ(Box(form, "txtEndPeriod").text(), c.new_end) << c.start;
            driver_.Click(form.Get("btnCancel"));
        });
        EXPECT_FALSE(ShowQuorinDataForm(call_));
    }
}

// Covers both halves of a search: opening the typed banks in order, stopping at the first failure,
// and then adding what the search form answers to the series already there.
TEST_F(DataForm, SearchOpensTheBanksAndAppendsTheChosenSeries) {
    ::setenv("APATH", "/banks", 1);
    lite_->respond = [](const std::string& member, const std::vector<std::string>& args) {
        if (member == "bankClose" || member == "setFrequency") return Variant::I4(-1);
        if (member == "bankOpen") return Variant::I4(args[0] == "missing.bnk" ? 0 : -1);
        if (member == "listFrequency") return Variant::I4(200);
        return Variant::I4(0);
    };
    call_.search = [](const com::DispatchPtr&) { return std::string("US:GDP.A,US:CPI.A"); };
    driver_.OnModal(kQuorinDataFormName, [&](ui::Form& form) {
        // The "as US" part is passed on as the second argument of bankOpen, and a bank without it
        // passes an empty text. The spaces around the names are dropped.
        Box(form, "txtLocalBanks").SetText("us.bnk as US, euro.bnk,missing.bnk,x.bnk");
        driver_.AnswerBox(1, "Cannot open local missing.bnk");
        driver_.Click(form.Get("btnSearch"));
        // Index 1 because one other call comes before the openings. The last argument is the APATH
        // set above.
        EXPECT_EQ(lite_->calls[1], "bankOpen(us.bnk,US,-1,/banks)");
        EXPECT_EQ(lite_->calls[2], "bankOpen(euro.bnk,,-1,/banks)");
        EXPECT_EQ(lite_->calls.size(), 4u);  // nothing after the bank that failed
        Box(form, "txtLocalBanks").SetText("us.bnk");
        Box(form, "txtExpressions").SetText("M1\r\n");
        driver_.Click(form.Get("btnSearch"));
        auto& box = Box(form, "txtExpressions");
        EXPECT_EQ(box.text(), "M1\r\nUS:GDP.A\r\nUS:CPI.A\r\n");
        // The added series are left selected without their final line break, so the user sees what
        // came in.
        EXPECT_EQ(box.sel_text(), "US:GDP.A\r\nUS:CPI.A");
        // The search callback returns names alone, so the new frequency comes from the double's
        // answer to listFrequency.
        EXPECT_EQ(Combo(form, "cmbFrequency").text(), "Quarterly");
        driver_.Click(form.Get("btnCancel"));
    });
    EXPECT_FALSE(ShowQuorinDataForm(call_));
    ::unsetenv("APATH");
}

TEST_F(DataForm, WebLoginWrittenAsUnknownAndReadBackEmpty) {
    call_.web = true;
    driver_.OnModal(kQuorinDataWebFormName, [&](ui::Form& form) {
        // The caption is padded with 41 spaces. Building them by count makes the expected width
        // easy to read.
        EXPECT_EQ(form.caption,
                  "Veltran Web Data Retrieval" + std::string(41, ' ') + "FastFetch XLS");
        // Find gives null for a control that does not exist, which is the point here: the web form
        // has no box for local banks.
        EXPECT_EQ(form.Find("txtLocalBanks"), nullptr);
        EXPECT_EQ(Box(form, "txtPassword").password_char, '*');
        Box(form, "txtExpressions").SetText("GDP");
        Box(form, "txtStartPeriod").SetText("1990");
        Box(form, "txtEndPeriod").SetText("1999");
        driver_.Click(form.Get("btnOK"));
    });
    ASSERT_TRUE(ShowQuorinDataForm(call_));
    // The user name takes part in the scrambling, so the expected text is computed for the user
    // "?" and password "?" rather than written as a literal.
    const std::string unknown = lite::ProtectPassword("?", "?");
    EXPECT_EQ(call_.formula,
              "=QuorinData(\"GDP\", \"*\", \"1990\", \"1999\", \"\", \"\", \"?\", \"" + unknown +
                  "\", \"?\", \"Yes\", \"Yes\", \"Yes\", \"Across\", \"0\")");
    EXPECT_EQ(ReadIniString(kWebDataSection, "User", "", OptionFileForWriting()), "?");
    // Read back, the three boxes are empty; a login typed is kept scrambled in the settings.
    driver_.OnModal(kQuorinDataWebFormName, [&](ui::Form& form) {
        EXPECT_EQ(Box(form, "txtUser").text() + Box(form, "txtPassword").text() +
                      Box(form, "txtBilling").text(),
                  "");
        Box(form, "txtUser").SetText("ann");
        Box(form, "txtPassword").SetText("s3cret");
        driver_.Click(form.Get("btnOK"));
    });
    ASSERT_TRUE(ShowQuorinDataForm(call_));
    EXPECT_EQ(call_.formula.find("s3cret"), std::string::npos);
    EXPECT_EQ(ReadRequestFormula(call_.formula, true).password, "s3cret");
    const std::string stored =
        ReadIniString(kWebDataSection, "Password", "", OptionFileForWriting());
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    // With the formula gone, the third showing has to take the password from the settings and
    // unscramble it there.
    call_.formula.clear();
    driver_.OnModal(kQuorinDataWebFormName, [&](ui::Form& form) {
        EXPECT_EQ(Box(form, "txtPassword").text(), "s3cret");  // from the settings
        driver_.Click(form.Get("btnCancel"));
    });
    EXPECT_FALSE(ShowQuorinDataForm(call_));
}

// Drives one open form through three searches: a refused login, an accepted one, and one with no
// login at all.
TEST_F(DataForm, WebSearchLogsInFirst) {
    call_.web = true;
    call_.login_user = "session";
    call_.login_password = "sessionpw";
    int searches = 0;
    call_.web_search = [&](const com::DispatchPtr&, int& index) {
        ++searches;
        EXPECT_EQ(index, 8);  // a weekly choice opens the search at its "Weekly" entry
        // The callback writes to the caller's index, and the form must follow it: position 3 shows
        // as Quarterly below.
        index = 3;
        return std::string("WEB:GDP.Q");
    };
    // Captured by reference, so setting it to true inside the modal handler changes what
    // remoteLink answers while the form stays open.
    bool accept = false;
    lite_->respond = [&](const std::string& member, const std::vector<std::string>&) {
        if (member == "remoteLink") return Variant::I4(accept ? 1 : 0);
        return Variant::I4(0);
    };
    driver_.OnModal(kQuorinDataWebFormName, [&](ui::Form& form) {
        driver_.Choose(Combo(form, "cmbFrequency"), "Weekly Friday");
        // "*" in the password box counts as empty: the session's password is used.
        Box(form, "txtPassword").SetText("*");
        driver_.AnswerBox(1, "Login failed, check user id and password");
        driver_.Click(form.Get("btnSearch"));
        // The empty third argument is the billing, given neither in the session nor in the form.
        EXPECT_EQ(lite_->calls.back(), "remoteLink(session,sessionpw,)");
        EXPECT_EQ(searches, 0);
        accept = true;
        Box(form, "txtUser").SetText("ann");
        Box(form, "txtPassword").SetText("pw");
        driver_.Click(form.Get("btnSearch"));
        EXPECT_EQ(searches, 1);
        EXPECT_EQ(Combo(form, "cmbFrequency").text(), "Quarterly");
        EXPECT_EQ(Box(form, "txtExpressions").text(), "WEB:GDP.Q\r\n");
        EXPECT_EQ(call_.login_user, "ann");  // the session takes the login that succeeded
        // Without any login the login form asks; cancelled, no search and no message.
        call_.login_user.clear();
        Box(form, "txtUser").SetText("");
        // The login form is modal on top of the data form, so its handler has to be in place
        // before Search is clicked.
        driver_.OnModal(kLoginFormName, [&](ui::Form& login) { driver_.Close(login); });
        driver_.Click(form.Get("btnSearch"));
        EXPECT_EQ(searches, 1);
        driver_.Click(form.Get("btnCancel"));
    });
    EXPECT_FALSE(ShowQuorinDataForm(call_));
    // The login that succeeded goes back to the caller although the form was cancelled.
    EXPECT_EQ(call_.login_password, "pw");
}

}  // namespace
}  // namespace addin
