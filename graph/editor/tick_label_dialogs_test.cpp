// The time axis tick label dialog driven headless: every date format of its list stored and read
// by the renderer, texts and omitted labels, the label spacing, the size refusal and the colour
// picker.
#include "graph/editor/tick_label_dialogs.h"

#include "graph/editor/chart_test_util.h"
#include "graph/editor/dialogs/colour_names.h"
#include "graph/editor/part_table.h"
#include "graph/editor/spec/cross_read_test_util.h"
#include "graph/editor/spec/graph_defaults.h"
#include "graph/editor/spec/graph_file.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

// Opens the tick label dialogs headless and checks what they write into a chart specification. A
// test fills spec_ first, queues a script for the form's name with OnModal, and then calls the
// show function, which runs the script while the form is open. The show call therefore has to come
// after the script is queued. The dialogs work on spec_ through host_, so a test can check the
// specification inside the script as well as after the form closes. Flags that a dialog passes to
// the host's apply callback collect in applied_, which separates Apply from the value the show
// function returns on OK.
class XBLabelTimeTest : public testing::ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        if (HasFatalFailure()) return;
        setGraphSpecDefaults(spec_, source_);
        // A size of the axis's own is set here, which is why FontSizeAndColour finds the size
        // override box clear when the dialog opens.
        spec_.axes.xAxis.labelSize = {True, 12};
    }
    // The script is handed over before the form is shown, because the show call does not return
    // until the script has closed the form. The result is the dialog's flags.
    std::int16_t Labels(std::function<void(ui::Form&)> act) {
        driver_->OnModal(XBLabelTimeFormName, std::move(act));
        return showXBLabelTimeDialog(host_);
    }
    static ui::OptionButton& Opt(ui::Form& form, const char* name, int i) {
        return form.Get<ui::OptionButton>(name, i);
    }

    GraphDefaultsSource source_;
    ChartexState state_;
    GraphSpecType spec_;
    std::int16_t dirty_ = 0;
    std::vector<std::int16_t> applied_;
    // Declared after state_, spec_ and dirty_, since members are built in order of declaration and
    // the host is given these three.
    PropertyDialogHost host_{state_, spec_, dirty_,
                             [this](std::int16_t flags) { applied_.push_back(flags); }};
};

TEST_F(XBLabelTimeTest, EveryDateFormatOfTheListIsStoredAndReadByTheRenderer) {
    const std::string path = (folder_ / "LABELS.gra").string();
    for (std::size_t i = 0; i < dateLabelFormats().size(); ++i) {
        const std::string& format = dateLabelFormats()[i];
        SCOPED_TRACE(format);
        // Put back to 2 in each round, because the round before left it at 0 and the check for 0
        // below would otherwise prove nothing.
        spec_.axes.xAxis.labelFormat = 2;
        EXPECT_EQ(Labels([&](ui::Form& form) {
                      EXPECT_EQ(form.Get<ui::TabStrip>("tabProperties").tab(), 1);
                      // The script touches just the list of formats; the dialog itself has to move
                      // the option from omitted labels back to dates.
                      driver_->Choose(form.Get("cboDateFormat"), static_cast<int>(i));
                      EXPECT_TRUE(Opt(form, "optLabelFormat", 0).value());
                      driver_->Click(form.Get("btnOK"));
                  }),
                  dlgSpecChanged);
        EXPECT_EQ(spec_.axes.xAxis.dateFormat, format);
        EXPECT_EQ(spec_.axes.xAxis.labelFormat, 0);
        EXPECT_EQ(spec_.axes.xAxis.labelsDrawn, True);
        // The format must survive a write and a read by the editor, and then the same file must
        // pass crossRead, for which 0 is the expected answer.
        ASSERT_TRUE(writeGraphFile(path, spec_).ok());
        GraphSpecType read;
        ASSERT_TRUE(readGraphFile(path, read, false, source_).ok());
        EXPECT_EQ(read.axes.xAxis.dateFormat, format);
        testing::HandOffProjection rendered;
        EXPECT_EQ(testing::crossRead(path, rendered), 0);
    }
}

TEST_F(XBLabelTimeTest, TextsOmittedLabelsAndSpacing) {
    Labels([&](ui::Form& form) {
        driver_->Click(Opt(form, "optLabelFormat", 2));
        driver_->Click(Opt(form, "optSpacing", 1));
        // Neither "0" nor an empty text is usable as a spacing, and both are expected to be stored
        // as 1 below.
        form.Get<ui::TextBox>("txtEvery").SetText("0");
        form.Get<ui::TextBox>("txtStart").SetText("");
        driver_->Click(Opt(form, "optPlacement", 2));
        driver_->Click(form.Get("btnApply"));
        // Once Apply has stored the edits, the button reads "Close", and pressing it adds no
        // second entry to applied_.
        EXPECT_EQ(form.Get("btnCancel").caption, "Close");
        driver_->Click(form.Get("btnCancel"));
    });
    ASSERT_EQ(applied_.size(), 1u);
    EXPECT_EQ(applied_[0], dlgSpecChanged);
    // A reference into spec_, so the checks at the end of the test see what the second dialog
    // stored.
    const GraphXBAxis& a = spec_.axes.xAxis;
    EXPECT_EQ(a.labelFormat, 2);
    EXPECT_EQ(a.labelsDrawn, False);
    EXPECT_EQ(a.labelEvery, 1);
    EXPECT_EQ(a.labelStart, 1);
    EXPECT_EQ(a.labelPlacement, 2);
    Labels([&](ui::Form& form) {
        EXPECT_TRUE(Opt(form, "optSpacing", 0).value()) << "every 1 from 1 is each tick";
        // Setting the texts must select option 1 without a click, just as setting a date format
        // further down must select option 0. The later edit decides labelFormat, but both texts
        // are kept.
        form.Get<ui::TextBox>("txtTextLabels").SetText("Q1\\Q2\\Q3\\Q4");
        EXPECT_TRUE(Opt(form, "optLabelFormat", 1).value());
        form.Get<ui::TextBox>("txtEvery").SetText("2");
        // A date format typed by hand is kept as typed, and labels with dates again.
        form.Get<ui::ComboBox>("cboDateFormat").SetText("m:1\\[y:4]");
        EXPECT_TRUE(Opt(form, "optLabelFormat", 0).value());
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(a.textLabels, "Q1\\Q2\\Q3\\Q4");
    EXPECT_EQ(a.dateFormat, "m:1\\[y:4]");
    EXPECT_EQ(a.labelFormat, 0);
    EXPECT_EQ(a.labelEvery, 2);
    EXPECT_EQ(a.labelStart, 1);
}

TEST_F(XBLabelTimeTest, FontSizeAndColour) {
    Labels([&](ui::Form& form) {
        driver_->Choose(form.Get("tabProperties"), 0);
        EXPECT_EQ(form.Get<ui::CheckBox>("chkSizeOverride").value(), 0);
        form.Get<ui::TextBox>("txtTextSize").SetText("900");
        // The answer is queued before OK is pressed, as the box opens during that click. 900 lies
        // outside 1 to 500, so the form must still be visible afterwards.
        driver_->AnswerBox(platform::AnswerNo, "between 1 and 500");
        driver_->Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible());
        form.Get<ui::TextBox>("txtTextSize").SetText("14");
        form.Get<ui::ComboBox>("cboFont").SetText("Courier");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkFontOverride").value(), 0);
        // The colour must be waiting before entry 1 is chosen, since that choice opens the colours
        // dialog. Afterwards entry 1 carries the name of the colour picked.
        driver_->AnswerColor(0x0000FF);
        driver_->Choose(form.Get("cboTextColor"), 1);
        EXPECT_EQ(form.Get<ui::ComboBox>("cboTextColor").List(1), nameColor(0x0000FF));
        driver_->Click(form.Get("btnOK"));
    });
    const GraphXBAxis& a = spec_.axes.xAxis;
    EXPECT_EQ(a.labelSize, (OptionalIntType{True, 14}));
    EXPECT_EQ(a.labelFont.present, True);
    EXPECT_EQ(a.labelFont.name, "Courier");
    EXPECT_EQ(a.labelColor, (OptionalColorType{True, 0x0000FF}));
    // Opened a second time to show that entry 0 takes the stored colour away again.
    Labels([&](ui::Form& form) {
        driver_->Choose(form.Get("tabProperties"), 0);
        driver_->Choose(form.Get("cboTextColor"), 0);
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(a.labelColor.present, 0) << "the all-axes colour again";
}

TEST_F(XBLabelTimeTest, SeriesLabelsWidthDecimalsAndDrawingOff) {
    GraphXBAxis& x = spec_.axes.xAxis;
    x.labelsDrawn = True;
    x.labelFormat = 0;
    // Two mixed states: a width that is present but 0, and decimals that are absent but hold 3.
    // The first selects option 1 with an empty text, the second selects option 0 and still shows
    // the 3.
    x.labelWidth = {True, 0};
    x.labelDecimals = {0, 3};
    driver_->OnModal(XBLabelSeriesFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Bottom X Tick Labels Properties");
        EXPECT_EQ(form.help_context_id, 87);
        EXPECT_EQ(form.Get<ui::TabStrip>("tabProperties").tab(), 1);
        EXPECT_TRUE(Opt(form, "optWidth", 1).value());
        EXPECT_EQ(form.Get<ui::TextBox>("txtWidth").text(), "") << "a width of 0 shows empty";
        EXPECT_TRUE(Opt(form, "optDecimals", 0).value());
        EXPECT_EQ(form.Get<ui::TextBox>("txtDecimals").text(), "3");
        form.Get<ui::TextBox>("txtWidth").SetText("8");
        driver_->Click(form.Get("optDecimals", 0));
        driver_->Click(form.Get("chkDraw"));
        driver_->Click(form.Get("btnApply"));
        // Read while the form is open, which works because x refers to the specification that
        // Apply has just written.
        EXPECT_EQ(x.labelFormat, 2) << "labels off are omitted";
        // Drawing them again leaves the omitted format as it is.
        driver_->Click(form.Get("chkDraw"));
        // Option 0 was clicked earlier, yet the result is expected to be present, so editing the
        // text has to select option 1 by itself.
        form.Get<ui::TextBox>("txtDecimals").SetText("x");
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(showXBLabelSeriesDialog(host_), dlgSpecChanged);
    EXPECT_EQ(x.labelWidth, (OptionalIntType{True, 8}));
    EXPECT_EQ(x.labelDecimals, (OptionalIntType{True, 0})) << "text that is no number reads 0";
    EXPECT_EQ(x.labelsDrawn, True);
    EXPECT_EQ(x.labelFormat, 2);
    // OK reports through the return value, so the single entry comes from the earlier Apply.
    EXPECT_EQ(applied_, (std::vector<std::int16_t>{dlgSpecChanged}));
}

TEST_F(XBLabelTimeTest, YLabelModifierKeepsWithinItsEncodedLength) {
    GraphYAxis& right = spec_.axes.yAxes.right;
    right.modifier = {True, "ab"};
    right.modifierSuffix = True;
    right.modifyFirstOnly = True;
    right.labelWidth = {};
    spec_.axes.yAxes.rightLabelsRight = 0;
    // The part is looked up by its name, so the test does not depend on its position in the table.
    state_.dialogPart = 0;
    for (int i = 0; i < PartCount; ++i)
        if (PartTable()[static_cast<std::size_t>(i)].Name == "Right Y Tick Labels")
            state_.dialogPart = i;
    driver_->OnModal(YLabelFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Right Y Tick Labels Properties");
        EXPECT_EQ(form.help_context_id, 61);
        EXPECT_TRUE(form.Get("chkRight").visible);
        EXPECT_TRUE(Opt(form, "optModifier", 2).value());
        auto& text = form.Get<ui::TextBox>("txtModifier");
        // "^ab." is four characters: a third letter, "^" and "." are refused.
        driver_->Type(text, "c^.");
        EXPECT_EQ(text.text(), "ab");
        driver_->Click(form.Get("optModifier", 1));
        // With option 1 the text "^abc" takes four characters and fits. The suffix of option 2
        // would make it "^abc.", five characters, so that click has to fall back to option 1.
        text.SetText("abc");
        driver_->Click(form.Get("optModifier", 2));
        EXPECT_TRUE(Opt(form, "optModifier", 1).value()) << "no room for the suffix's full stop";
        // The first click clears the box and the second ticks it again, which has to be accepted
        // at exactly four characters.
        driver_->Click(form.Get("chkModifyFirst"));
        driver_->Click(form.Get("chkModifyFirst"));
        EXPECT_EQ(form.Get<ui::CheckBox>("chkModifyFirst").value(), 1) << "abc with ^ fits";
        form.Get<ui::TextBox>("txtWidth").SetText("6");
        driver_->Choose(form.Get("tabProperties"), 0);
        driver_->Click(form.Get("chkRight"));
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(showYLabelDialog(host_), dlgSpecChanged);
    EXPECT_EQ(right.modifier, (OptionalTextType{True, "abc"}));
    EXPECT_EQ(right.modifierSuffix, 0);
    EXPECT_EQ(right.modifyFirstOnly, True);
    EXPECT_EQ(right.labelWidth, (OptionalIntType{True, 6}));
    EXPECT_EQ(spec_.axes.yAxes.rightLabelsRight, True);
}

TEST_F(XBLabelTimeTest, LeftYLabelsHideTheJustificationAndDropABlankModifier) {
    GraphYAxis& left = spec_.axes.yAxes.left;
    left.modifier = {True, "%"};
    // Set beforehand so that the last check can tell an untouched value from one cleared by the
    // hidden check box.
    spec_.axes.yAxes.rightLabelsRight = True;
    // With -1 as the part the dialog is expected to open for the left axis.
    state_.dialogPart = -1;
    driver_->OnModal(YLabelFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Left Y Tick Labels Properties");
        EXPECT_EQ(form.help_context_id, 57);
        EXPECT_FALSE(form.Get("chkRight").visible);
        EXPECT_TRUE(Opt(form, "optModifier", 1).value());
        // Spaces alone count as no modifier, so present must drop to 0 although option 1 was
        // selected.
        form.Get<ui::TextBox>("txtModifier").SetText("  ");
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(showYLabelDialog(host_), dlgSpecChanged);
    EXPECT_EQ(left.modifier.present, 0);
    EXPECT_EQ(spec_.axes.yAxes.rightLabelsRight, True) << "left alone";
}

}  // namespace
}  // namespace quorin::chart
