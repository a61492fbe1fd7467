// User menus: migration from the older layout, menus ending at their first incomplete item,
// duplicate labels, menu files with gaps, and a Test cell run as its statements by the engine.
#include "frontend/dialogs/custom/user_menus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/session/profile_store.h"
#include "frontend/session/session_test_util.h"

namespace quorin::frontend::dialogs {
namespace {

// Checks the menu code against real files in a temporary folder that is made before and removed
// after each test. The tests write raw INI text, call the functions and read the result back
// through the loaders or straight from the profile store. The last test uses a session fixture
// instead, to run the split statements.
class UserMenusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        folder_ =
            std::filesystem::temp_directory_path() / ("user_menus_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        profile_ = (folder_ / "WQUORIN.INI").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // Each call replaces the whole file. The temporary stream closes at the end of the statement,
    // so the text is on disk before the profile is read.
    void Write(const std::string& text) { std::ofstream(profile_) << text; }
    std::filesystem::path folder_;
    std::string profile_;
};

TEST_F(UserMenusTest, OldMenuMovesToTheFirstFreeSection) {
    Write(
        "[MENU0]\nITEM0=Used\nCMND0=TELL 'x';\n"
        "[UserMenu]\nUserMenuOn=1\nITEM0=First\nCMND0=PRINT A;\nITEM3= Second \nCMND3= PRINT B; "
        "\n");
    EXPECT_EQ(FindFreeUserMenuSection(profile_), "MENU1");
    MigrateOldUserMenu(profile_);
    const user_menu_table table = LoadUserMenuTable(profile_);
    EXPECT_EQ(table.captions[1][0], "First");
    EXPECT_EQ(table.captions[1][1], "Second");
    EXPECT_EQ(table.commands[1][1], "PRINT B;");
    // Migration writes no Label, so MENU1 gets the default built from 1 + 1.
    EXPECT_EQ(table.labels[1], "Menu 2");
    std::string old;
    EXPECT_EQ(ProfileReadString("UserMenu", "ITEM0", "", old, 100, profile_), 0);
    // Only the item and command keys are deleted; other keys of the old section survive.
    EXPECT_EQ(ProfileReadInt("UserMenu", "UserMenuOn", 0, profile_), 1);
}

TEST_F(UserMenusTest, MenusEndAtTheirFirstIncompleteItemAndSaveBack) {
    Write(
        "[MENU2]\nLabel=Mine\nITEM0=A\nCMND0=PRINT A;\nITEM1=B\nCMND1=\nITEM2=C\nCMND2=PRINT C;\n");
    user_menu_table table = LoadUserMenuTable(profile_);
    EXPECT_EQ(table.labels[2], "Mine");
    EXPECT_EQ(table.captions[2][0], "A");
    // ITEM1 has a caption but an empty CMND1, so the menu ends there and the complete ITEM2 is not
    // loaded either.
    EXPECT_EQ(table.captions[2][1], "");
    EXPECT_EQ(table.captions[2][2], "");
    EXPECT_FALSE(HasDuplicateMenuLabels(table));
    // Differs from "Mine" only in case and outer blanks, which the comparison ignores.
    table.labels[5] = " mine ";
    EXPECT_TRUE(HasDuplicateMenuLabels(table));
    table.labels[5] = "Other";
    table.captions[5][0] = "X";
    table.commands[5][0] = "PRINT X;";
    // A caption without a command is saved as an empty pair, so it is gone when read back.
    table.captions[5][1] = "no command";
    SaveUserMenuTable(table, profile_);
    const user_menu_table back = LoadUserMenuTable(profile_);
    EXPECT_EQ(back.labels[5], "Other");
    EXPECT_EQ(back.commands[5][0], "PRINT X;");
    EXPECT_EQ(back.captions[5][1], "");
    ClearUserMenuEntries(table, 5);
    EXPECT_EQ(table.captions[5][0], "");
}

TEST_F(UserMenusTest, MenuFilesSkipGapsAndGarbage) {
    const std::string file = (folder_ / "tools.qmf").string();
    // The blank caption is skipped without using up a slot, so B goes from third place to ITEM1.
    WriteMenuFile({{"A", "PRINT A;"}, {" ", "PRINT GAP;"}, {"B", " PRINT B; "}}, file);
    EXPECT_EQ(ReadMenuFile(file), (menu_items{{"A", "PRINT A;"}, {"B", "PRINT B;"}}));
    std::string empty_key = "x";
    // The default "x" tells the cases apart: a missing key would give "x", a key that is present
    // but empty gives "".
    ProfileReadString("Menu", "ITEM19", "x", empty_key, 10, file);
    EXPECT_EQ(empty_key, "");  // the keys behind the last item are there, empty
    std::ofstream(file) << "[Menu]\nITEM0=A\nCMND0=PRINT A;\nITEM4=E\nCMND4=PRINT E;\n"
                           "ITEM5=no command\ngarbage line\n\x01\x02\n";
    // ITEM4 is found behind the gap at 1 to 3, and ITEM5 is left out for want of a command.
    EXPECT_EQ(ReadMenuFile(file), (menu_items{{"A", "PRINT A;"}, {"E", "PRINT E;"}}));
    EXPECT_TRUE(ReadMenuFile((folder_ / "none.qmf").string()).empty());
}

class UserMenuTestCell : public frontend::testing::SessionTest {};

TEST_F(UserMenuTestCell, TestRunsEachStatementOfACell) {
    const std::vector<std::string> commands = TestCommands("TELL 'a';TELL 'b';");
    // The capitals reach into the quoted text too. The assertion ends the test before anything is
    // run if the split is wrong.
    ASSERT_EQ(commands, (std::vector<std::string>{"TELL 'A';", "TELL 'B';"}));
    ConnectLocal(session_);
    for (const std::string& command : commands) {
        Run(command, 15);
        EXPECT_EQ(last_mode_, 0) << command;
    }
    // The blank before ";" goes because the piece is trimmed again after the ";" is dropped.
    EXPECT_EQ(TestCommands(" print x ; "), (std::vector<std::string>{"PRINT X;"}));
}

}  // namespace
}  // namespace quorin::frontend::dialogs
