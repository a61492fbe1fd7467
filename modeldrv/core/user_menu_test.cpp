// The user menu's entries: how the main window loads them, and the designer's editing, checks
// and storing.
#include "modeldrv/core/user_menu.h"

#include <gtest/gtest.h>

#include "frontend/session/profile_store.h"
#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;
using testing::ScriptedEngine;

// Runs the menu code against a real settings file and, for editing and testing commands, a
// recording presenter and a scripted engine. The storing test follows the full path of load, edit,
// check, save and reload, and also reads the raw file text. The editing test is one chain in which
// each step starts from the state the last one left, so its order matters. The other designer and
// command tests build fresh objects for each case.
class UserMenuTest : public testing::SettingsFolderTest {
  protected:
    std::string Key(const std::string& key) { return Value(settings_, "UserMenu", key); }
};

TEST_F(UserMenuTest, TheMainWindowLoadsFilledItemsInKeyOrder) {
    // ITEM1 is left out while CMND1 is present, which makes a gap the designer itself would not
    // store.
    WriteSettings(SettingsFileName,
                  "[UserMenu]\r\nITEM0=First\r\nCMND0=A;\r\nITEM2=Third\r\nCMND1=B;\r\n"
                  "CMND2=C;\r\nITEM14=Last\r\nCMND14=Z;\r\n");
    EXPECT_EQ(LoadUserMenuItems(settings_), (std::vector<std::string>{"First", "Third", "Last"}));
    // The k-th item runs CMND k-1: the designer never leaves gaps.
    EXPECT_EQ(UserMenuCommand(settings_, 2), "B;");
    // Position 16 is past the fifteen entries and gives an empty command.
    EXPECT_EQ(UserMenuCommand(settings_, 16), "");
    EXPECT_TRUE(LoadUserMenuItems(frontend::ResolveProfilePath("NONE.INI")).empty());
}

TEST_F(UserMenuTest, OkWritesFilledEntriesWithoutGapsAndTheRestEmpty) {
    UserMenuDesign design;
    design.Load(settings_);
    // The extra blanks and the TAB in the command are there for normalising to reduce to single
    // blanks; the letters keep their case.
    design.item(0) = "  Run   base ";
    design.command(0) = "RUN\tBASE;";
    // Entry 1 stays empty, so saving has to move this one down to ITEM1.
    design.item(2) = "Print";
    design.command(2) = "PRINT A;";
    // This call also rewrites the texts in their normalised form, so it must come before Save for
    // the expectations below to hold.
    ASSERT_TRUE(design.Check().ok);
    design.Save(settings_);
    EXPECT_EQ(Key("ITEM0"), "Run base");
    EXPECT_EQ(Key("CMND0"), "RUN BASE;");
    EXPECT_EQ(Key("ITEM1"), "Print");
    EXPECT_EQ(Key("CMND1"), "PRINT A;");
    const std::string text = ReadSettings(SettingsFileName);
    // Every remaining key is written, empty.
    auto written_empty = [&text](const std::string& key) {
        const std::size_t at = text.find("\n" + key + "=");
        return at != std::string::npos && at + key.size() + 2 < text.size() &&
               (text[at + key.size() + 2] == '\n' || text[at + key.size() + 2] == '\r');
    };
    for (int n = 2; n < UserMenuEntries; ++n) {
        EXPECT_TRUE(written_empty("ITEM" + std::to_string(n))) << n;
        EXPECT_TRUE(written_empty("CMND" + std::to_string(n))) << n;
    }
    // Save leaves the arrays in memory as they were, so only a fresh load shows "Print" at entry
    // 1.
    UserMenuDesign again;
    again.Load(settings_);
    EXPECT_EQ(again.item(1), "Print");
}

TEST_F(UserMenuTest, AnIncompleteEntryStopsOkWithItsMessage) {
    struct case_type {
        const char* item;
        const char* command;
        bool ok;
        bool command_missing;
        const char* message;
    };
    // Blank texts count as empty once normalised: a blank command beside "Run" is missing, while a
    // blank caption with a TAB for its command is an unused slot and passes.
    const case_type cases[] = {
        {"", "RUN;", false, false, "Please enter Text for this Menu Item."},
        {"Run", " ", false, true, "Please enter Command(s) for Menu Item Run."},
        {" ", "\t", true, false, ""},
    };
    for (const case_type& c : cases) {
        UserMenuDesign design;
        // A complete entry ahead of the tested one shows that the check goes on past it and
        // reports index 3.
        design.item(0) = "Fine";
        design.command(0) = "FINE;";
        design.item(3) = c.item;
        design.command(3) = c.command;
        const auto check = design.Check();
        EXPECT_EQ(check.ok, c.ok) << c.message;
        EXPECT_EQ(check.message, c.message);
        // The entry index is set only for a failed check, so it is compared only then.
        if (!c.ok) {
            EXPECT_EQ(check.entry, 3);
            EXPECT_EQ(check.command_missing, c.command_missing);
        }
    }
}

TEST_F(UserMenuTest, InsertDeleteAndMovesShiftTheEntries) {
    UserMenuDesign design;
    for (int n = 0; n < 3; ++n) {
        design.item(n) = "I" + std::to_string(n);
        design.command(n) = "C" + std::to_string(n) + ";";
    }
    RecordingPresenter presenter;
    design.current = 1;
    ASSERT_TRUE(design.Insert(presenter, "User Menu Design"));
    // The new slot at 1 is empty, and the old entries 1 and 2 have moved to 2 and 3, captions and
    // commands alike.
    EXPECT_EQ(design.item(1), "");
    EXPECT_EQ(design.item(2), "I1");
    EXPECT_EQ(design.command(3), "C2;");
    // Deleting the empty slot undoes the insert, so I1 is back at 1 and slot 3 is empty again.
    design.Delete();
    EXPECT_EQ(design.item(1), "I1");
    EXPECT_EQ(design.item(3), "");

    design.current = 0;
    // At the top this must change nothing, neither the selection nor the order.
    design.MoveUp();
    EXPECT_EQ(design.current, 0);
    EXPECT_EQ(design.item(0), "I0");
    design.MoveDown();
    EXPECT_EQ(design.current, 1);
    EXPECT_EQ(design.item(0), "I1");
    EXPECT_EQ(design.item(1), "I0");
    // The same rule at the bottom: the selection stays on the last entry.
    design.current = UserMenuEntries - 1;
    design.MoveDown();
    EXPECT_EQ(design.current, UserMenuEntries - 1);

    // A filled last entry refuses the insert.
    design.command(UserMenuEntries - 1) = "LAST;";
    design.current = 0;
    EXPECT_FALSE(design.Insert(presenter, "User Menu Design"));
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, "Maximum number of Menu Items is 15.");
    // The refused insert shifted nothing; I1 is at the top because of the earlier move down.
    EXPECT_EQ(design.item(0), "I1");
}

TEST_F(UserMenuTest, TestRunsACommandButNeverAStop) {
    struct case_type {
        const char* text;
        bool sent;
        bool fails;
        std::string box;
    };
    // The NONSTOPPING case pins down that STOP is refused even inside a longer word, and the
    // failing case fixes the layout of the error box.
    const case_type cases[] = {
        {"  ", false, false, "No Command(s) to Test."},
        {"stop;", false, false, "Cannot Test the \"Stop\" command."},
        {"PRINT NONSTOPPING;", false, false, "Cannot Test the \"Stop\" command."},
        {"PRINT  A;", true, false, "Command(s) Executed without error."},
        {"BAD;", true, true, "Error in Command(s).\r\n\r\nBAD; failed"},
    };
    for (const case_type& c : cases) {
        // A new engine and presenter for each case keep the counts of commands, boxes and beeps
        // from adding up.
        ScriptedEngine engine;
        if (c.fails) engine.failing.insert("BAD;");
        RecordingPresenter presenter;
        TestUserMenuCommand(c.text, engine, presenter, "User Menu Design");
        // Refused texts must never reach the engine, so their count of sent commands stays 0.
        EXPECT_EQ(engine.sent.size(), c.sent ? 1u : 0u) << c.text;
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text, c.box);
        EXPECT_EQ(presenter.boxes[0].title, "User Menu Design");
        EXPECT_EQ(presenter.beeps, c.fails ? 1 : 0);
    }
}

}  // namespace
}  // namespace quorin::modeldrv
