// The circle dialog driven headless: the end marker, insert, delete and next over several chosen
// circles, what OK stores (edges kept, unedited new circles too), the pool limit; and the work
// list's places.
#include "graph/editor/circle_dialog.h"

#include "graph/editor/chart_test_util.h"
#include "graph/editor/frill_dialogs.h"
#include "graph/editor/part_table.h"
#include "graph/editor/spec/graph_defaults.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

// Exercises the work list without a form: growth, reuse of a freed place, and the refusal to store
// into a place that is not in use.
TEST(FrillWorkList, PlacesGrowByFiveAndFreedOnesAreReused) {
    FrillWorkList work;
    work.initWorkList(" Circle");
    work.setBoxFrillDefaults(3, 0xFF);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(work.allocateWorkItem(), i);
    // The sixth request finds the first five places taken and adds another step, so capacity goes
    // from 5 to 10 while only 6 places count as handed out.
    EXPECT_EQ(work.capacity(), 10);
    EXPECT_EQ(work.handedOut(), 6);
    CircleFrillType edged;
    edged.edgePattern = 2;
    edged.edgeColor = 0xFF00;
    // The edge is planted through a store so that the later fetch can tell a kept edge from a
    // default one.
    EXPECT_TRUE(work.storeWorkItem(2, edged));
    work.freeWorkItem(2);
    EXPECT_FALSE(work.isWorkItemInUse(2));
    // Storing is refused from the moment a place is freed until it is allocated again.
    EXPECT_FALSE(work.storeWorkItem(2, edged));
    EXPECT_EQ(work.allocateWorkItem(), 2) << "a freed place first";
    CircleFrillType fetched;
    ASSERT_TRUE(work.fetchWorkItem(2, fetched));
    EXPECT_EQ(fetched.drawn, True);
    EXPECT_EQ(fetched.order, True);
    EXPECT_EQ(fetched.placement, 0);
    // Pattern 3 and colour 0xFF come from setBoxFrillDefaults, not from the record stored earlier,
    // so only the edge survives reuse.
    EXPECT_EQ(fetched.facePattern, 3);
    EXPECT_EQ(fetched.faceColor, 0xFF);
    EXPECT_EQ(fetched.edgePattern, 2) << "the place's edge stays";
    // Place 6 lies within the capacity of 10 but was not handed out, so the check has to compare
    // with handedOut, not with the capacity.
    EXPECT_FALSE(work.isWorkItemInUse(6));
    EXPECT_FALSE(work.isWorkItemInUse(-1));
    work.clearWorkList();
    EXPECT_EQ(work.capacity(), 0);
}

class CircleDialogTest : public testing::ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so this one has to stop
        // by itself.
        if (HasFatalFailure()) return;
        setGraphSpecDefaults(spec_, source_);
        // A distinctive colour, so that a new circle can be seen to take its face colour from the
        // graph background.
        spec_.data.backgroundFaceColor = {True, 0xEEEEEE};
        // Starts with no circle chosen; tests that open on a particular circle set this again
        // before showing the dialog.
        state_.dialogFrill = -1;
    }
    // The handler has to be registered before the dialog is shown, because the modal call returns
    // only once the form has been closed. The result is the dialog's change flags.
    std::int16_t Circles(std::function<void(ui::Form&)> act) {
        driver_->OnModal(CircleFrillFormName, std::move(act));
        return showCircleFrillDialog(host_);
    }
    // Gives each circle its own edge pattern (1, 2, 3) and left corner (0.1, 0.2, 0.3), so that a
    // test can tell which circle ended up at which index.
    void ThreeCircles() {
        spec_.frills.circleCount = 3;
        for (int i = 0; i < 3; ++i) {
            CircleFrillType& c = spec_.frills.circles[static_cast<std::size_t>(i)];
            c.drawn = True;
            c.placement = 1;
            c.corner1.xWindow = {True, 0.1F * static_cast<float>(i + 1)};
            c.corner2.xWindow = {True, 0.9F};
            c.facePattern = 1;
            c.faceColor = 0xFF;
            c.order = True;
            c.edgePattern = static_cast<std::int16_t>(i + 1);
            c.edgeColor = 0x00FF00;
        }
    }
    static ui::ListBox& List(ui::Form& form) { return form.Get<ui::ListBox>("lstList"); }
    static std::vector<std::string> Entries(ui::Form& form) {
        std::vector<std::string> texts;
        for (int i = 0; i < List(form).list_count(); ++i)
            texts.push_back(List(form).List(i));
        return texts;
    }

    GraphDefaultsSource source_;
    ChartexState state_;
    GraphSpecType spec_;
    std::int16_t dirty_ = 0;
    // Built from the three members above, so it must stay declared after them: members are
    // initialised in declaration order.
    PropertyDialogHost host_{state_, spec_, dirty_, nullptr};
};

TEST_F(CircleDialogTest, AnEmptyGraphShowsTheEndMarkerAndKeepsAnUneditedNewCircle) {
    EXPECT_EQ(Circles([&](ui::Form& form) {
                  EXPECT_EQ(form.caption, "Circle Properties");
                  EXPECT_EQ(Entries(form), std::vector<std::string>{EndOfListText});
                  EXPECT_TRUE(List(form).Selected(0));
                  EXPECT_FALSE(form.Get("btnDelete").enabled());
                  // With only the end marker chosen there is no circle to edit, so every page but
                  // the first is locked.
                  for (int i = 1; i < 4; ++i)
                      EXPECT_FALSE(form.Get("pnlTab", i).enabled());
                  driver_->Click(form.Get("btnInsert"));
                  EXPECT_EQ(Entries(form), (std::vector<std::string>{"1 Circle", EndOfListText}));
                  EXPECT_TRUE(List(form).Selected(0));
                  EXPECT_TRUE(form.Get("btnDelete").enabled());
                  EXPECT_TRUE(form.Get("pnlTab", 3).enabled());
                  driver_->Click(form.Get("btnOK"));
              }),
              dlgFrillListsChanged | dlgSpecChanged | dlgFrillChanged);
    ASSERT_EQ(spec_.frills.circleCount, 1) << "stored although left as inserted";
    const CircleFrillType& c = spec_.frills.circles[0];
    EXPECT_EQ(c.drawn, True);
    EXPECT_EQ(c.placement, 0);
    EXPECT_EQ(c.order, True);
    EXPECT_EQ(c.facePattern, 0);
    // The background colour set in SetUp, passed on as the face default of new circles.
    EXPECT_EQ(c.faceColor, 0xEEEEEE);
    EXPECT_EQ(c.edgePattern, 1) << "the solid edge the dialog shows; 0 would draw none";
    EXPECT_EQ(c.edgeWeight, 0);
    EXPECT_EQ(c.edgeColor, 0);
    // The dialog was opened with -1; OK leaves the index of the circle that was selected.
    EXPECT_EQ(state_.dialogFrill, 0);
    EXPECT_EQ(dirty_, True);
}

TEST_F(CircleDialogTest, AnEditReachesEveryChosenCircleAndKeepsTheirEdges) {
    ThreeCircles();
    state_.dialogFrill = 1;
    Circles([&](ui::Form& form) {
        EXPECT_TRUE(List(form).Selected(1));
        // Positions count from 0, so this adds the third circle to the second, which dialogFrill =
        // 1 had already selected.
        driver_->Choose(List(form), 2, 2);  // Ctrl: entries 2 and 3
        EXPECT_TRUE(List(form).Selected(1) && List(form).Selected(2));
        driver_->Click(form.Get("pnlTab", 3));
        // ThreeCircles sets drawn on all circles, so one click turns it off for the two chosen
        // ones.
        driver_->Click(form.Get("chkDraw"));
        driver_->Click(form.Get("pnlTab", 0));
        driver_->Click(form.Get("btnNext"));
        // The current entry is 2, so Next lands on 3, the end marker, and OK is then pressed with
        // no circle chosen; the edit made before must still be stored.
        EXPECT_EQ(List(form).list_index(), 3) << "after the current entry";
        driver_->Click(form.Get("btnOK"));
    });
    ASSERT_EQ(spec_.frills.circleCount, 3);
    const auto& c = spec_.frills.circles;
    EXPECT_EQ(c[0].drawn, True);
    EXPECT_EQ(c[1].drawn, 0);
    EXPECT_EQ(c[2].drawn, 0);
    // The corners began as 0.2 and 0.3, so equality shows that the edit copied the whole record
    // and not just the changed field.
    EXPECT_EQ(c[2].corner1, c[1].corner1) << "the same record, corners included";
    EXPECT_EQ(c[1].edgePattern, 2) << "edges are not edited here and stay";
    EXPECT_EQ(c[2].edgePattern, 3);
    EXPECT_EQ(c[2].edgeColor, 0x00FF00);
}

TEST_F(CircleDialogTest, DeleteRenumbersAndNextWrapsFromTheEndMarker) {
    ThreeCircles();
    state_.dialogFrill = 0;
    Circles([&](ui::Form& form) {
        driver_->Click(form.Get("btnDelete"));
        // The old second and third circles move up and take the numbers 1 and 2.
        EXPECT_EQ(Entries(form), (std::vector<std::string>{"1 Circle", "2 Circle", EndOfListText}));
        EXPECT_TRUE(List(form).Selected(0));
        // After the deletion position 2 holds the end marker, where there is nothing to delete.
        driver_->Choose(List(form), 2);
        EXPECT_FALSE(form.Get("btnDelete").enabled()) << "the end marker";
        driver_->Click(form.Get("btnNext"));
        EXPECT_TRUE(List(form).Selected(0)) << "the end marker wraps to the first";
        // A coordinate out of range keeps the dialog open.
        driver_->Click(form.Get("pnlTab", 3));
        form.Get<ui::TextBox>("txtSXHorizontal").SetText("2");
        // The answer must be queued before OK is clicked, since the box comes up during the click.
        // Answering No returns to the form with the value still to be corrected.
        driver_->AnswerBox(platform::AnswerNo, "between 0 and 1");
        driver_->Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible());
        form.Get<ui::TextBox>("txtSXHorizontal").SetText("0.5");
        driver_->Click(form.Get("btnOK"));
    });
    ASSERT_EQ(spec_.frills.circleCount, 2);
    EXPECT_FLOAT_EQ(spec_.frills.circles[0].corner1.xWindow.value, 0.5F);
    EXPECT_EQ(spec_.frills.circles[0].placement, 1);
    // Edge 3 marks the original third circle, which shows that the first one was removed and the
    // others kept their order.
    EXPECT_EQ(spec_.frills.circles[1].edgePattern, 3);
}

TEST_F(CircleDialogTest, InsertIsDisabledAtThePoolLimit) {
    // 10 lines, 5 boxes and the 3 circles share one pool, which makes 18.
    spec_.frills.lineCount = 10;
    spec_.frills.boxCount = 5;
    ThreeCircles();
    state_.dialogFrill = 0;
    Circles([&](ui::Form& form) {
        EXPECT_FALSE(form.Get("btnInsert").enabled()) << "18 places taken";
        // Deleting brings the count down to 17, so Insert is available again while the dialog is
        // still open.
        driver_->Click(form.Get("btnDelete"));
        EXPECT_TRUE(form.Get("btnInsert").enabled());
        driver_->Click(form.Get("btnCancel"));
    });
    // Cancel drops the work list, deletion included.
    EXPECT_EQ(spec_.frills.circleCount, 3);
}

}  // namespace
}  // namespace quorin::chart
