// The dialogs over a real engine: the commands they compose are the engine's, and what it
// answers is shown.
#include <gtest/gtest.h>

#include <cstdio>

#include "client/srvlink_test_util.h"
#include "dialogs/zolt32c/dialog_frame.h"
#include "dialogs/zolt32c/dialogs.h"
#include "dialogs/zolt32c/engine_link.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {
namespace {

class EngineDialogsTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        ASSERT_EQ(StartLocal(&a_), 0);
        Greet(&a_);
        driver_ = std::make_unique<ui::UiDriver>();
        driver_->SetFailureSink(
            [](const std::string& what) { ADD_FAILURE() << "driver: " << what; });
    }
    void TearDown() override {
        driver_.reset();
        ui::App().Reset();
        fixture::SrvLinkTest::TearDown();
    }
    command_outcome Run(const std::string& command) {
        return ExecuteDialogCommand(&a_, command, "", true, true);
    }
    std::unique_ptr<ui::UiDriver> driver_;
};

TEST_F(EngineDialogsTest, Probe) {
    for (const char* c : {"Set Model M;", "Set Model ModName M;", "Set Equation E1;",
                          "Set Predict Correct On Static No Version F Backtrack 4;",
                          "Set Check Max 5 Mean 2 Save No Version A Correct On;",
                          "Set Compile Order On Correct No;", "Set Count Check On;",
                          "Set Open Auto No Primary No Protect No;", "Open <Primary> WORK;",
                          "Open <Primary No> WORK;", "Set Backup Over On;", "Set Dump Respect No;",
                          "Set Copy Respect No;", "Set Collapse partial No;", "Query Banks;",
                          "Count <Check No> *.*;"}) {
        const command_outcome r = Run(c);
        std::printf("[%s] failed=%d\n%s\n", c, r.failed ? 1 : 0,
                    r.output.value_or("<none>").c_str());
    }
}

}  // namespace
}  // namespace quorin::dialogs
