// The axis dialogs driven headless: what each shows and stores, the clamps of stored options
// on load, the refused range of a Y axis, the sizes repaired on leaving their boxes, and Apply
// followed by Cancel.
#include "graph/editor/axis_dialogs.h"

#include <span>

#include "graph/editor/chart_test_util.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/part_table.h"
#include "graph/editor/spec/graph_defaults.h"
#include "graph/renderer/frame/gra_records.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

// Scans the table in order, so the first entry with the name wins, and the index returned is what
// dialogPart holds. A name that isn't in the table gives -1, which the callers here store
// unchecked, so a misspelt name shows up only later, as a dialog opened for the wrong part.
int PartNamed(std::string_view name) {
    for (int i = 0; i < PartCount; ++i)
        if (PartTable()[static_cast<std::size_t>(i)].Name == name) return i;
    return -1;
}

// Holds one chart and its editor state for each test. A test writes into spec_, lets Run open a
// dialog on host_, and afterwards reads the outcome from spec_, dirty_ and the returned flags.
class AxisDialogTest : public testing::ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would run on a half-prepared session.
        if (HasFatalFailure()) return;
        // Comes before any test body, so a test needs to set only the fields it is about and
        // overrides the defaults by doing so.
        setGraphSpecDefaults(spec_, source_);
        graph::GraDefaults defaults;
        // The record uses a unit ten times that of the dialog: 2.5 here is the "25" that appears
        // in the major tick box once an unusable size is repaired.
        defaults.MajorTickSize = 2.5F;
        defaults.MinorTickSize = 1;
        defaults.Write(std::span<std::uint8_t, DefaultsRecordSize>(state_.renderDefaults));
        state_.screenFonts = {"Arial", "Courier New", "Times New Roman"};
        // Tests that don't name a part work on the left Y axis. One that needs another part must
        // set it before Run, because the dialog takes its part when it opens.
        state_.dialogPart = PartNamed("Left Y Axis");
    }
    // The show function is modal and returns only once the form has closed, so the script is
    // handed to the driver first and runs while the form is open. The form name must be the one
    // that show opens, and the script must end by closing the form. The result is the set of flags
    // the dialog reports.
    std::int16_t Run(const char* form, std::int16_t (*show)(PropertyDialogHost&),
                     std::function<void(ui::Form&)> act) {
        driver_->OnModal(form, std::move(act));
        return show(host_);
    }
    static ui::TextBox& Text(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }
    // Option buttons of a group share one name and differ by index. This looks only at the button
    // asked for and does not check that the others are off.
    static bool Chosen(ui::Form& form, const char* name, int index) {
        return form.Get<ui::OptionButton>(name, index).value();
    }

    GraphDefaultsSource source_;
    ChartexState state_;
    GraphSpecType spec_;
    // The dialogs set this through host_ and Run does not clear it, so a test that opens several
    // dialogs has to reset it between them to see what each one did.
    std::int16_t dirty_ = 0;
    // Built from the members above, so it has to stay declared after them: members are initialised
    // in order of declaration.
    PropertyDialogHost host_{state_, spec_, dirty_, nullptr};
};

TEST_F(AxisDialogTest, AllAxesShowTheGraphFontAndRepairSizesOnLeaving) {
    AxesType& a = spec_.axes;
    // The first field is 0, so the axis has no font of its own. Courier New must therefore be
    // ignored, and the dialog shows the graph font set on the next line, with the override box
    // checked.
    a.labelFont = {0, "Courier New", 0, 0, 0};
    spec_.font = {True, "Times New Roman", True, 0, 0};
    a.majorTickSize = 20;
    a.tickColor = {};
    a.labelSize = {0, 12};
    EXPECT_EQ(Run(AxesFormName, showAxesDialog,
                  [&](ui::Form& form) {
                      EXPECT_EQ(form.caption, "All Axes Properties");
                      EXPECT_EQ(form.help_context_id, 47);
                      EXPECT_EQ(form.Get<ui::ComboBox>("cboFont").text(), "Times New Roman");
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkBold").value(), 1);
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkTextOverride").value(), 1);
                      EXPECT_EQ(form.Get<ui::ComboBox>("cboTickColor").list_index(), 0);
                      EXPECT_EQ(Text(form, "txtTickMajorSize").text(), "20");
                      // Sizes that cannot be drawn become the program's when the box is left.
                      driver_->Focus(Text(form, "txtTickMajorSize"));
                      Text(form, "txtTickMajorSize").SetText("0");
                      driver_->Focus(Text(form, "txtTextSize"));
                      EXPECT_EQ(Text(form, "txtTickMajorSize").text(), "25");
                      Text(form, "txtTextSize").SetText("-3");
                      driver_->Focus(Text(form, "txtTickMinorSize"));
                      EXPECT_EQ(Text(form, "txtTextSize").text(), "40");
                      // Editing the font takes the tick label font off the graph font.
                      driver_->Click(form.Get("chkItalic"));
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkTextOverride").value(), 0);
                      driver_->Choose(form.Get("cboTickWeight"), "Thick");
                      // The answer is queued before the click, since the colour dialog opens and
                      // has to be answered while the click is still being handled.
                      driver_->AnswerColor(0x0000FF);
                      driver_->Click(form.Get("cmdEdgeColor"));
                      driver_->Click(form.Get("btnOK"));
                  }),
              dlgSpecChanged);
    EXPECT_EQ(a.majorTickSize, 25);
    EXPECT_EQ(a.labelSize.value, 40);
    EXPECT_EQ(a.labelSize.present, 0) << "its present flag is not edited here";
    // Only italic was clicked, yet the whole font on show is stored: the name and bold come from
    // the graph font, and Courier New is gone. Both style flags read 1, the value of a checked
    // box.
    EXPECT_EQ(a.labelFont, (FontSpecType{True, "Times New Roman", 1, 1, 0}));
    EXPECT_EQ(a.tickWeight, (OptionalIntType{-1, 2}));
    EXPECT_EQ(a.tickColor.present, 0);
    EXPECT_EQ(a.lineColor, 0x0000FF);
    EXPECT_EQ(dirty_, True);
}

// Covers both ends of the range: 5 comes down to 2 and -1 goes up to 0. Each clamp raises its own
// message while the form loads, so both answers are queued before Run, in the order in which the
// fields are checked.
TEST_F(AxisDialogTest, BothYAxesClampStoredPlacementsOnLoad) {
    GraphYAxes& y = spec_.axes.yAxes;
    y.titleLocation = 5;
    y.markPlacement = -1;
    y.tickAtOrigin = 0;
    driver_->AnswerBox(platform::AnswerOk, "range violation at GraphYAxes:titleLocation");
    driver_->AnswerBox(platform::AnswerOk, "range violation at GraphYAxes:markPlacement");
    EXPECT_EQ(Run(YAxesFormName, showYAxesDialog,
                  [&](ui::Form& form) {
                      EXPECT_TRUE(Chosen(form, "optTitlePlacement", 2));
                      EXPECT_TRUE(Chosen(form, "optTickPlacement", 0));
                      EXPECT_EQ(y.titleLocation, 2) << "written into the record at once";
                      EXPECT_EQ(dirty_, 0) << "a clamp does not make the graph dirty";
                      driver_->Click(form.Get("optTickPlacement", 1));
                      driver_->Click(form.Get("chkOrigin"));
                      driver_->Click(form.Get("btnOK"));
                  }),
              dlgSpecChanged);
    // The 1 comes from the click. The clamp alone would have left 0 here.
    EXPECT_EQ(y.markPlacement, 1);
    EXPECT_EQ(y.tickAtOrigin, True);
}

TEST_F(AxisDialogTest, YAxisRangesAsTyped) {
    struct Case {
        const char* start;
        const char* end;
        bool stored;
        OptionalSingleType wantStart, wantEnd;
    };
    // 10 to 5 is refused, while 5 to 5 is stored. A box that is empty or holds only spaces leaves
    // that end automatic, so -3 with no end is accepted without a comparison. Text that is not a
    // number, such as "abc", is stored as a customised 0.
    const Case cases[] = {
        {"10", "5", false, {}, {}},
        {"5", "5", true, {1, 5}, {1, 5}},
        {"  ", "7.5", true, {0, 0}, {1, 7.5F}},
        {"-3", "", true, {1, -3}, {0, 0}},
        {"abc", "2", true, {1, 0}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.end);
        // The same chart serves every case. A start left over from the case before would open the
        // dialog in customised mode and fail the first check below.
        spec_.axes.yAxes.left.start = {};
        spec_.axes.yAxes.left.end = {};
        if (!c.stored) driver_->AnswerBox(platform::AnswerOk, "End-Value must be bigger");
        const std::int16_t flags = Run(YAxisFormName, showYAxisDialog, [&](ui::Form& form) {
            EXPECT_TRUE(Chosen(form, "optStartMode", 0));
            Text(form, "txtStartValue").SetText(c.start);
            Text(form, "txtEndValue").SetText(c.end);
            EXPECT_TRUE(Chosen(form, "optStartMode", 1)) << "typing customises";
            // Apply stores as OK does and keeps the dialog open to look at.
            driver_->Click(form.Get("btnApply"));
            // Storing greys the button out, as there is nothing left to apply. After a refusal it
            // stays enabled, so the range can be corrected and applied again.
            EXPECT_EQ(form.Get("btnApply").enabled(), !c.stored);
            if (!c.stored) {
                EXPECT_EQ(driver_->boxes().back().title, "Left Y Axis Properties");
            }
            if (std::string(c.start).find_first_not_of(' ') == std::string::npos) {
                EXPECT_TRUE(Chosen(form, "optStartMode", 0)) << "blank goes back to automatic";
            }
            driver_->Click(form.Get("btnCancel"));
        });
        EXPECT_EQ(flags, 0) << "Cancel after Apply reports nothing";
        // The flags are 0 whether or not Apply stored anything, so dirty_ is what tells a stored
        // range from a refused one.
        EXPECT_EQ(dirty_, c.stored ? True : 0);
        dirty_ = 0;
        const GraphYAxis& a = spec_.axes.yAxes.left;
        EXPECT_EQ(a.start.present, c.wantStart.present);
        EXPECT_EQ(a.end.present, c.wantEnd.present);
        // The value means something only when the present flag is set, so the number left behind
        // in an automatic end is not compared.
        if (c.wantStart.present != 0) {
            EXPECT_EQ(a.start.value, c.wantStart.value);
        }
        if (c.wantEnd.present != 0) {
            EXPECT_EQ(a.end.value, c.wantEnd.value);
        }
    }
}

// Changes a setting of each kind and closes with Cancel after Apply, so the values checked at the
// end can only have come from Apply. The scale of 7 is clamped to 2 on load, with a message.
TEST_F(AxisDialogTest, RightYAxisIsCaptionedByItsPartAndClampsItsScale) {
    state_.dialogPart = PartNamed("Right Y Axis");
    GraphYAxis& a = spec_.axes.yAxes.right;
    a.axisScaling = 7;
    a.start = {True, 1.5F};
    a.noGroupMode = 1;
    driver_->AnswerBox(platform::AnswerOk, "range violation at GraphYAxis:axisScaling");
    Run(YAxisFormName, showYAxisDialog, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Right Y Axis Properties");
        EXPECT_EQ(form.help_context_id, 58);
        EXPECT_TRUE(Chosen(form, "optScale", 2));
        EXPECT_TRUE(Chosen(form, "optStartMode", 1));
        EXPECT_EQ(Text(form, "txtStartValue").text(), "1.5");
        EXPECT_TRUE(Chosen(form, "optAxisMode", 1));
        driver_->Click(form.Get("chkReverse"));
        // The option index is the stored number: mode 1 opened with button 1 chosen, and button 3
        // is stored as 3.
        driver_->Click(form.Get("optAxisMode", 3));
        // Going back to automatic clears the present flag of the stored 1.5, even though the text
        // box was not emptied.
        driver_->Click(form.Get("optStartMode", 0));
        // Apply stores and reads Close on Cancel; Cancel keeps what Apply stored.
        driver_->Click(form.Get("btnApply"));
        EXPECT_EQ(form.Get("btnCancel").caption, "Close");
        EXPECT_FALSE(form.Get("btnApply").enabled());
        driver_->Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(a.axisScaling, 2);
    EXPECT_EQ(a.reverse, True);
    EXPECT_EQ(a.noGroupMode, 3);
    EXPECT_EQ(a.start.present, 0);
    EXPECT_EQ(spec_.axes.yAxes.left.reverse, 0) << "the left axis is untouched";
}

TEST_F(AxisDialogTest, SeriesXAxisStoresEndBeforeStartAndShowsNegativeScaleAsLinear) {
    GraphXBAxis& x = spec_.axes.xAxis;
    x.axisScaling = -4;
    EXPECT_EQ(Run(XBAxisSeriesFormName, showXBAxisSeriesDialog,
                  [&](ui::Form& form) {
                      EXPECT_EQ(form.caption, "Bottom X Axis Properties");
                      EXPECT_EQ(form.help_context_id, 88);
                      EXPECT_TRUE(Chosen(form, "optScale", 0));
                      Text(form, "txtStartValue").SetText("10");
                      Text(form, "txtEndValue").SetText("5");
                      driver_->Click(form.Get("optScale", 1));
                      driver_->Click(form.Get("btnOK"));
                  }),
              dlgSpecChanged);
    // Covers two things at once: the scale of -4 is shown as option 0 without a range message, and
    // 10 to 5 is stored without the question that frmYAxis raises for the same range.
    EXPECT_TRUE(driver_->boxes().empty());
    EXPECT_EQ(x.start, (OptionalSingleType{1, 10}));
    EXPECT_EQ(x.end, (OptionalSingleType{1, 5}));
    EXPECT_EQ(x.axisScaling, 1);
}

// The override boxes read the opposite way to the present flags: a date that is absent shows as
// checked with an empty text, and one that is present shows as unchecked with its date.
TEST_F(AxisDialogTest, TimeAxisDatesOverrideTheGraphRangeOrNot) {
    GraphXBAxis& x = spec_.axes.xAxis;
    x.fromDate = {};
    x.toDate = {-1, 1995, 4, 0};
    x.dataPlacement = 0;
    EXPECT_EQ(Run(XBAxisTimeFormName, showXBAxisTimeDialog,
                  [&](ui::Form& form) {
                      EXPECT_EQ(form.help_context_id, 48);
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkFromOverride").value(), 1);
                      EXPECT_EQ(Text(form, "txtFrom").text(), "");
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkToOverride").value(), 0);
                      EXPECT_EQ(Text(form, "txtTo").text(), formatDateText(x.toDate));
                      // Unchecked with nothing typed: no own from date.
                      driver_->Click(form.Get("chkFromOverride"));
                      // A year out of range is refused and nothing is stored.
                      Text(form, "txtTo").SetText("2100");
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkToOverride").value(), 0);
                      driver_->AnswerBox(platform::AnswerOk);
                      driver_->Click(form.Get("btnOK"));
                      EXPECT_TRUE(form.loaded());
                      // The refused OK left the record alone, and the form is still open, so the
                      // same run can go on to type a date that is accepted: "2001:2" becomes year
                      // 2001, period 2.
                      EXPECT_EQ(x.toDate.year, 1995);
                      Text(form, "txtTo").SetText("2001:2");
                      driver_->Click(form.Get("optPlacement", 2));
                      driver_->Click(form.Get("chkOmitWeekends"));
                      driver_->Click(form.Get("btnOK"));
                  }),
              dlgSpecChanged);
    EXPECT_EQ(x.fromDate.present, 0);
    EXPECT_EQ(x.toDate.present, -1);
    EXPECT_EQ(x.toDate.year, 2001);
    EXPECT_EQ(x.toDate.period, 2);
    EXPECT_EQ(x.dataPlacement, 2);
    EXPECT_EQ(x.omitWeekends, True);
    // Unchecking the box without typing a date stored nothing, so on reopening the absent date is
    // again shown as checked.
    Run(XBAxisTimeFormName, showXBAxisTimeDialog, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::CheckBox>("chkFromOverride").value(), 1) << "checked again";
        driver_->Click(form.Get("btnCancel"));
    });
}

TEST_F(AxisDialogTest, AxisLinesEditedInAWorkingCopyAndTheLastShownSelected) {
    state_.dialogPart = PartNamed("Bottom X Line");
    GraphXBAxis& x = spec_.axes.xAxis;
    GraphYAxis& left = spec_.axes.yAxes.left;
    x.lineDrawn = 0;
    x.linePattern = {};
    left.lineDrawn = 0;
    left.lineWeight = {};
    // A copy, not a reference, so the comparison after OK can show that storing the lines did not
    // alter one that was never edited.
    const GraphYAxis right = spec_.axes.yAxes.right;
    EXPECT_EQ(Run(AxisLineFormName, showAxisLineDialog,
                  [&](ui::Form& form) {
                      EXPECT_EQ(form.Get<ui::ComboBox>("cboPart").text(), "Bottom X Axis Line");
                      driver_->Choose(form.Get("cboEdgePattern"), "Dotted");
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkDraw").value(), 1) << "a pattern draws";
                      driver_->Choose(form.Get("cboPart"), "Left Y Axis Line");
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkDraw").value(), 0);
                      // The left line starts undrawn and only its weight is chosen, yet it ends up
                      // drawn: picking a weight turns drawing on just as picking a pattern does.
                      driver_->Choose(form.Get("cboEdgeWeight"), "Thick");
                      EXPECT_EQ(x.linePattern.present, 0) << "nothing stored before OK";
                      driver_->Choose(form.Get("cboPart"), "Bottom X Axis Line");
                      // The pattern survived a switch to another line and back, although the
                      // record still lacks it, so it must have come from the working copy.
                      EXPECT_EQ(form.Get<ui::ComboBox>("cboEdgePattern").text(), "Dotted");
                      driver_->Choose(form.Get("cboPart"), "Left Y Axis Line");
                      driver_->Click(form.Get("btnOK"));
                  }),
              dlgSpecChanged | dlgOtherPart);
    // OK was clicked with the left line on show, yet the edits to the bottom line are stored too.
    // The dialog opened on the bottom line and closed on the left one, which is why dlgOtherPart
    // is reported and dialogPart moves.
    EXPECT_EQ(x.lineDrawn, True);
    EXPECT_EQ(x.linePattern, (OptionalIntType{-1, 2}));
    EXPECT_EQ(left.lineDrawn, True);
    EXPECT_EQ(left.lineWeight, (OptionalIntType{-1, 2}));
    EXPECT_EQ(spec_.axes.yAxes.right, right);
    EXPECT_EQ(state_.dialogPart, PartNamed("Left Y Line"));

    // Cancel loses what was edited; the part stays where it is.
    Run(AxisLineFormName, showAxisLineDialog, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::ComboBox>("cboPart").text(), "Left Y Axis Line");
        driver_->Click(form.Get("chkDraw"));
        driver_->Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(left.lineDrawn, True);
}

}  // namespace
}  // namespace quorin::chart
