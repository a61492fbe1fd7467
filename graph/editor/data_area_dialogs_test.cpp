// The data shading, legend and data background dialogs driven headless on a graph record:
// what they show, what OK and Apply store, the refusals with their messages, and the mouse
// placement settings that change without touching the graph.
#include "graph/editor/data_area_dialogs.h"

#include "graph/editor/chart_test_util.h"
#include "graph/editor/part_table.h"
#include "graph/editor/spec/cross_read_test_util.h"
#include "graph/editor/spec/graph_file.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

// Drives the three dialogs through a scripted user and checks the graph record and settings they
// leave behind. A test prepares the record, opens a dialog with Show(), and its script edits
// controls and closes the form while the modal call is still running. The record, the dirty mark
// and the settings live in the fixture, so one test can open several dialogs in a row, each
// starting from what the last one stored.
class DataAreaDialogTest : public testing::ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this test
        // the record would be filled on a session that was not set up.
        if (HasFatalFailure()) return;
        // Straight lines (GDP, CPI), bars (INV), smoothed lines (EXP).
        DataSpecType& d = spec_.data;
        d.plotGroupCount = d.seriesGroupCount = 3;
        // The last two numbers are the group's first series and its count, the same pair as in
        // seriesGroups below: 0 and 2 for GDP and CPI, 2 and 1 for INV, 3 and 1 for EXP.
        d.plotGroups[0] = {0, 3, 0, 0, 0, 0, 0, 2};
        d.plotGroups[1] = {3, 0, 0, 0, 0, 0, 2, 1};
        d.plotGroups[2] = {0, 4, 0, 0, 0, 0, 3, 1};
        // The series groups are filled from slot 1 while the plot groups start at slot 0, so plot
        // group 0 goes with series group 1.
        d.seriesGroups[1] = {"", 0, 2};
        d.seriesGroups[2] = {"", 2, 1};
        d.seriesGroups[3] = {"", 3, 1};
        d.series[0] = {True, "GDP", ""};
        d.series[1] = {True, "CPI", ""};
        d.series[2] = {True, "INV", ""};
        d.series[3] = {True, "EXP", ""};
        d.seriesCount = 4;
        // 32767 marks a coordinate that is not set, so the data area starts out placed
        // automatically.
        d.areaStartX = d.areaStartY = d.areaEndX = d.areaEndY = 32767;
        spec_.legend.textSize = 10;
        // A size other than 0 lets the legend test prove that the 0 it finds later came from
        // clearing the box.
        spec_.legend.iconSize = 20;
        spec_.legend.automaticPlacement = True;
    }
    std::int16_t Show(const char* name, std::int16_t (*show)(PropertyDialogHost&),
                      std::function<void(ui::Form&)> act) {
        // The script must be registered before the call below, which does not return until the
        // script has closed the form.
        driver_->OnModal(name, std::move(act));
        return show(host_);
    }
    static ui::TextBox& Text(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }
    static ui::ListBox& List(ui::Form& form, const char* name) {
        return form.Get<ui::ListBox>(name);
    }
    // Option buttons of one set share a name and are told apart by their index.
    static ui::OptionButton& Option(ui::Form& form, const char* name, int i) {
        return form.Get<ui::OptionButton>(name, i);
    }

    ChartexState state_;
    GraphSpecType spec_;
    std::int16_t dirty_ = 0;
    std::vector<std::int16_t> applied_;
    // Built from the three members declared first, and members are initialised in declaration
    // order, so it has to stay below them.
    PropertyDialogHost host_{state_, spec_, dirty_,
                             [this](std::int16_t flags) { applied_.push_back(flags); }};
};

// Coordinates are typed as fractions and stored as thousandths, so 0.25 becomes 250, and a box
// left empty stores 32767. An end equal to its start is refused as well, as the row with 0.5 twice
// shows.
TEST_F(DataAreaDialogTest, BackgroundCoordinatesAndTheirOrder) {
    struct Case {
        const char *sx, *sy, *ex, *ey;
        // Any pointer other than nullptr expects a refusal, so the last row, 1.5 and thus beyond
        // the window, counts as refused too.
        const char* message;  // nullptr: stored
        std::int16_t startX, startY, endX, endY;
    } cases[] = {
        {"0.25", "", "", "", nullptr, 250, 32767, 32767, 32767},
        {"0.1", "0.2", "0.9", "0.8", nullptr, 100, 200, 900, 800},
        {"0.5", "", "0.5", "", "Ending X coordinate must be greater than starting X", 0, 0, 0, 0},
        {"", "0.6", "", "0.3", "Ending Y coordinate must be greater than starting Y", 0, 0, 0, 0},
        {"1.5", "", "", "", "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The record outlives the round, so values stored by the row before would otherwise open
        // the dialog with custom placement.
        spec_.data.areaStartX = spec_.data.areaStartY = 32767;
        spec_.data.areaEndX = spec_.data.areaEndY = 32767;
        Show(BackgroundFormName, showBackgroundDialog, [&](ui::Form& form) {
            EXPECT_TRUE(Option(form, "optPlacement", 0).value());
            // Each row fills at least one of the two start boxes, which is what lets the check
            // below expect the custom option every time.
            Text(form, "txtSYVertical").SetText(c.sy);
            Text(form, "txtSXHorizontal").SetText(c.sx);
            EXPECT_TRUE(Option(form, "optPlacement", 1).value()) << "a coordinate customises";
            Text(form, "txtEXHorizontal").SetText(c.ex);
            Text(form, "txtEYVertical").SetText(c.ey);
            // The message opens inside the click on OK, so its answer has to be waiting
            // beforehand.
            if (c.message != nullptr) driver_->AnswerBox(platform::AnswerNo, c.message);
            driver_->Click(form.Get("btnOK"));
            if (c.message != nullptr) {
                EXPECT_TRUE(form.visible()) << c.sx;
                // A refused OK leaves the dialog open, and without this click the modal call would
                // not end.
                driver_->Click(form.Get("btnCancel"));
            }
        });
        if (c.message != nullptr) {
            EXPECT_EQ(spec_.data.areaStartX, 32767) << c.sx;
            continue;
        }
        EXPECT_EQ(spec_.data.areaStartX, c.startX) << c.sx;
        EXPECT_EQ(spec_.data.areaStartY, c.startY) << c.sx;
        EXPECT_EQ(spec_.data.areaEndX, c.endX) << c.sx;
        EXPECT_EQ(spec_.data.areaEndY, c.endY) << c.sx;
    }

    // Shown again as fractions; automatic placement stores 32767 even with numbers shown; the
    // colour combo takes a picked colour.
    spec_.data.areaStartX = 100;
    // One coordinate that is set is enough to open with custom placement: 100 comes back as 0.1
    // while the other three are still 32767.
    Show(BackgroundFormName, showBackgroundDialog, [&](ui::Form& form) {
        EXPECT_EQ(Text(form, "txtSXHorizontal").text(), "0.1");
        EXPECT_TRUE(Option(form, "optPlacement", 1).value());
        EXPECT_EQ(form.Get<ui::ComboBox>("cboFaceColor").list_index(), 0);
        driver_->Click(form.Get("optPlacement", 0));
        // Choosing entry 1 of the colour list opens the colour picker at once, so the picked
        // colour is queued first.
        driver_->AnswerColor(0x0000FF);
        driver_->Choose(form.Get("cboFaceColor"), 1);
        driver_->Choose(form.Get("cboFacePattern"), 2);
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(spec_.data.areaStartX, 32767);
    EXPECT_EQ(spec_.data.areaEndY, 32767);
    EXPECT_EQ(spec_.data.backgroundFaceColor, (OptionalColorType{True, 0x0000FF}));
    // List position 2 is stored as pattern 1, so the stored number is one less than the position.
    EXPECT_EQ(spec_.data.backgroundFacePattern, (OptionalIntType{True, 1}));

    // The mouse setting alone changes no graph.
    dirty_ = 0;
    // The mouse setting is kept in the session's settings and not in the record. It enables Apply
    // like other edits, yet OK answers 0 and the graph stays unmarked.
    EXPECT_EQ(Show(BackgroundFormName, showBackgroundDialog,
                   [&](ui::Form& form) {
                       driver_->Click(form.Get("chkMousePlacement"));
                       EXPECT_TRUE(form.Get("btnApply").enabled());
                       driver_->Click(form.Get("btnOK"));
                   }),
              0);
    EXPECT_TRUE(state_.settings.DataAreaMouseMove);
    EXPECT_EQ(dirty_, 0);
}

// Walks the legend through its three placements, one dialog after another. The stored code is not
// the option's index: option 1, the window, stores 1, while option 2, the data area, stores 0.
TEST_F(DataAreaDialogTest, LegendFormatAndPlacement) {
    EXPECT_EQ(Show(LegendFormName, showLegendDialog,
                   [&](ui::Form& form) {
                       EXPECT_EQ(form.caption, "Legend Properties");
                       EXPECT_EQ(form.Get<ui::TabStrip>("tabProperties").tab(), 2);
                       EXPECT_EQ(form.Get("lblXDate").caption, "&X (Date):");
                       Text(form, "txtIconSize").SetText("");
                       driver_->Click(form.Get("optPerLine", 1));
                       driver_->Choose(form.Get("cboPerLine"), "3");
                       driver_->Choose(form.Get("cboJustify"), "Right");
                       // Edits of the format leave the placement alone; it takes a coordinate to
                       // move it away from automatic.
                       EXPECT_TRUE(Option(form, "optPlacement", 0).value());
                       driver_->Click(form.Get("chkDraw"));
                       driver_->Click(form.Get("btnOK"));
                   }),
              dlgSpecChanged);
    LegendType& l = spec_.legend;
    EXPECT_EQ(l.iconSize, 0) << "empty is accepted";
    EXPECT_EQ(l.perLineSet, True);
    EXPECT_EQ(l.perLine, 3);
    EXPECT_EQ(l.justify, 2);
    EXPECT_EQ(l.automaticPlacement, True);
    EXPECT_EQ(l.refPointSet, 0) << "left as it was";
    EXPECT_EQ(l.drawn, True);

    // Relative to the window: both coordinates required, from 0 to 1.
    Show(LegendFormName, showLegendDialog, [&](ui::Form& form) {
        // Typing one coordinate selects the window placement, but OK is refused until the other is
        // there, so the same form is used again with Y filled in.
        Text(form, "txtXHorizontal").SetText("0.7");
        EXPECT_TRUE(Option(form, "optPlacement", 1).value());
        driver_->AnswerBox(platform::AnswerOk, "");
        driver_->Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible()) << "Y missing";
        Text(form, "txtYVertical").SetText("0.2");
        driver_->Choose(form.Get("tabProperties"), 0);
        driver_->AnswerColor(0x00FF00);
        driver_->Click(form.Get("cmdTextColor"));
        // Picking a text colour also switches the colouring option, which is stored below as
        // uniformColor.
        EXPECT_TRUE(Option(form, "optColoring", 1).value());
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(l.automaticPlacement, False);
    EXPECT_EQ(l.placement, 1);
    EXPECT_EQ(l.refPointSet, True);
    EXPECT_FLOAT_EQ(l.position.xWindow.value, 0.7f);
    EXPECT_EQ(l.position.yWindow.present, True);
    EXPECT_EQ(l.uniformColor, True);
    EXPECT_EQ(l.textColor, 0x00FF00);

    // With an X series the data-area X takes a number.
    spec_.data.xAxisIsSeries = 1;
    Show(LegendFormName, showLegendDialog, [&](ui::Form& form) {
        EXPECT_EQ(form.Get("lblXDate").caption, "&X (Value):");
        Text(form, "txtXDate").SetText("12.5");
        Text(form, "txtYValue").SetText("3");
        EXPECT_TRUE(Option(form, "optPlacement", 2).value());
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(l.placement, 0);
    EXPECT_FLOAT_EQ(l.position.xValue.value, 12.5f);
    EXPECT_FLOAT_EQ(l.position.yValue.value, 3.0f);

    dirty_ = 0;
    EXPECT_EQ(Show(LegendFormName, showLegendDialog,
                   [&](ui::Form& form) {
                       driver_->Click(form.Get("chkMousePlacement"));
                       driver_->Click(form.Get("btnOK"));
                   }),
              0);
    EXPECT_TRUE(state_.settings.LegendMouseMove);
    EXPECT_EQ(dirty_, 0);
}

// Follows one shading from the lists into the record, then off and on again, and last through each
// destination option and the file written from it.
TEST_F(DataAreaDialogTest, ShadingListsOfferLineSeriesAndStoreTheirPlaces) {
    Show(ShadingFormName, showShadingDialog, [&](ui::Form& form) {
        auto& from = List(form, "lstShadeFrom");
        // Two line groups, the bars left out; each group a name, its series and a blank line.
        ASSERT_EQ(from.list_count(), 8);
        EXPECT_EQ(from.List(1), "GDP    ");
        // The item data is the group's number times 100 plus the series' place in the whole
        // record: 1 and 0 give 100 for GDP, 3 and 3 give 303 for EXP.
        EXPECT_EQ(from.ItemData(1), 100);
        EXPECT_EQ(from.List(5), "EXP    ");
        EXPECT_EQ(from.ItemData(5), 303);
        // Row 7 closes the list: four rows for the first group, three for the second and this one
        // make the eight counted above.
        EXPECT_EQ(from.List(7), std::string(13, '\xAF'));
        EXPECT_EQ(from.list_index(), -1) << "not drawn: nothing chosen";
        driver_->Choose(form.Get("tabProperties"), 1);
        // A group name is refused and the list shows nothing while shading is off.
        driver_->AnswerBox(platform::AnswerOk, "Cannot select a group");
        driver_->Choose(from, 0);
        EXPECT_EQ(from.list_index(), -1);
        // Choosing a real series ticks the draw box by itself. Row 2 is CPI, the second series of
        // group 0, hence the stored pair 0 and 1.
        driver_->Choose(from, 2);
        EXPECT_EQ(form.Get<ui::CheckBox>("chkDrawShading").value(), 1);
        // A To entry chooses "To another series:".
        driver_->Choose(List(form, "lstShadeTo"), "EXP    ");
        EXPECT_TRUE(Option(form, "optShadingDestination", 5).value());
        driver_->Click(form.Get("btnOK"));
    });
    const DataSpecType& d = spec_.data;
    EXPECT_EQ(d.shadingDrawn, True);
    // Option 5 is looked up in ShadingModes, which holds 3 at that place.
    EXPECT_EQ(d.shadingMode, 3);
    EXPECT_EQ(d.shadeFromGroup, 0);
    EXPECT_EQ(d.shadeFromSeries, 1);
    // The record counts groups from 0 and series within their group, so item 303 is stored as
    // group 2, series 0.
    EXPECT_EQ(d.shadeToGroup, 2) << "the first series of the third group";
    EXPECT_EQ(d.shadeToSeries, 0);
    // The script picks no pattern, so this value comes from switching the shading on.
    EXPECT_EQ(d.shadingFacePattern, 1);

    // Cleared, the mode is kept; ticked again the remembered choices come back.
    Show(ShadingFormName, showShadingDialog, [&](ui::Form& form) {
        EXPECT_EQ(List(form, "lstShadeFrom").list_index(), 2);
        // Three clicks on the box in all: off, on to see the choices return, and off again, so
        // that OK stores the shading as not drawn.
        driver_->Click(form.Get("chkDrawShading"));
        EXPECT_FALSE(Option(form, "optShadingDestination", 5).value());
        driver_->Click(form.Get("chkDrawShading"));
        EXPECT_TRUE(Option(form, "optShadingDestination", 5).value());
        EXPECT_EQ(List(form, "lstShadeTo").list_index(), 5);
        driver_->Click(form.Get("chkDrawShading"));
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(d.shadingDrawn, False);
    EXPECT_EQ(d.shadingMode, 3);

    // Each option's code.
    for (int option = 0; option < 6; ++option) {
        Show(ShadingFormName, showShadingDialog, [&](ui::Form& form) {
            driver_->Choose(form.Get("tabProperties"), 1);
            // The first round starts with shading off, and the file is expected to hold it as
            // drawn, so the click on a destination also has to switch it on.
            driver_->Click(form.Get("optShadingDestination", option));
            driver_->Click(form.Get("btnOK"));
        });
        EXPECT_EQ(d.shadingMode, ShadingModes[option]) << option;
        EXPECT_EQ(shadingOptionOfMode(d.shadingMode), option);
        // The renderer reads the mode stored.
        const std::string path = (folder_ / "shaded.gra").string();
        ASSERT_TRUE(writeGraphFile(path, spec_).ok());
        testing::HandOffProjection read;
        EXPECT_EQ(testing::crossReadOnce(path, read), 0);
        EXPECT_EQ(read.shadingMode, testing::ProjectionOf(spec_).shadingMode) << option;
        EXPECT_EQ(read.shadingDrawn, True);
    }
    // Mode 9 is not in the table and falls back to option 5, the same answer as for mode 3.
    EXPECT_EQ(shadingOptionOfMode(9), 5);

    // Bars only: nothing to shade.
    spec_.data.plotGroups[0] = spec_.data.plotGroups[2] = spec_.data.plotGroups[1];
    driver_->AnswerBox(platform::AnswerOk, "There is no series to be selected for shading.");
    Show(ShadingFormName, showShadingDialog,
         [&](ui::Form& form) { driver_->Click(form.Get("btnCancel")); });
}

}  // namespace
}  // namespace quorin::chart
