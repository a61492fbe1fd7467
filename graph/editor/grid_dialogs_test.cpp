// The all-grids and cross-line dialogs driven headless: what they show and store, the draw flags
// stored as 1, and the refused cross-line values.
#include "graph/editor/grid_dialogs.h"

#include "graph/editor/chart_test_util.h"
#include "graph/editor/part_table.h"
#include "graph/editor/spec/graph_defaults.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

// The host is built last from the state, spec and dirty flag above it, so the tests can read what
// a dialog stored straight from these members after it closes.
class GridDialogTest : public testing::ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        if (HasFatalFailure()) return;
        setGraphSpecDefaults(spec_, source_);
        // Both parts start undrawn, so a drawn flag of 1 after a dialog can only have come from
        // that dialog.
        spec_.data.allGrids.drawn = 0;
        spec_.data.crossLine.drawn = 0;
    }
    std::int16_t Run(const char* form, std::int16_t (*show)(PropertyDialogHost&),
                     std::function<void(ui::Form&)> act) {
        // The actions are queued before the dialog is shown, because a modal show returns only
        // once they have closed the form. Its result is the mask of dlg flags the tests compare.
        driver_->OnModal(form, std::move(act));
        return show(host_);
    }

    GraphDefaultsSource source_;
    ChartexState state_;
    GraphSpecType spec_;
    std::int16_t dirty_ = 0;
    PropertyDialogHost host_{state_, spec_, dirty_, nullptr};
};

TEST_F(GridDialogTest, ChoosingAShadingDrawsTheGridsWithTheFlagOne) {
    EXPECT_EQ(Run(GridFormName, showGridDialog,
                  [&](ui::Form& form) {
                      EXPECT_EQ(form.caption, "All Grids Properties");
                      driver_->Choose(form.Get("cboFacePattern"), "Dots");
                      // Nothing has clicked this box yet: choosing the pattern alone has to check
                      // it.
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkDraw").value(), 1);
                      driver_->Choose(form.Get("cboWhere"), "Odd boxes");
                      driver_->Choose(form.Get("cboOverlay"), "Lines overlay data");
                      driver_->Click(form.Get("btnOK"));
                  }),
              dlgSpecChanged);
    const GridStyleType& g = spec_.data.allGrids;
    EXPECT_EQ(g.drawn, 1);
    EXPECT_EQ(g.facePattern, 2);
    EXPECT_EQ(g.oddBoxes, True);
    EXPECT_EQ(g.linesOverData, True);
    EXPECT_EQ(dirty_, True);
}

TEST_F(GridDialogTest, CrossLineValuesAndTheirChecks) {
    // The left crossing starts present at 5, so the dialog must open with its box checked and the
    // value as text.
    spec_.data.crossLine.leftY = {True, 5};
    Run(CrossLineFormName, showCrossLineDialog, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::CheckBox>("chkAxisYLeftIntersection").value(), 1);
        EXPECT_EQ(form.Get<ui::TextBox>("txtLeftYValue").text(), "5");
        // Emptying the left value unchecks its box; a right value of 2E+14 is refused.
        form.Get<ui::TextBox>("txtLeftYValue").SetText("");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkAxisYLeftIntersection").value(), 0);
        form.Get<ui::TextBox>("txtRightYValue").SetText("2E+14");
        // Typing a value checks the box by itself, the reverse of the emptied left field.
        EXPECT_EQ(form.Get<ui::CheckBox>("chkAxisYRightIntersection").value(), 1);
        // The answer is queued before the click, since the message box opens inside the OK
        // handler. After the refusal the form must still be visible, so the value can be
        // corrected.
        driver_->AnswerBox(platform::AnswerNo, "between -1E+14 and 1E+14");
        driver_->Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible());
        form.Get<ui::TextBox>("txtRightYValue").SetText("120.5");
        // The left box is checked again while its text is still empty. The dialog must then store
        // the crossing as not present, whatever the box says.
        driver_->Click(form.Get("chkAxisYLeftIntersection"));
        driver_->Click(form.Get("chkDraw"));
        driver_->Click(form.Get("btnOK"));
    });
    const CrossLineType& c = spec_.data.crossLine;
    EXPECT_EQ(c.leftY.present, 0) << "checked with an empty box";
    EXPECT_EQ(c.rightY, (OptionalSingleType{True, 120.5F}));
    EXPECT_EQ(c.drawn, 1);
}

TEST_F(GridDialogTest, SingleGridsInAWorkingCopyAndTheLastShownSelected) {
    // Turns a part's name into its row in the part table, the form in which dialogPart is kept; -1
    // means that no row has the name.
    const auto part = [](std::string_view name) {
        for (int i = 0; i < PartCount; ++i)
            if (PartTable()[static_cast<std::size_t>(i)].Name == name) return i;
        return -1;
    };
    DataSpecType& d = spec_.data;
    // The left grid starts undrawn with a pattern of its own, value 1, which the dialog shows as
    // "Dashed". The X grid starts with no field of its own.
    d.leftYGrid = {0, {True, 1}, {}, {}, {}, {}, {}, {}};
    d.xGrid = {};
    // A copy taken before the dialog runs, to show later that storing all three grids leaves the
    // one never visited as it was.
    const GridSpecType right = d.rightYGrid;
    state_.dialogPart = part("Left Y Grid");
    EXPECT_EQ(Run(GridXYFormName, showGridXYDialog,
                  [&](ui::Form& form) {
                      EXPECT_EQ(form.caption, "Grid Properties");
                      EXPECT_EQ(form.Get<ui::ComboBox>("cboPart").text(), "Left Y Grid");
                      EXPECT_EQ(form.Get<ui::ComboBox>("cboEdgePattern").text(), "Dashed");
                      driver_->Choose(form.Get("cboEdgeWeight"), "Thick");
                      EXPECT_EQ(form.Get<ui::CheckBox>("chkDraw").value(), 1);
                      // "Same as All Grids" stores the pattern as not present.
                      driver_->Choose(form.Get("cboEdgePattern"), 0);
                      // Changing the part must keep the edits made to the left grid, which are
                      // checked in the spec after OK.
                      driver_->Choose(form.Get("cboPart"), "X Grid");
                      EXPECT_EQ(form.Get<ui::ComboBox>("cboEdgeWeight").list_index(), 0);
                      // The colour answer must be waiting before entry 1 is chosen, because that
                      // choice is what asks for it.
                      driver_->AnswerColor(0x00FF00);
                      driver_->Choose(form.Get("cboEdgeColor"), 1);
                      driver_->Click(form.Get("btnOK"));
                  }),
              dlgSpecChanged | dlgOtherPart);
    EXPECT_EQ(d.leftYGrid.drawn, 1);
    // "Thick" is stored as weight 2 and marked present, while the pattern set back to entry 0
    // loses its present mark.
    EXPECT_EQ(d.leftYGrid.weight, (OptionalIntType{-1, 2}));
    EXPECT_EQ(d.leftYGrid.pattern.present, 0);
    EXPECT_EQ(d.xGrid.color, (OptionalColorType{True, 0x00FF00}));
    EXPECT_EQ(d.xGrid.drawn, 1) << "a colour draws the grid";
    EXPECT_EQ(d.rightYGrid, right);
    EXPECT_EQ(state_.dialogPart, part("X Grid"));
}

}  // namespace
}  // namespace quorin::chart
