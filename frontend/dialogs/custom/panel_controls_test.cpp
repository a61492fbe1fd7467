// Panel values of a test form carrying the control kinds of the transfer dialogs: each kind
// written to a panel file and read back whole (a "|" in an item or cell, a long cell), the
// absent and malformed values, the file name rule and the old Receive Objects layout.
#include "frontend/dialogs/custom/panel_controls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/session/panel_values.h"
#include "frontend/session/profile_store.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

// Holds one form with one control of each kept kind and a panel file of its own. Tests set the
// controls directly, then use RoundTrip or call ApplyPanelControl themselves.
class PanelControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Failures reported by the UI driver become test failures instead of passing unnoticed.
        driver_.SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
        form_ = &ui::App().NewForm("frmPanelTest");
        text_ = &form_->Add<ui::TextBox>(ui::ControlKind::TextBox, "txtName");
        list_ = &form_->Add<ui::ListBox>(ui::ControlKind::ListBox, "lstSeries");
        // Multiple selection has to be on, since the round trip selects two items at once.
        list_->multi_select = ui::SelectExtended;
        combo_ = &form_->Add<ui::ComboBox>(ui::ControlKind::ComboBox, "cmbFormat");
        check_ = &form_->Add<ui::CheckBox>(ui::ControlKind::CheckBox, "chkDates");
        check3d_ = &form_->Add<ui::CheckBox>(ui::ControlKind::Check3D, "chkAppend");
        option_ = &form_->Add<ui::OptionButton>(ui::ControlKind::Option3D, "optDown");
        grid_ = &form_->Add<ui::Spread>(ui::ControlKind::Spread, "sprObjects");
        // The process id in the name keeps test processes running side by side from writing the
        // same file.
        file_ = (std::filesystem::temp_directory_path() /
                 ("panel_controls_" + std::to_string(::getpid()) + ".pnl"))
                    .string();
    }
    // The control pointers belong to the form and must not be used once it is unloaded here. SetUp
    // fills them again for the next test.
    void TearDown() override {
        ui::App().UnloadAll();
        ui::App().CollectUnloaded();
        std::filesystem::remove(file_);
    }
    // Writes every kept control under its name and reads it back into the same control.
    void RoundTrip() {
        // Keys here are control names rather than tab indexes, which is enough because the
        // encoding does not depend on the key.
        for (ui::Control* c :
             {static_cast<ui::Control*>(text_), static_cast<ui::Control*>(list_),
              static_cast<ui::Control*>(combo_), static_cast<ui::Control*>(check_),
              static_cast<ui::Control*>(check3d_), static_cast<ui::Control*>(option_),
              static_cast<ui::Control*>(grid_)}) {
            // An ASSERT in this helper returns from the helper only, so the checks after RoundTrip
            // in the calling test still run.
            ASSERT_TRUE(PanelKeepsControl(*c));
            ASSERT_TRUE(ProfileWriteString("P", c->name(), EncodePanelControl(*c), file_));
        }
        // Text, lists and grid cells are wiped between writing and reading, so a match afterwards
        // can only come from the file.
        text_->SetText("changed");
        list_->Clear();
        combo_->Clear();
        grid_->ClearBlock(1, 1, grid_->max_cols(), grid_->max_rows(), false);
        for (ui::Control* c :
             {static_cast<ui::Control*>(text_), static_cast<ui::Control*>(list_),
              static_cast<ui::Control*>(combo_), static_cast<ui::Control*>(check_),
              static_cast<ui::Control*>(check3d_), static_cast<ui::Control*>(option_),
              static_cast<ui::Control*>(grid_)})
            ASSERT_TRUE(ApplyPanelControl(*c, ReadPanelValue("P", c->name(), PanelAbsent, file_)))
                << c->name();
    }

    ui::UiDriver driver_;
    ui::Form* form_ = nullptr;
    ui::TextBox* text_ = nullptr;
    ui::ListBox* list_ = nullptr;
    ui::ComboBox* combo_ = nullptr;
    ui::CheckBox* check_ = nullptr;
    ui::CheckBox* check3d_ = nullptr;
    ui::OptionButton* option_ = nullptr;
    ui::Spread* grid_ = nullptr;
    std::string file_;
};

// Fills each control with a value that strains its encoding, checks three encoded strings
// literally, then sends everything through the file.
TEST_F(PanelControlsTest, EveryKindComesBackWholeWithBarsAndLongCells) {
    text_->SetText("GDP CPI");
    for (const char* item : {"GDP", "A|B", "~x"})
        list_->AddItem(item);
    list_->SetSelected(1, true);
    list_->SetSelected(2, true);
    for (const char* item : {"TSD", "CSV"})
        combo_->AddItem(item);
    // With no item selected, the combo box is saved by its typed text, so the last field becomes
    // "%%abc" instead of an index.
    combo_->SetListIndex(-1);
    combo_->SetText("abc");
    check_->SetValue(2);
    check3d_->SetValue(-1);
    option_->SetValue(true);
    grid_->SetMaxRows(3);
    grid_->SetMaxCols(2);
    // A cell of 5000 characters shows that neither writing nor reading cuts a long value.
    const std::string long_cell(5000, 'z');
    // SetText takes the column first: (2, 3) is column 2, row 3, the last cell of a grid of 2
    // columns and 3 rows.
    grid_->SetText(1, 1, "a|b");
    grid_->SetText(2, 3, long_cell);

    // Three items are followed by three flags. "~" escapes both the bar and itself, so "A|B" is
    // written "A~|B" and "~x" is written "~~x"; the flags 0, 1, 1 say that items 1 and 2 are
    // selected.
    EXPECT_EQ(EncodePanelControl(*list_), "GDP|A~|B|~~x|0|1|1");
    EXPECT_EQ(EncodePanelControl(*combo_), "TSD|CSV|%%abc");
    EXPECT_EQ(EncodePanelControl(*check3d_), "-1");
    RoundTrip();
    // The file reads as an ordinary INI file, the escaped list whole.
    const std::string script =
        "python3 -c \"import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
        "c.optionxform=str; c.read(sys.argv[1]); "
        "sys.exit(0 if c['P']['lstSeries']=='GDP|A~|B|~~x|0|1|1' and "
        "len(c['P']['sprObjects'])>5000 else 1)\" '" +
        file_ + "'";
    // Needs python3 on the path. Interpolation is off because "%%" in the combo value would
    // otherwise be rewritten, and optionxform keeps the upper and lower case of the keys.
    EXPECT_EQ(std::system(script.c_str()), 0);

    EXPECT_EQ(text_->text(), "GDP CPI");
    ASSERT_EQ(list_->list_count(), 3);
    EXPECT_EQ(list_->List(1), "A|B");
    EXPECT_EQ(list_->List(2), "~x");
    EXPECT_FALSE(list_->Selected(0));
    EXPECT_TRUE(list_->Selected(1));
    // The current item ends at 2, the last of the selected ones.
    EXPECT_EQ(list_->list_index(), 2);
    ASSERT_EQ(combo_->list_count(), 2);
    EXPECT_EQ(combo_->list_index(), -1);
    EXPECT_EQ(combo_->text(), "abc");
    EXPECT_EQ(check_->value(), 2);
    EXPECT_EQ(check3d_->value(), -1);
    EXPECT_TRUE(option_->value());
    EXPECT_EQ(grid_->max_rows(), 3);
    EXPECT_EQ(grid_->GetText(1, 1), "a|b");
    EXPECT_EQ(grid_->GetText(2, 3), long_cell);
    // A cell that was empty when saved has no fields in the value and reads back empty.
    EXPECT_EQ(grid_->GetText(2, 1), "");
}

// Separates three results: an absent value that resets, a short value that is accepted without
// changing anything, and a value that is refused.
TEST_F(PanelControlsTest, AbsentAndMalformedValues) {
    text_->SetText("x");
    list_->AddItem("kept");
    check_->SetValue(1);
    option_->SetValue(true);
    grid_->SetMaxRows(2);
    grid_->SetMaxCols(2);
    grid_->SetText(1, 1, "gone");
    // Absent: text emptied, lists unchanged, checks and options off, the grid cleared.
    for (ui::Control* c : {static_cast<ui::Control*>(text_), static_cast<ui::Control*>(list_),
                           static_cast<ui::Control*>(check_), static_cast<ui::Control*>(option_),
                           static_cast<ui::Control*>(grid_)})
        EXPECT_TRUE(ApplyPanelControl(*c, PanelAbsent));
    EXPECT_EQ(text_->text(), "");
    EXPECT_EQ(list_->list_count(), 1);
    EXPECT_EQ(check_->value(), 0);
    EXPECT_FALSE(option_->value());
    EXPECT_EQ(grid_->GetText(1, 1), "");
    // Too few fields or no size leave the control as it was.
    EXPECT_TRUE(ApplyPanelControl(*list_, "only"));
    EXPECT_EQ(list_->List(0), "kept");
    // A size with zero rows is passed over in the same way: the grid keeps its 2 rows.
    EXPECT_TRUE(ApplyPanelControl(*grid_, "0|2"));
    EXPECT_EQ(grid_->max_rows(), 2);
    // Values that cannot be applied.
    for (const auto& [control, value] :
         std::initializer_list<std::pair<ui::Control*, const char*>>{{check_, "x"},
                                                                     {check_, "7"},
                                                                     {option_, "yes"},
                                                                     {combo_, "A|B|5"},
                                                                     {grid_, "2|2|9|1|far"},
                                                                     {grid_, "2|2|a|1|x"}})
        EXPECT_FALSE(ApplyPanelControl(*control, value)) << control->name() << " " << value;
    // A leading space before the number is accepted, unlike the "x" and "7" above.
    EXPECT_TRUE(ApplyPanelControl(*check_, " 0"));
}

// Covers trimming, folder choice and letter case for file names, then the two-key test for the old
// layout.
TEST(PanelNames, PathsAndOldLayout) {
    EXPECT_EQ(PanelPath(" data.PNL ", "/Work/Here"), "/Work/Here/data.pnl");
    // A folder that already ends in "/" does not get a second one.
    EXPECT_EQ(PanelPath("Mine", "/w/"), "/w/mine.pnl");
    // A typed folder wins over the given one and keeps its capitals; only "Set" is lowered.
    EXPECT_EQ(PanelPath("/Tmp/Set", "/w"), "/Tmp/set.pnl");
    // The dot in folder "a.b" does not count as an extension, so ".pnl" is still added.
    EXPECT_EQ(PanelPath("Mine", "/w/a.b"), "/w/a.b/mine.pnl");
    EXPECT_TRUE(IsOldReceiveLayout("Empty cell", "1"));
    // Both keys begin with "Empty", so the value under "28" alone does not prove the old layout.
    EXPECT_FALSE(IsOldReceiveLayout("Empty cell", "Empty too"));
    EXPECT_FALSE(IsOldReceiveLayout("-1", "Empty"));
}

}  // namespace
}  // namespace quorin::frontend::dialogs
