// Panel files: names, values of every kind written and read back, the file's checks and the
// values that would not read back as written.

#include "modeldrv/core/panel_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;

// Gives each test its own empty folder and a presenter that records the boxes shown and replies
// from `answers`. The panel file itself does not exist until a test saves to it, which the tests
// for a missing file rely on.
class PanelFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("simdrive_panels_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        file_ = PanelFilePath("mine", folder_.string());
    }
    // Removing the folder also matters between tests of one process, since they share its name and
    // a leftover file would already list panels.
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // Builds one entry each of plain text, flag and combo, with gaps between the tab indexes. Only
    // the series varies, so a test can tell by key 0 which save it is reading. The combo encodes
    // to "None|Some|All|2".
    std::vector<panel_entry_type> GoalEntries(const std::string& series) {
        return {
            {0, "txtSeries", series, {}},
            {3, "optUseAdd", EncodeFlag(false), {}},
            {7, "cmbEcho", EncodeCombo({{"None", "Some", "All"}, 2, ""}), {"None", "Some", "All"}}};
    }
    std::filesystem::path folder_;
    std::string file_;
    RecordingPresenter presenter_;
};

TEST(PanelNames, FilePathsAndOldFlags) {
    // Outer blanks go, the case of folder and name stays, and both the slash and the extension are
    // added.
    EXPECT_EQ(PanelFilePath(" MyPanels ", "/Home/U"), "/Home/U/MyPanels.pnl");
    EXPECT_EQ(PanelFilePath("mine", "/home/u/"), "/home/u/mine.pnl");
    // The path has a folder part, so "/x" is not used, and the dot in "old.data" is enough to keep
    // the extension off.
    EXPECT_EQ(PanelFilePath("c:\\old.data\\mine", "/x"), "c:\\old.data\\mine");
    EXPECT_EQ(PanelFilePath("/tmp/Set.PNL", "/x"), "/tmp/Set.PNL");
    for (const char* yes : {"True", " true ", "-1"})
        EXPECT_TRUE(ConvertOldBool(yes)) << yes;
    // "1" belongs here: of the numbers, only "-1" stands for true.
    for (const char* no : {"False", "0", "1", ""})
        EXPECT_FALSE(ConvertOldBool(no)) << no;
}

TEST(PanelValues, EveryKindReadsBackAsWritten) {
    // Three items and three flags make six fields, and DecodeList finds the border between them by
    // halving.
    panel_list_value list{{"A", "B", "C"}, {false, true, false}};
    EXPECT_EQ(EncodeList(list), "A|B|C|False|True|False");
    panel_list_value list_back;
    ASSERT_TRUE(DecodeList(EncodeList(list), list_back));
    EXPECT_EQ(list_back.items, list.items);
    EXPECT_EQ(list_back.selected, list.selected);

    // With index -1 the typed text is saved behind "%%", and decoding must give back both the -1
    // and the text without its prefix.
    panel_combo_value typed{{"None", "Some"}, -1, "Lots"};
    EXPECT_EQ(EncodeCombo(typed), "None|Some|%%Lots");
    panel_combo_value combo_back;
    ASSERT_TRUE(DecodeCombo(EncodeCombo(typed), combo_back));
    EXPECT_EQ(combo_back.list_index, -1);
    EXPECT_EQ(combo_back.text, "Lots");
    // Decodes into the object that still holds index -1 and "Lots", so the new index has to
    // replace the old state.
    ASSERT_TRUE(DecodeCombo("None|Some|1", combo_back));
    EXPECT_EQ(combo_back.list_index, 1);

    // The middle cell is empty and is not written, so three cells go in and two come back;
    // cells[1] is then the one at row 3, column 2.
    panel_grid_value grid{3, 2, {{1, 1, "x"}, {2, 1, ""}, {3, 2, "y z"}}};
    EXPECT_EQ(EncodeGrid(grid), "3|2|1|1|x|3|2|y z");
    panel_grid_value grid_back;
    ASSERT_TRUE(DecodeGrid(EncodeGrid(grid), grid_back));
    EXPECT_EQ(grid_back.rows, 3);
    ASSERT_EQ(grid_back.cells.size(), 2u);
    EXPECT_EQ(grid_back.cells[1].text, "y z");

    // Too few fields or an empty grid change nothing.
    EXPECT_FALSE(DecodeList("A", list_back));
    // A lone field could only be the choice, with no items before it, so it is refused even though
    // "1" is a number.
    EXPECT_FALSE(DecodeCombo("1", combo_back));
    EXPECT_FALSE(DecodeGrid("0|2", grid_back));
    EXPECT_FALSE(DecodeGrid("3", grid_back));
}

// Follows two panels through saving, listing and loading, then overwrites one of them under
// another spelling and has a second program read the file.
TEST_F(PanelFileTest, SavedPanelLoadsBackAndIsListed) {
    ASSERT_TRUE(SavePanel(file_, "First", GoalPanelId, GoalEntries("GDPGOAL"), presenter_));
    ASSERT_TRUE(SavePanel(file_, "Second", GoalPanelId, GoalEntries("CGOAL"), presenter_));
    const panel_listing_type listing = ListPanels(file_, presenter_);
    EXPECT_TRUE(listing.valid);
    EXPECT_EQ(listing.names, (std::vector<std::string>{"First", "Second"}));

    std::map<int, std::string> values;
    // Asks for "first" although "First" was saved, and for index 9, which no entry has and which
    // must come back as the marker.
    ASSERT_TRUE(LoadPanel(file_, "first", GoalPanelId, {0, 3, 7, 9}, values, presenter_));
    EXPECT_EQ(values[0], "GDPGOAL");
    EXPECT_EQ(values[3], "False");
    EXPECT_EQ(values[7], "None|Some|All|2");
    EXPECT_EQ(values[9], PanelKeyMissing);
    // New names are saved and loaded without a single question or warning; the overwrite question
    // comes only for a name already listed.
    EXPECT_TRUE(presenter_.boxes.empty());

    // The same name in other case asks; Yes replaces the section and keeps one entry.
    presenter_.answers.push_back(true);
    ASSERT_TRUE(SavePanel(file_, "FIRST", GoalPanelId, GoalEntries("NEW"), presenter_));
    // Still two names, because an overwrite replaces the section and does not append to the list.
    EXPECT_EQ(ListPanels(file_, presenter_).names.size(), 2u);
    ASSERT_TRUE(LoadPanel(file_, "FIRST", GoalPanelId, {0}, values, presenter_));
    EXPECT_EQ(values[0], "NEW");

    // The file reads as an ordinary INI file.
    const std::string script =
        "python3 -c \"import configparser,sys; c=configparser.ConfigParser("
        "interpolation=None); c.optionxform=str; c.read(sys.argv[1]); "
        "sys.exit(0 if c['Panel']['Version']=='1' and "
        "c['Second']['0']=='CGOAL' and c['Second']['7']=='None|Some|All|2' "
        "else 1)\" '" +
        file_ + "'";
    // Needs python3 on the path. The script turns off interpolation, which would give "%" a
    // meaning, and keeps the case of the keys; it exits with 0 only when the version and both
    // values of "Second" match.
    EXPECT_EQ(std::system(script.c_str()), 0);
}

// Goes through LoadPanel's refusals in the order of its checks where it can, and reads the last
// recorded box to make sure each came from the intended check.
TEST_F(PanelFileTest, LoadRefusesWhatIsNotThisDialogsPanel) {
    std::map<int, std::string> values;
    EXPECT_FALSE(LoadPanel(file_, "First", GoalPanelId, {0}, values, presenter_));
    EXPECT_EQ(presenter_.boxes.back().text, "File not found.");
    ASSERT_TRUE(SavePanel(file_, "First", DisplayPanelId, GoalEntries("A"), presenter_));
    // The panel exists but was saved for the display dialog, so only the owner check can refuse
    // it.
    EXPECT_FALSE(LoadPanel(file_, "First", GraphPanelId, {0}, values, presenter_));
    EXPECT_EQ(presenter_.boxes.back().text, "Panel is invalid for this dialog.");
    EXPECT_FALSE(LoadPanel(file_, "Other", DisplayPanelId, {0}, values, presenter_));
    EXPECT_EQ(presenter_.boxes.back().text, "Named panel is not in the file");

    std::ofstream(file_, std::ios::app) << "";
    // Raising the version makes a good file unreadable to all three functions, though its panels
    // are still there.
    frontend::ProfileWriteString("Panel", "Version", "2", file_);
    EXPECT_FALSE(LoadPanel(file_, "First", DisplayPanelId, {0}, values, presenter_));
    EXPECT_EQ(presenter_.boxes.back().text, "Panel file version is invalid.");
    EXPECT_FALSE(SavePanel(file_, "Next", DisplayPanelId, GoalEntries("A"), presenter_));
    EXPECT_EQ(presenter_.boxes.back().text, "Panel file exists with invalid version.");
    EXPECT_FALSE(ListPanels(file_, presenter_).valid);
    // ListPanels shows two warnings for a wrong version, and this is the second.
    EXPECT_EQ(presenter_.boxes.back().text, "File is corrupt or not a panel file.");

    const std::string other = (folder_ / "notes.pnl").string();
    std::ofstream(other) << "[Other]\nA=1\n";
    // The boxes are cleared so that the count below covers this call alone: a file without a
    // version gets one warning, not two.
    presenter_.boxes.clear();
    EXPECT_FALSE(ListPanels(other, presenter_).valid);
    ASSERT_EQ(presenter_.boxes.size(), 1u);
    EXPECT_EQ(presenter_.boxes[0].text, "File is corrupt or not a panel file.");
}

TEST_F(PanelFileTest, BarsAndLongValuesReadBackWholeAndLineBreaksAreRefused) {
    std::vector<panel_entry_type> bar = GoalEntries("A");
    // The bar is inside an item, so the encoding must escape it or decoding would find three items
    // instead of two.
    bar[2].value = EncodeCombo({{"None", "So|me"}, 1, ""});
    std::vector<panel_entry_type> broken = GoalEntries("A\nB");
    EXPECT_FALSE(SavePanel(file_, "Bad", GoalPanelId, broken, presenter_));
    EXPECT_EQ(presenter_.boxes.back().text,
              "Cannot save the panel: the entry of txtSeries holds a line break.");
    // No file was created, which shows that the values are checked before the version is written.
    EXPECT_FALSE(std::filesystem::exists(file_));

    ASSERT_TRUE(SavePanel(file_, "Bar", GoalPanelId, bar, presenter_));
    // The 5000 characters would show up a fixed-size read buffer as a shortened value.
    ASSERT_TRUE(
        SavePanel(file_, "Long", GoalPanelId, GoalEntries(std::string(5000, 'x')), presenter_));
    std::map<int, std::string> values;
    ASSERT_TRUE(LoadPanel(file_, "Long", GoalPanelId, {0}, values, presenter_));
    EXPECT_EQ(values[0].size(), 5000u);
    ASSERT_TRUE(LoadPanel(file_, "Bar", GoalPanelId, {7}, values, presenter_));
    panel_combo_value combo;
    ASSERT_TRUE(DecodeCombo(values[7], combo));
    EXPECT_EQ(combo.items, (std::vector<std::string>{"None", "So|me"}));
    EXPECT_EQ(combo.list_index, 1);
}

// Declines the deletion first and then accepts it, with the panel still present in between.
TEST_F(PanelFileTest, DeletingTheOnlyPanelLeavesNoEntries) {
    ASSERT_TRUE(SavePanel(file_, "Only", GoalPanelId, GoalEntries("A"), presenter_));
    presenter_.answers.push_back(false);
    EXPECT_FALSE(DeletePanel(file_, "Only", presenter_));
    EXPECT_EQ(presenter_.boxes.back().text,
              "Remove panel \"Only\" from " + frontend::UpperCase(file_));
    presenter_.answers.push_back(true);
    // The lower-case name must remove both the list entry and the section of "Only".
    EXPECT_TRUE(DeletePanel(file_, "only", presenter_));
    const panel_listing_type listing = ListPanels(file_, presenter_);
    // The version stays in the file, so an empty panel file is still a valid one.
    EXPECT_TRUE(listing.valid);
    EXPECT_TRUE(listing.names.empty());
    std::map<int, std::string> values;
    // The section is gone too, not just the name in the list, as LoadPanel looks at the section
    // and never reads the list.
    EXPECT_FALSE(LoadPanel(file_, "Only", GoalPanelId, {0}, values, presenter_));
}

}  // namespace
}  // namespace quorin::modeldrv
