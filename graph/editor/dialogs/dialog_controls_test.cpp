/*
 * Runs the dialog control routines on forms of the UI test harness and compares their results, the
 * controls' contents and the message texts. A field case types a text, queues the answers, calls
 * the check and then collects the boxes; the answers must be queued first, because the boxes open
 * during the call. The fixture's change handler records the suppress flag, which tells a quiet
 * change from one that counts as the user's edit. The tests at the end need no form and run tables
 * of texts and dates through the plain functions.
 */
#include "graph/editor/dialogs/dialog_controls.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_test_util.h"

namespace quorin::chart {
namespace {

using ui::ControlKind;

constexpr int kYes = platform::AnswerYes;
constexpr int kNo = platform::AnswerNo;

// A shown form with one text field whose Change handler notes whether the suppress flag was set.
class FieldTest : public ui::testing::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The form has to be visible, since the routines give no focus to a field on a hidden
        // form.
        form_ = &NewShownForm("frmField");
        field_ = &form_->Add<ui::TextBox>(ControlKind::TextBox, "txtValue");
        // An entry of true means a quiet change, and false one that a dialog would take as an
        // edit.
        field_->events.Change = [this] { changes_.push_back(controlFlags().suppress); };
    }
    // Sets the field as the user left it, then forgets that change.
    void Type(const std::string& text) {
        field_->SetText(text);
        changes_.clear();
    }
    // Queues the answers of a case: its own, or OK for each box it expects.
    void Answer(const std::vector<int>& answers, std::size_t boxes) {
        // A case with answers of its own must give one for each box, because the expected number
        // of boxes is then not used.
        for (int a : answers)
            driver().AnswerBox(a);
        if (answers.empty())
            for (std::size_t i = 0; i < boxes; ++i)
                driver().AnswerBox(platform::AnswerOk);
    }
    // The texts of the boxes shown since the last call.
    std::vector<std::string> Boxes() {
        // The driver's list grows through the whole test, so seen_ marks where the last call
        // stopped. A second call in a row returns nothing.
        std::vector<std::string> texts;
        for (std::size_t i = seen_; i < driver().boxes().size(); ++i)
            texts.push_back(driver().boxes()[i].text);
        seen_ = driver().boxes().size();
        return texts;
    }

    ui::Form* form_ = nullptr;
    ui::TextBox* field_ = nullptr;
    // Holds one entry for each change since Type() or the test last cleared it.
    std::vector<bool> changes_;
    std::size_t seen_ = 0;
};

// One row: the text typed, the answers to queue, and then the expected result, field text and
// boxes. Empty answers mean OK for every box listed.
struct Check {
    const char* text;
    std::vector<int> answers;
    bool result;
    const char* field_after;
    std::vector<std::string> boxes;
};

TEST_F(FieldTest, RealTextIsANumberInRangeOrRepairedToTheMinimum) {
    // The same text serves values below and above the range, as the repair is the minimum in both
    // cases.
    const std::string range = "Value must be between 0.1 and 20 inclusive.  Set it to 0.1?";
    // "20" proves that the upper end is included. " 1.5e1 " is read as 15 and keeps its blanks,
    // since an accepted number is not rewritten.
    const Check cases[] = {
        {"25", {kYes}, true, "0.1", {range}},
        {"25", {kNo}, false, "25", {range}},
        {"-3", {kYes}, true, "0.1", {range}},
        {"5", {}, true, "5", {}},
        {" 1.5e1 ", {}, true, " 1.5e1 ", {}},
        {"20", {}, true, "20", {}},
        {"", {}, false, "", {"A specific value is required."}},
        {"abc", {}, false, "abc", {"abc is Not a numeric value."}},
    };
    for (const Check& c : cases) {
        Type(c.text);
        Answer(c.answers, c.boxes.size());
        // Tab -1 with 0 panels keeps the tab routines out of the case.
        EXPECT_EQ(validateRealText(false, 0.1f, 20, *field_, -1, 0, *form_), c.result) << c.text;
        EXPECT_EQ(field_->text(), c.field_after) << c.text;
        EXPECT_EQ(Boxes(), c.boxes) << c.text;
        // A repair is the user's edit: the change handler runs with the flag clear.
        if (std::string(c.field_after) != c.text) {
            EXPECT_EQ(changes_, std::vector<bool>{false});
        }
    }
    // With empty text allowed, the check must return before it shows any box.
    Type("");
    EXPECT_TRUE(validateRealText(true, 0.1f, 20, *field_, -1, 0, *form_));
    EXPECT_TRUE(Boxes().empty());
    // The cases above opened boxes with both flags set, so this shows that every scope has put
    // them back.
    EXPECT_FALSE(controlFlags().suppress);
    EXPECT_FALSE(controlFlags().message);
}

TEST_F(FieldTest, TextSizeIsFromOneToFiveHundred) {
    // One above the upper end; after No the check fails. The 12.5 below shows that a size may have
    // a fraction.
    Type("501");
    driver().AnswerBox(kNo, "Value must be between 1 and 500 inclusive.  Set it to 1?");
    EXPECT_FALSE(validateTextSize(*field_, *form_));
    Type("12.5");
    EXPECT_TRUE(validateTextSize(*field_, *form_));
}

TEST_F(FieldTest, IntegerTextIsDigitsOnlyWithTheBoundsMessage) {
    const std::string between = "Value must be between 1 and 100 inclusive.  Set it to 1?";
    // "9999999999" has ten characters and fails by its value, while "12345678901" already fails by
    // its length. "007" passes and keeps its zeros. The empty text gets the same question as a
    // wrong number.
    const Check cases[] = {
        {"-5", {kYes}, true, "1", {between}},
        {"5.0", {kNo}, false, "5.0", {between}},
        {"007", {}, true, "007", {}},
        {"1 0", {kNo}, false, "1 0", {between}},
        {"9999999999", {kNo}, false, "9999999999", {between}},
        {"12345678901", {kNo}, false, "12345678901", {between}},
        {"", {kNo}, false, "", {between}},
    };
    for (const Check& c : cases) {
        Type(c.text);
        Answer(c.answers, c.boxes.size());
        EXPECT_EQ(validateIntegerText(false, 1, 100, *field_, -1, 0, *form_), c.result) << c.text;
        EXPECT_EQ(field_->text(), c.field_after) << c.text;
        EXPECT_EQ(Boxes(), c.boxes) << c.text;
    }
    // The message follows the bounds.
    Type("1");
    driver().AnswerBox(kYes);
    // The minimum of 2 refuses 1, and the wording names only the lower bound because the maximum
    // passed on is 32767.
    EXPECT_TRUE(validateIntegerAtLeast(false, 2, *field_, -1, 0, *form_));
    EXPECT_EQ(field_->text(), "2");
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"Value must be greater than or equal to 2.  Set it to 2?"});
    // This value is above 32767, yet the question still speaks of the minimum and would repair to
    // it.
    Type("40000");
    driver().AnswerBox(kNo);
    EXPECT_FALSE(validateIntegerAtLeast(false, 2, *field_, -1, 0, *form_));
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"Value must be greater than or equal to 2.  Set it to 2?"});
    Type("11");
    driver().AnswerBox(kYes);
    // A minimum of -32767 switches to the wording with the upper bound, and the repair becomes 10
    // instead of the minimum.
    EXPECT_TRUE(validateIntegerText(false, -32767, 10, *field_, -1, 0, *form_));
    EXPECT_EQ(field_->text(), "10");
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"Value must be less than or equal to 10.  Set it to 10?"});
    Type("");
    EXPECT_TRUE(validateIntegerText(true, 1, 100, *field_, -1, 0, *form_));
}

TEST_F(FieldTest, DatesAreWrittenInFullFormOrRepairedPieceByPiece) {
    // Builds the text reportTextError shows, including its two blanks after "and".
    const auto question = [](const std::string& what, int low, int high, int repair) {
        return what + ".  It should be between " + std::to_string(low) + " and  " +
               std::to_string(high) + " inclusive.  Replace it with " + std::to_string(repair) +
               "?";
    };
    // The start flag decides how missing parts are filled in: as an end, "1996:2" gets day 29 and
    // "2000" gets 12:31, while as a start "95" gets 1:1. "::" is accepted and empties the field
    // although empty text is not allowed here.
    const struct {
        bool start;
        Check check;
    } cases[] = {
        {true, {"95", {}, true, "1995:1:1", {}}},
        {true, {"1995:2", {}, true, "1995:2:1", {}}},
        {false, {"1996:2", {}, true, "1996:2:29", {}}},
        {false, {"2000", {}, true, "2000:12:31", {}}},
        {false, {"0", {}, true, "0:12:31", {}}},
        {false, {"1900:2", {}, true, "1900:2:29", {}}},
        {true, {"1995:02:05", {}, true, "1995:2:5", {}}},
        {true, {"1995:0", {}, true, "1995:1:1", {}}},
        {true, {"::", {}, true, "", {}}},
        {true, {"1995:13", {kYes}, true, "1995:12:1", {question("Invalid month: 13", 1, 12, 12)}}},
        {true, {"1995:13", {kNo}, false, "1995:13", {question("Invalid month: 13", 1, 12, 12)}}},
        // An accepted day repair keeps the rest of the text as typed.
        {true,
         {"1995:02:30", {kYes}, true, "1995:02:28", {question("Invalid day: 30", 1, 28, 28)}}},
        {true,
         {"1850", {kYes}, true, "1901:1:1", {question("Invalid year: 1850", 1901, 2100, 1901)}}},
        {true,
         {"3000:5", {kYes}, true, "2100:5:1", {question("Invalid year: 3000", 1901, 2100, 2100)}}},
        {true,
         {":5", {}, false, ":5", {"Year must be provided when the month and or day is present."}}},
        {true, {"abc", {}, false, "abc", {"abc is not numeric."}}},
        {true, {"1995:x", {}, false, "1995:x", {"x is not numeric."}}},
        {true, {"1995:2:x", {}, false, "1995:2:x", {"x is not numeric."}}},
        {true, {"", {}, false, "", {"A specific date is required."}}},
    };
    for (const auto& [start, c] : cases) {
        Type(c.text);
        Answer(c.answers, c.boxes.size());
        // Only the two cases about the year bounds get 1901 as the minimum. With it, "1900:2"
        // would be asked about its year and never reach the leap day it is there to show.
        const int min_year =
            std::string(c.text) == "1850" || std::string(c.text) == "3000:5" ? 1901 : 0;
        // One Yes is enough for "3000:5": the second round reads "2100:5", finds nothing wrong and
        // writes the full form.
        EXPECT_EQ(validateDateText(false, min_year, 2100, start, *field_, -1, 0, *form_), c.result)
            << c.text;
        EXPECT_EQ(field_->text(), c.field_after) << c.text;
        EXPECT_EQ(Boxes(), c.boxes) << c.text;
    }
}

TEST_F(FieldTest, ARefusedDatePieceIsSelected) {
    // The places count in the text as typed. In "1995:2:xy" the second colon is at 6, so the day
    // starts at 7 and is 2 long. The missing year of ":5" gives an empty selection at 0.
    const struct {
        const char* text;
        int start, length;
    } cases[] = {{"1995:x", 5, 1}, {"1995:2:xy", 7, 2}, {":5", 0, 0}, {"abc", 0, 3}};
    for (const auto& c : cases) {
        Type(c.text);
        driver().AnswerBox(platform::AnswerOk);
        EXPECT_FALSE(validateDateText(false, 0, 2100, true, *field_, -1, 0, *form_));
        EXPECT_EQ(field_->sel_start(), c.start) << c.text;
        EXPECT_EQ(field_->sel_length(), c.length) << c.text;
        // The texts do not matter here; the call only moves the mark past this case's box.
        Boxes();
    }
}

TEST_F(FieldTest, SettersKeepTheHandlersQuietAndNest) {
    // The handler does run for a quiet setter; what differs is the flag it finds.
    setTextIndirectly(*field_, "quiet");
    EXPECT_EQ(changes_, std::vector<bool>{true});
    changes_.clear();
    {
        SuppressScope outer;
        setTextQuietly(*field_, "inner");
        EXPECT_TRUE(controlFlags().suppress);  // the inner setter put back the outer flag
    }
    EXPECT_FALSE(controlFlags().suppress);
    setTextAndSelect(*field_, "all of it");
    // "all of it" has nine characters. The focus check below works because the form is shown.
    EXPECT_EQ(field_->sel_length(), 9);
    EXPECT_EQ(form_->active_control(), field_);

    // One control for each branch of setCheckIndirectly: a check box, a toggle button and a label
    // that is neither.
    auto& check = form_->Add<ui::CheckBox>(ControlKind::CheckBox, "chkOn");
    auto& toggle = form_->Add<ui::CommandButton>(ControlKind::PictureButton, "ribBold");
    auto& label = form_->Add<ui::Label>(ControlKind::Label, "lblName");
    std::vector<bool> clicks;
    check.events.Click = [&] { clicks.push_back(controlFlags().suppress); };
    setCheckIndirectly(check, true);
    EXPECT_EQ(check.value(), 1);
    setCheckIndirectly(check, false);
    EXPECT_EQ(check.value(), 0);
    // Setting the box by code raises Click, once for on and once for off, and both times the flag
    // must be set.
    EXPECT_EQ(clicks, (std::vector<bool>{true, true}));
    setCheckIndirectly(toggle, true);
    EXPECT_TRUE(toggle.value());
    driver().AnswerBox(platform::AnswerOk);
    setCheckIndirectly(label, true);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Internal error from setCheckIndirectly()"});
}

TEST_F(FieldTest, SelectedOptionIsFoundByTag) {
    std::vector<ui::OptionButton*> buttons;
    for (int i = 0; i < 3; ++i) {
        // The index given here is what selectedOption returns, and the shared Tag makes the three
        // buttons one group.
        buttons.push_back(&form_->Add<ui::OptionButton>(ControlKind::OptionButton, "optKind", i));
        buttons.back()->tag = "kind";
    }
    auto& untagged = form_->Add<ui::OptionButton>(ControlKind::OptionButton, "optOther");
    // Two OK answers are queued ahead, one for each of the two error boxes this test brings up.
    driver().AnswerBox(platform::AnswerOk);
    driver().AnswerBox(platform::AnswerOk);
    // No button of the group is selected yet, so the search finds nothing and the result is 0 with
    // error 2.
    EXPECT_EQ(selectedOption(*buttons[0], *form_), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Internal error 2 from selectedOption()"});
    setOptionIndirectly(*buttons[2]);
    // Asked through button 0, the answer comes from the search; asked through button 2, it comes
    // from the button itself.
    EXPECT_EQ(selectedOption(*buttons[0], *form_), 2);
    EXPECT_EQ(selectedOption(*buttons[2], *form_), 2);
    EXPECT_EQ(selectedOption(untagged, *form_), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Internal error 1 from selectedOption()"});
}

TEST_F(FieldTest, TabsOfATabStripAndOfHeadPanels) {
    auto& tabs = form_->Add<ui::TabStrip>(ControlKind::TabStrip, "tabProperties");
    tabs.tabs = {"One", "Two", "Three"};
    // The panel count of 0 has no effect, because the form has a tab strip.
    showPropertyTab(2, 0, *form_);
    EXPECT_EQ(tabs.tab(), 2);
    showPropertyTab(-1, 0, *form_);
    EXPECT_EQ(tabs.tab(), 2);
    // The strip has three tabs, and that number is returned in place of the 5 passed in.
    EXPECT_EQ(propertyTabCount(5, *form_), 3);
    enablePropertyTab(1, false, *form_);
    EXPECT_FALSE(tabs.TabEnabled(1));
    // The tab is disabled, so choosing it is expected to fail and tab 2 must stay in front.
    expect_failures_ = true;
    driver().Choose(tabs, 1);
    expect_failures_ = false;
    EXPECT_EQ(tabs.tab(), 2);
    enablePropertyTab(1, true, *form_);
    driver().Choose(tabs, 1);
    EXPECT_EQ(tabs.tab(), 1);

    // This form has no tabProperties, so the same calls now go to the head panels.
    ui::Form& panels = NewShownForm("frmPanels");
    for (int i = 0; i < 3; ++i) {
        // The heads stand 1000 apart from 100 on, so the marker for tab 1 belongs at 100 + 1000 +
        // 8 = 1108.
        panels.Add(ControlKind::Panel3D, "pnlTab", i).left = 100 + 1000 * i;
        panels.Add(ControlKind::PictureBox, "picDialog", i);
    }
    auto& bleb = panels.Add(ControlKind::PictureBox, "picBleb");
    showPropertyTab(1, 3, panels);
    EXPECT_EQ(bleb.left, 1108);
    EXPECT_TRUE(bleb.visible);
    // All three are looked at, since the heads and pages that were not chosen must be reset as
    // well.
    for (int i = 0; i < 3; ++i) {
        const auto& head = panels.Get<ui::Frame>("pnlTab", i);
        EXPECT_EQ(head.bevel_width, i == 1 ? 2 : 1);
        EXPECT_EQ(head.font.bold, i == 1);
        EXPECT_EQ(panels.Get("picDialog", i).visible, i == 1);
    }
    EXPECT_EQ(propertyTabCount(3, panels), 3);
    enablePropertyTab(2, false, panels);
    EXPECT_FALSE(panels.Get("pnlTab", 2).enabled());
}

TEST_F(FieldTest, ListsOfNumbers) {
    auto& list = form_->Add<ui::ListBox>(ControlKind::ListBox, "lstValues");
    for (const char* item : {"1", "", "2.5", "  ", "x"})
        list.AddItem(item);
    std::vector<float> values;
    std::int16_t count = 0;
    readListValues(list, values, count);
    EXPECT_EQ(count, 3);
    // The two blank entries are left out, while "x" stays in its place as 0.
    EXPECT_EQ(values, (std::vector<float>{1, 2.5f, 0}));

    auto& filled = form_->Add<ui::ListBox>(ControlKind::ListBox, "lstFilled");
    // The values show the three effects of the format: 1.5 as it is, 2 with an added ".0", and
    // 0.12345 rounded to four decimals.
    fillListValues(filled, {1.5f, 2, 0.12345f}, 3);
    ASSERT_EQ(filled.list_count(), 3);
    EXPECT_EQ(filled.List(0), "1.5");
    EXPECT_EQ(filled.List(1), "2.0");
    EXPECT_EQ(filled.List(2), "0.1235");

    insertListItem(filled, "end");  // nothing selected: at the end
    EXPECT_EQ(filled.List(3), "end");
    EXPECT_EQ(filled.list_index(), 3);
    setListIndexIndirectly(filled, 1);
    // Entry 1 is selected, so the new text takes its place, "2.0" moves to 2, and the selection
    // stays at 1 on the new text.
    insertListItem(filled, "here");
    EXPECT_EQ(filled.List(1), "here");
    EXPECT_EQ(filled.List(2), "2.0");
    EXPECT_EQ(filled.list_index(), 1);
}

TEST_F(FieldTest, ClampWarnsOnlyOutsideTheRange) {
    float value = 5;
    clampWithWarning(value, 1, 10, "inside");
    // No answer has been queued up to here, as a value inside the range must not open a box.
    EXPECT_TRUE(Boxes().empty());
    value = 12;
    driver().AnswerBox(platform::AnswerOk);
    driver().AnswerBox(platform::AnswerOk);
    clampWithWarning(value, 1, 10, "frmAxis.Apply");
    EXPECT_EQ(value, 10);
    std::int16_t small = -4;
    // Uses the 16-bit overload and the lower end: -4 becomes 0.
    clampWithWarning(small, std::int16_t{0}, std::int16_t{3}, "count");
    EXPECT_EQ(small, 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Internal error: range violation at frmAxis.Apply",
                                                 "Internal error: range violation at count"}));
    // The mask keeps the part of the style that holds the icon, so the buttons do not affect the
    // comparison.
    EXPECT_EQ(driver().boxes().back().style & 0x70u, platform::BoxIconWarning);
}

TEST(DialogValues, CalendarAndChecks) {
    // 1900 has a leap day here because every fourth year counts. Month 13 shows that a number
    // outside the year gives 30.
    const struct {
        int year, month, days;
    } cases[] = {{1995, 2, 28}, {1996, 2, 29},  {1900, 2, 29},
                 {2000, 4, 30}, {2000, 12, 31}, {2000, 13, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(daysInMonth(c.year, c.month), c.days);
    EXPECT_TRUE(isLeapYear(1900));
    EXPECT_FALSE(isLeapYear(1995));
    // -1 must come out as 1, the value of a ticked check box.
    EXPECT_EQ(checkValueOf(-1), 1);
    EXPECT_EQ(checkStateOf(0), 0);
    EXPECT_TRUE(isPositive(0.5));
    EXPECT_FALSE(isPositive(0));
}

TEST(DialogValues, TextPiecesOfNumbers) {
    // "000" keeps one zero while blanks give nothing, a difference the date check depends on.
    // "--5" shows that the character need not be a zero.
    const struct {
        const char* text;
        char ch;
        const char* stripped;
    } strips[] = {
        {"  007 ", '0', "7"}, {"000", '0', "0"}, {"  ", '0', ""}, {"", '0', ""}, {"--5", '-', "5"}};
    for (const auto& c : strips)
        EXPECT_EQ(stripLeadingChar(c.text, c.ch), c.stripped) << c.text;

    // The rest is compared too, since the function cuts the piece off the text it is given.
    // "-0012x" shows that zeros after a sign do not count towards the four digits.
    const struct {
        const char* text;
        char s1, s2;
        int digits;
        const char* piece;
        const char* rest;
    } takes[] = {{"123abc", '+', '-', 2, "12", "3abc"}, {"-0012x", '+', '-', 4, "-12", "x"},
                 {"+", '+', '-', 4, "0", ""},           {"-", '+', '-', 4, "-0", ""},
                 {".", '.', '.', 3, ".0", ""},          {".25", '.', '.', 1, ".2", "5"},
                 {"x1", '+', '-', 4, "", "x1"}};
    for (const auto& c : takes) {
        std::string text = c.text;
        EXPECT_EQ(takeLeadingDigits(text, c.s1, c.s2, c.digits), c.piece) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }

    // Digits beyond the limits are cut and not rounded, as "12345" and "-03.14159" show.
    const struct {
        const char* text;
        int int_digits, frac_digits;
        const char* normal;
    } normals[] = {{"  ", 4, 0, ""},        {"0095", 4, 0, "95"},
                   {"12345", 4, 0, "1234"}, {"-03.14159", 2, 3, "-3.141"},
                   {"7.5", 2, 0, "7"},      {"000", 4, 0, "0"}};
    for (const auto& c : normals)
        EXPECT_EQ(normalizeNumberText(c.text, c.int_digits, c.frac_digits), c.normal) << c.text;
}

TEST(DialogValues, DateTexts) {
    // The dates are listed as present, year, period and day. The last piece is cut to two
    // characters, so "315" gives 31 and "123" gives 12; "x" counts as 0, and 1994.5 rounds to
    // 1994.
    const struct {
        const char* text;
        DateSpec date;
        const char* formatted;
    } cases[] = {
        {"", {0, 0, 0, 0}, ""},
        {"1995", {-1, 1995, 0, 0}, "1995:0:0"},
        {"1995:3", {-1, 1995, 3, 0}, "1995:3:0"},
        {"1995:3:31", {-1, 1995, 3, 31}, "1995:3:31"},
        {" 1995:12:315", {-1, 1995, 12, 31}, "1995:12:31"},
        {"1995:123", {-1, 1995, 12, 0}, "1995:12:0"},
        {"x:2", {-1, 0, 2, 0}, "0:2:0"},
        {"1994.5", {-1, 1994, 0, 0}, "1994:0:0"},
    };
    for (const auto& c : cases) {
        DateSpec date;
        parseDateText(c.text, date);
        EXPECT_EQ(date, c.date) << c.text;
        // Formatting the parsed date shows that missing parts come back as zeros and that only the
        // empty text gives an empty result.
        EXPECT_EQ(formatDateText(date), c.formatted) << c.text;
    }
}

}  // namespace
}  // namespace quorin::chart
