// The graph tool settings on a profile of the test's own, driven headless: what loading reads,
// what OK writes (only what changed) and what Cancel keeps, and what reaches the chart.
#include "frontend/models/graph_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/headless.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;

// Runs the graph tool against a profile in a temporary folder and a scripted dialog. Each test
// writes the profile text, loads a tool from it and, for the dialog tests, queues a script with
// OnModal before EditGraphSettings opens the form. The script clicks the buttons while the form is
// modal; afterwards the test compares the profile's bytes, the chart and the tool's settings. The
// driver, folder and profile path are shared through the fixture, and the folder is removed after
// each test.
class GraphToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/graph_tool_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        profile_ = (folder_ / "WQUORIN.INI").string();
        // Without this sink a failure reported by the driver would not count as a failure of the
        // test.
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    void TearDown() override { fs::remove_all(folder_); }

    void WriteProfile(const std::string& text) {
        // Opening truncates, so the text replaces the whole profile; the temporary stream closes
        // at the end of the statement, before a tool reads the file.
        std::ofstream(profile_, std::ios::binary) << text;
    }
    std::string ProfileBytes() const {
        // A missing file yields an empty string here, the same as an empty one.
        std::ifstream in(profile_, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    ui::UiDriver driver_;
    fs::path folder_;
    std::string profile_;
};

TEST_F(GraphToolTest, LoadingReadsTheKeysAndMissingOnesAreOn) {
    struct LoadCase {
        const char* profile;
        GraphSettings want;
        int print_style;
    };
    // The last case shows that 5 and 1 are kept as read and still count as on: 2 + 1 = 3. The
    // first has no section at all, and its three keys come out as -1.
    const std::vector<LoadCase> cases = {
        {"", {-1, -1, -1}, 3},
        {"[GraphTool]\nUseBorder=0\nUseColor=0\nUseThickLines=0\n", {0, 0, 0}, 0},
        {"[GraphTool]\nUseBorder=0\n", {0, -1, -1}, 1},
        {"[GraphTool]\nUseColor=0\n", {-1, 0, -1}, 2},
        {"[GraphTool]\nUseBorder=5\nUseColor=1\nUseThickLines=-1\n", {5, 1, -1}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        WriteProfile(c.profile);
        GraphTool tool(profile_);
        tool.Load();
        EXPECT_EQ(tool.Settings().use_border, c.want.use_border);
        EXPECT_EQ(tool.Settings().use_color, c.want.use_color);
        EXPECT_EQ(tool.Settings().use_thick_lines, c.want.use_thick_lines);
        EXPECT_EQ(PrintStyleNumber(tool.Settings()), c.print_style);
    }
}

TEST_F(GraphToolTest, TheDialogShowsTheSettingsAndOkWritesOnlyWhatChanged) {
    // UseThickLines is left out on purpose of the case: it loads as -1, so the dialog must show
    // thick lines without the key being written.
    const std::string original = "; the user's own line\n[GraphTool]\nUseBorder=-1\nUseColor=0\n";
    WriteProfile(original);
    GraphTool tool(profile_);
    tool.Load();
    chart::Chart chart;
    // Style 0 and thin lines differ from what the settings would give (style 2, thick), so a chart
    // that was updated by mistake would show.
    ASSERT_TRUE(chart.SetPrintStyle(0));
    chart.SetThickLines(false);

    // OK without a change: the profile's bytes and the chart stay.
    driver_.OnModal(kGraphToolSetupForm, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Graph Tool Setup");
        EXPECT_EQ(form.help_context_id, 18200);
        EXPECT_EQ(form.Get<ui::CheckBox>("chkPrintIncludeBorder").value(), 1);
        EXPECT_TRUE(form.Get<ui::OptionButton>("optPrintMono").value());
        EXPECT_FALSE(form.Get<ui::OptionButton>("optPrintColorGray").value());
        EXPECT_TRUE(form.Get<ui::OptionButton>("optThickLines").value());
        driver_.Click(form.Get("btnOK"));
    });
    tool.EditGraphSettings(chart);
    EXPECT_EQ(ProfileBytes(), original);
    EXPECT_EQ(chart.PrintStyle(), 0);
    EXPECT_FALSE(chart.ThickLines());
    // The form must be unloaded and not just hidden when the edit returns.
    EXPECT_EQ(ui::App().FindForm(kGraphToolSetupForm), nullptr);

    // Colour and thin lines chosen: those two keys are written, the border key stays.
    driver_.OnModal(kGraphToolSetupForm, [&](ui::Form& form) {
        driver_.Click(form.Get("optPrintColorGray"));
        driver_.Click(form.Get("optThinLines"));
        driver_.Click(form.Get("btnOK"));
    });
    tool.EditGraphSettings(chart);
    const std::string written = ProfileBytes();
    EXPECT_NE(written.find("; the user's own line"), std::string::npos);
    EXPECT_NE(written.find("UseBorder=-1"), std::string::npos);
    EXPECT_NE(written.find("UseColor=-1"), std::string::npos);
    EXPECT_NE(written.find("UseThickLines=0"), std::string::npos);
    // Border still on gives 2, colour now on gives 1.
    EXPECT_EQ(chart.PrintStyle(), 3);
    EXPECT_FALSE(chart.ThickLines());
}

TEST_F(GraphToolTest, CancelChangesNothingAndTheNextShowHasTheSettingsAgain) {
    WriteProfile("");
    GraphTool tool(profile_);
    tool.Load();
    chart::Chart chart;
    ASSERT_TRUE(chart.SetPrintStyle(1));
    // The second round would find the unticked box and thin lines if the first Cancel had left
    // anything behind.
    for (const char* button : {"btnCancel", "btnCancel"}) {
        driver_.OnModal(kGraphToolSetupForm, [&](ui::Form& form) {
            EXPECT_EQ(form.Get<ui::CheckBox>("chkPrintIncludeBorder").value(), 1);
            EXPECT_TRUE(form.Get<ui::OptionButton>("optThickLines").value());
            driver_.Click(form.Get("chkPrintIncludeBorder"));
            driver_.Click(form.Get("optThinLines"));
            driver_.Click(form.Get(button));
            // The click has already run the Cancel handler, but the form is not unloaded until the
            // script returns, so its Tag and controls can still be read.
            EXPECT_EQ(form.tag, "Cancel");
            EXPECT_EQ(form.Get<ui::CheckBox>("chkPrintIncludeBorder").value(), 1);
            EXPECT_TRUE(form.Get<ui::OptionButton>("optThickLines").value());
        });
        tool.EditGraphSettings(chart);
    }
    EXPECT_FALSE(fs::exists(profile_) && !ProfileBytes().empty());
    // The loaded settings would give style 3, so 1 proves they were not applied.
    EXPECT_EQ(chart.PrintStyle(), 1);
    EXPECT_EQ(tool.Settings().use_border, -1);
}

}  // namespace
}  // namespace quorin::frontend
