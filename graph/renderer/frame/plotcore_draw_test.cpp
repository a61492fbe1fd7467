// graDraw and the locator exports: a graph drawn on a page through the handles, axis errors
// as 16 to 19 with nothing left on the page, drawing twice starting afresh, the locator's
// mapping, and handles of the wrong kind refused.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/gra_test_util.h"
#include "graph/renderer/frame/plotcore.h"
#include "platform/gfx/kit.h"

namespace quorin::graph {
namespace {

using gfx::kit::TheKit;

class GraDrawTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_EQ(graCreatePage(session, 0, &page), 0);
        ASSERT_EQ(graCreateSpec(session, &spec), 0);
        ASSERT_EQ(graCreateData(session, &data), 0);
        GraSpec& s = *TheHandles().Specs.Find(spec);
        GraData& d = *TheHandles().Data.Find(data);
        s.GroupDefinitions.Lookup("lines").PlotKind = 3;
        s.GroupDefinitions.Lookup("lines").AddPlotStyle();
        GroupSpec& group = s.DataArea.InsertNewGroup(0);
        group.Definition = "lines";
        group.InsertNewPlot(0).Expression = "A";
        const GraFrequency annual = GraFrequency::FromCode(100);
        d.Frequency = annual;
        d.StartPosition = GraPeriod::OfDate(annual, GraDate{2000, 1, 1}, 0);
        d.EndPosition = GraPeriod::OfDate(annual, GraDate{2004, 1, 1}, 0);
        auto r = std::make_unique<GraRequirement>();
        r->Expression = "A";
        const double values[] = {1, 4, 2, 8, 5};
        r->Series.Set(100, static_cast<std::int32_t>(d.StartPosition.Number()), 5, values);
        d.Requirements.push_back(std::move(r));
    }
    void TearDown() override {
        graDeleteData(session, data);
        graDeleteSpec(session, spec);
        graDeletePage(session, page);
        SessionTest::TearDown();
    }
    std::size_t ContentChildren() {
        const Key content = TheHandles().Pages.Find(page)->ContentKey;
        return TheKit().FindSegment(content)->children.size();
    }
    GraHandle page = 0, spec = 0, data = 0;
};

TEST_F(GraDrawTest, DrawsAndFillsTheLocator) {
    GraHandle locator = 0;
    ASSERT_EQ(graCreateLocator(session, &locator), 0);
    ASSERT_EQ(graDraw(session, page, spec, data, locator), 0);
    EXPECT_GT(ContentChildren(), 0u);
    const GraLocator* l = TheHandles().Locators.Find(locator);
    ASSERT_NE(l, nullptr);
    const GraDataLocation at = l->LocateData(0.5, 0.5);
    EXPECT_EQ(at.Kind, 0);
    EXPECT_EQ(at.Period1, 2002);
    // Drawing again replaces the first drawing.
    const std::size_t first = ContentChildren();
    ASSERT_EQ(graDraw(session, page, spec, data, 0), 0);
    EXPECT_EQ(ContentChildren(), first);
    EXPECT_EQ(graDeleteLocator(session, locator), 0);
    EXPECT_EQ(TheHandles().Locators.Find(locator), nullptr);
}

TEST_F(GraDrawTest, AxisErrorsLeaveNothingOnThePage) {
    GraSpec& s = *TheHandles().Specs.Find(spec);
    s.Axes.YLeft.LowExplicit.Set(1);
    s.Axes.YLeft.HighExplicit.Set(1);
    s.Axes.YLeft.Low.Set(3);
    s.Axes.YLeft.High.Set(3);
    ASSERT_EQ(graDraw(session, page, spec, data, 0), 0 + 19);
    EXPECT_EQ(ContentChildren(), 0u);
    char text[80] = {};
    graGetErrorMessage(19, text);
    EXPECT_STREQ(text, "Graph has an axis with equal custom high and low values");
}

TEST_F(GraDrawTest, WrongHandlesAreRefused) {
    EXPECT_EQ(graDraw(session, spec, spec, data, 0), -1);
    EXPECT_EQ(graDraw(session, page, data, data, 0), -1);
    EXPECT_EQ(graDraw(session, page, spec, data, data), -1);
    EXPECT_EQ(graCreateLocator(session, nullptr), -1);
    EXPECT_EQ(graCreateLocator(0, nullptr), -1);
}

}  // namespace
}  // namespace quorin::graph
