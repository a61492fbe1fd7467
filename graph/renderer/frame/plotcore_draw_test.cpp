// graDraw and the locator exports: a graph drawn on a page through the handles, axis errors
// as 16 to 19 with nothing left on the page, drawing twice starting afresh, the locator's
// mapping, and handles of the wrong kind refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/gra_test_util.h"
#include "graph/renderer/frame/plotcore.h"
#include "platform/gfx/kit.h"

namespace quorin::graph {
namespace {

using gfx::kit::TheKit;

// Each test builds its input through the exported create calls, then reaches behind the handles
// with TheHandles() to fill the spec and the data directly, and reads the outcome from the result
// code and from the segments under the page's content key. GraDrawTest draws one graph by graDraw,
// and GraDrawPageTest draws a list of them by graDrawPage. A plot finds its series by expression
// text, so the spec's "A" needs a requirement also called "A". The session must outlive the
// objects made in it, so both fixtures delete theirs before SessionTest::TearDown.
class GraDrawTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_EQ(graCreatePage(session, 0, &page), 0);
        ASSERT_EQ(graCreateSpec(session, &spec), 0);
        ASSERT_EQ(graCreateData(session, &data), 0);
        GraSpec& s = *TheHandles().Specs.Find(spec);
        GraData& d = *TheHandles().Data.Find(data);
        // Both lookups by the same name must reach one definition, and the group takes its plot
        // kind and style from it by that name.
        s.GroupDefinitions.Lookup("lines").PlotKind = 3;
        s.GroupDefinitions.Lookup("lines").AddPlotStyle();
        GroupSpec& group = s.DataArea.InsertNewGroup(0);
        group.Definition = "lines";
        group.InsertNewPlot(0).Expression = "A";
        const GraFrequency annual = GraFrequency::FromCode(100);
        d.Frequency = annual;
        // Both ends belong to the range: 2000 to 2004 is five annual periods, one for each of the
        // five values below.
        d.StartPosition = GraPeriod::OfDate(annual, GraDate{2000, 1, 1}, 0);
        d.EndPosition = GraPeriod::OfDate(annual, GraDate{2004, 1, 1}, 0);
        auto r = std::make_unique<GraRequirement>();
        r->Expression = "A";
        const double values[] = {1, 4, 2, 8, 5};
        // The pointer carries no length, so the count must match the array. Counted from the start
        // position, 2000 holds 1, 2001 holds 4, 2002 holds 2, 2003 holds 8 and 2004 holds 5.
        r->Series.Set(100, static_cast<std::int32_t>(d.StartPosition.Number()), 5, values);
        d.Requirements.push_back(std::move(r));
    }
    void TearDown() override {
        // googletest calls TearDown even after a fatal failure in SetUp, so a handle here may
        // still be the 0 it started with. The results are left unchecked for that reason.
        graDeleteData(session, data);
        graDeleteSpec(session, spec);
        graDeletePage(session, page);
        SessionTest::TearDown();
    }
    // Counts direct children of the content segment only, not what is nested in them. The page
    // handle must be live, as the lookup is not tested for null.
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
    // The arguments are fractions of the graph, so 0.5 across falls on the third of the five
    // years, 2002. The answer is held by value and does not depend on the locator, which is
    // deleted below.
    const GraDataLocation at = l->LocateData(0.5, 0.5);
    EXPECT_EQ(at.Kind, 0);
    EXPECT_EQ(at.Period1, 2002);
    // Drawing again replaces the first drawing.
    const std::size_t first = ContentChildren();
    // Locator 0 means that no locator is wanted and is accepted, unlike a non-zero handle of
    // another kind.
    ASSERT_EQ(graDraw(session, page, spec, data, 0), 0);
    // A second drawing added to the first would raise the count.
    EXPECT_EQ(ContentChildren(), first);
    EXPECT_EQ(graDeleteLocator(session, locator), 0);
    EXPECT_EQ(TheHandles().Locators.Find(locator), nullptr);
}

TEST_F(GraDrawTest, DataLocationsOfPointsAndCorners) {
    GraHandle locator = 0;
    ASSERT_EQ(graCreateLocator(session, &locator), 0);
    ASSERT_EQ(graDraw(session, page, spec, data, locator), 0);
    const auto read = [](const std::vector<std::uint8_t>& bytes) {
        // A location record is 16 bytes, and the fixed-extent span requires exactly that count, so
        // the vector passed in must hold at least 16.
        return GraDataLocation::Read(std::span<const std::uint8_t, 16>(bytes.data(), 16));
    };
    // The graph's centre is the middle of 2000 to 2004; a period answer leaves the value's
    // bytes as they were.
    const float whole[4] = {0, 0, 1, 1};
    // The 0xAB fill makes bytes that the call leaves alone recognisable afterwards.
    std::vector<std::uint8_t> first(16, 0xAB), second(16, 0xAB);
    ASSERT_EQ(graGetDataLocation(session, whole, locator, 8, first.data(), second.data()), 0);
    GraDataLocation at = read(first);
    EXPECT_EQ(at.Kind, 0);
    EXPECT_EQ(at.Period1, 2002);
    EXPECT_EQ(first[8], 0xAB);
    EXPECT_EQ(second, std::vector<std::uint8_t>(16, 0xAB));  // one point, one record
    // Position -1: the two corners of the graph lie beyond the data area's.
    ASSERT_EQ(graGetDataLocation(session, whole, locator, -1, first.data(), second.data()), 0);
    const GraDataLocation top_left = read(first), bottom_right = read(second);
    // Only bounds are checked, since the width of the margins around the data area depends on the
    // layout.
    EXPECT_LE(top_left.Period1, 2000);
    EXPECT_GE(bottom_right.Period1, 2004);
    // Values grow upwards, so the top corner lies above the largest value, 8, and the bottom
    // corner below the smallest, 1.
    EXPECT_GT(top_left.VerticalValue, 8);
    EXPECT_LT(bottom_right.VerticalValue, 1);
    // A position that names no point writes nothing; a missing locator is refused.
    std::vector<std::uint8_t> untouched(16, 0x11);
    // The second record may be null here because nothing is written to it; with position -1, which
    // fills both records, the same null is refused below.
    EXPECT_EQ(graGetDataLocation(session, whole, locator, 9, untouched.data(), nullptr), 0);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(16, 0x11));
    EXPECT_EQ(graGetDataLocation(session, whole, 0, 8, first.data(), nullptr), -1);
    EXPECT_EQ(graGetDataLocation(session, whole, locator, -1, first.data(), nullptr), -1);
    graDeleteLocator(session, locator);
}

TEST_F(GraDrawTest, AxisErrorsLeaveNothingOnThePage) {
    GraSpec& s = *TheHandles().Specs.Find(spec);
    const struct {
        const char* expression;
        std::int32_t scale;
        bool ends;
        double low, high;
        short result;
        const char* text;
    } cases[] = {
        {"A", 1, false, 0, 0, 0, nullptr},
        {"NEG", 1, false, 0, 0, 16, "Graph has an axis with log scale but no positive data on it"},
        {"NONE", 0, false, 0, 0, 17, "All series have only missing data in range"},
        {"A", 1, true, -1, 10, 18,
         "Graph has an axis with log scale but custom high and/or low is not positive"},
        {"A", 0, true, 3, 3, 19, "Graph has an axis with equal custom high and low values"},
    };
    // The data now holds "A" and "NEG". "NONE" has no requirement at all, which is how its row
    // comes to have only missing data.
    auto negative = std::make_unique<GraRequirement>();
    negative->Expression = "NEG";
    const double values[] = {-1, -4, -2, -8, -5};
    GraData& d = *TheHandles().Data.Find(data);
    negative->Series.Set(100, static_cast<std::int32_t>(d.StartPosition.Number()), 5, values);
    d.Requirements.push_back(std::move(negative));
    // The first row succeeds and leaves a drawing on the page, so the empty page after the second
    // row also shows that a failed draw removes the earlier one. Each pass sets every field the
    // rows vary, so nothing carries over from the row before.
    for (const auto& c : cases) {
        s.DataArea.Groups[0]->Plots[0]->Expression = c.expression;
        s.Axes.YLeft.Scale.Set(c.scale);
        // With the explicit flags off, Low and High are ignored: the first row has 0 and 0 on a
        // log scale and still draws, although as custom ends they would be refused.
        s.Axes.YLeft.LowExplicit.Set(c.ends ? 1 : 0);
        s.Axes.YLeft.HighExplicit.Set(c.ends ? 1 : 0);
        s.Axes.YLeft.Low.Set(c.low);
        s.Axes.YLeft.High.Set(c.high);
        ASSERT_EQ(graDraw(session, page, spec, data, 0), c.result) << c.expression;
        if (!c.text) continue;
        EXPECT_EQ(ContentChildren(), 0u) << c.result;
        // The call is given no buffer size, so the array must hold the longest text expected here,
        // 75 characters and the terminator.
        char text[80] = {};
        graGetErrorMessage(c.result, text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(GraDrawTest, WrongHandlesAreRefused) {
    // These handles are live but name objects of another kind, so finding an object is not enough:
    // its kind must match the parameter.
    EXPECT_EQ(graDraw(session, spec, spec, data, 0), -1);
    EXPECT_EQ(graDraw(session, page, data, data, 0), -1);
    EXPECT_EQ(graDraw(session, page, spec, data, data), -1);
    EXPECT_EQ(graCreateLocator(session, nullptr), -1);
    EXPECT_EQ(graCreateLocator(0, nullptr), -1);
}

// Pages of several graphs: the headings, each graph in its own frame, the walk ending with the
// shorter of the graph and data lists, and the first failure ending the page.
class GraDrawPageTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_EQ(graCreatePage(session, 0, &page), 0);
        ASSERT_EQ(graCreatePageSpec(session, &page_spec), 0);
        ASSERT_EQ(graCreatePageData(session, &page_data), 0);
    }
    void TearDown() override {
        graDeletePageData(session, page_data);
        graDeletePageSpec(session, page_spec);
        graDeletePage(session, page);
        SessionTest::TearDown();
    }
    // A graph of one line over five years from `values`, placed by the codes.
    void AddGraph(std::int32_t horizontal, std::int32_t vertical, bool with_data,
                  std::vector<double> values = {1, 4, 2, 8, 5}, std::int32_t scale = 0) {
        // Graphs and data are paired by their place in the two lists. A graph without data must
        // therefore be added last; otherwise the next graph's data would move up and be drawn with
        // it.
        GraPageSpec& s = *TheHandles().PageSpecs.Find(page_spec);
        auto graph = std::make_unique<GraPageGraph>();
        graph->Horizontal = horizontal;
        graph->Vertical = vertical;
        GraSpec& spec = graph->Spec;
        spec.GroupDefinitions.Lookup("lines").PlotKind = 3;
        spec.GroupDefinitions.Lookup("lines").AddPlotStyle();
        GroupSpec& group = spec.DataArea.InsertNewGroup(0);
        group.Definition = "lines";
        group.InsertNewPlot(0).Expression = "A";
        spec.Axes.YLeft.Scale.Set(scale);
        s.Graphs.push_back(std::move(graph));
        if (!with_data) return;
        auto d = std::make_unique<GraData>();
        const GraFrequency annual = GraFrequency::FromCode(100);
        d->Frequency = annual;
        d->StartPosition = GraPeriod::OfDate(annual, GraDate{2000, 1, 1}, 0);
        d->EndPosition = GraPeriod::OfDate(annual, GraDate{2004, 1, 1}, 0);
        auto r = std::make_unique<GraRequirement>();
        r->Expression = "A";
        // Five values are read whatever the vector's size, so a caller must pass at least five.
        r->Series.Set(100, static_cast<std::int32_t>(d->StartPosition.Number()), 5, values.data());
        d->Requirements.push_back(std::move(r));
        TheHandles().PageData.Find(page_data)->Graphs.push_back(std::move(d));
    }
    std::string Content() const {
        return GraSegment(TheHandles().Pages.Find(page)->ContentKey).FullName();
    }
    bool Drawn(int i) const {
        const Key frame = TheKit().Find(Content() + "/pagegraph_" + std::to_string(i));
        // The frame key is tested first so that a missing frame is never asked for its name. A
        // frame without a graph segment inside counts as not drawn.
        return frame != kNoKey && TheKit().Find(TheKit().FullName(frame) + "/graph") != kNoKey;
    }
    GraHandle page = 0, page_spec = 0, page_data = 0;
};

TEST_F(GraDrawPageTest, GraphsInTheirFramesUnderTheHeadings) {
    GraPageSpec& s = *TheHandles().PageSpecs.Find(page_spec);
    // The caret separates the left, centre and right columns; in the subheader the single
    // backslash, escaped here, separates lines.
    s.Header.Text = "Left^Middle^Right";
    s.Subheader.Text = "One\\Two";
    s.Footer.Text = "Source";
    // Horizontal codes 1 and 2 place the graphs in the left and right halves, and the shared
    // vertical code 0 keeps them level.
    AddGraph(1, 0, true);
    AddGraph(2, 0, true);
    AddGraph(0, 0, false);  // no data for the third: it is not drawn, and that is no failure
    ASSERT_EQ(graDrawPage(session, page, page_spec, page_data, 0), 0);
    EXPECT_TRUE(Drawn(0));
    EXPECT_TRUE(Drawn(1));
    // Not even an empty frame is made for the graph without data.
    EXPECT_EQ(TheKit().Find(Content() + "/pagegraph_2"), kNoKey);
    // The main line's three columns, the subheader's two lines.
    const std::string head = Content() + "/pagehead/";
    for (const char* column : {"left", "center", "right"})
        EXPECT_NE(TheKit().Dump(TheKit().Find(head + "pageheadmain/" + column)).find("text:"),
                  std::string::npos)
            << column;
    // Without a caret the whole text stays in the left column, so both lines are looked for in one
    // segment.
    const std::string sub = TheKit().Dump(TheKit().Find(head + "pageheadsubheader/left"));
    EXPECT_NE(sub.find("One"), std::string::npos);
    EXPECT_NE(sub.find("Two"), std::string::npos);
    EXPECT_NE(TheKit().Find(head + "pageheadfootnote/left"), kNoKey);
    // The two halves side by side: the first frame's rectangle left of the second's.
    const auto rectangle = [&](int i) {
        const auto frame =
            GraFrame::Of(GraSegment(TheKit().Find(Content() + "/pagegraph_" + std::to_string(i))));
        return frame ? frame->Rectangle() : std::nullopt;
    };
    const auto first = rectangle(0), second = rectangle(1);
    ASSERT_TRUE(first && second);
    // Elements 0 and 2 are the left and right edges: the first frame must end before the second
    // begins.
    EXPECT_LT((*first)[2], (*second)[0]);
    EXPECT_NEAR((*first)[1], (*second)[1], 1e-9);
    // Wrong handles are refused.
    EXPECT_EQ(graDrawPage(session, page, page, page_data, 0), -1);
    EXPECT_EQ(graDrawPage(session, page, page_spec, page_spec, 0), -1);
}

TEST_F(GraDrawPageTest, TheFirstFailureEndsThePage) {
    // A good graph comes first so that the failure has something to remove from the page.
    AddGraph(0, 1, true);
    AddGraph(0, 4, true, {-1, -2, -3, -4, -5}, 1);  // log scale of negative data: 16
    // This graph could be drawn by itself, so a result of 16 shows that its success does not
    // replace the earlier failure.
    AddGraph(0, 2, true);
    EXPECT_EQ(graDrawPage(session, page, page_spec, page_data, 0), 16);
    // Nothing of the failed page stays on it.
    EXPECT_TRUE(TheKit().FindSegment(TheHandles().Pages.Find(page)->ContentKey)->children.empty());
}

}  // namespace
}  // namespace quorin::graph
