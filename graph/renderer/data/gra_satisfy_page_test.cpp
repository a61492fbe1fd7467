// graNeedPage and graSatisfyPage against a real engine started through the client link: a page
// request of three graphs read from graph files in the batch folder, each graph's series
// fetched in the page's order, the fetch stopping after the first graph whose data fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "graph/renderer/data/gra_page_data.h"
#include "graph/renderer/file/gra_batch.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"

namespace quorin::graph {
namespace {

class GraSatisfyPageTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        SrvLinkTest::SetUp();
        client::ResetBlockingState();
        client::SetWaitView(nullptr);
        ASSERT_EQ(StartLocal(&a_), 0);
        Greet(&a_);
        ASSERT_EQ(graBegin(&session_), 0);
        ASSERT_EQ(graCreatePageSpec(session_, &page_), 0);
        ASSERT_EQ(graCreatePageData(session_, &data_), 0);
        // The batch folder is the current one; the graph file is one the fixture writer of
        // tests/gra made.
        std::filesystem::copy_file(QUORIN_GRA_FIXTURES "/page_graph.gra", dir() + "/plain.gra");
    }
    void TearDown() override {
        graDeletePageData(session_, data_);
        graDeletePageSpec(session_, page_);
        graEnd(session_);
        client::ResetBlockingState();
        SrvLinkTest::TearDown();
    }
    std::string dir() { return std::filesystem::current_path().string(); }
    void Run(const char* commands) { EXPECT_EQ(fixture::Execute(&a_, commands).result, 0); }

    GraHandle session_ = 0;
    GraHandle page_ = 0;
    GraHandle data_ = 0;
};

// The graph file has a period of its own; each graph is given the engine's.
const std::string kAnnual = " FREQUENCY A PERIOD 1980:01:01 1985:12:31 ";

TEST_F(GraSatisfyPageTest, EachGraphsDataIsFetchedInOrderUpToTheFirstThatFails) {
    Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;"
        "SERIES POP = 2, 4, 5, 8, 10, 12; SERIES TIME = 1, 2, 3, 4, 5, 6;");
    unsigned char output[276] = {};
    const std::string three = "HEADER 'Three graphs' USING plain ELEMENT 'GDP'" + kAnnual +
                              "USING plain.gra ELEMENT 'MISSING'" + kAnnual +
                              "USING plain ELEMENT 'POP'" + kAnnual;
    ASSERT_EQ(graBatchReadPage(session_, page_, three.c_str(), output), 0);
    ASSERT_EQ(TheHandles().PageSpecs.Find(page_)->Graphs.size(), 3u);
    ASSERT_EQ(graNeedPage(session_, page_, data_), 0);
    const GraPageData& d = *TheHandles().PageData.Find(data_);
    ASSERT_EQ(d.Graphs.size(), 3u);
    SrvHandle* variable = a_;
    EXPECT_EQ(graSatisfyPage(session_, data_, &variable), 14);
    EXPECT_EQ(variable, a_);
    // The graph file plots against its X series TIME.
    EXPECT_TRUE(d.Graphs[0]->IsSatisfied());
    ASSERT_NE(d.Graphs[0]->Find("GDP"), nullptr);
    EXPECT_EQ(d.Graphs[0]->Find("GDP")->Series.values,
              (std::vector<double>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(d.Graphs[1]->Find("MISSING")->Series.count, 0);
    // The graph after the failing one is not fetched.
    EXPECT_EQ(d.Graphs[2]->Find("POP")->Series.count, 0);

    // Without the failing graph every graph's data arrives.
    GraHandle page = 0, data = 0;
    ASSERT_EQ(graCreatePageSpec(session_, &page), 0);
    ASSERT_EQ(graCreatePageData(session_, &data), 0);
    const std::string two =
        "USING plain ELEMENT 'GDP'" + kAnnual + "USING plain ELEMENT 'POP'" + kAnnual;
    ASSERT_EQ(graBatchReadPage(session_, page, two.c_str(), output), 0);
    ASSERT_EQ(graNeedPage(session_, page, data), 0);
    EXPECT_EQ(graSatisfyPage(session_, data, &variable), 0);
    const GraPageData& all = *TheHandles().PageData.Find(data);
    EXPECT_EQ(all.Graphs[1]->Find("POP")->Series.values, (std::vector<double>{2, 4, 5, 8, 10, 12}));
    graDeletePageData(session_, data);
    graDeletePageSpec(session_, page);
}

TEST_F(GraSatisfyPageTest, AGraphFileThatIsNotThereAddsNoGraph) {
    unsigned char output[276] = {};
    EXPECT_EQ(graBatchReadPage(session_, page_, "USING plain USING nosuch USING plain", output),
              kPageNoGraph);
    EXPECT_EQ(TheHandles().PageSpecs.Find(page_)->Graphs.size(), 1u);
}

TEST_F(GraSatisfyPageTest, TheSingleGraphReadersFindTheirFilesInTheBatchFolder) {
    GraHandle spec = 0;
    ASSERT_EQ(graCreateSpec(session_, &spec), 0);
    unsigned char output[276] = {};
    EXPECT_EQ(graBatchRead(session_, spec, "USING plain TITLE 'Read' OUTPDEST 2", output), 0);
    const GraSpec& s = *TheHandles().Specs.Find(spec);
    EXPECT_EQ(s.Titles.Main.Text.View(), "Read");
    EXPECT_EQ(s.FilePath.View(), "./plain.gra");
    const GraBatchOutput out =
        GraBatchOutput::Read(std::span<const std::uint8_t, GraBatchOutput::kSize>(output, 276));
    EXPECT_EQ(out.ToFile, 1);
    EXPECT_EQ(out.OutputFile, "pic15.wmf");
    EXPECT_EQ(graBatchRead(session_, spec, "USING nosuch", output), 4);

    // graRead: a missing file leaves the path; a file that fails sets it.
    EXPECT_EQ(graRead(session_, spec, "nosuch.gra"), 4);
    EXPECT_EQ(s.FilePath.View(), "./plain.gra");
    std::ofstream("bad.gra") << "1.5 ";
    EXPECT_EQ(graRead(session_, spec, "bad.gra"), 8);
    EXPECT_EQ(s.FilePath.View(), "bad.gra");
    EXPECT_EQ(graRead(session_, spec, nullptr), -1);
    graDeleteSpec(session_, spec);
}

}  // namespace
}  // namespace quorin::graph
