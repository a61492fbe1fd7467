// The Y tick mark dialog driven headless: the customised tick values within what the graph file
// has left beside the frills, the questions of counts against customised values, the refusals
// and what is stored.
#include "graph/editor/tick_mark_dialogs.h"

#include "graph/editor/chart_test_util.h"
#include "graph/editor/frill_dialogs.h"
#include "graph/editor/part_table.h"
#include "graph/editor/spec/graph_defaults.h"
#include "graph/editor/spec/graph_file.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

// Fixture that drives the tick mark dialogs without a screen. A test fills spec_, queues what a
// user would do, and then checks spec_ once the dialog has returned.
class YTickTest : public testing::ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is asked for
        // here before the members are used.
        if (HasFatalFailure()) return;
        setGraphSpecDefaults(spec_, source_);
        // showYTickDialog picks its axis from this part number. The tests of the X axis dialogs
        // run with the same setting.
        state_.dialogPart = LeftYTickPart;
    }
    // The act is handed to the driver before the dialog is shown, because show only returns after
    // the modal form has closed. The result is the dialog's own return code, such as
    // dlgSpecChanged.
    std::int16_t Run(const char* form, std::int16_t (*show)(PropertyDialogHost&),
                     std::function<void(ui::Form&)> act) {
        driver_->OnModal(form, std::move(act));
        return show(host_);
    }
    std::int16_t Ticks(std::function<void(ui::Form&)> act) {
        driver_->OnModal(YTickFormName, std::move(act));
        return showYTickDialog(host_);
    }
    // Index i holds 10 * (i + 1), so index 4 is 50 and index 5 is 60. The values all differ, which
    // lets a test see which one moved. n must not exceed the places of userTicks.
    void StoreValues(GraphYAxis& axis, int n) {
        axis.userTickCount = static_cast<std::int16_t>(n);
        for (int i = 0; i < n; ++i)
            axis.userTicks[static_cast<std::size_t>(i)] = 10.0F * (i + 1);
    }
    static ui::ListBox& Values(ui::Form& form) { return form.Get<ui::ListBox>("lstValues"); }
    static ui::TextBox& Text(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }

    GraphDefaultsSource source_;
    ChartexState state_;
    GraphSpecType spec_;
    std::int16_t dirty_ = 0;
    // Built from state_, spec_ and dirty_, so it is declared after them: members are initialised
    // in order of declaration.
    PropertyDialogHost host_{state_, spec_, dirty_, nullptr};
};

// Checks the limit for the left Y axis. 10 lines and 5 boxes leave 18 - 15 = 3; 4 + 4 + 4 + 3 + 3
// = 18 leaves 0; 18 lines and 2 boxes would give -2, which is raised to 0.
TEST_F(YTickTest, TickValuesShareThePoolWithFrillsAndTheOtherAxes) {
    struct Case {
        int lines, boxes, circles, xTicks, rightTicks, limit;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 18}, {10, 5, 0, 0, 0, 3}, {4, 4, 4, 3, 3, 0}, {18, 2, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        // A fresh spec for each case, so that no counts carry over from the one before.
        GraphSpecType spec;
        spec.frills.lineCount = static_cast<std::int16_t>(c.lines);
        spec.frills.boxCount = static_cast<std::int16_t>(c.boxes);
        spec.frills.circleCount = static_cast<std::int16_t>(c.circles);
        spec.axes.xAxis.userTickCount = static_cast<std::int16_t>(c.xTicks);
        spec.axes.yAxes.right.userTickCount = static_cast<std::int16_t>(c.rightTicks);
        EXPECT_EQ(tickValueLimit(spec, spec.axes.yAxes.left), c.limit) << c.lines << " lines";
    }
}

TEST_F(YTickTest, EighteenValuesFillTheListAndDeleteMakesRoom) {
    StoreValues(spec_.axes.yAxes.left, 18);
    Ticks([&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Left Y Tick Marks Properties");
        // With all 18 places taken there is no room for the empty entry that otherwise follows the
        // values, so the list has 18 rows and not 19.
        EXPECT_EQ(Values(form).list_count(), 18) << "no empty entry";
        EXPECT_FALSE(form.Get("btnInsertValue").enabled());
        driver_->Choose(form.Get("tabProperties"), 2);
        // Row 4 holds 50. Deleting it moves the later values up by one, so the text box then shows
        // 60.
        driver_->Choose(Values(form), 4);
        driver_->Click(form.Get("btnDeleteValue"));
        EXPECT_TRUE(form.Get("btnInsertValue").enabled());
        // The count is the same as before but made up differently: 17 values and the empty entry,
        // which is back in row 17.
        EXPECT_EQ(Values(form).list_count(), 18);
        EXPECT_EQ(Values(form).List(17), "");
        EXPECT_EQ(Text(form, "txtValue").text(), "60.0");
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(spec_.axes.yAxes.left.userTickCount, 17);
    EXPECT_FLOAT_EQ(spec_.axes.yAxes.left.userTicks[4], 60);
    EXPECT_EQ(spec_.axes.yAxes.left.regularTicks, 0) << "customised values chosen";
}

TEST_F(YTickTest, ValuesStopWhereTheGraphFileIsFull) {
    // 10 lines and 5 boxes leave three places: two stored values and one more.
    spec_.frills.lineCount = 10;
    spec_.frills.boxCount = 5;
    StoreValues(spec_.axes.yAxes.left, 2);
    Ticks([&](ui::Form& form) {
        driver_->Choose(form.Get("tabProperties"), 2);
        // The limit is 18 - 10 - 5 = 3, so the two stored values are followed by the empty entry
        // in row 2.
        ASSERT_EQ(Values(form).list_count(), 3);
        driver_->Choose(Values(form), 2);
        // Typing into the empty entry turns it into the third value. The limit is then reached, so
        // no new empty entry is added and the list stays at 3 rows.
        Text(form, "txtValue").SetText("35");
        EXPECT_EQ(Values(form).list_count(), 3);
        EXPECT_FALSE(form.Get("btnInsertValue").enabled()) << "the third and last place";
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(spec_.axes.yAxes.left.userTickCount, 3);
    // Encoding the result checks the limit against the file format itself: 10 lines, 5 boxes and 3
    // tick values come to exactly 18.
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(encodeGraphFile(spec_, bytes).ok()) << "the graph can still be saved";

    // No place at all: the list has no empty entry and a typed value is refused.
    spec_.frills.boxCount = 8;
    // 10 lines and 8 boxes use up all 18 places, so the axis starts without values and with a
    // limit of 0.
    spec_.axes.yAxes.left.userTickCount = 0;
    Ticks([&](ui::Form& form) {
        driver_->Choose(form.Get("tabProperties"), 2);
        EXPECT_EQ(Values(form).list_count(), 0);
        // The answer is queued before the text is set, since the box opens while SetText is still
        // running.
        driver_->AnswerBox(platform::AnswerOk, "maximum allowed number of tick values");
        Text(form, "txtValue").SetText("5");
        Text(form, "txtValue").SetText("");
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(spec_.axes.yAxes.left.userTickCount, 0);
}

TEST_F(YTickTest, CountsAgainstCustomisedValuesAndRefusals) {
    StoreValues(spec_.axes.yAxes.left, 2);
    // With regularTicks at 0 the dialog opens on the customised choice, which is what makes typing
    // a count raise a question.
    spec_.axes.yAxes.left.regularTicks = 0;
    Ticks([&](ui::Form& form) {
        EXPECT_TRUE(form.Get<ui::OptionButton>("optSelection", 1).value());
        driver_->Choose(form.Get("tabProperties"), 1);
        // Answering No takes the typed 5 back: the count mode returns to option 0 and the text box
        // is emptied.
        driver_->AnswerBox(platform::AnswerNo, "Customized Number of Major Tick Marks");
        Text(form, "txtMajorCount").SetText("5");
        EXPECT_TRUE(form.Get<ui::OptionButton>("optMajorCountMode", 0).value());
        EXPECT_EQ(Text(form, "txtMajorCount").text(), "");
        // Answering Yes also moves the selection from customised values back to regular ticks.
        driver_->AnswerBox(platform::AnswerYes, "Draw Minor Ticks");
        Text(form, "txtMinorCount").SetText("0");
        EXPECT_TRUE(form.Get<ui::OptionButton>("optSelection", 0).value()) << "regular again";
        // The 0 was accepted while typing and is only refused at OK. The form stays open, so the
        // same act can correct the count and go on.
        driver_->AnswerBox(platform::AnswerNo, "greater than or equal to 1");
        driver_->Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible()) << "a minor count of 0 is refused";
        Text(form, "txtMinorCount").SetText("4");
        driver_->Choose(form.Get("tabProperties"), 0);
        // The size is judged when the focus leaves its box, so the test enters the box, types, and
        // then moves on to the minor size.
        driver_->Focus(Text(form, "txtTickMajorSize"));
        Text(form, "txtTickMajorSize").SetText("-2");
        driver_->Focus(Text(form, "txtTickMinorSize"));
        EXPECT_EQ(Text(form, "txtTickMajorSize").text(), "") << "a size of 0 or less empties";
        driver_->Click(form.Get("btnOK"));
    });
    const GraphYAxis& a = spec_.axes.yAxes.left;
    EXPECT_EQ(a.regularTicks, True);
    EXPECT_EQ(a.minorDrawn, True);
    EXPECT_EQ(a.minorCount, 4);
    // The major count was declined with No, so it is stored as not set, while the accepted minor
    // count of 4 is kept.
    EXPECT_EQ(a.majorCountSet, 0);
    EXPECT_EQ(a.majorSize.present, 0);
    EXPECT_EQ(a.userTickCount, 2) << "the values stay for a later choice";
}

TEST_F(YTickTest, TimeAxisTickMarksByFrequency) {
    GraphXBAxis& x = spec_.axes.xAxis;
    x.markPlacement = 5;
    x.placeMinor = 0;
    x.tickAtOrigin = True;
    // Placement 5 is out of range. It is reported in a message box while the dialog loads, so the
    // answer has to be queued before Run.
    driver_->AnswerBox(platform::AnswerOk, "range violation at GraphXBAxis:markPlacement");
    EXPECT_EQ(Run(XBTickTimeFormName, showXBTickTimeDialog,
                  [&](ui::Form& form) {
                      EXPECT_TRUE(form.Get<ui::OptionButton>("optPlacement", 1).value());
                      // The check box means omitting the tick at the origin, so a stored True
                      // shows as unchecked.
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkOrigin").value(), 0);
                      driver_->Choose(form.Get("SSTab1"), 1);
                      // Choosing a minor frequency checks the box for placing minor ticks by
                      // itself. Weekly is stored as frequency 3.
                      driver_->Choose(form.Get("cboMinorFreq"), "Weekly");
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkPlaceMinor").value(), 1);
                      driver_->Click(form.Get("chkOrigin"));
                      driver_->Click(form.Get("btnOK"));
                  }),
              dlgSpecChanged);
    EXPECT_EQ(x.markPlacement, 1) << "clamped on load";
    EXPECT_EQ(x.minorFrequency, 3);
    EXPECT_EQ(x.placeMinor, True);
    EXPECT_EQ(x.tickAtOrigin, 0) << "the omit box inverts";
}

TEST_F(YTickTest, SeriesAxisCountsSelectRegularTicksWithoutAsking) {
    GraphXBAxis& x = spec_.axes.xAxis;
    x.regularTicks = 0;
    x.userTickCount = 1;
    x.userTicks[0] = 4;
    // The axis starts with one customised value, no major count and a minor count of 3, so the
    // minor box opens checked and the major count typed below is new.
    x.majorCount = {};
    x.minorCount = {True, 3};
    x.placeMinor = True;
    x.tickAtOrigin = True;
    EXPECT_EQ(Run(XBTickSeriesFormName, showXBTickSeriesDialog,
                  [&](ui::Form& form) {
                      EXPECT_EQ(form.caption, "Bottom X Tick Marks Properties");
                      EXPECT_EQ(form.help_context_id, 86);
                      EXPECT_TRUE(form.Get<ui::OptionButton>("optSelection", 1).value());
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkOrigin").value(), 0);
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkDrawMinor").value(), 1);
                      // Typing the count switches two options at once: the selection goes to
                      // regular ticks and the count mode to a customised count.
                      Text(form, "txtMajorCount").SetText("6");
                      EXPECT_TRUE(form.Get<ui::OptionButton>("optSelection", 0).value())
                          << "regular, and no question";
                      EXPECT_TRUE(form.Get<ui::OptionButton>("optMajorCountMode", 1).value());
                      // The minor box stays checked while its count is emptied. On OK this stores
                      // no minor count and also turns placeMinor off.
                      Text(form, "txtMinorCount").SetText("");
                      driver_->Choose(form.Get("tabProperties"), 1);
                      driver_->Click(form.Get("chkOrigin"));
                      driver_->Choose(form.Get("tabProperties"), 0);
                      driver_->Click(form.Get("optPlacement", 1));
                      driver_->Click(form.Get("btnOK"));
                  }),
              dlgSpecChanged);
    // An empty record of boxes proves that no question was asked during the whole run, unlike in
    // the Y axis dialog.
    EXPECT_TRUE(driver_->boxes().empty());
    EXPECT_EQ(x.regularTicks, True);
    EXPECT_EQ(x.majorCount, (OptionalIntType{True, 6}));
    EXPECT_EQ(x.minorCount.present, 0) << "checked with an empty count stores minor ticks off";
    EXPECT_EQ(x.placeMinor, 0);
    EXPECT_EQ(x.tickAtOrigin, 0) << "the omit box inverts";
    EXPECT_EQ(x.markPlacement, 1);
    // The customised value is kept although regular ticks are now chosen.
    EXPECT_EQ(x.userTickCount, 1);
}

TEST_F(YTickTest, SeriesAxisTickValuesKeepWithinThePool) {
    // Lines and the left Y axis's values leave the bottom X axis two places.
    spec_.frills.lineCount = 12;
    StoreValues(spec_.axes.yAxes.left, 4);
    GraphXBAxis& x = spec_.axes.xAxis;
    // 18 - 12 lines - 4 values of the left Y axis = 2.
    EXPECT_EQ(tickValueLimit(spec_, x), 2);
    x.userTickCount = 1;
    x.userTicks[0] = 7;
    Run(XBTickSeriesFormName, showXBTickSeriesDialog, [&](ui::Form& form) {
        EXPECT_EQ(Values(form).list_count(), 2) << "one value and the empty place";
        driver_->Choose(form.Get("tabProperties"), 2);
        // Row 1 is the empty entry behind the single stored value.
        Values(form).SetListIndex(1);
        // The 9 becomes the second value and fills the limit of 2, so inserting is disabled while
        // the customised choice stays selected.
        Text(form, "txtValue").SetText("9");
        EXPECT_FALSE(form.Get("btnInsertValue").enabled()) << "the pool is full";
        EXPECT_TRUE(form.Get<ui::OptionButton>("optSelection", 1).value());
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(x.userTickCount, 2);
    EXPECT_EQ(x.userTicks[1], 9);
    EXPECT_EQ(x.regularTicks, 0);
}

}  // namespace
}  // namespace quorin::chart
