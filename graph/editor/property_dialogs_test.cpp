// The title dialogs and the graph properties dialog driven headless on a graph record: what
// they show, what OK and Apply store, the change flags they report and the part they leave
// selected; the graph dialog also against the real engine's frequency and range.
#include "graph/editor/property_dialogs.h"

#include "graph/editor/chart_test_util.h"
#include "graph/editor/part_table.h"
#include "graph/editor/spec/graph_defaults.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

// Drives the real dialogs through a scripted driver on one graph record. host_ refers to the
// fixture's own state_, spec_ and dirty_, so a test reads what a dialog stored straight from those
// members. Nothing is reset between two dialogs of one test: the second opens on what the first
// left behind, dirty_ included.
class PropertyDialogTest : public testing::ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would go on with a half-built session.
        if (HasFatalFailure()) return;
        spec_.titles.title.text = "Main";
        spec_.titles.title.size = 14;
        spec_.titles.subtitle.text = "Sub";
        spec_.titles.subtitle.size = 12;
        spec_.titles.subtitle.color = 0xFF;
        spec_.titles.footnote.text = "Note";
        spec_.titles.footnote.size = 8;
        spec_.axes.yAxes.right.title.text = "Right";
        spec_.axes.yAxes.right.title.size = 10;
        spec_.axes.yAxes.right.title.colorSet = 0;
        spec_.sizeMultiplier = 1;
        spec_.width = 6;
        spec_.height = 4;
        spec_.useOwnRange = True;
        spec_.fromDate = {True, 1990, 1, 1};
        spec_.toDate = {True, 1999, 1, 1};
        spec_.pictureFile = {True, "pic.wmf"};
        state_.connection = connection_.get();
    }
    // The part must be set first, because the dialog opens on state_.dialogPart. The script is
    // handed over before the call since showTitleDialog returns only once the form is closed, so
    // each script has to end by clicking a button that closes it.
    std::int16_t Title(int part, bool axis, std::function<void(ui::Form&)> act) {
        state_.dialogPart = part;
        driver_->OnModal(axis ? AxisTitleFormName : TitleFormName, std::move(act));
        return showTitleDialog(host_, axis);
    }
    std::int16_t Graph(int part, std::function<void(ui::Form&)> act) {
        state_.dialogPart = part;
        driver_->OnModal(GraphFormName, std::move(act));
        return showGraphDialog(host_);
    }
    static ui::TextBox& Text(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }
    static ui::CheckBox& Check(ui::Form& form, const char* name) {
        return form.Get<ui::CheckBox>(name);
    }

    ChartexState state_;
    GraphSpecType spec_;
    std::int16_t dirty_ = 0;
    // One entry for each call of the host's apply, so a test sees both how often it ran and with
    // which flags.
    std::vector<std::int16_t> applied_;
    // Declared last, so the members it refers to are constructed before it and destroyed after it.
    PropertyDialogHost host_{state_, spec_, dirty_,
                             [this](std::int16_t flags) { applied_.push_back(flags); }};
};

TEST_F(PropertyDialogTest, TitlesReportTheirPartAndStoreTheirEdits) {
    // Opened on the subtitle; OK without an edit changes nothing.
    EXPECT_EQ(Title(24, false,
                    [&](ui::Form& form) {
                        EXPECT_EQ(form.caption, "Title Properties");
                        EXPECT_EQ(form.Get<ui::ComboBox>("cboPart").text(), "Subtitle");
                        EXPECT_EQ(Text(form, "txtTitleText").text(), "Sub");
                        EXPECT_EQ(Text(form, "txtTextSize").text(), "12");
                        EXPECT_EQ(form.Get("cmdColor").caption.substr(0, 4), "    ");
                        // Apply stays disabled until something is edited; the next test sees it
                        // enabled after a text change and disabled again once clicked.
                        EXPECT_FALSE(form.Get("btnApply").enabled());
                        driver_->Click(form.Get("btnOK"));
                    }),
              0);
    EXPECT_EQ(state_.dialogPart, 24);
    // Switching to the footnote reports the other part.
    EXPECT_EQ(Title(24, false,
                    [&](ui::Form& form) {
                        // Choosing a part loads that title's values into the same boxes. With no
                        // edit made, only the part moves from 24 to 25, so the flag is
                        // dlgOtherPart alone and dirty_ stays 0.
                        driver_->Choose(form.Get("cboPart"), "Footnote");
                        EXPECT_EQ(Text(form, "txtTitleText").text(), "Note");
                        driver_->Click(form.Get("btnOK"));
                    }),
              dlgOtherPart);
    EXPECT_EQ(state_.dialogPart, 25);
    EXPECT_EQ(dirty_, 0);
    // Two lines, a font of its own, centred; the colour dialog cancelled keeps the colour.
    EXPECT_EQ(Title(23, false,
                    [&](ui::Form& form) {
                        // A line break in the box is stored as one backslash: the two lines A and
                        // B become the three characters A\B in the record.
                        Text(form, "txtTitleText").SetText("A\r\nB");
                        // The checked box means the title has no font of its own. Naming a font
                        // unchecks it without a click, and OK then stores the name with
                        // font.present set.
                        EXPECT_EQ(Check(form, "chkFontOverride").value(), 1);
                        form.Get<ui::ComboBox>("cboFont").SetText("Courier");
                        EXPECT_EQ(Check(form, "chkFontOverride").value(), 0);
                        Check(form, "chkCentered").SetValue(1);
                        // The answer is queued before the click, because the click opens the
                        // colour dialog and waits for it. The message box and colour answers
                        // further down follow the same order.
                        driver_->CancelDialog();
                        driver_->Click(form.Get("cmdColor"));
                        driver_->Click(form.Get("btnOK"));
                    }),
              dlgSpecChanged);
    EXPECT_EQ(spec_.titles.title.text, "A\\B");
    EXPECT_EQ(spec_.titles.title.font.present, True);
    EXPECT_EQ(spec_.titles.title.font.name, "Courier");
    EXPECT_EQ(spec_.titles.title.justify, True);
    EXPECT_EQ(spec_.titles.title.color, 0);
    EXPECT_EQ(dirty_, True);
    EXPECT_EQ(spec_.titles.subtitle.text, "Sub") << "the other titles as they were";
}

TEST_F(PropertyDialogTest, TitleApplyCloseRefusedSizeAndAxisTitles) {
    Title(23, false, [&](ui::Form& form) {
        Text(form, "txtTitleText").SetText("Applied");
        EXPECT_TRUE(form.Get("btnApply").enabled());
        EXPECT_EQ(form.Get("btnCancel").caption, "Cancel");
        driver_->Click(form.Get("btnApply"));
        EXPECT_FALSE(form.Get("btnApply").enabled());
        EXPECT_EQ(form.Get("btnCancel").caption, "Close");
        // A size out of range refuses the part switch; the list shows the old entry.
        Text(form, "txtTextSize").SetText("900");
        driver_->AnswerBox(platform::AnswerNo, "");
        driver_->Choose(form.Get("cboPart"), "Subtitle");
        EXPECT_EQ(form.Get<ui::ComboBox>("cboPart").text(), "Title");
        EXPECT_EQ(Text(form, "txtTextSize").text(), "900");
        // Cancel discards the refused 900 but does not undo the text, which Apply had already
        // written to the record.
        driver_->Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(spec_.titles.title.text, "Applied") << "what Apply wrote stays";
    EXPECT_EQ(applied_, std::vector<std::int16_t>{dlgSpecChanged});

    // With font modifiers off the underline box is disabled, yet it still shows the stored value,
    // and OK must not drop that value from the record.
    state_.settings.FontModifiers = false;
    spec_.axes.yAxes.right.title.font.underline = True;
    const std::int16_t flags = Title(18, true, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Axis Title Properties");
        EXPECT_EQ(form.Get<ui::ComboBox>("cboPart").text(), "Right Y Axis Title");
        EXPECT_FALSE(form.Get("chkUnderline").enabled());
        EXPECT_EQ(Check(form, "chkUnderline").value(), 1) << "still shown";
        driver_->AnswerColor(0x00FF00);
        driver_->Click(form.Get("cmdColor"));
        Text(form, "txtTextSize").SetText("14");
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(flags, dlgSpecChanged);
    EXPECT_EQ(spec_.axes.yAxes.right.title.color, 0x00FF00);
    EXPECT_EQ(spec_.axes.yAxes.right.title.size, 14);
    EXPECT_EQ(spec_.axes.yAxes.right.title.colorSet, 0) << "left as it was";
    EXPECT_EQ(spec_.axes.yAxes.right.title.font.underline, True);
}

TEST_F(PropertyDialogTest, GraphPropertiesTabsPartsAndPictureFile) {
    // Opened for the bounding box: tab Box; OK on tab Special reports the graph.
    std::int16_t flags = Graph(2, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Graph Properties");
        auto& tabs = form.Get<ui::TabStrip>("tabProperties");
        EXPECT_EQ(tabs.tab(), 1);
        // The width is shown with one decimal and the multiplier with three, so the texts compared
        // here depend on that formatting.
        EXPECT_EQ(Text(form, "txtWidth").text(), "6.0");
        EXPECT_EQ(Text(form, "txtSzMult").text(), "1.000");
        EXPECT_EQ(form.Get("btnCancel").caption, "Cancel");
        driver_->Choose(tabs, 0);
        auto& spin = form.Get<ui::SpinButton>("spinSize");
        Text(form, "txtSzMult").SetText("0.2");
        for (int i = 0; i < 3; ++i)
            driver_->Spin(spin, false);
        EXPECT_EQ(Text(form, "txtSzMult").text(), "0.100") << "stops at 0.1";
        driver_->Choose(tabs, 2);
        EXPECT_EQ(Text(form, "txtFrom").text(), "1990:1:1");
        EXPECT_EQ(form.Get<ui::ComboBox>("cboFileType").text(), "Windows Metafile (.wmf)");
        // Choosing a file type swaps the extension in the name, pic.wmf to pic.jpg, and leaves the
        // save box checked.
        driver_->Choose(form.Get("cboFileType"), "JPEG File (.jpg)");
        EXPECT_EQ(Text(form, "txtMetaFileName").text(), "pic.jpg");
        EXPECT_EQ(Check(form, "chkSaveMeta").value(), 1);
        driver_->Click(form.Get("btnOK"));
    });
    // The flags are combined as bits: the record changed, and the part moved from 2 to 0.
    EXPECT_EQ(flags, dlgSpecChanged | dlgOtherPart);
    EXPECT_EQ(state_.dialogPart, 0);
    EXPECT_EQ(spec_.pictureFile.text, "pic.jpg");
    EXPECT_FLOAT_EQ(spec_.sizeMultiplier, 0.1f);

    // Emptying the name clears the box; an own range needs both dates.
    flags = Graph(0, [&](ui::Form& form) {
        driver_->Choose(form.Get("tabProperties"), 2);
        // A name of blanks only counts as empty, and the save box unchecks itself.
        Text(form, "txtMetaFileName").SetText("  ");
        EXPECT_EQ(Check(form, "chkSaveMeta").value(), 0);
        Text(form, "txtTo").SetText("");
        driver_->AnswerBox(platform::AnswerOk,
                           "You must specify Range From and To unless server override is checked.");
        driver_->Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible());
        // The refused OK leaves the form open, so the script has to close it itself. Cancel then
        // drops the emptied date, and the record keeps 1999.
        driver_->Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(spec_.toDate.year, 1999);
}

TEST_F(PropertyDialogTest, EngineRangeOverrideWithAndWithoutASession) {
    // No session: the boxes open empty, and storing keeps the graph's own dates.
    spec_.useOwnRange = False;
    Graph(0, [&](ui::Form& form) {
        // The box is the inverse of useOwnRange: False in the record shows as checked.
        EXPECT_EQ(Check(form, "chkRangeOverride").value(), 1);
        EXPECT_EQ(Text(form, "txtFrom").text(), "");
        EXPECT_EQ(Text(form, "txtTo").text(), "");
        // The edit gives OK something to store. Empty dates are accepted here because the override
        // is checked, and they must not overwrite the 1990 and 1999 dates in the record.
        Text(form, "txtDescription").SetText("described");
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(spec_.description, "described");
    EXPECT_EQ(spec_.fromDate, (DateSpec{True, 1990, 1, 1}));
    EXPECT_EQ(spec_.toDate, (DateSpec{True, 1999, 1, 1}));

    // With a session: the engine's frequency and range.
    ConnectLocal();
    // Each quarter is turned into the first day of its first month: quarter 3 gives month (3 - 1)
    // * 3 + 1 = 7, quarter 2 gives month 4. The end of the range is treated the same way, so it
    // reads 1995:4:1 and not the last day of June.
    Run("SET FREQ Q; SET PERIOD 1990:3 1995:2;", false);
    EXPECT_EQ(periodsPerYear(200), 4);
    EXPECT_EQ(periodsPerYear(800), 36);
    // A caller that divides by the count has to deal with this 0 first.
    EXPECT_EQ(periodsPerYear(500), 0);
    const EngineFrequencyRange range = readEngineFrequencyRange(state_);
    EXPECT_EQ(range.frequency, "Quarterly");
    EXPECT_EQ(range.from, "1990:7:1");
    EXPECT_EQ(range.to, "1995:4:1");
    spec_.useOwnRange = True;
    Graph(0, [&](ui::Form& form) {
        driver_->Choose(form.Get("tabProperties"), 2);
        EXPECT_EQ(Text(form, "txtFrom").text(), "1990:1:1");
        // Checking the override replaces the graph's own dates in the boxes with the engine's.
        // Unlike the case without a session, OK then writes the engine's start into fromDate as
        // well as clearing useOwnRange.
        driver_->Click(form.Get("chkRangeOverride"));
        EXPECT_EQ(Text(form, "txtFrom").text(), "1990:7:1");
        EXPECT_EQ(form.Get<ui::ComboBox>("cboFreq").text(), "Quarterly");
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(spec_.useOwnRange, False);
    EXPECT_EQ(spec_.fromDate, (DateSpec{True, 1990, 7, 1}));
}

}  // namespace
}  // namespace quorin::chart
