// Store and Restore through the real engine: changed settings come back (QUERY before and
// after), the option words, and the refusals that keep the dialog open.
#include "frontend/dialogs/custom/store_restore.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/session/session_test_util.h"

namespace quorin::frontend::dialogs {
namespace {

// Runs RunStore and RunRestore against a locally connected session instead of through the dialogs.
// The fixture's executor passes commands to the session and keeps a copy of them, so a test can
// check both the exact command text and its effect on the engine.
class StoreRestoreTest : public frontend::testing::SessionTest {
  protected:
    StoreExecutor Executor() {
        return [this](const std::string& command, bool& failed) {
            // Recording comes before running, so a command that fails is in the list too.
            commands_.push_back(command);
            std::string out = Run(command);
            failed = last_mode_ != 0;
            return out;
        };
    }
    std::vector<std::string> commands_;
};

// A chosen part appears as its bare word, and one left out is followed by "No".
TEST(StoreOptions, WordsByChoice) {
    EXPECT_EQ(StoreOptionText(true, false, false), "Options Args No Banks No");
    EXPECT_EQ(StoreOptionText(false, true, true), "Options No Args Banks");
}

TEST_F(StoreRestoreTest, StoredSettingsComeBack) {
    ConnectLocal(session_);
    Run("SET FREQ QUARTERLY; SET PERIOD 1990Q1 1995Q4;");
    const std::string before = Run("QUERY FREQUENCY;");
    CommandOptionSlots slots;
    const store_outcome stored =
        RunStore({"saved.opt", true, false, false, false}, slots, false, Executor());
    ASSERT_TRUE(stored.done) << stored.warning;
    EXPECT_EQ(commands_.back(), "Store <Options Args No Banks No> saved.opt;");

    Run("SET FREQ ANNUAL; SET PERIOD 2001 2003;");
    // Without this check the last comparison could pass even if Restore did nothing.
    ASSERT_NE(Run("QUERY FREQUENCY;"), before);
    // The spaces around the name show that Restore accepts a padded file name.
    const store_outcome restored = RunRestore(" saved.opt ", false, Executor());
    ASSERT_TRUE(restored.done) << restored.warning;
    EXPECT_EQ(Run("QUERY FREQUENCY;"), before);
}

TEST_F(StoreRestoreTest, RefusalsKeepTheDialogOpen) {
    ConnectLocal(session_);
    CommandOptionSlots slots;
    store_outcome out = RunStore({"  ", true, false, false, false}, slots, false, Executor());
    EXPECT_EQ(out.error, "Enter File Name to Store Settings In.");
    // A name of blanks is refused before the executor is called.
    EXPECT_TRUE(commands_.empty());
    out = RunRestore("", false, Executor());
    EXPECT_EQ(out.error, "Enter File Name.");
    // A missing file is found by the engine, so it comes back as a warning with done false, not as
    // an error.
    out = RunRestore("no_such_file.opt", false, Executor());
    EXPECT_FALSE(out.done);
    EXPECT_NE(out.warning.find("\r\nRestore command failed."), std::string::npos) << out.warning;
}

}  // namespace
}  // namespace quorin::frontend::dialogs
