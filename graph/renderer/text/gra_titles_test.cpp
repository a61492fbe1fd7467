// Graph titles: shown ones laid out under "title", hidden ones left alone, and each drawn by its
// justification across the graph's width.
#include "graph/renderer/text/gra_titles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_session.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {
namespace {

using gfx::kit::TheDevices;
using gfx::kit::TheKit;

// A width of 0.4 leaves 0.6 free, which falls wholly on the right, half on each side, or wholly on
// the left.
TEST(GraTitles, LeftEdgesByJustification) {
    EXPECT_FLOAT_EQ(TitleLeft(0, 0.4f), 0);
    EXPECT_FLOAT_EQ(TitleLeft(1, 0.4f), 0.3f);
    EXPECT_FLOAT_EQ(TitleLeft(2, 0.4f), 0.6f);
}

// Runs layout and drawing end to end against a registered window, then reads the text positions
// back from the kit's dumps.
TEST(GraTitles, ShownTitlesAreLaidOutAndDrawnByTheirJustification) {
    ShutDownKit();
    StartKit();
    {
        // The session, page and view live in this inner scope so that they are destroyed before
        // the kit is shut down below.
        GraSession session;
        GraPage page(session);
        ASSERT_TRUE(TheDevices().RegisterWindow(7900, 576, 384, [](const auto&, int, int) {}));
        GraView view(session, page, 7900, false);
        ASSERT_TRUE(page.Attach(view));

        GraSpec spec;
        spec.Titles.Main.Text = "Sales<br>by region";
        // Switches the subtitle off, so it should be skipped before any styling or measuring.
        spec.Titles.Subtitle.Shown.First.On = 0;
        spec.Titles.Footnote.Text = "Source: survey";
        spec.Titles.Footnote.Justification.Set(2);
        const GraSegment graph = GraSegment::OpenChild(GraSegment(page.ContentKey), "graph");
        GraTitles titles;
        ASSERT_TRUE(LayoutTitles(graph, spec.Titles, titles));
        const GraTitle& main = titles.Titles[0];
        ASSERT_TRUE(main.Shown);
        EXPECT_EQ(main.Justification, 1);  // the group's centring
        EXPECT_EQ(main.Block.lines.size(), 2u);
        EXPECT_GT(main.Width, 0);
        EXPECT_FALSE(titles.Titles[1].Shown);
        // LayoutTitles passes over a hidden title before opening its child, so no segment of that
        // name may exist.
        EXPECT_EQ(TheKit().Find(graph.FullName() + "/title/titlesubtitle"), kNoKey);
        EXPECT_EQ(titles.Titles[2].Justification, 2);

        // The test stands in for the step between layout and drawing that chooses the heights;
        // DrawTitles reads Bottom and does not compute it.
        titles.Titles[0].Bottom = 0.8f;
        titles.Titles[2].Bottom = 0.02f;
        ASSERT_TRUE(DrawTitles(titles, 1, 1, 0));
        // Both lines of the centred title stand at the middle; the footnote ends at 1.
        const std::string main_dump = TheKit().Dump(main.Segment.key());
        // The left edge is 0.5 less half the width, and drawTextBlock adds that half back for
        // centred text, so the position is 0.5 whatever the font measures.
        EXPECT_NE(main_dump.find("text: 0.5 "), std::string::npos) << main_dump;
        EXPECT_NE(main_dump.find("\"by region\""), std::string::npos) << main_dump;
        const std::string foot = TheKit().Dump(titles.Titles[2].Segment.key());
        // Right-justified text is placed by its right edge: 1 - width + width, with no margin as
        // the block is unboxed.
        EXPECT_NE(foot.find("text: 1 "), std::string::npos) << foot;
        page.Detach(view);
        TheDevices().Unregister(7900);
    }
    ShutDownKit();
}

}  // namespace
}  // namespace quorin::graph
