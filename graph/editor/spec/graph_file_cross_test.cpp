// The renderer's graph files of every layout, written by its fixture writer, read by the
// editor's reader and by graRead alike; the editor's customised tick values and frill edges as
// the renderer reads them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/editor/spec/cross_read_test_util.h"
#include "graph/editor/spec/graph_file.h"
#include "graph/editor/spec/spec_test_util.h"

namespace quorin::chart {
namespace {

using testing::crossRead;
using testing::DefaultSpec;
using testing::HandOffProjection;
using testing::ProjectionOf;
using testing::RendererSession;
using testing::ScratchFolder;
using testing::TestSource;

// The names come out as v150 and v200_00 to v200_15: the extra 0 keeps two digits, so minor 7
// gives v200_07 and minor 12 gives v200_12. Each file is read twice, by readGraphFile and by
// crossRead, and the results are compared as projections because the two sides keep different
// record types.
TEST(GraphFileCrossRead, RendererFixturesOfEveryLayoutReadAlike) {
    std::vector<std::string> layouts = {"v150"};
    for (int minor = 0; minor <= 15; ++minor)
        layouts.push_back((minor < 10 ? "v200_0" : "v200_") + std::to_string(minor));
    for (const std::string& layout : layouts) {
        const std::string path = std::string(QUORIN_RENDERER_GRA_FIXTURES) + "/" + layout + ".gra";
        // The renderer's old files hold 12 old series records.
        GraphSpecType spec;
        const GraphFileResult r = readGraphFile(path, spec, true, TestSource());
        ASSERT_TRUE(r.ok()) << layout << ": " << r.error << " " << r.graphFileMessage;
        HandOffProjection other;
        // Asserted before the comparison, since a projection from a failed read would only add a
        // confusing second failure.
        ASSERT_EQ(crossRead(path, other), 0) << layout;
        EXPECT_EQ(other, ProjectionOf(spec)) << layout;
    }
}

// The renderer's reading of a file the editor wrote, handed to `check`.
void RendererRead(const GraphSpecType& spec,
                  const std::function<void(const graph::GraSpec&)>& check) {
    // The static session is made once and serves later calls too; the folder and the handle are
    // new each time. The function returns void because the ASSERT macros need that, and a failed
    // one leaves this function but not the test that called it.
    static RendererSession session;
    ScratchFolder folder;
    const std::string path = folder.File("read.gra");
    ASSERT_TRUE(writeGraphFile(path, spec).ok());
    GraHandle handle = 0;
    ASSERT_EQ(graCreateSpec(session.Handle(), &handle), 0);
    EXPECT_EQ(graRead(session.Handle(), handle, path.c_str()), 0);
    // The reference is lent to check for this call only: the next line deletes the record, so
    // check must not keep it. An ASSERT that fails inside check leaves just the lambda, and the
    // deletion still runs.
    if (const graph::GraSpec* read = graph::TheHandles().Specs.Find(handle)) check(*read);
    graDeleteSpec(session.Handle(), handle);
}

TEST(GraphFileCrossRead, CustomisedTickValuesReachTheirAxesTickLists) {
    GraphSpecType spec = DefaultSpec();
    GraphYAxis& left = spec.axes.yAxes.left;
    // The left axis alone turns its regular ticks off, and there OwnValues is expected to be 1.
    // The right and X axes test that their values arrive, not that they are in force.
    left.regularTicks = False;
    left.userTickCount = 3;
    left.userTicks[0] = 25, left.userTicks[1] = 50, left.userTicks[2] = 75;
    spec.axes.yAxes.right.userTickCount = 1;
    spec.axes.yAxes.right.userTicks[0] = 7;
    spec.axes.xAxis.userTickCount = 1;
    spec.axes.xAxis.userTicks[0] = 1990;
    RendererRead(spec, [](const graph::GraSpec& read) {
        EXPECT_EQ(read.Axes.YLeft.Tick.OwnTickValues, (std::vector<double>{25, 50, 75}));
        EXPECT_EQ(read.Axes.YLeft.Tick.OwnValues.Effective(), 1);
        EXPECT_EQ(read.Axes.YRight.Tick.OwnTickValues, (std::vector<double>{7}));
        EXPECT_EQ(read.Axes.XBottom.Tick.OwnTickValues, (std::vector<double>{1990}));
        EXPECT_EQ(read.Frills.Lines.Count() + read.Frills.Boxes.Count() + read.Frills.Ovals.Count(),
                  0)
            << "tick values are no frills";
    });
}

// The graph file's edge byte: 0 draws no edge, 1 a solid one.
TEST(GraphFileCrossRead, ACirclesEdgePatternOfOneIsASolidEdge) {
    // Pattern 0 tests the hidden edge, whose pattern number is then not compared. The others
    // arrive one lower: 1 becomes 0 and 3 becomes 2.
    for (const std::int16_t pattern : {0, 1, 3}) {
        GraphSpecType spec = DefaultSpec();
        spec.frills.circleCount = 1;
        CircleFrillType& c = spec.frills.circles[0];
        c.drawn = True;
        c.placement = 1;
        c.corner1.xWindow = {True, 0.1F}, c.corner1.yWindow = {True, 0.1F};
        c.corner2.xWindow = {True, 0.3F}, c.corner2.yWindow = {True, 0.3F};
        c.edgePattern = pattern;
        RendererRead(spec, [&](const graph::GraSpec& read) {
            ASSERT_EQ(read.Frills.Ovals.Count(), 1);
            const graph::EdgeStyle& edge = read.Frills.Ovals.At(0).Edge;
            EXPECT_EQ(edge.Visible.Effective(), pattern != 0 ? 1 : 0) << pattern;
            if (pattern != 0) {
                EXPECT_EQ(edge.Pattern.Effective(), pattern - 1) << pattern;
            }
        });
    }
}

}  // namespace
}  // namespace quorin::chart
