// The customisation windows driven headless against the real engine: the panels window on a
// test form with the transfer dialogs' control kinds, Store and Restore, the user menu design
// dialog, the Customize Toolbar dialog over a small toolbar, the user tools window and the
// user tool design dialog.
#include "frontend/dialogs/custom/custom_forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/dialogs/custom/panel_controls.h"
#include "frontend/session/panel_values.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_test_util.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"

namespace quorin::frontend::dialogs {
namespace {

namespace fs = std::filesystem;

// A toolbar of a few items kept as the main window keeps its own: positions from a list,
// the list and flag written to the profile on Save.
class SmallToolbar : public ToolbarEditor {
  public:
    explicit SmallToolbar(std::string profile) : profile_(std::move(profile)) {}
    // The order fixes the item numbers: item k is Names[k - 1], so Index is 3 and Graph is 5 in
    // the tests below.
    static constexpr const char* Names[] = {"Connect", "Open", "Index", "Series", "Graph"};
    static constexpr const char* Defaults = "Connect,Open,Graph";
    int Count() const override { return 5; }
    std::string Name(int k) const override { return Names[k - 1]; }
    std::string Caption(int k) const override { return std::string(Names[k - 1]) + " caption"; }
    int Position(int k) const override { return positions_[k - 1]; }
    void SetPosition(int k, int p) override { positions_[k - 1] = p; }
    ui::Picture ItemPicture(int) const override {
        ui::Picture picture;
        picture.width = picture.height = 2;
        picture.pixels.assign(4, 0xFF0000FF);
        return picture;
    }
    std::string List() const override { return list_; }
    bool Visible() const override { return visible_; }
    // Clears the positions, then numbers the listed items in the order of the list. "Open,Index"
    // gives item 2 position 1 and item 3 position 2, and the others keep 0, which means off the
    // toolbar.
    void UseList(const std::string& list) override {
        list_ = list;
        positions_.fill(0);
        int p = 1;
        std::size_t start = 0;
        // The comparison includes the end so that the last name, which has no comma after it, is
        // read too. An empty list makes one pass with an empty name that matches nothing. The
        // position grows only on a match, so an unknown name leaves no gap.
        while (start <= list.size()) {
            std::size_t end = list.find(',', start);
            if (end == std::string::npos) end = list.size();
            const std::string name = list.substr(start, end - start);
            for (int k = 1; k <= Count(); ++k)
                if (name == Names[k - 1]) positions_[k - 1] = p++;
            start = end + 1;
        }
    }
    void UseDefaults() override { UseList(Defaults); }
    void ClearPositions() override { positions_.fill(0); }
    // Keeps the list and flag for List and Visible and writes both to the profile, where the tests
    // read them back. Visible is written as "-1", hidden as "0".
    void Save(const std::string& list, bool visible) override {
        list_ = list;
        visible_ = visible;
        ProfileWriteString("WindowSet", "Toolbar", list, profile_);
        ProfileWriteString("WindowSet", "ToolbarOn", visible ? "-1" : "0", profile_);
    }

  private:
    std::string profile_;
    std::string list_;
    bool visible_ = true;
    std::array<int, 5> positions_{};
};

class CustomFormsTest : public frontend::testing::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        if (HasFatalFailure()) return;
        ConnectLocal(session_);
        profile_ = (folder_ / "wquorin.ini").string();
        toolbar_ = std::make_unique<SmallToolbar>(profile_);
        toolbar_->UseList("Open,Index");
        ports_.profile = profile_;
        // Records the command and its flags before running it, so a command the engine refuses is
        // counted in sent_ as well. The mode is read after Run, because it tells how that very
        // command ended.
        ports_.run = [this](const std::string& command, int flags, bool& failed) {
            sent_.push_back(command);
            flags_.push_back(flags);
            std::string out = Run(command, flags);
            failed = last_mode_ != 0;
            return out;
        };
        ports_.option_setting = [this](const std::string& word) {
            return GetOptionSetting(session_, word);
        };
        ports_.menus = &menus_;
        ports_.user_menu_on = [] { return true; };
        ports_.user_menus_saved = [this] { ++menus_saved_; };
        ports_.toolbar = toolbar_.get();
        // Asks for the flag at each call, so a test can switch tools_on_ while a window is open.
        ports_.user_tools_on = [this] { return tools_on_; };
        ports_.tools_designed = [this](const std::string& tag, bool on) {
            designed_ = tag;
            designed_on_ = on;
        };
        // Registration comes last, once the ports are filled. It keeps a reference, so a test may
        // still add or replace a port afterwards.
        RegisterCustomForms(ports_);
    }
    void TearDown() override {
        // The windows go first, while the session and the members that ports_ points to still
        // exist, because unloading a window can call back through the ports.
        ui::App().UnloadAll();
        SessionTest::TearDown();
    }

    // Shows the form modally; `act` is the user. Whether it still showed when the user was done.
    bool Open(const std::string& name, const std::function<void(ui::Form&)>& act) {
        bool still_open = false;
        // The script is queued before the window is shown. A dialog that accepts its button hides
        // or unloads itself, so whether it still shows after the script tells a refusal (true)
        // from a success (false). The loaded check covers a window that has gone altogether.
        driver_->OnModal(name, [&](ui::Form& form) {
            act(form);
            still_open = form.loaded() && form.visible();
            // A refused dialog is still modal, and Show below would not return unless it is hidden
            // here.
            if (still_open) form.Hide();
        });
        ui::App().LoadForm(name).Show(true);
        // A hidden window stays loaded with its old contents. Unloading it makes the next Open
        // start from the design, and the search by name covers a dialog that has already unloaded
        // itself.
        if (ui::Form* f = ui::App().FindForm(name)) ui::App().Unload(*f);
        return still_open;
    }
    void Click(const std::string& form, const std::string& control, int index = -1) {
        driver_->Click(driver_->Find(form, control, index));
    }
    void Type(const std::string& form, const std::string& control, const std::string& text) {
        auto& box = driver_->Find<ui::TextBox>(form, control);
        box.SetText(text);
    }
    // A missing key comes back as PanelAbsent, so the tests can tell it from a key with an empty
    // value.
    std::string Read(const std::string& section, const std::string& key, const std::string& file) {
        return ReadPanelValue(section, key, PanelAbsent, file);
    }
    std::string LastBox() const {
        return driver_->boxes().empty() ? "" : driver_->boxes().back().text;
    }

    std::string profile_;
    CustomPorts ports_;
    user_menu_table menus_;
    std::unique_ptr<SmallToolbar> toolbar_;
    std::vector<std::string> sent_;
    std::vector<int> flags_;
    int menus_saved_ = 0;
    bool tools_on_ = false;
    std::string designed_;
    bool designed_on_ = false;
};

// ---- panels

// A transfer dialog's kinds, in tab order: a text box, a multi-select list, a combo box, a
// check box and a grid; and a command button that panels do not keep.
class PanelsTest : public CustomFormsTest {
  protected:
    void SetUp() override {
        CustomFormsTest::SetUp();
        if (HasFatalFailure()) return;
        // The controls get their tab indexes in the order they are added, and a panel keeps each
        // value under that index. Adding one in the middle would move the keys of those after it.
        caller_ = &ui::App().NewForm("frmSendData");
        caller_->Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdPanel");
        text_ = &caller_->Add<ui::TextBox>(ui::ControlKind::TextBox, "txtBank");
        list_ = &caller_->Add<ui::ListBox>(ui::ControlKind::ListBox, "lstSeries");
        list_->multi_select = ui::SelectExtended;
        combo_ = &caller_->Add<ui::ComboBox>(ui::ControlKind::ComboBox, "cmbFormat");
        check_ = &caller_->Add<ui::CheckBox>(ui::ControlKind::CheckBox, "chkDates");
        grid_ = &caller_->Add<ui::Spread>(ui::ControlKind::Spread, "sprObjects");
        grid_->SetMaxCols(2);
        grid_->SetMaxRows(3);
        file_ = (folder_ / "data.pnl").string();
    }
    void Fill(const std::string& text) {
        text_->SetText(text);
        list_->Clear();
        // The bar also separates the fields of a stored value, so this item comes back whole only
        // if saving escapes it and loading undoes that.
        list_->AddItem("GDP|real");
        list_->AddItem("CPI");
        list_->SetSelected(0, true);
        combo_->Clear();
        combo_->AddItem("abc");
        // No row is selected and the text is typed, so the panel must keep the combo's text apart
        // from its list index.
        combo_->SetListIndex(-1);
        combo_->SetText("typed");
        check_->SetValue(1);
        // A very long cell, then one with a bar and a tilde, the two characters that need
        // escaping. Cells are addressed by column and then row, so the second is column 2 of row
        // 3.
        grid_->SetText(1, 1, std::string(5000, 'x'));
        grid_->SetText(2, 3, "a|b~c");
    }
    // Wipes what Fill set, so that values seen after a load can have come only from the file.
    void Empty() {
        text_->SetText("");
        list_->Clear();
        combo_->Clear();
        combo_->SetText("");
        check_->SetValue(0);
        grid_->ClearBlock(1, 1, 2, 3, false);
    }
    // The panels window for the caller: file and panel name typed, then one button.
    bool Panels(const std::string& command, const std::string& name, const char* button) {
        // The window reads its caller and command title from the ports, so both are set before it
        // is shown.
        ports_.panels_caller = caller_;
        ports_.panels_command = command;
        // The result is that of Open: true when the window stayed, as it does after a save, a
        // delete or a refusal, and false after a successful load.
        return Open(PanelsFormName, [&](ui::Form&) {
            // The file box losing the focus opens the file, before the name is typed.
            auto& box = driver_->Find<ui::TextBox>(PanelsFormName, "txtPanelFile");
            driver_->Focus(box);
            box.SetText(file_);
            auto& panels = driver_->Find<ui::ComboBox>(PanelsFormName, "cmbPanels");
            driver_->Focus(panels);
            panels.SetText(name);
            Click(PanelsFormName, button);
        });
    }

    ui::Form* caller_ = nullptr;
    ui::TextBox* text_ = nullptr;
    ui::ListBox* list_ = nullptr;
    ui::ComboBox* combo_ = nullptr;
    ui::CheckBox* check_ = nullptr;
    ui::Spread* grid_ = nullptr;
    std::string file_;
};

TEST_F(PanelsTest, SaveLoadAndDeleteKeepEntriesAndBringValuesBackWhole) {
    Fill("first");
    // The expected text stops before the file's path, which differs from run to run.
    driver_->AnswerBox(platform::AnswerOk, "Panel is saved as\rA in ");
    EXPECT_TRUE(Panels("Send Series Data", "A", "cmdSave"));
    Fill("second");
    driver_->AnswerBox(platform::AnswerOk, "Panel is saved as\rB in ");
    EXPECT_TRUE(Panels("Send Series Data", "B", "cmdSave"));
    EXPECT_EQ(Read("Panel", "Entries", file_), "A|B");
    EXPECT_EQ(Read("Panel", "Version", file_), "1");
    EXPECT_EQ(Read("A", "Command", file_), "Send Series Data");
    // The key is the tab index of the text box, written as a number.
    EXPECT_EQ(Read("A", std::to_string(text_->tab_index()), file_), "first");
    // Another program reads the file as an ordinary profile: the bar inside a cell escaped.
    const std::string script = (folder_ / "read_panels.py").string();
    // The parser would lower-case the keys unless told otherwise, hence optionxform. The grid's
    // value ends in row, column and text, with the bar written as ~| and the tilde as ~~. The
    // script leaves with 3 on a mismatch, and a missing key raises an error, so either way the
    // exit code is not 0.
    std::ofstream(script) << "import configparser, sys\n"
                             "p = configparser.ConfigParser(interpolation=None)\n"
                             "p.optionxform = str\n"
                             "p.read(sys.argv[1])\n"
                             "grid = p['A'][sys.argv[2]]\n"
                             "ok = (p['Panel']['Entries'] == 'A|B' and p['B']['Command'] == "
                             "'Send Series Data' and grid.endswith('|3|2|a~|b~~c') and "
                             "len(grid) > 5000)\n"
                             "sys.exit(0 if ok else 3)\n";
    EXPECT_EQ(
        std::system(
            ("python3 " + script + " " + file_ + " " + std::to_string(grid_->tab_index())).c_str()),
        0);

    // The controls are emptied before the load, which then asks for "a" and must find the panel
    // saved as A: names match whatever their case.
    Empty();
    // A successful load unloads the window.
    EXPECT_FALSE(Panels("Send Series Data", "a", "cmdLoad"));
    EXPECT_EQ(text_->text(), "first");
    ASSERT_EQ(list_->list_count(), 2);
    EXPECT_EQ(list_->List(0), "GDP|real");
    EXPECT_TRUE(list_->Selected(0));
    EXPECT_FALSE(list_->Selected(1));
    EXPECT_EQ(combo_->list_index(), -1);
    EXPECT_EQ(combo_->text(), "typed");
    EXPECT_EQ(check_->value(), 1);
    EXPECT_EQ(grid_->GetText(1, 1), std::string(5000, 'x'));
    EXPECT_EQ(grid_->GetText(2, 3), "a|b~c");

    driver_->AnswerBox(platform::AnswerYes, "Remove panel \"A\" from ");
    EXPECT_TRUE(Panels("Send Series Data", "A", "cmdDelete"));
    EXPECT_EQ(Read("Panel", "Entries", file_), "B");
    EXPECT_EQ(Read("A", "Command", file_), PanelAbsent);
    driver_->AnswerBox(platform::AnswerYes);
    EXPECT_TRUE(Panels("Send Series Data", "B", "cmdDelete"));
    // The default "none" tells a missing key from an empty one. Deleting the last panel leaves
    // Entries in place with nothing in it.
    std::string entries = "none";
    ProfileReadString("Panel", "Entries", "none", entries, 100, file_);
    EXPECT_EQ(entries, "");
}

TEST_F(PanelsTest, OverwriteAnsweredNoLeavesTheFileAlone) {
    Fill("first");
    driver_->AnswerBox(platform::AnswerOk);
    Panels("Send Series Data", "A", "cmdSave");
    // The whole file is compared before and after, so a change to any panel or to the list of
    // entries would show.
    std::ifstream before_in(file_);
    const std::string before((std::istreambuf_iterator<char>(before_in)), {});
    Fill("changed");
    driver_->AnswerBox(platform::AnswerNo, "Overwrite existing panel?");
    // The blanks are trimmed and case is ignored, so " a " is the existing panel A and the
    // question comes up.
    EXPECT_TRUE(Panels("Send Series Data", " a ", "cmdSave"));
    std::ifstream after_in(file_);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after_in)), {}), before);
}

// Every refusal keeps the window open, shows its box and changes nothing in the file.
TEST_F(PanelsTest, RefusalsShowTheirBoxes) {
    Fill("first");
    driver_->AnswerBox(platform::AnswerOk);
    Panels("Send Series Data", "A", "cmdSave");
    struct refusal_type {
        const char* command;
        const char* name;
        const char* button;
        std::vector<std::string> boxes;
    };
    // The first case names a panel that exists but was saved under another command title; the
    // second names one that is not in the file.
    const refusal_type refusals[] = {
        {"Receive Objects", "A", "cmdLoad", {"Panel is invalid for this dialog."}},
        {"Send Series Data", "Z", "cmdLoad", {"Named panel is not in the file"}},
    };
    for (const refusal_type& r : refusals) {
        for (const std::string& box : r.boxes)
            driver_->AnswerBox(platform::AnswerOk, box);
        EXPECT_TRUE(Panels(r.command, r.name, r.button)) << r.name;
    }
    // A file of another version: refused on open, save and load.
    ProfileWriteString("Panel", "Version", "2", file_);
    // The first two boxes come when the focus leaves the file box and the window tries to open the
    // file; the third comes from the button. Answers are used in the order they are queued, so
    // they must follow that sequence.
    driver_->AnswerBox(platform::AnswerOk, "Panel file version is invalid.");
    driver_->AnswerBox(platform::AnswerOk, "File is corrupt or not a panel file.");
    driver_->AnswerBox(platform::AnswerOk, "Panel file exists with invalid version.");
    EXPECT_TRUE(Panels("Send Series Data", "A", "cmdSave"));
    driver_->AnswerBox(platform::AnswerOk, "Panel file version is invalid.");
    driver_->AnswerBox(platform::AnswerOk, "File is corrupt or not a panel file.");
    driver_->AnswerBox(platform::AnswerOk, "Panel file version is invalid.");
    EXPECT_TRUE(Panels("Send Series Data", "A", "cmdLoad"));
    // The refused save must not have touched the list of entries.
    EXPECT_EQ(Read("Panel", "Entries", file_), "A");
    // A missing file.
    file_ = (folder_ / "none.pnl").string();
    driver_->AnswerBox(platform::AnswerOk, "File not found.");
    EXPECT_TRUE(Panels("Send Series Data", "A", "cmdLoad"));
}

TEST_F(PanelsTest, OpeningTheFileListsItsPanelsAndEnablesTheButtons) {
    Fill("first");
    driver_->AnswerBox(platform::AnswerOk);
    Panels("Send Series Data", "A", "cmdSave");
    driver_->AnswerBox(platform::AnswerOk);
    Panels("Send Series Data", "B", "cmdSave");
    ports_.panels_caller = caller_;
    ports_.panels_command = "Send Series Data";
    Open(PanelsFormName, [&](ui::Form& form) {
        EXPECT_FALSE(form.Get("cmdLoad").enabled());
        // A bare name in upper case is the current folder's file, in lower case.
        form.Get<ui::DirList>("lstDir").SetPath(folder_.string());
        auto& box = driver_->Find<ui::TextBox>(PanelsFormName, "txtPanelFile");
        // The extension is added as well: DATA opens data.pnl, the file saved above.
        driver_->Type(box, "DATA{ENTER}");
        EXPECT_EQ(form.Get("lblMsg").caption, "Panel file opened.");
        auto& panels = form.Get<ui::ComboBox>("cmbPanels");
        ASSERT_EQ(panels.list_count(), 2);
        EXPECT_EQ(panels.List(1), "B");
        // The first panel is put in the box on opening, and with a name there the Load button is
        // enabled.
        EXPECT_EQ(panels.text(), "A");
        EXPECT_TRUE(form.Get("cmdLoad").enabled());
        driver_->Type(box, "{BS}{BS}{BS}{BS}new{ENTER}");
        EXPECT_EQ(form.Get("lblMsg").caption, "New Panel File");
        EXPECT_FALSE(form.Get("cmdSave").enabled());
        // Files...: the chosen file opened, its folder the one for bare names.
        form.Get<ui::DirList>("lstDir").SetPath("/");
        driver_->AnswerFile(file_);
        Click(PanelsFormName, "cmdFiles");
        EXPECT_EQ(driver_->file_requests().back().title, "Open Panel File");
        EXPECT_EQ(box.text(), file_);
        // The folder was set to "/" just before, so finding the file's own folder here shows that
        // the choice moved it.
        EXPECT_EQ(form.Get<ui::DirList>("lstDir").path(), folder_.string());
        EXPECT_EQ(panels.list_count(), 2);
        EXPECT_TRUE(form.Get("cmdDelete").enabled());
    });
}

// A Receive Objects panel saved before the grid moved: the grid's value under "12".
TEST_F(PanelsTest, OldReceiveLayoutLoadsIntoTheMovedControls) {
    ui::Form& receive = ui::App().NewForm("frmReceive");
    // Twelve labels take the tab indexes 0 to 11, so that the button gets 12 and the grid 13.
    for (int i = 0; i < 12; ++i)
        receive.Add<ui::Label>(ui::ControlKind::Label, "lblPad", i).SetTabIndex(i);
    auto& button = receive.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdReceive");
    button.caption = "&Receive";
    auto& grid = receive.Add<ui::Spread>(ui::ControlKind::Spread, "sprObjects");
    auto& after = receive.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtAfter");
    auto& dict = receive.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdDict");
    dict.caption = "Data Dicti&onary...";
    auto& append = receive.Add<ui::CheckBox>(ui::ControlKind::Check3D, "chkAppend");
    append.caption = "Append Object&s";
    auto& last = receive.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtLast");
    // The old panel's keys are tab indexes, so the test means something only if the controls sit
    // exactly here. A failed assertion stops it before a load that would prove nothing.
    ASSERT_EQ(button.tab_index(), 12);
    ASSERT_EQ(grid.tab_index(), 13);
    ASSERT_EQ(after.tab_index(), 14);
    ASSERT_EQ(dict.tab_index(), 15);
    ASSERT_EQ(append.tab_index(), 16);
    ASSERT_EQ(last.tab_index(), 17);
    // The old order: grid 12, button 13, the text boxes at 14 and 15, the check box later.
    std::ofstream(file_) << "[Panel]\nVersion=1\nEntries=Old\n[Old]\nCommand=Receive Objects\n"
                            "12=2|2|1|1|kept\n14=after\n15=last\n28=Empty\n30=x\n";
    caller_ = &receive;
    EXPECT_FALSE(Panels("Receive Objects", "Old", "cmdLoad"));
    // The grid sits at 13 now but gets the value stored under 12. The text under 14 still belongs
    // to the box at 14, while the one under 15 must reach the box at 17, past the button and check
    // box that now hold 15 and 16.
    EXPECT_EQ(grid.GetText(1, 1), "kept");
    EXPECT_EQ(after.text(), "after");
    EXPECT_EQ(last.text(), "last");
    EXPECT_EQ(append.value(), 0);
    // The load must leave the tab order as it was, because the next save takes its keys from it.
    EXPECT_EQ(button.tab_index(), 12);
    EXPECT_EQ(grid.tab_index(), 13);
    EXPECT_EQ(dict.tab_index(), 15);
    EXPECT_EQ(append.tab_index(), 16);
}

// ---- Store and Restore

TEST_F(CustomFormsTest, StoreThenRestoreBringsTheSettingsBack) {
    Run("SET FREQ QUARTERLY; SET PERIOD 1990Q1 1995Q4;");
    const std::string before = Run("QUERY FREQUENCY;");
    EXPECT_FALSE(Open(StoreFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::CheckBox>("chkOptions").value(), 1);
        Type(StoreFormName, "txtFileName", "saved.opt");
        Click(StoreFormName, "cmdOK");
    }));
    // Options is ticked by default and the other two are not, so both of those are switched off by
    // name in the command.
    EXPECT_EQ(sent_.back(), "Store <Options Args No Banks No> saved.opt;");
    // Changes the settings, so that Restore has something to undo; the assertion below makes sure
    // that the answer to the query really differs.
    Run("SET FREQ ANNUAL; SET PERIOD 2001 2003;");
    ASSERT_NE(Run("QUERY FREQUENCY;"), before);
    EXPECT_FALSE(Open(RestoreFormName, [&](ui::Form&) {
        Type(RestoreFormName, "txtFileName", "saved.opt");
        Click(RestoreFormName, "cmdOK");
    }));
    EXPECT_EQ(Run("QUERY FREQUENCY;"), before);
}

// Saved as the engine's defaults, the choices need no options on the store itself; General...
// opens the General Options dialog and closing the dialog empties the command options.
TEST_F(CustomFormsTest, StoreSavesItsChoicesAsDefaults) {
    int general = 0;
    int cleared = 0;
    // Set after registration, which works because the windows look the functions up in the same
    // ports_.
    ports_.general_options = [&general] { ++general; };
    ports_.clear_command_options = [&cleared] { ++cleared; };
    EXPECT_FALSE(Open(StoreFormName, [&](ui::Form& form) {
        Click(StoreFormName, "cmdGeneral");
        form.Get<ui::CheckBox>("chkBanks").SetValue(1);
        form.Get<ui::CheckBox>("chkSaveOpts").SetValue(1);
        Type(StoreFormName, "txtFileName", "defaults.opt");
        Click(StoreFormName, "cmdOK");
    }));
    EXPECT_EQ(general, 1);
    EXPECT_EQ(cleared, 1);
    // The choices go out first as a Set command of their own. The Store that follows needs no
    // options, since the engine now has them as defaults.
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0], "Set Store Options Args No Banks;");
    EXPECT_EQ(sent_[1], "Store defaults.opt;");
    EXPECT_TRUE(fs::exists(folder_ / "defaults.opt"));
    // Shown again, the boxes come from the engine's saved choices.
    Open(StoreFormName, [&](ui::Form& form) {
        // The banks box now follows the engine's setting, while the box for saving the options
        // starts empty each time and must be ticked again.
        EXPECT_EQ(form.Get<ui::CheckBox>("chkBanks").value(), 1);
        EXPECT_EQ(form.Get<ui::CheckBox>("chkSaveOpts").value(), 0);
        Click(StoreFormName, "cmdCancel");
    });
}

TEST_F(CustomFormsTest, StoreAndRestoreRefusalsKeepTheDialogs) {
    driver_->AnswerBox(platform::AnswerOk, "Enter File Name to Store Settings In.");
    EXPECT_TRUE(Open(StoreFormName, [&](ui::Form&) { Click(StoreFormName, "cmdOK"); }));
    driver_->AnswerBox(platform::AnswerOk, "Enter File Name.");
    EXPECT_TRUE(Open(RestoreFormName, [&](ui::Form&) { Click(RestoreFormName, "cmdOK"); }));
    driver_->AnswerBox(platform::AnswerOk, "Restore command failed.");
    EXPECT_TRUE(Open(RestoreFormName, [&](ui::Form&) {
        Type(RestoreFormName, "txtFileName", "no_such.opt");
        Click(RestoreFormName, "cmdOK");
    }));
    // The two empty names were refused before a command was sent. The missing file is found out by
    // the engine, so that one command was sent and failed.
    EXPECT_TRUE(sent_.size() == 1 && sent_[0] == "Restore no_such.opt;") << sent_.size();
}

// ---- user menus

TEST_F(CustomFormsTest, UserMenuDesignEditsTestsAndSavesTheTable) {
    std::ofstream(profile_) << "[UserMenu]\nLastMenu=2\n[MENU2]\nLabel=Mine\nITEM0=A\n"
                               "CMND0=TELL 'a';TELL 'b';\n";
    // The table is assigned into the existing member, because ports_.menus points at it.
    menus_ = LoadUserMenuTable(profile_);
    EXPECT_FALSE(Open(UserMenuFormName, [&](ui::Form& form) {
        auto& combo = form.Get<ui::ComboBox>("cmbMenus");
        EXPECT_EQ(combo.list_index(), 2);
        EXPECT_EQ(combo.text(), "Mine");
        auto& grid = form.Get<ui::Spread>("grdMenus");
        EXPECT_EQ(grid.GetText(1, 1), "A");
        // The tick comes from the port user_menu_on, which answers true in this fixture.
        EXPECT_EQ(form.Get<ui::CheckBox>("chkViewMenu").value(), 1);
        // Column 2 holds the commands and column 1 the captions; the test button runs the commands
        // of the active row.
        grid.SetActiveCell(2, 1);
        driver_->AnswerBox(platform::AnswerOk, "Command(s) executed successfully in row 1!");
        Click(UserMenuFormName, "cmdTest");
        // The cell is split at its semicolons and each command is sent alone, in upper case, so
        // the quoted 'a' arrives as 'A'.
        ASSERT_EQ(sent_.size(), 2u);
        EXPECT_EQ(sent_[0], "TELL 'A';");
        EXPECT_EQ(sent_[1], "TELL 'B';");
        EXPECT_EQ(flags_[0], UserMenuTestFlags);
        // An empty command cell, and a failing command.
        grid.SetActiveCell(2, 2);
        driver_->AnswerBox(platform::AnswerOk, "No QUORIN command specified in Row 2.");
        Click(UserMenuFormName, "cmdTest");
        grid.SetText(2, 2, "NOSUCHCOMMAND;TELL 'c'");
        driver_->AnswerBox(platform::AnswerOk,
                           "Execution failed on the following command:\r\n\r\nNOSUCHCOMMAND;");
        Click(UserMenuFormName, "cmdTest");
        // Two commands from row 1 and the failing one make three: TELL 'c' was not sent, because
        // the run stops at the first failure.
        EXPECT_EQ(sent_.size(), 3u);
        // A second item typed in, then another menu chosen and labelled like the first.
        driver_->ClickCell(grid, 1, 2);
        grid.SetText(1, 2, "B");
        // Change is raised by hand for both cells, as an edit by the user would raise it, so that
        // the dialog takes the new row over into the menu.
        grid.sheet_events.Change(1, 2);
        grid.sheet_events.Change(2, 2);
        // The list counts from 0, so this is the fifth menu, still empty. Changing menus must not
        // lose the row just typed into the third, which the saved table confirms at the end.
        driver_->Choose(combo, 4);
        EXPECT_EQ(grid.GetText(1, 1), "");
        // "mine" differs from the third menu's "Mine" only in case and is still a duplicate. The
        // refusal leaves the dialog open, so the label can be changed and OK pressed again.
        combo.SetText("mine");
        driver_->AnswerBox(platform::AnswerOk, "Duplicate menu labels exist.");
        Click(UserMenuFormName, "cmdOK");
        EXPECT_TRUE(form.visible());
        combo.SetText("Fifth");
        Click(UserMenuFormName, "cmdOK");
        EXPECT_EQ(form.tag, "OK");
    }));
    EXPECT_EQ(menus_saved_, 1);
    const user_menu_table saved = LoadUserMenuTable(profile_);
    EXPECT_EQ(saved.labels[4], "Fifth");
    EXPECT_EQ(saved.captions[2][1], "B");
    EXPECT_EQ(saved.commands[2][1], "NOSUCHCOMMAND;TELL 'c'");
    // LastMenu was 2 at the start and follows the menu that was chosen when OK was pressed.
    EXPECT_EQ(ProfileReadInt("UserMenu", "LastMenu", -1, profile_), 4);
}

TEST_F(CustomFormsTest, UserMenuCancelDropsEveryChange) {
    std::ofstream(profile_) << "[MENU0]\nLabel=Kept\nITEM0=A\nCMND0=PRINT A;\n";
    menus_ = LoadUserMenuTable(profile_);
    EXPECT_FALSE(Open(UserMenuFormName, [&](ui::Form& form) {
        form.Get<ui::ComboBox>("cmbMenus").SetText("Changed");
        Click(UserMenuFormName, "cmdClear");
        // Clear empties the program's own table at once, before OK. Cancel therefore has to put
        // the earlier contents back, which the checks after the dialog confirm.
        EXPECT_EQ(menus_.captions[0][0], "");
        Click(UserMenuFormName, "cmdCancel");
    }));
    EXPECT_EQ(menus_.labels[0], "Kept");
    EXPECT_EQ(menus_.captions[0][0], "A");
    EXPECT_EQ(menus_saved_, 0);
}

TEST_F(CustomFormsTest, UserMenuExportsAndImportsMenuFilesWithGaps) {
    const std::string file = (folder_ / "mine.qmf").string();
    std::ofstream(profile_) << "[MENU0]\nLabel=Five\nITEM0=1\nCMND0=PRINT A;\nITEM1=2\nCMND1=PRINT "
                               "B;\nITEM2=3\nCMND2=PRINT C;\nITEM3=4\nCMND3=PRINT D;\n"
                               "ITEM4=5\nCMND4=PRINT E;\n";
    menus_ = LoadUserMenuTable(profile_);
    EXPECT_FALSE(Open(UserMenuFormName, [&](ui::Form& form) {
        auto& grid = form.Get<ui::Spread>("grdMenus");
        // Rows 1 and 3 complete, row 2 without its command.
        grid.ClearBlock(1, 1, 2, 20, false);
        grid.SetText(1, 1, "One");
        grid.SetText(2, 1, "PRINT X;");
        grid.SetText(1, 2, "Two");
        grid.SetText(1, 3, "Three");
        grid.SetText(2, 3, "PRINT Y;");
        driver_->Choose(form.Get<ui::TabStrip>("tbUserMenu"), 1);
        driver_->AnswerBox(platform::AnswerOk, "Please specify an QUORIN menu file.");
        Click(UserMenuFormName, "cmdExport");
        // The name goes in without its four-character extension, and the message shows that .qmf
        // was added.
        Type(UserMenuFormName, "txtExport", file.substr(0, file.size() - 4));
        driver_->AnswerBox(platform::AnswerOk, "Five exported successfully to " + file);
        Click(UserMenuFormName, "cmdExport");
        // Importing the two items into the five-item menu, after the question.
        Type(UserMenuFormName, "txtImport", file);
        driver_->AnswerBox(platform::AnswerYes, "Five is not an empty menu.  Overwrite?");
        driver_->AnswerBox(platform::AnswerOk, "Five imported successfully from " + file);
        Click(UserMenuFormName, "cmdImport");
        // The export left out row 2, which has no command, and closed the gap, so the item from
        // row 3 comes back as row 2.
        EXPECT_EQ(grid.GetText(1, 2), "Three");
        // A successful import returns to the first tab with the grid, so the tab has to be chosen
        // again before the next import.
        EXPECT_EQ(form.Get<ui::TabStrip>("tbUserMenu").tab(), 0);
        Type(UserMenuFormName, "txtImport", (folder_ / "missing").string());
        // The menu is not empty, so the question about overwriting comes before the file is looked
        // for. Nothing is replaced when the file turns out to be missing.
        driver_->AnswerBox(platform::AnswerYes);
        driver_->AnswerBox(platform::AnswerOk, "missing.qmf does not exist.");
        driver_->Choose(form.Get<ui::TabStrip>("tbUserMenu"), 1);
        Click(UserMenuFormName, "cmdImport");
        Click(UserMenuFormName, "cmdOK");
    }));
    EXPECT_EQ(Read("Menu", "ITEM1", file), "Three");
    EXPECT_EQ(Read("Menu", "CMND1", file), "PRINT Y;");
    // Two items were exported, as ITEM0 and ITEM1, with no empty entry for the row left out.
    EXPECT_EQ(Read("Menu", "ITEM2", file), PanelAbsent);
    const user_menu_table saved = LoadUserMenuTable(profile_);
    EXPECT_EQ(saved.captions[0][1], "Three");
    // The menu had five items before. An empty third caption shows that the import replaced the
    // whole menu and did not merely write over the first two rows.
    EXPECT_EQ(saved.captions[0][2], "");
}

// ---- toolbar

TEST_F(CustomFormsTest, CustomizeTogglesItemsAndWritesTheList) {
    EXPECT_FALSE(Open(CustomFormName, [&](ui::Form& form) {
        // The toolbar starts as "Open,Index", so the second active picture is Index. Its tag
        // carries the item number in the toolbar's collection, not its position.
        EXPECT_TRUE(form.Get("imgActive", 2).visible);
        EXPECT_EQ(form.Get("imgActive", 2).tag, "3");  // Index
        // Open off the toolbar: Index closes up to 1; Graph joins at the end.
        Click(CustomFormName, "imgActive", 1);
        EXPECT_EQ(toolbar_->Position(3), 1);
        EXPECT_FALSE(form.Get("imgActive", 2).visible);
        driver_->Mouse(form.Get("imgClosed", 1), 0, 0, 10, 10);
        Click(CustomFormName, "imgClosed", 4);  // Connect, Open, Series, Graph
        // Taking Open off left Index alone at position 1, so Graph joins at 2. Graph is item 5
        // though its picture is the fourth, because the pictures leave out Index, which is in use.
        EXPECT_EQ(toolbar_->Position(5), 2);
        form.Get<ui::CheckBox>("chkView").SetValue(0);
        Click(CustomFormName, "cmdOK");
    }));
    EXPECT_EQ(Read("WindowSet", "Toolbar", profile_), "Index,Graph");
    EXPECT_EQ(Read("WindowSet", "ToolbarOn", profile_), "0");
    // Cleared and confirmed: an empty list.
    Open(CustomFormName, [&](ui::Form&) {
        Click(CustomFormName, "cmdClear");
        Click(CustomFormName, "cmdOK");
    });
    // The default "none" would come back if the key were missing, so "" proves that an empty list
    // was written.
    std::string list = "none";
    ProfileReadString("WindowSet", "Toolbar", "none", list, 100, profile_);
    EXPECT_EQ(list, "");
    // Defaults then Cancel: the list as it was, nothing written.
    toolbar_->UseList("Open,Index");
    Open(CustomFormName, [&](ui::Form& form) {
        Click(CustomFormName, "cmdDefaults");
        // The defaults are Connect, Open and Graph, so the third active picture must carry Graph's
        // item number, 5.
        EXPECT_EQ(form.Get("imgActive", 3).tag, "5");
        Click(CustomFormName, "cmdCancel");
    });
    // The defaults had moved Open to 2 and put Connect at 1. Cancel must undo both and bring Index
    // back.
    EXPECT_EQ(toolbar_->Position(2), 1);
    EXPECT_EQ(toolbar_->Position(3), 2);
    EXPECT_EQ(toolbar_->Position(1), 0);
    ProfileReadString("WindowSet", "Toolbar", "none", list, 100, profile_);
    EXPECT_EQ(list, "");
}

// ---- user tools

TEST_F(CustomFormsTest, UserToolsSendTheirCommandsWithTheirFlags) {
    std::ofstream(profile_) << "[UserTool]\nTOOL0=/no/icon.ico,SET FREQ QUARTERLY;\nTOOL3=,\n"
                               "TOOL4=nocomma\n";
    ui::Form& tools = ui::App().LoadForm(ToolsWindowFormName);
    tools.Show();
    EXPECT_TRUE(tools.Get("btn3dTool", 0).enabled());
    // The button keeps the path as its picture although there is no such file, and the tool stays
    // usable.
    EXPECT_EQ(tools.Get<ui::CommandButton>("btn3dTool", 0).picture, "/no/icon.ico");
    // Tool 3 has nothing but the comma and tool 1 has no entry, and both buttons are disabled.
    // Tool 4 has text but no comma, so its button can be clicked and the click ends in the message
    // below.
    EXPECT_FALSE(tools.Get("btn3dTool", 3).enabled());
    EXPECT_FALSE(tools.Get("btn3dTool", 1).enabled());
    Click(ToolsWindowFormName, "btn3dTool", 0);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], "SET FREQ QUARTERLY;");
    EXPECT_EQ(flags_[0], UserToolFlags);
    // Asks the engine itself, so the command is known to have taken effect and not just to have
    // been sent.
    EXPECT_NE(Run("QUERY FREQUENCY;").find("QUARTERLY"), std::string::npos);
    driver_->AnswerBox(platform::AnswerOk, "Could not retrieve user tool data.");
    Click(ToolsWindowFormName, "btn3dTool", 4);
    EXPECT_EQ(driver_->boxes().back().title, "User Tool");
    // Closing the window while it counts as shown switches the tools off.
    tools_on_ = true;
    int closed = 0;
    // The port is set while the window is open, and unloading the window must call it once.
    ports_.tools_window_closed = [&] { ++closed; };
    ui::App().Unload(tools);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Read("UserTool", "UserToolsOn", profile_), "0");
}

TEST_F(CustomFormsTest, ToolDesignChecksItsToolsAndRefusesToTestStop) {
    std::ofstream(profile_) << "[UserTool]\nTOOL1=/icons/a.ico,PRINT X;\n";
    EXPECT_TRUE(Open(UserToolDesignFormName, [&](ui::Form& form) {
        auto& command = form.Get<ui::TextBox>("txtCommand");
        // The dialog starts on tool 0, which has no entry. Moving the focus to another tool button
        // shows that tool's command.
        EXPECT_EQ(command.text(), "");
        driver_->Focus(form.Get("btn3dTool", 1));
        EXPECT_EQ(command.text(), "PRINT X;");
        // Test: stop is never sent, an empty text is refused, a bad one shows the engine.
        command.SetText("stop;");
        driver_->AnswerBox(platform::AnswerOk, "Cannot Test the \"Stop\" command.");
        Click(UserToolDesignFormName, "cmdTest");
        EXPECT_TRUE(sent_.empty());
        // Blanks alone count as no command.
        command.SetText("  ");
        driver_->AnswerBox(platform::AnswerOk, "No Command(s) to Test.");
        Click(UserToolDesignFormName, "cmdTest");
        command.SetText("NOSUCHCOMMAND;");
        driver_->AnswerBox(platform::AnswerOk, "Error in Command(s).\r\n\r\n");
        Click(UserToolDesignFormName, "cmdTest");
        // Stop and the blank text were turned away by the dialog, so only the faulty command has
        // reached the engine so far.
        ASSERT_EQ(sent_.size(), 1u);
        EXPECT_EQ(flags_[0], UserToolTestFlags);
        EXPECT_EQ(driver_->beeps(), 1);
        // This text is more than a test: it stays as the command of tool 1 and is what OK writes
        // for it later.
        command.SetText("SET FREQ ANNUAL;");
        driver_->AnswerBox(platform::AnswerOk, "Command(s) Executed without error.");
        Click(UserToolDesignFormName, "cmdTest");
        // Tool 2 with a command but no icon stops the OK at tool 2.
        driver_->Focus(form.Get("btn3dTool", 2));
        command.SetText("PRINT Y;");
        driver_->AnswerBox(platform::AnswerOk, "Please select an Icon for this Tool Button.");
        Click(UserToolDesignFormName, "cmdOK");
        // The focus goes to the tool that stopped the OK, so the user sees which one lacks its
        // icon.
        EXPECT_EQ(form.active_control(), &form.Get("btn3dTool", 2));
        // An icon chosen for it; tool 1 now has the annual command.
        const std::string icon = (folder_ / "b.ico").string();
        std::ofstream(icon) << "icon";
        driver_->AnswerFile(icon);
        Click(UserToolDesignFormName, "cmdIcon");
    }));
    // OK writes the tools in order and stops at the first incomplete one. Tools 0 and 1 are
    // therefore in the profile, an empty one as a bare comma, while tool 2 is not: its icon was
    // chosen afterwards and OK was not pressed again.
    EXPECT_EQ(Read("UserTool", "TOOL0", profile_), ",");
    EXPECT_EQ(Read("UserTool", "TOOL1", profile_), "/icons/a.ico,SET FREQ ANNUAL;");
    EXPECT_EQ(Read("UserTool", "TOOL2", profile_), PanelAbsent);
    // The port is called when the dialog ends with OK, so the refused OK must not have reached it.
    EXPECT_TRUE(designed_.empty());
    EXPECT_FALSE(Open(UserToolDesignFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::TextBox>("txtCommand").text(), "");
        driver_->Focus(form.Get("btn3dTool", 1));
        // Reset works on the tool that has the focus, and tool 1 was the last one with a command.
        Click(UserToolDesignFormName, "cmdReset");
        form.Get<ui::CheckBox>("chkToolsOn").SetValue(1);
        Click(UserToolDesignFormName, "cmdOK");
    }));
    // No tool is left, so the tag is "NoTools" even though the box for showing the tools is
    // ticked; the tick is passed on separately as true.
    EXPECT_EQ(designed_, "NoTools");
    EXPECT_TRUE(designed_on_);
    EXPECT_EQ(Read("UserTool", "TOOL1", profile_), ",");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
