// The batch graph window on the Qt backend, on the test's own X server: a page the real engine
// asks for shown in it, the window saved as a PNG, and the hold timer closing it once the clock
// the test moves reaches the hold time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "gfx_lsan_suppressions.h"
#include "graph/batch/batch_graph.h"
#include "graph/batch/batch_graph_window.h"
#include "platform/com/handles.h"
#include "platform/ui/control.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "ui_qt_lsan_suppressions.h"

// The window draws text, so the font libraries' caches join Qt's.
extern "C" const char* __lsan_default_suppressions() {
    static const std::string both = std::string(kUiQtLsanSuppressions) + kGfxLsanSuppressions;
    return both.c_str();
}

namespace quorin::graph {
namespace {

namespace fs = std::filesystem;

// The Qt backend on a clock the test moves ahead of the real one.
class ClockedQtBackend : public ui::QtBackend {
  public:
    std::int64_t Now() override { return QtBackend::Now() + ahead; }
    std::int64_t ahead = 0;
};

ClockedQtBackend* qt = nullptr;

class BatchGraphQtTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        SrvLinkTest::SetUp();
        if (HasFatalFailure()) return;
        ui::App().Reset();
        ui::App().SetBackend(qt);
        client::ResetBlockingState();
        client::SetWaitView(nullptr);
        ASSERT_EQ(StartLocal(&a_), 0);
        Greet(&a_);
        token_ = com::HandleOf<SrvHandle*>(&a_);
        // The graph file plots against the series TIME.
        fs::copy_file(QUORIN_GRA_FIXTURES "/page_graph.gra", "plain.gra");
        fixture::Execute(&a_,
                         "SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, "
                         "50, 60; SERIES POP = 2, 4, 5, 8, 10, 12; SERIES TIME = 1, 2, 3, 4, 5, 6;"
                         "SET SCREEN SCROLL FULL HOLD 60;");
    }
    void TearDown() override {
        if (token_ != 0) com::ReleaseHandle(token_);
        client::ResetBlockingState();
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        SrvLinkTest::TearDown();
    }
    std::int32_t token_ = 0;
};

TEST_F(BatchGraphQtTest, APageInTheWindowUntilTheHoldRunsOut) {
    const fixture::execute_result asked = fixture::Execute(
        &a_,
        "GRAPH <MULTIPLE YES> HEADER 'Shown' SIZE 6 BY 4 USING plain ELEMENT 'GDP' FREQUENCY A "
        "PERIOD 1980:01:01 1985:12:31 WINDOW 0 0 1 0.5 USING plain ELEMENT 'POP' FREQUENCY A "
        "PERIOD 1980:01:01 1985:12:31 WINDOW 0 0.5 1 1;");
    ASSERT_EQ(asked.mode, 257);
    const std::string png = QUORIN_PLOTBATCH_QT_OUTPUT "/QuorinBatchGraphForm.png";
    fs::remove(png);
    bool shown_at_30_short = false, still_shown_at_60 = false;
    ui::testing::StepScript script({
        [&] {
            ui::Form* form = ui::testing::ShownForm(*qt, kBatchGraphFormName);
            if (form == nullptr) return false;
            ui::testing::PumpAndSettle(*qt);
            EXPECT_EQ(form->caption, "QUORIN Graph");
            EXPECT_TRUE(qt->Screenshot(*form, png));
            return true;
        },
        [&] {
            // The hold is 60 s of the clock; the clock is moved to 30 s short of its end.
            ui::Form* form = ui::testing::ShownForm(*qt, kBatchGraphFormName);
            if (form == nullptr) return true;
            const auto& timer = form->Get<ui::Timer>("tmrHold");
            EXPECT_EQ(timer.interval(), 60000);
            qt->ahead += timer.due - qt->Now() - 30000;
            return true;
        },
        [&] {
            shown_at_30_short = ui::testing::ShownForm(*qt, kBatchGraphFormName) != nullptr;
            if (ui::Form* form = ui::testing::ShownForm(*qt, kBatchGraphFormName))
                qt->ahead += form->Get<ui::Timer>("tmrHold").due - qt->Now();
            return true;
        },
        [&] {
            // Reached only when the timer let the window stay past its hold.
            still_shown_at_60 = true;
            if (ui::Form* form = ui::testing::ShownForm(*qt, kBatchGraphFormName))
                qt->SendClick(form->Get("cmdClose"));
            return true;
        },
    });
    QuorinBatchGraphForm form(std::make_unique<WindowBatchGraphScreen>());
    EXPECT_EQ(form.DrawMultiple(asked.request, token_), "");
    EXPECT_TRUE(shown_at_30_short);
    EXPECT_FALSE(still_shown_at_60);
    EXPECT_EQ(ui::testing::ShownForm(*qt, kBatchGraphFormName), nullptr);
    EXPECT_TRUE(fs::exists(png));
    // The engine goes on.
    const fixture::execute_result resumed = fixture::Execute(&a_, "RESUME SILENT;");
    EXPECT_EQ(resumed.mode, 0) << resumed.output;
}

}  // namespace
}  // namespace quorin::graph

int main(int argc, char** argv) {
    setenv("FONTCONFIG_FILE", QUORIN_GFX_TESTDATA "/fonts.conf", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::filesystem::create_directories(QUORIN_PLOTBATCH_QT_OUTPUT);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        quorin::graph::ClockedQtBackend backend;
        quorin::graph::qt = &backend;
        result = RUN_ALL_TESTS();
        quorin::ui::App().SetBackend(nullptr);
        quorin::ui::App().Reset();
        quorin::graph::qt = nullptr;
    }
    return result;
}
