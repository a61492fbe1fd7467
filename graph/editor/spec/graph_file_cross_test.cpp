// The renderer's graph files of every layout, written by its fixture writer, read by the
// editor's reader and by graRead alike.
#include <gtest/gtest.h>

#include <string>

#include "graph/editor/spec/cross_read_test_util.h"
#include "graph/editor/spec/graph_file.h"
#include "graph/editor/spec/spec_test_util.h"

namespace quorin::chart {
namespace {

using testing::crossRead;
using testing::HandOffProjection;
using testing::ProjectionOf;
using testing::TestSource;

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
        ASSERT_EQ(crossRead(path, other), 0) << layout;
        EXPECT_EQ(other, ProjectionOf(spec)) << layout;
    }
}

}  // namespace
}  // namespace quorin::chart
