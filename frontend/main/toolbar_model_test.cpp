// The toolbar model on a form of 59 pictures: the collection's members, the list from the
// profile and its positions, the two layouts and the session states.
#include "frontend/main/toolbar_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "frontend/session/profile_store.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;

// Runs the toolbar model against a real form object with an imgToolbar control array, using a
// temporary profile folder and a new driver for each test. StartWith writes a button list to the
// profile, registers the items, sets the usable width and puts the bar in the connected state.
// Shown then reads the outcome back from the pictures' visible and left values, so most layout
// checks look at the form and not at the model. The order inside StartWith matters: the list must
// be in the profile before InitToolbar loads it, and the width must be set before the buttons are
// laid out.
constexpr int TemplateLeft = 60;
constexpr int ButtonWidth = 360;

class ToolbarModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/toolbar_model.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Set before the driver and any profile call, so that a path resolved from this variable
        // falls in the test's own folder.
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        driver_ = std::make_unique<ui::UiDriver>();
        form_ = &ui::App().NewForm("frmBar");
        // Index 0 is the template picture and gets no tag. Picture i stands for ToolbarItems()[i -
        // 1], hence the shift by one here and in Shown.
        for (int i = 0; i <= ToolbarItemCount; ++i) {
            auto& p = form_->Add<ui::PictureBox>(ui::ControlKind::PictureBox, "imgToolbar", i);
            p.left = TemplateLeft;
            p.top = 45;
            p.width = ButtonWidth;
            p.height = 360;
            if (i > 0)
                p.tag =
                    std::string(ToolbarItems()[i - 1].name) + "," + ToolbarItems()[i - 1].caption;
        }
    }
    void TearDown() override {
        // Unloads the forms while the driver still exists; form_ must not be used after this.
        ui::App().UnloadAll();
        driver_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // The item names of the shown pictures, left to right.
    std::vector<std::string> Shown() {
        std::vector<std::pair<int, std::string>> shown;
        for (int i = 1; i <= ToolbarItemCount; ++i) {
            const ui::Control& p = form_->Get("imgToolbar", i);
            if (p.visible) shown.emplace_back(p.left, ToolbarItems()[i - 1].name);
        }
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> names;
        for (const auto& s : shown)
            names.push_back(s.second);
        return names;
    }
    // The default width is far beyond the 60 + 58 * 360 = 20940 that a full bar needs, so width
    // hides a button only in tests that pass their own. The tags are written again because one
    // test may call this several times on the same form.
    void StartWith(const std::string& list, int width = 100000) {
        // The start takes each item from its picture's design tag.
        for (int i = 1; i <= ToolbarItemCount; ++i)
            form_->Get("imgToolbar", i).tag =
                std::string(ToolbarItems()[i - 1].name) + "," + ToolbarItems()[i - 1].caption;
        IniWriteString(ProfileFileName, "WindowSet", "Toolbar", list);
        InitToolbar(bar_, *form_);
        SetToolbarWidth(bar_, width);
        SetConnectedToolbar(bar_, *form_);
    }

    fs::path folder_;
    std::unique_ptr<ui::UiDriver> driver_;
    ui::Form* form_ = nullptr;
    toolbar_type bar_;
};

TEST_F(ToolbarModelTest, CollectionKeysIgnoreCaseAndMissingIndexesGiveDefaults) {
    QuorinObjectCollection items;
    ui::Control* picture = &form_->Get("imgToolbar", 1);
    EXPECT_TRUE(items.Add(picture, "Connect"));
    EXPECT_FALSE(items.Add(picture, "CONNECT")) << "keys are compared without case";
    EXPECT_FALSE(items.Add(picture, "7")) << "a number would read as a position";
    EXPECT_TRUE(items.Add(nullptr, "Open"));
    EXPECT_EQ(items.count(), 2);
    EXPECT_EQ(items.name("2"), "Open");
    EXPECT_EQ(items.Item("connect"), picture);
    items.SetVALUE("open", 4);
    // A key made of digits is read as a position. "Open" was added second, so the value stored
    // under "open" comes back under "2".
    EXPECT_EQ(items.VALUE("2"), 4);
    EXPECT_EQ(items.VALUE("Bogus"), 0);
    EXPECT_EQ(items.Caption("9"), "");
    EXPECT_FALSE(items.Active("Bogus"));
    // Setting a property of a missing item must neither fail nor create the item, which the next
    // lookup confirms.
    items.SetActive("Bogus", true);
    EXPECT_EQ(items.Item("Bogus"), nullptr);
    EXPECT_TRUE(QuorinObjectCollection::IsNothing(items.Item("Bogus")));
    EXPECT_FALSE(items.Remove("Bogus"));
    EXPECT_TRUE(items.RemoveAll());
    EXPECT_EQ(items.count(), 0);
}

TEST_F(ToolbarModelTest, RegisteringTakesNameAndCaptionFromTheTags) {
    StartWith(DefaultToolbarList);
    EXPECT_EQ(bar_.items.count(), ToolbarItemCount);
    // The blank after the comma in the tag belongs to the caption and is kept.
    EXPECT_EQ(bar_.items.Caption("Series"), " Series Editor");
    EXPECT_EQ(bar_.items.Caption("Exit"), "Stop and Exit Program");
    EXPECT_EQ(bar_.items.name("58"), "FastFetch");
}

struct list_case {
    const char* list;
    std::vector<std::string> shown;
    const char* why;
};

TEST_F(ToolbarModelTest, TheListGivesThePositions) {
    const list_case cases[] = {
        {"Open,Bogus,Index", {"Open", "Index"}, "a name that is no item is skipped"},
        {"Open,Index,Open", {}, "position 1 stays vacant, so nothing is laid out"},
        {"", {}, "an empty list shows no buttons"},
        {"index,OPEN", {"Index", "Open"}, "names in any case"},
        {"Open,3,Index", {"Open", "Index"}, "a number names no item"},
    };
    for (const list_case& c : cases) {
        // Starts from an empty model, so that positions from the previous list cannot carry over
        // into this case.
        bar_ = toolbar_type{};
        StartWith(c.list);
        EXPECT_EQ(Shown(), c.shown) << c.list << ": " << c.why;
    }
    bar_ = toolbar_type{};
    StartWith("Open,Index,Open");
    // The second "Open" moves the item from position 1 to 3. Nothing takes its old place, so
    // position 1 reports item 0, which means none.
    EXPECT_EQ(bar_.items.VALUE("Index"), 2);
    EXPECT_EQ(bar_.items.VALUE("Open"), 3);
    EXPECT_EQ(ToolbarItemAtPosition(bar_, 1), 0);
}

TEST_F(ToolbarModelTest, AMissingListIsTheDefaultAndAnEmptyOneStaysEmpty) {
    InitToolbar(bar_, *form_);
    EXPECT_EQ(bar_.list, DefaultToolbarList);
    EXPECT_TRUE(bar_.visible);
    bar_.list = "";
    bar_.visible = false;
    SaveToolbarSettings(bar_);
    // A new object makes sure the empty list and the hidden state come from the profile and not
    // from memory.
    toolbar_type next;
    LoadToolbarSettings(next);
    EXPECT_EQ(next.list, "");
    EXPECT_FALSE(next.visible);
}

TEST_F(ToolbarModelTest, SessionStatesCloseUpTheButtons) {
    StartWith("Connect,Disconnect,Open,Index");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Disconnect", "Open", "Index"}));
    EXPECT_EQ(form_->Get("imgToolbar", 2).left, TemplateLeft) << "Disconnect closes up";
    SetDisconnectedToolbar(bar_, *form_);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Connect"}));
    EXPECT_EQ(form_->Get("imgToolbar", 1).left, TemplateLeft);
}

TEST_F(ToolbarModelTest, ButtonsReachingTheUsableWidthStayHidden) {
    // The width is 60 + 2 * 360 = 780, exactly where the second button ends, so that button is
    // hidden. One unit more, 781, lets it in, and 420 hides even the first.
    StartWith("Disconnect,Open,Index", TemplateLeft + 2 * ButtonWidth);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Disconnect"})) << "a button must end before it";
    SetToolbarWidth(bar_, TemplateLeft + 2 * ButtonWidth + 1);
    RefreshToolbar(bar_, *form_);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Disconnect", "Open"}));
    SetToolbarWidth(bar_, TemplateLeft + ButtonWidth);
    RefreshToolbar(bar_, *form_);
    EXPECT_TRUE(Shown().empty()) << "narrower than one button";
}

TEST_F(ToolbarModelTest, PicturesNameTheirItemsForTheClickAndTheStatusPanel) {
    StartWith("Open,Index");
    EXPECT_EQ(ToolbarItemName(bar_, *form_, 11), "Open");
    // Picture 0 is the template and has no item, so its name is empty.
    EXPECT_EQ(ToolbarItemName(bar_, *form_, 0), "");
    ui::Control& panel = form_->Add(ui::ControlKind::Panel3D, "pnlStatusHelp");
    ShowToolbarItemCaption(bar_, *form_, panel, 15);
    EXPECT_EQ(panel.caption, "Index Data Bank ");
    RemoveAllToolbarItems(bar_);
    EXPECT_EQ(bar_.items.count(), 0);
}

}  // namespace
}  // namespace quorin::frontend
